/*
 * Drives whole backup runs through a real main window and checks what they leave behind: zip
 * files, the last-backup register, the protocol page and the messages. A fixture writes a job file
 * with three archives into a temporary folder and opens it in the window. The run is then started
 * on the driver or through the window's action, and usually reports to a scripted observer that
 * counts, cancels or calls a test's hook in mid-run. Starting a run returns only when it is over,
 * so results are compared straight afterwards. Message boxes go to a handler that records and
 * answers them at once. The register file and the global protocol list outlive a single test, so
 * the register is deleted before each one.
 */
#include "common/NamedChild.h"
#include "common/TestFiles.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTableModel.h"
#include "core/engine/ProtocolTexts.h"
#include "core/engine/RunObserver.h"
#include "core/model/JobFile.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TBackupJob.h"
#include "core/model/TargetFolder.h"
#include "gui/app/RunDriver.h"
#include "gui/app/SourcesPage.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/GuiRunObserver.h"
#include "gui/engine/ProtocolPage.h"
#include "gui/engine/TFrmProgress.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"
#include "gui/util/TExtDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

namespace {

// A run observer that records the progress calls and can cancel or act at given moments.
class ScriptedDriverObserver : public RunObserver
{
public:
    // Zero switches cancelling off, so a test that sets nothing gets a full run.
    int cancelAtItem = 0;              // request a cancel once this many archive jobs started
    // Called each time the text appears while the hook is set; a hook meant for one archive has to
    // clear itself.
    std::function<void()> onVerifying; // runs when the verification of an archive begins
    std::function<void()> onItem;      // runs when an archive job starts
    QList<int> overall;
    int items = 0;
    // Overwritten by each archive job, so after a run it tells the state at the last one started.
    bool windowWasDisabled = false;
    // Starts true and is and-ed with each call: a single itemStarted on another thread makes it
    // false for good.
    bool shownOnWindowThread = true;
    // The reverse of the flag above: it starts false, and one poll from another thread sets it for
    // good.
    bool polledOffWindowThread = false;
    // Not owned. While it is null, windowWasDisabled stays false; the fixture sets it before any
    // run.
    TFrmMain *window = nullptr;

    void runStarted(const QString &, int) override {}
    void itemStarted(const QString &, const QString &) override
    {
        // Counted before the hook runs, so a hook already sees the job that has just started as
        // part of the count.
        ++items;
        windowWasDisabled = window && !window->isEnabled();
        shownOnWindowThread = shownOnWindowThread && QThread::currentThread() == qApp->thread();
        if (onItem)
            onItem();
    }
    void overallProgress(int position) override { overall.append(position); }
    void storedFile(const QString &) override {}
    void writeProgress(qint64, qint64) override {}
    void overallState(TProgressBarState) override {}
    void runFinished() override {}
    bool isCancelRequested() override
    {
        if (QThread::currentThread() != qApp->thread())
            polledOffWindowThread = true;
        // With cancelAtItem = 2 the answer is no while a.zip is written (items 1) and yes from the
        // start of b.zip (items 2). Since items only grows, the request is never withdrawn.
        return cancelAtItem > 0 && items >= cancelAtItem;
    }
    void statusShow(const QString &text) override
    {
        if (text == verifyingArchiveText() && onVerifying)
            onVerifying();
    }
    void statusText(const QString &) override {}
    void statusHide() override {}
    void lineStart(int) override {}
    void lineStep() override {}
};

// Three archive jobs a.zip, b.zip, c.zip over three small files each.
struct Fixture
{
    // The order of these members matters. The driver is built from the window and the observer, so
    // both must stand before it; destruction goes the other way round, so the folder is removed
    // only after the driver and the window are gone.
    QTemporaryDir dir;
    TFrmMain window;
    ScriptedDriverObserver observer;
    RunDriver driver{window, observer, window.protocolPage()};

