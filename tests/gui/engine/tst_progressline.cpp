#include "common/NamedChild.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/engine/GuiRunObserver.h"
#include "gui/engine/TExtProgressBar.h"
#include "gui/engine/TFrmProgress.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString verifyText = QStringLiteral("Erstelles Zip-Archiv verifizieren ...");

// A window with an edit that has the focus, shown and active.
class ActiveWindow : public QWidget
{
public:
    ActiveWindow()
    {
        edit = new QLineEdit;
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addStretch(1);
        resize(400, 200);
        show();
        activateWindow();
        edit->setFocus();
    }
    QLineEdit *edit = nullptr;
};

} // namespace

class TestProgressLine : public QObject
{
    Q_OBJECT

private slots:
    void statusWindowShowAndHide();
    void movingBarEndsOnHide();
    void percentsOnTheStatusBar_data();
    void percentsOnTheStatusBar();
    void lineOnTheActiveWindow_data();
    void lineOnTheActiveWindow();
    void lineShrinksWhenThePercentGoesDown();
    void nothingWithoutAnActiveWindow();
};

void TestProgressLine::statusWindowShowAndHide()
{
    TProgressLine line;
    TFrmStatus status(line);
    const Qt::WindowFlags wanted = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    QCOMPARE(status.windowFlags() & wanted, wanted);
    QVERIFY(status.frameWidth() > 0);

    status.showStatus(verifyText);
    QVERIFY(status.isVisible());
    QCOMPARE(namedChild<ElidedLabel>(status, "TxtMsg")->fullText(), verifyText);
    QCOMPARE(line.statusBar(), namedChild<TExtProgressBar>(status, "MyProgressBar"));
    line.start(4);
    line.step();
    QCOMPARE(namedChild<TExtProgressBar>(status, "MyProgressBar")->value(), 25);
    status.setText(QStringLiteral("Verifiziere Brief.odt"));
    QCOMPARE(namedChild<ElidedLabel>(status, "TxtMsg")->fullText(),
             QStringLiteral("Verifiziere Brief.odt"));

    status.hideStatus();
    QVERIFY(!status.isVisible());
    QCOMPARE(namedChild<TExtProgressBar>(status, "MyProgressBar")->value(), 0);
    QCOMPARE(line.statusBar(), nullptr);

    // Without the window the progress line no longer moves its bar.
    line.start(4);
    line.step();
    QCOMPARE(namedChild<TExtProgressBar>(status, "MyProgressBar")->value(), 0);

    status.showStatus(verifyText);
    QCOMPARE(namedChild<TExtProgressBar>(status, "MyProgressBar")->value(), 0);
    QCOMPARE(line.statusBar(), namedChild<TExtProgressBar>(status, "MyProgressBar"));
}

void TestProgressLine::movingBarEndsOnHide()
{
    TProgressLine line;
    TFrmStatus status(line);
    status.showStatus(verifyText, true);
    QCOMPARE(namedChild<TExtProgressBar>(status, "MyProgressBar")->maximum(),
             0); // a range of 0..0 is the moving display
    status.hideStatus(true);
    QVERIFY(namedChild<TExtProgressBar>(status, "MyProgressBar")->maximum() > 0);
    status.showStatus(verifyText);
    QVERIFY(namedChild<TExtProgressBar>(status, "MyProgressBar")->maximum() > 0);
}

void TestProgressLine::percentsOnTheStatusBar_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("percents");
    QTest::newRow("three files") << 3 << 4 << QList<int>{33, 67, 100, 100};
    QTest::newRow("total 0 counts as 1") << 0 << 2 << QList<int>{100, 100};
    QTest::newRow("negative total") << -3 << 1 << QList<int>{100};
    QTest::newRow("eight entries") << 8 << 3 << QList<int>{12, 25, 38};
}

