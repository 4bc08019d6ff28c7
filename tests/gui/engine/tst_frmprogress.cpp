/*
 * Plays a backup run through GuiRunObserver and checks what the user would see of it in the
 * progress window. The tests call the observer as a run does, runStarted first, then progress,
 * item and stored-file calls, then in some tests runFinished, and read the result back from child
 * widgets looked up by object name. Cancelling goes the other way: the window takes the click or
 * key and the observer reports it through isCancelRequested. The colour tests grab the painted bar
 * and compare pixels, since a state value alone would not show what is drawn.
 */
#include "common/NamedChild.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/engine/GuiRunObserver.h"
#include "gui/engine/TExtProgressBar.h"
#include "gui/engine/TFrmProgress.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>

// Lets addColumn and QFETCH carry the state in a QVariant. The macro has to stand outside any
// namespace and before the first use of the type.
Q_DECLARE_METATYPE(TProgressBarState)

namespace {

const QString Caption = QStringLiteral("Ausführen von Daten.pwk ...");

// The colour the bar really draws at a share of its width along its middle line; the bars of
// these tests are half full.
QColor drawnColour(QWidget *bar, double share = 0.25)
{
    // The position is taken from the image's own size, not the widget's, because a grab on a
    // high-density screen has more pixels than the widget has units. A 200 x 20 image with share
    // 0.25 is read at x 50, y 10. The share must stay below 1, or the point falls outside the
    // image.
    const QImage image = bar->grab().toImage();
    return image.pixelColor(int(image.width() * share), image.height() / 2);
}

// Hues in degrees on the colour circle. The closest two lie 56 apart, more than twice the
// tolerance of hasHue, so one drawn colour cannot pass for two states.
constexpr int NormalHue = 130;
constexpr int ErrorHue = 0;
constexpr int PausedHue = 56;

// A clear colour (not grey) near the hue, in degrees.
bool hasHue(const QColor &colour, int hue)
{
    // Hues wrap around at 360, so 355 against 0 gives a distance of 355 but counts as 5. A grey
    // has the hue -1, which would lie next to the red at 0; the saturation test is what keeps it
    // out.
    const int distance = std::abs(colour.hsvHue() - hue);
    return colour.hsvSaturation() > 120 && std::min(distance, 360 - distance) < 15;
}

} // namespace

class TestFrmProgress : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before and cleanup after each test function and each data row, so no row
    // sees a cancel or a bar position left by another.
    void init();
    void cleanup();
    void overallPart_data();
    void overallPart();
    void overallBarMovesPerArchiveJob();
    void cancelButton();
    void storedNamesInABatch();
    void startClearsTheCancel();
    void theWindowStaysForTheRun_data();
    void theWindowStaysForTheRun();
    void ctrlQAsksToCloseTheProgram();
    void longNamesDoNotWidenTheWindow();
    void barColours_data();
    void barColours();
    void pausedDuringVerification();
    void writtenBytesDrawTheLine_data();
    void writtenBytesDrawTheLine();

private:
    // Owned by the fixture and deleted by hand in cleanup. The status window refers to the line,
    // and the observer refers to the other three.
    TProgressLine *m_line = nullptr;
    TFrmProgress *m_progress = nullptr;
    TFrmStatus *m_status = nullptr;
    GuiRunObserver *m_observer = nullptr;
};

void TestFrmProgress::init()
{
    // The line comes first because the status window takes a reference to it, and the observer
    // comes last because it needs all three.
    m_line = new TProgressLine;
    m_progress = new TFrmProgress;
    m_status = new TFrmStatus(*m_line);
    m_observer = new GuiRunObserver(*m_progress, *m_status, *m_line);
}

void TestFrmProgress::cleanup()
{
    // Reverse order of init, so nothing is deleted while an object that refers to it still exists.
    delete m_observer;
    delete m_status;
    delete m_progress;
    delete m_line;
}

void TestFrmProgress::overallPart_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("enabled");
    // A count of 0 stands for a run of one archive job without an overall part: the panel, its bar
    // and its label are then greyed, not hidden.
    QTest::newRow("single archive job") << 0 << false;
    QTest::newRow("four archive jobs") << 4 << true;
}