    // Builds the job in memory, saves it and opens the saved file in the window. With verify set,
    // each archive is also checked after it was written.
    explicit Fixture(bool verify = false)
    {
        observer.window = &window;
        TBackupJob job;
        for (const char *name : {"a", "b", "c"}) {
            const QString folder = dir.filePath(QStringLiteral("src/") + QLatin1String(name));
            // Gives src/a/datei1.txt to src/c/datei3.txt, nine files in all; the counts 3, 6 and 9
            // in the tests come from here.
            for (int i = 1; i <= 3; ++i)
                TestFiles::writeFile(folder + QStringLiteral("/datei%1.txt").arg(i),
                                     QByteArray("Inhalt ") + QByteArray::number(i));
            auto archiveJob = NewArchiveJob();
            archiveJob->ZipName = QLatin1String(name) + QStringLiteral(".zip");
            archiveJob->TargetDir = dir.filePath(QStringLiteral("ziel/"));
            archiveJob->Verify = verify;
            // The job takes over the archive job, and archiveJob is empty after the move. The
            // folder source must therefore be added through the returned pointer.
            TArchiveJob *added = addArchiveJob(job, std::move(archiveJob));
            AddFolderSource(job, *added, folder, QString());
        }
        const QString path = dir.filePath(QStringLiteral("test.pwk"));
        // The local job ends with this constructor; the window works on what it read from the
        // file. Tests that want to change a setting must go through window.job().
        WriteJobFile(job, path);
        opened = window.OpenFileInWindow(path);
    }
    // The constructor body runs after this initializer, so its result stays. Tests check it
    // themselves, because a failed QVERIFY inside the constructor would not end the test function.
    bool opened = false;
    // An empty name gives the target folder itself, with its closing slash.
    QString zip(const char *name) const
    {
        return dir.filePath(QStringLiteral("ziel/") + QLatin1String(name));
    }
};

} // namespace