void TestProgressLine::percentsOnTheStatusBar()
{
    QFETCH(int, total);
    QFETCH(int, steps);
    QFETCH(QList<int>, percents);

    TProgressLine line;
    TFrmStatus status(line);
    status.showStatus(verifyText);
    namedChild<TExtProgressBar>(status, "MyProgressBar")
        ->setValue(70); // left over from an earlier operation
    line.start(total);
    QCOMPARE(namedChild<TExtProgressBar>(status, "MyProgressBar")->value(), 0);
    QList<int> shown;
    for (int i = 0; i < steps; ++i) {
        line.step();
        shown << namedChild<TExtProgressBar>(status, "MyProgressBar")->value();
    }
    QCOMPARE(shown, percents);
    QVERIFY(line.Position() <= line.total());
}

void TestProgressLine::lineOnTheActiveWindow_data()
{
    QTest::addColumn<bool>("onWindowItself");
    QTest::newRow("focused control") << false;
    QTest::newRow("window itself") << true;
}

void TestProgressLine::lineOnTheActiveWindow()
{
    QFETCH(bool, onWindowItself);

    ActiveWindow window;
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *expectedTarget = onWindowItself ? static_cast<QWidget *>(&window) : window.edit;

    TProgressLine line;
    line.start(4, onWindowItself);
    QCOMPARE(line.target(), expectedTarget);
    line.step();
    QVERIFY(line.line());
    QVERIFY(line.line()->isVisible());
    QCOMPARE(line.line()->geometry(), QRect(0, 0, expectedTarget->width() / 4, 2));

    // What the user sees: red along the top edge up to a quarter, the target's own colour after.
    const QImage drawn = expectedTarget->grab().toImage();
    QCOMPARE(drawn.pixelColor(2, 1), QColor(Qt::red));
    QVERIFY(drawn.pixelColor(expectedTarget->width() / 2, 1) != QColor(Qt::red));

    line.step();
    line.step();
    line.step();
    QCOMPARE(line.line()->width(), expectedTarget->width());
    line.step(); // beyond the total: nothing changes
    QCOMPARE(line.Position(), 4);
    // Once full, the line goes after a moment, as the next repaint of the window would take it.
    QTRY_VERIFY_WITH_TIMEOUT(!line.line()->isVisible(), 2000);
}

void TestProgressLine::lineShrinksWhenThePercentGoesDown()
{
    ActiveWindow window;
    QVERIFY(QTest::qWaitForWindowActive(&window));
    TProgressLine line;
    line.start(10, true);
    line.setPosition(6);
    QCOMPARE(line.line()->width(), window.width() * 6 / 10);
    line.setPosition(2);
    QCOMPARE(line.line()->width(), window.width() * 2 / 10);
    line.setPosition(0);
    QVERIFY(!line.line()->isVisible());

    // A new start erases the line of the previous operation.
    line.setPosition(5);
    line.start(10, true);
    QVERIFY(!line.line()->isVisible());

    // The end of the previous operation does not take away the line of the next one.
    line.setPosition(10);
    line.start(10, true);
    line.setPosition(5);
    QVERIFY(line.line()->isVisible());
    // No timer of the full line is left running to take the new line away.
    const QList<QTimer *> timers = line.line()->findChildren<QTimer *>();
    QVERIFY(!timers.isEmpty());
    for (const QTimer *timer : timers)
        QVERIFY(!timer->isActive());
}

void TestProgressLine::nothingWithoutAnActiveWindow()
{
    QApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), nullptr);

    TProgressLine line;
    line.start(3);
    QCOMPARE(line.target(), nullptr);
    line.step();
    QCOMPARE(line.Position(), 0);

    // A verification in the background puts no status box on top of other programs.
    TFrmProgress progress;
    TFrmStatus status(line);
    GuiRunObserver observer(progress, status, line);
    observer.statusShow(verifyText);
    QVERIFY(!status.isVisible());
    QCOMPARE(line.statusBar(), nullptr);
}

QTEST_MAIN(TestProgressLine)
#include "tst_progressline.moc"