void TestFrmProgress::overallPart()
{
    QFETCH(int, count);
    QFETCH(bool, enabled);

    m_observer->runStarted(Caption, count);
    QVERIFY(m_progress->isVisible());
    QVERIFY(!m_progress->isModal());
    QCOMPARE(m_progress->windowTitle(), Caption);
    QCOMPARE(namedChild<QWidget>(*m_progress, "PnGesamt")->isEnabled(), enabled);
    QCOMPARE(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->isEnabled(), enabled);
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbGesamt")->isEnabled(), enabled);
    QCOMPARE(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->value(), 0);
    // An empty bar, not the moving display a range of 0..0 would give.
    QVERIFY(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->maximum() >
            namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->minimum());
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(), QString());
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbGesamt")->text(), QStringLiteral("Gesamt:"));
    QCOMPARE(namedChild<QPushButton>(*m_progress, "BtnCancel")->text(),
             QStringLiteral("Abbrechen"));
    QVERIFY(m_progress->width() >= 517 && m_progress->height() >= 111);

    // The window is checked on both sides of the run: runStarted shows it without making it modal,
    // runFinished hides it again.
    m_observer->runFinished();
    QVERIFY(!m_progress->isVisible());
}

void TestFrmProgress::overallBarMovesPerArchiveJob()
{
    m_observer->runStarted(Caption, 4);
    QList<int> positions;
    for (int i = 0; i < 4; ++i) {
        // The position is reported before the job starts, so it counts the finished jobs. With
        // four jobs it goes 0, 1, 2, 3, and the bar must not look full while the last one is still
        // running.
        m_observer->overallProgress(i);
        m_observer->itemStarted(QStringLiteral("Teil%1.zip:").arg(i),
                                QStringLiteral("Dateien hinzufügen ..."));
        positions << namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->value();
        QVERIFY(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->value() <
                namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->maximum());
    }
    QCOMPARE(positions, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(),
             QStringLiteral("Dateien hinzufügen ..."));
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "LbEinzel")->fullText(),
             QStringLiteral("Teil3.zip:"));
}

void TestFrmProgress::cancelButton()
{
    m_observer->runStarted(Caption, 0);
    // Before the first itemStarted the label holds its default text; the name of the archive
    // replaces it afterwards.
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "LbEinzel")->fullText(),
             QStringLiteral("Einzeln:"));
    m_observer->itemStarted(QStringLiteral("Daten.zip:"), QStringLiteral("Dateien hinzufügen ..."));
    m_observer->storedFile(QStringLiteral("home/anna/Brief.odt"));
    // The trailing slash marks a folder entry. It must not replace the file name shown, so
    // Brief.odt is still expected below.
    m_observer->storedFile(QStringLiteral("home/anna/Bilder/"));
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->fullText(),
             QStringLiteral("home/anna/Brief.odt"));
    QVERIFY(!m_observer->isCancelRequested());

    // A real click on the button, so its connection to the cancel handler is tested along with the
    // handler itself.
    QTest::mouseClick(namedChild<QPushButton>(*m_progress, "BtnCancel"), Qt::LeftButton);
    QVERIFY(m_observer->isCancelRequested());
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(),
             QStringLiteral("Vorgang wird beendet!"));
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->palette().color(QPalette::WindowText),
             QColor(Qt::red));
    // The cancel also empties the file name, and the entries stored afterwards must not fill it
    // again.
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->fullText(), QString());

    // Every entry the writer still stores, a folder entry as well, adds one dot.
    m_observer->storedFile(QStringLiteral("home/anna/Bilder/a.png"));
    m_observer->storedFile(QStringLiteral("home/anna/Bilder/b/"));
    m_observer->storedFile(QStringLiteral("home/anna/c.txt"));
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(),
             QStringLiteral("Vorgang wird beendet!..."));
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->fullText(), QString());
}

// A run on a worker thread hands over the names stored meanwhile together: the last file is
// shown, and after a cancel every entry adds its dot all the same.
void TestFrmProgress::storedNamesInABatch()
{
    m_observer->runStarted(Caption, 0);
    // The batch ends with a folder entry on purpose: taking simply the last name would show a/b/
    // instead of a/2.txt.
    m_observer->storedFiles(
        {QStringLiteral("a/1.txt"), QStringLiteral("a/2.txt"), QStringLiteral("a/b/")});
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->fullText(),
             QStringLiteral("a/2.txt"));
    m_progress->BtnCancelClick();
    // Two entries in a batch and one on its own make three dots, so both ways of reporting add to
    // the same text.
    m_observer->storedFiles({QStringLiteral("a/3.txt"), QStringLiteral("a/c/")});
    m_observer->storedFile(QStringLiteral("a/4.txt"));
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(),
             QStringLiteral("Vorgang wird beendet!..."));
}