class TestRunDriver : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The register lies at a fixed path shared by the tests. Without the removal, a file left
        // by an earlier test would satisfy the checks that a run has written it.
        QFile::remove(LastBackupRegister::defaultPath());
        m_shown.clear();
        // Stands in for the message boxes, which would otherwise wait for a user. Each message is
        // kept for the checks and answered with its default button; a test that needs another
        // answer sets its own handler later.
        TExtDialog::setMessageHandler([this](TExtDialog::Message &message) {
            m_shown.append(message);
            return message.defaultResult();
        });
    }
    // Runs after a failed test too. It matters because a test's own handler may hold references to
    // that test's local variables, which are gone by now.
    void cleanup() { TExtDialog::setMessageHandler({}); }

    void runAllFillsProtocolAndRegister()
    {
        Fixture f;
        QVERIFY(f.opened);
        // Runs to its end inside this call; the window is disabled meanwhile and must be enabled
        // again on return.
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        QVERIFY(f.window.isEnabled());
        QVERIFY(f.observer.windowWasDisabled);
        // One position per archive, counted from zero: three archives report 0, 1 and 2, and no
        // final 3.
        QCOMPARE(f.observer.overall, (QList<int>{0, 1, 2}));
        for (const char *name : {"a.zip", "b.zip", "c.zip"})
            QVERIFY(QFile::exists(f.zip(name)));
        QCOMPARE(namedChild<QLabel>(f.window.protocolPage(), "TxtProtText")->text(),
                 QStringLiteral("Dateien gepackt: 9"));
        QCOMPARE(
            namedChild<QTableView>(f.window.protocolPage(), "LVProtokoll")->model()->rowCount(), 9);
        QVERIFY(QFile::exists(LastBackupRegister::defaultPath()));
        // A run without problems leaves the user on the sources page; the protocol page comes to
        // the front only in the tests where something went wrong.
        QCOMPARE(namedChild<QTabWidget>(f.window, "PCRegister")->currentWidget(),
                 static_cast<QWidget *>(namedChild<SourcesPage>(f.window, "TSQuellen")));
    }

    // The archive writer runs off the window's thread: no window event can run inside it, and
    // the windows hear of the run on their own thread.
    void runLeavesTheWindowThread()
    {
        Fixture f;
        QVERIFY(f.opened);
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        // The two flags watch opposite directions: the cancel poll must have come from another
        // thread at least once, while itemStarted must have come on the window's thread every
        // time.
        QVERIFY(f.observer.polledOffWindowThread);
        QVERIFY(f.observer.shownOnWindowThread);
        QVERIFY(!f.driver.isRunning());
    }

    void closingTheWindowDuringARun_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel and close") << true;
        QTest::newRow("go on") << false;
    }

    // Ctrl+Q or the window manager's close while the first archive is written: the user is
    // asked; a cancel leaves the archive as it was, and then the window closes.
    void closingTheWindowDuringARun()
    {
        QFETCH(bool, cancel);
        Fixture f;
        QVERIFY(f.opened);
        QVERIFY(QDir().mkpath(f.zip("")));
        // This text is no zip file and serves as a marker: if it is still there after the run, the
        // old file was left alone, otherwise the new archive has replaced it.
        TestFiles::writeFile(f.zip("a.zip"), "bisherige Sicherung");
        // Other tests call the driver directly. Here the window's own action has to start the run,
        // so it needs this link to the driver.
        f.window.setRunDriver([&f](TArchiveJob *onlyThis) { f.driver.runFromWindow(onlyThis); });
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Replaces the recording handler from init(), whose default answer would be the same for
        // both rows. Yes stands for cancelling the run, no for going on.
        TExtDialog::setMessageHandler([&](TExtDialog::Message &message) {
            m_shown.append(message);
            return cancel ? TExtDialog::mrYes : TExtDialog::mrNo;
        });
        // close() returns false when the window refuses to close, so true here means that the
        // window stayed open while the archive was being written.
        bool closeWaited = false;
        f.observer.onItem = [&f, &closeWaited] {
            f.observer.onItem = nullptr;
            closeWaited = !f.window.close();
        };

        // trigger() comes back after the run, with the hook and the question handled inside it.
        namedChild<QAction>(f.window, "AcZipAlle")->trigger();
        QVERIFY(closeWaited);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().type, TMsgDlgType::mtConfirmation);
        QVERIFY2(m_shown.first().text.contains(QStringLiteral("abgebrochen")),
                 qPrintable(m_shown.first().text));
        // The action hands back no result, so the outcome is asked from the driver afterwards.
        QCOMPARE(f.driver.lastOutcome(),
                 cancel ? RunDriver::Outcome::Cancelled : RunDriver::Outcome::Completed);
        // Comparing with the flag covers both rows in one line: after a cancel the marker text is
        // still there (true and true), after going on it is replaced (false and false). The next
        // two checks work alike.
        QCOMPARE(TestFiles::readFile(f.zip("a.zip")) == "bisherige Sicherung", cancel);
        QCOMPARE(QFile::exists(f.zip("c.zip")), !cancel);
        // The first close was refused, yet after a cancel the window is hidden without a second
        // request from the test: the close is made up for once the run has ended.
        QCOMPARE(f.window.isVisible(), !cancel);
        QVERIFY(f.window.isEnabled());
    }

    // While a run rewrites the archives, nothing of the menu "Aktueller Inhalt" can be chosen;
    // afterwards the selected archive is listed again.
    void contentsMenuDisabledDuringRun()
    {
        // A first run is needed so that a.zip exists and can be listed; only then has the menu
        // entries to enable.
        Fixture f;
        QVERIFY(f.opened);
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        f.window.selectArchiveJob(f.window.job().ArchiveJobs.front().get());
        auto *menu = namedChild<QMenu>(f.window, "MenuInhalt");
        // Looks at the actions anew on each call, so the same helper serves before, during and
        // after the run. Separators are left out because they are actions too and may count as
        // enabled.
        const auto enabledEntries = [menu] {
            QStringList names;
            for (const QAction *action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    names << action->objectName();
            }
            return names;
        };
        QVERIFY(menu->isEnabled());
        QVERIFY(enabledEntries().contains(QStringLiteral("AcIhnMarkAlles")));
        // Both variables start with the opposite of what is expected. Had the hook never been
        // called, the checks after the run would fail instead of passing by accident.
        bool menuEnabled = true;
        QStringList enabledDuringRun{QStringLiteral("nicht gefragt")};
        f.observer.onItem = [&] {
            menuEnabled = menu->isEnabled();
            enabledDuringRun = enabledEntries();
        };
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        QVERIFY(!menuEnabled);
        QCOMPARE(enabledDuringRun, QStringList());
        QVERIFY(menu->isEnabled());
        QVERIFY(enabledEntries().contains(QStringLiteral("AcIhnMarkAlles")));
    }

    void cancelDuringSecondArchive()
    {
        Fixture f;
        QVERIFY(f.opened);
        // The request comes with the start of the second job: a.zip is finished, b.zip is broken
        // off and c.zip is never started, hence two items below.
        f.observer.cancelAtItem = 2;
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Cancelled);
        QVERIFY(f.window.isEnabled());
        QVERIFY(QFile::exists(f.zip("a.zip")));
        QVERIFY(!QFile::exists(f.zip("b.zip")));
        QVERIFY(!QFile::exists(f.zip("c.zip")));
        QCOMPARE(f.observer.items, 2);
        // The archive written before the cancel is a backup, and the only one recorded.
        LastBackupRegister saved;
        // Reads the file from disk, so the check covers what was really saved although the run
        // ended early.
        QVERIFY(saved.LoadRegister(LastBackupRegister::defaultPath()));
        QCOMPARE(saved.lines().size(), 1);
        QVERIFY(saved.lines().first().startsWith(QStringLiteral("a.zip=")));
        // The user is told, and the protocol shows what the run did before the cancel.
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().type, TMsgDlgType::mtInformation);
        QVERIFY2(m_shown.first().text.contains(QLatin1Char('"') + f.zip("b.zip") +
                                               QStringLiteral("\" abgebrochen. Das Zip-Archiv "
                                                              "ist unverändert.")),
                 qPrintable(m_shown.first().text));
        // The three files belong to a.zip. What had been packed for b.zip is not counted, since
        // that archive was not written.
        QCOMPARE(namedChild<QLabel>(f.window.protocolPage(), "TxtProtText")->text(),
                 QStringLiteral("Dateien gepackt: 3;  Vorgang abgebrochen, das Zip-Archiv ist "
                                "unverändert."));
        QCOMPARE(
            namedChild<QTableView>(f.window.protocolPage(), "LVProtokoll")->model()->rowCount(), 3);
    }

    void unwritableArchiveIsReportedAndTheRunGoesOn()
    {
        Fixture f;
        QVERIFY(f.opened);
        // b.zip cannot be written: a folder has its name.
        QVERIFY(QDir().mkpath(f.zip("b.zip") + QStringLiteral("/belegt")));
        // The failure of b.zip decides the outcome although c.zip is written after it; one failed
        // archive does not end the run, but it is not forgotten either.
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::ArchiveNotWritten);
        QVERIFY(f.window.isEnabled());
        QVERIFY(QFile::exists(f.zip("a.zip")));
        QVERIFY(QFile::exists(f.zip("c.zip")));
        QVERIFY(QFile::exists(LastBackupRegister::defaultPath()));

        // A notice in German that names the archive, not the report of a program fault.
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().type, TMsgDlgType::mtWarning);
        QVERIFY2(m_shown.first().text.contains(f.zip("b.zip")), qPrintable(m_shown.first().text));
        QVERIFY(!m_shown.first().text.contains(QStringLiteral("empfohlen")));
        ProtocolPage &page = f.window.protocolPage();
        QCOMPARE(namedChild<QTabWidget>(f.window, "PCRegister")->currentWidget(), &page);
        // Two archives with three files each give 6. The unwritten archive counts as one problem,
        // not as three.
        QCOMPARE(namedChild<QLabel>(page, "TxtProtText")->text(),
                 QStringLiteral("Dateien gepackt: 6;  Probleme: 1"));
        const QAbstractItemModel *model = namedChild<QTableView>(page, "LVProtokoll")->model();
        // Six packed files and one line for the archive itself. That line stands at the top, so
        // the failure is seen without scrolling.
        QCOMPARE(model->rowCount(), 7);
        QCOMPARE(model->index(0, ProtocolTableModel::ColVerified).data().toString(),
                 QStringLiteral("Zip-Archiv: Schreibfehler!"));
        QCOMPARE(model->index(0, ProtocolTableModel::ColZipFile).data().toString(), f.zip("b.zip"));
    }

    void verificationProblemComesFirstInRed()
    {
        Fixture f(true);
        QVERIFY(f.opened);
        // A file changes between zipping and verifying.
        f.observer.onVerifying = [&f] {
            // Done when the zip is already written, so the archive holds the old content and the
            // disk the new one. The hook then clears itself, and the change is made only once.
            TestFiles::writeFile(f.dir.filePath(QStringLiteral("src/a/datei2.txt")), "geändert!");
            f.observer.onVerifying = nullptr;
        };
        // Leaves the protocol page, if it was in front, so that the check below shows the run
        // itself switching to it.
        namedChild<QTabWidget>(f.window, "PCRegister")->setCurrentIndex(0);
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Problems);

        ProtocolPage &page = f.window.protocolPage();
        QCOMPARE(namedChild<QTabWidget>(f.window, "PCRegister")->currentWidget(), &page);
        // All nine files are packed and all nine verified; the altered one is among the verified
        // and counted again as faulty.
        QCOMPARE(namedChild<QLabel>(page, "TxtProtText")->text(),
                 QStringLiteral(
                     "Dateien gepackt: 9;  überprüfte Dateien: 9, davon vermutlich fehlerhaft: 1"));
        const QAbstractItemModel *model = namedChild<QTableView>(page, "LVProtokoll")->model();
        const QModelIndex first = model->index(0, ProtocolTableModel::ColVerified);
        // Sorted by path, src/a/datei2.txt would be second. It is first because faulty entries go
        // before the good ones.
        QCOMPARE(model->data(first).toString(), QStringLiteral("FEHLER!"));
        QVERIFY(model->data(model->index(0, 0))
                    .toString()
                    .endsWith(QStringLiteral("src/a/datei2.txt")));
        QCOMPARE(model->data(first, Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(model->data(first, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        QVERIFY(model->data(first, Qt::FontRole).value<QFont>().bold());
        // The row below the faulty one is a good entry, which shows that the colours depend on the
        // entry and not on the column alone.
        const QModelIndex ok = model->index(1, ProtocolTableModel::ColVerified);
        QCOMPARE(model->data(ok).toString(), QStringLiteral("OK"));
        QCOMPARE(model->data(ok, Qt::BackgroundRole).value<QColor>(), QColor(50, 205, 50));
        // Other columns keep the list's colours.
        QVERIFY(!model->data(model->index(0, 0), Qt::BackgroundRole).isValid());
    }

    void columnClicksSortAndReverse()
    {
        Fixture f;
        QVERIFY(f.opened);
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        QTableView *view = namedChild<QTableView>(f.window.protocolPage(), "LVProtokoll");
        // Reads through the view's model on each call, so it follows the current sort order.
        const auto firstSource = [view] { return view->model()->index(0, 0).data().toString(); };
        const QString ascendingFirst = firstSource();
        QVERIFY(ascendingFirst.endsWith(QStringLiteral("src/a/datei1.txt")));
        QHeaderView *header = view->horizontalHeader();
        // The signal is emitted directly in place of a mouse click. Sorting by another column in
        // between does not reset the source column: its next click turns ascending into
        // descending, and the one after that turns it back.
        emit header->sectionClicked(ProtocolTableModel::ColAction);
        emit header->sectionClicked(ProtocolTableModel::ColSourceFile); // reverses: descending
        QVERIFY(firstSource().endsWith(QStringLiteral("src/c/datei3.txt")));
        emit header->sectionClicked(ProtocolTableModel::ColSourceFile);
        QCOMPARE(firstSource(), ascendingFirst);
    }

    void singleRunWithoutShownArchiveOnlyResets()
    {
        Fixture f;
        QVERIFY(f.opened);
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        // Both the selection and the shown archive are cleared, so the single run finds nothing to
        // pack. It still counts as completed.
        f.window.selectArchiveJob(nullptr);
        f.window.ShowArchiveJob(nullptr);
        QCOMPARE(f.driver.AcZipEinzelnExecute(), RunDriver::Outcome::Completed);
        // The global list is reset by the empty run while the table keeps its nine rows: the page
        // shows its own state, not the list directly.
        QCOMPARE(protocolList().PackedFiles, 0);
        QCOMPARE(
            namedChild<QTableView>(f.window.protocolPage(), "LVProtokoll")->model()->rowCount(),
            9); // the last protocol stays

        f.window.selectArchiveJob(f.window.job().ArchiveJobs.at(1).get());
        QCOMPARE(f.driver.AcZipEinzelnExecute(), RunDriver::Outcome::Completed);
        QCOMPARE(
            namedChild<QTableView>(f.window.protocolPage(), "LVProtokoll")->model()->rowCount(), 3);
        // The observer has gathered positions over all three runs of this test. They are still
        // those of the first, so a single-archive run reports no overall position.
        QCOMPARE(f.observer.overall, (QList<int>{0, 1, 2}));
    }

    // A run of one archive greys the overall bar; the bytes written show how far it is, the
    // status bar says what the run did until the next action, and the keyboard is back in the
    // archive list.
    void oneArchiveRunShowsBytesAndResult()
    {
        Fixture f;
        QVERIFY(f.opened);
        // This test uses the real progress windows with a driver of its own and leaves the
        // fixture's driver idle. Each object is built from those above it, so the order must be
        // kept.
        TProgressLine line;
        TFrmProgress progress;
        TFrmStatus status(line);
        GuiRunObserver observer(progress, status, line);
        RunDriver driver(f.window, observer, f.window.protocolPage());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.window.selectArchiveJob(f.window.job().ArchiveJobs.at(1).get());
        // Puts the focus somewhere else first; otherwise finding it in the archive list at the end
        // would prove nothing.
        namedChild<QWidget>(f.window, "EdtDateiBemerkung")->setFocus();
        QSignalSpy percents(&progress, &TFrmProgress::writtenPercentChanged);
        int widthAtFull = -1;
        // The width is taken at the moment 100 percent is reported, because the bar need not be
        // there after the run. The result tells three cases apart: -1 means that 100 never came, 0
        // that the bar was hidden, and any other value is its width.
        connect(&progress, &TFrmProgress::writtenPercentChanged, this, [&](int percent) {
            if (percent == 100 && progress.writtenLine().line())
                widthAtFull = progress.writtenLine().line()->isVisible()
                                  ? progress.writtenLine().line()->width()
                                  : 0;
        });

        QCOMPARE(driver.AcZipEinzelnExecute(), RunDriver::Outcome::Completed);
        QVERIFY(QFile::exists(f.zip("b.zip")));
        QVERIFY(!percents.isEmpty());
        QCOMPARE(percents.last().at(0).toInt(), 100);
        QCOMPARE(widthAtFull, progress.width());
        auto *result = namedChild<QLabel>(f.window, "TxtLaufErgebnis");
        QCOMPARE(result->text(), QStringLiteral("Letzter Sicherungslauf: Dateien gepackt: 3"));
        // Checked repeatedly for a while, since the focus may arrive only through events handled
        // after the run has returned.
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget *>(namedChild<QTreeWidget>(f.window, "LVZipDateien")));

        // The stub keeps a folder dialog from opening and waiting. Triggering the action is enough
        // to clear the result text.
        f.window.setFolderChooser([](const QString &, const QString &, bool) { return QString(); });
        namedChild<QAction>(f.window, "AcZipDirNeuE")->trigger();
        QCOMPARE(result->text(), QString());
    }

    // The limit is set beside the date suffix; the first run that would delete shows the
    // folders and asks, "Nein" keeps them, "Ja" deletes them and is not asked again.
    void retentionAsksOnceBeforeDeleting()
    {
        Fixture f;
        QVERIFY(f.opened);
        // Points into the window's job, which owns the archive job; the test sees what the
        // controls and the runs change in it.
        TArchiveJob *a = f.window.job().ArchiveJobs.at(0).get();
        f.window.selectArchiveJob(a);
        namedChild<QCheckBox>(f.window, "CBAutoName")->setChecked(true);
        // Set by hand so that the check below can fail: only a change of the limit can turn it
        // back to false. Modified is cleared for the same reason.
        a->retentionConfirmed = true;
        f.window.job().Modified = false;
        namedChild<QCheckBox>(f.window, "CBAufbewahren")->setChecked(true);
        namedChild<QSpinBox>(f.window, "EdtAufbewahren")->setValue(1);
        QCOMPARE(a->keepNewest, 1);
        QVERIFY(!a->retentionConfirmed); // a new limit is shown before it deletes
        QVERIFY(f.window.job().Modified);
        f.window.job().Modified = false;

        const QDate yesterday = QDate::currentDate().addDays(-1);
        // The folder name ends with a slash; cutting it off gives the form that the message shows
        // and that "/a.zip" can be added to.
        const QString old = targetFolder(*a, yesterday).chopped(1);
        // Yesterday's backup and the one written by today's run make two. With a limit of 1 the
        // older is surplus, so the run has something to delete.
        TestFiles::writeFile(old + QStringLiteral("/a.zip"), "PK",
                             QDateTime(yesterday, QTime(9, 0)));

        // The handler from init() gives the default answer, which keeps the folders. Declining is
        // no error: the backup itself is complete.
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first().type, TMsgDlgType::mtConfirmation);
        QVERIFY2(m_shown.first().text.startsWith(
                     QStringLiteral("Diese älteren Sicherungen werden gelöscht: \n") + old),
                 qPrintable(m_shown.first().text));
        QVERIFY(QFile::exists(old + QStringLiteral("/a.zip")));
        // After a refusal nothing is remembered in the job, so the next run asks again and there
        // is nothing to save.
        QVERIFY(!a->retentionConfirmed);
        QVERIFY(!f.window.job().Modified);

        m_shown.clear();
        // Says yes wherever a message offers it and otherwise takes the default, so an unexpected
        // message without that button still gets a valid answer.
        TExtDialog::setMessageHandler([this](TExtDialog::Message &message) {
            m_shown.append(message);
            return message.hasButtonResult(TExtDialog::mrYes) ? int(TExtDialog::mrYes)
                                                              : message.defaultResult();
        });
        QCOMPARE(f.driver.AcZipAlleExecute(), RunDriver::Outcome::Completed);
        QCOMPARE(m_shown.size(), 1);
        // The whole dated folder is gone, not just the archive in it.
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(a->retentionConfirmed);
        // The consent is kept in the job, so the job now counts as changed and can be saved with
        // it.
        QVERIFY(f.window.job().Modified);
    }

private:
    // Holds the messages of the current test in the order they came; init() empties it, and a test
    // with two runs clears it in between.
    QList<TExtDialog::Message> m_shown;
};

// The tests need a QApplication for their widgets, which this macro creates. The moc file is
// included below because the Q_OBJECT class stands in a source file and not in a header.
QTEST_MAIN(TestRunDriver)
#include "tst_rundriver.moc"