void TestFrmProgress::startClearsTheCancel()
{
    m_observer->runStarted(Caption, 2);
    // The normal colour depends on the platform's palette, so it is read from the label before the
    // cancel instead of being written down here.
    const QColor normal =
        namedChild<QLabel>(*m_progress, "LbAktion")->palette().color(QPalette::WindowText);
    // If the normal colour were red already, the comparison after the second start would prove
    // nothing.
    QVERIFY(normal != QColor(Qt::red));
    m_progress->BtnCancelClick();
    m_observer->runFinished();

    // The same window serves the second run, so runStarted itself has to reset the request, the
    // text and the colour.
    m_observer->runStarted(Caption, 2);
    QVERIFY(!m_observer->isCancelRequested());
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(), QString());
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->palette().color(QPalette::WindowText),
             normal);
}

void TestFrmProgress::theWindowStaysForTheRun_data()
{
    QTest::addColumn<bool>("escape"); // else the frame's close button
    QTest::newRow("Escape means Abbrechen") << true;
    QTest::newRow("closing does nothing") << false;
}

void TestFrmProgress::theWindowStaysForTheRun()
{
    QFETCH(bool, escape);
    m_observer->runStarted(Caption, 2);
    // A key reaches the window reliably once it is active; without the wait the Escape row could
    // fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(m_progress));
    if (escape)
        QTest::keyClick(m_progress, Qt::Key_Escape);
    else
        QVERIFY(!m_progress->close());
    // Neither way may hide the window while the run goes on: Escape asks for a cancel, the close
    // button is refused and asks for nothing.
    QVERIFY(m_progress->isVisible());
    QCOMPARE(m_observer->isCancelRequested(), escape);
    QCOMPARE(namedChild<QLabel>(*m_progress, "LbAktion")->text(),
             escape ? QStringLiteral("Vorgang wird beendet!") : QString());
    // The run still moves the bar after either attempt, as a cancelled run goes on reporting until
    // it ends.
    m_observer->overallProgress(1);
    QCOMPARE(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->value(), 1);
    // Once the run is over, the window goes.
    m_observer->runFinished();
    QVERIFY(!m_progress->isVisible());
}

void TestFrmProgress::ctrlQAsksToCloseTheProgram()
{
    m_observer->runStarted(Caption, 2);
    QVERIFY(QTest::qWaitForWindowActive(m_progress));
    // Ctrl+Q is passed on as a signal only. The window stays and the run is not cancelled, so the
    // receiver decides what happens next.
    QSignalSpy closeProgram(m_progress, &TFrmProgress::closeProgramRequested);
    QTest::keyClick(m_progress, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(closeProgram.size(), 1);
    QVERIFY(m_progress->isVisible());
    QVERIFY(!m_observer->isCancelRequested());
}

void TestFrmProgress::longNamesDoNotWidenTheWindow()
{
    m_observer->runStarted(Caption, 2);
    // Taken after runStarted, when the window is shown and laid out; measured earlier, the size
    // could still change for other reasons.
    const QSize size = m_progress->size();
    // 10 + 40 * 12 + 20 = 510 characters, far more than the label has room for.
    const QString longName = QStringLiteral("home/anna/") +
                             QStringLiteral("Unterordner/").repeated(40) +
                             QStringLiteral("Abschlussbericht.odt");
    m_observer->itemStarted(QStringLiteral("Eine recht lang benannte Sicherung.zip:"),
                            QStringLiteral("Dateien hinzufügen ..."));
    m_observer->storedFile(longName);
    // Layout changes are posted as events. Without handling them here, the size would be compared
    // before a long text had any chance to widen the window.
    QApplication::processEvents();
    QCOMPARE(m_progress->size(), size);
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->fullText(), longName);
    // Shortened in the middle: where it is and what it is called stay readable.
    const QString shown = namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->text();
    QVERIFY2(shown.size() < longName.size(), qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("home/anna/")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("Abschlussbericht.odt")), qPrintable(shown));
    QCOMPARE(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->toolTip(), longName);
    // The name begins to the right of its caption and ends inside the window, so the shortening
    // follows the real space and nothing overlaps.
    QVERIFY(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->x() >
            namedChild<ElidedLabel>(*m_progress, "LbEinzel")->geometry().right());
    QVERIFY(namedChild<ElidedLabel>(*m_progress, "TxtEinzel")->geometry().right() <
            m_progress->width());

    m_progress->BtnCancelClick();
    // After the cancel each entry adds a dot to LbAktion, so 500 of them make a text that would
    // push the window wider if the label's size hint counted.
    for (int i = 0; i < 500; ++i)
        m_observer->storedFile(QStringLiteral("x"));
    QApplication::processEvents();
    QCOMPARE(m_progress->size(), size);
}

void TestFrmProgress::barColours_data()
{
    QTest::addColumn<TProgressBarState>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("hue"); // -1: grey
    QTest::newRow("normal") << TProgressBarState::pbsNormal << true << NormalHue;
    QTest::newRow("error") << TProgressBarState::pbsError << true << ErrorHue;
    QTest::newRow("paused") << TProgressBarState::pbsPaused << true << PausedHue;
    QTest::newRow("greyed") << TProgressBarState::pbsNormal << false << -1;
}

void TestFrmProgress::barColours()
{
    QFETCH(TProgressBarState, state);
    QFETCH(bool, enabled);
    QFETCH(int, hue);

    TExtProgressBar bar;
    bar.resize(200, 20);
    // Value 1 of 0..2 fills half of the 200 pixels: the sample at x 50 lies in the filled part,
    // the one at x 150 in the empty part.
    bar.setRange(0, 2);
    bar.setValue(1);
    bar.setState(state);
    bar.setEnabled(enabled);
    QCOMPARE(bar.state(), state);
    const QColor drawn = drawnColour(&bar);
    // A greyed bar is judged by its low saturation, because the hue of a near-grey says nothing.
    if (hue < 0)
        QVERIFY2(drawn.hsvSaturation() < 40, qPrintable(drawn.name()));
    else
        QVERIFY2(hasHue(drawn, hue), qPrintable(drawn.name()));
    // The empty part must not look filled, greyed or not.
    const QColor empty = drawnColour(&bar, 0.75);
    // Lightness is compared because it still tells the two parts apart when the bar is greyed and
    // hue is of no use.
    QVERIFY2(qAbs(empty.lightness() - drawn.lightness()) > 30,
             qPrintable(drawn.name() + QLatin1Char(' ') + empty.name()));
}

void TestFrmProgress::pausedDuringVerification()
{
    m_observer->runStarted(Caption, 2);
    // One of two jobs done makes the bar half full, so the default sample point at a quarter lies
    // in the filled part.
    m_observer->overallProgress(1);
    const QColor normal = drawnColour(namedChild<TExtProgressBar>(*m_progress, "PBGesamt"));
    QVERIFY2(hasHue(normal, NormalHue), qPrintable(normal.name()));
    m_observer->overallState(TProgressBarState::pbsPaused);
    QCOMPARE(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->state(),
             TProgressBarState::pbsPaused);
    const QColor paused = drawnColour(namedChild<TExtProgressBar>(*m_progress, "PBGesamt"));
    QVERIFY2(hasHue(paused, PausedHue), qPrintable(paused.name()));
    m_observer->overallState(TProgressBarState::pbsNormal);
    QCOMPARE(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")->state(),
             TProgressBarState::pbsNormal);
    // Compared exactly, not by hue: leaving the pause must bring back the very colour drawn
    // before.
    QCOMPARE(drawnColour(namedChild<TExtProgressBar>(*m_progress, "PBGesamt")), normal);
}

void TestFrmProgress::writtenBytesDrawTheLine_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("nothing yet") << qint64(0) << qint64(4000) << 0;
    QTest::newRow("a quarter") << qint64(1000) << qint64(4000) << 25;
    // 12 GiB of 16 GiB. Cut to 32 bits both numbers would be 0, so this row fails if a byte count
    // passes through an int on the way.
    QTest::newRow("beyond 4 GiB") << (qint64(3) << 32) << (qint64(4) << 32) << 75;
    QTest::newRow("all") << qint64(4000) << qint64(4000) << 100;
}

void TestFrmProgress::writtenBytesDrawTheLine()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    m_observer->runStarted(Caption, 0);
    // An archive begins with a report of 0 bytes, as in a real run. The line widget is expected to
    // exist from then on, though hidden while the percentage is 0.
    m_observer->writeProgress(0, total);
    m_observer->writeProgress(done, total);
    QCOMPARE(m_progress->writtenPercent(), percent);
    const QWidget *line = m_progress->writtenLine().line();
    QVERIFY(line);
    // As a child of the window the line uses its coordinates, so the geometry below starts at its
    // top left corner.
    QCOMPARE(line->parentWidget(), static_cast<QWidget *>(m_progress));
    QCOMPARE(line->isVisible(), percent > 0);
    if (percent > 0) {
        // The width is rounded down by integer division: a window 517 wide at 25 percent gets
        // 12925 / 100 = 129 pixels.
        QCOMPARE(line->geometry(), QRect(0, 0, m_progress->width() * percent / 100, 2));
        // The next archive starts again from nothing.
        m_observer->writeProgress(0, total);
        QVERIFY(!line->isVisible());
    }
}

QTEST_MAIN(TestFrmProgress)
#include "tst_frmprogress.moc"
