/*
 * Checks how the main window behaves when it is given a zip archive instead of a job file, and how
 * its contents page follows the archive job selected in a job file. Archives are written into a
 * temporary directory by ZipFixture, opened through the window, and the result is read back from
 * child widgets found by name. MessageRecorder must exist before the window acts, because it
 * answers the message dialogs and keeps their texts for counting. Layout then reads tabs, menus
 * and rows from the live window, so the same object serves before and after a change of mode.
 */
#include "common/NamedChild.h"
#include "common/ZipFixture.h"
#include "core/engine/SilentRunObserver.h"
#include "core/model/JobFile.h"
#include "core/model/TBackupJob.h"
#include "gui/app/RunDriver.h"
#include "gui/app/StartupController.h"
#include "gui/app/TFrmMain.h"
#include "gui/contents/ContentsPage.h"
#include "gui/util/TExtDialog.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers every message with OK and remembers its text.
struct MessageRecorder
{
    QStringList shown;
    MessageRecorder()
    {
        // The handler captures this, so the recorder must stay at its address for as long as the
        // handler is installed. Returning mrOk answers the message without a user, and the test
        // runs on.
        TExtDialog::setMessageHandler([this](TExtDialog::Message &message) {
            shown.append(message.text);
            return int(TExtDialog::mrOk);
        });
    }
    // Clears the handler altogether instead of restoring an earlier one, so two recorders must not
    // overlap in time.
    ~MessageRecorder() { TExtDialog::setMessageHandler({}); }
};

// Each name becomes an entry holding the four bytes "data". The names follow the archive path on
// the command line, so the script reads them from argv[2] onwards. False means the archive was not
// made, and callers check it first.
bool makeArchive(const QString &archive, const QStringList &names)
{
    const QString code = QStringLiteral("import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                        "    for name in sys.argv[2:]:\n"
                                        "        z.writestr(name, b'data')\n");
    return ZipFixture::Python(code, QStringList{archive} + names, QDir::tempPath());
}

// What the window shows of the three pages and the job's parts.
struct Layout
{
    // Must stay declared before pages, whose initializer searches this window. As a reference, it
    // also requires the window to outlive the Layout.
    const TFrmMain &window;
    QTabWidget *pages = namedChild<QTabWidget>(window, "PCRegister");

    bool tabShown(const char *page) const
    {
        // indexOf gives -1 for a page that is not in the tab widget, and isTabVisible answers
        // false for that, so a removed tab counts as not shown, just like a hidden one.
        return pages->isTabVisible(pages->indexOf(namedChild<QWidget>(window, page)));
    }
    bool current(const char *page) const
    {
        return pages->currentWidget() == namedChild<QWidget>(window, page);
    }
    // Left side, remark box, save action, the job's menus: shown or enabled.
    QList<bool> jobParts() const
    {
        // isHidden reads the widget's own state. isVisible would be false for every child while
        // the window itself is not on screen, which these tests never ask for. The fourth value
        // joins two menus and is true only when both are enabled.
        return {!namedChild<QWidget>(window, "PnLeft")->isHidden(),
                !namedChild<QLineEdit>(window, "EdtDateiBemerkung")->isHidden(),
                namedChild<QAction>(window, "AcDateiSpeichern")->isEnabled(),
                namedChild<QMenu>(window, "MenuZipArchive")->isEnabled() &&
                    namedChild<QMenu>(window, "MenuQuellen")->isEnabled()};
    }
    int rows() const { return namedChild<QTableView>(window, "LVInhalt")->model()->rowCount(); }
    bool contentsMenu() const { return namedChild<QMenu>(window, "MenuInhalt")->isEnabled(); }
};

} // namespace

class TestZipMode : public QObject
{
    Q_OBJECT

private slots:
    void zipFileInAndOut()
    {
        QTemporaryDir dir;
        // The upper-case ending checks that an archive is recognised whatever the case of its
        // extension.
        const QString archive = dir.filePath(u"Daten.ZIP"_qs);
        QVERIFY(makeArchive(archive, {u"a.txt"_qs, u"b/c.txt"_qs}));
        MessageRecorder messages;
        TFrmMain window;
        const Layout layout{window};
        QVERIFY(window.OpenFileInWindow(archive));
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(window.ZipMode);
        QCOMPARE(namedChild<QLabel>(window, "LbDateiArt")->text(), u"Zip-Archiv:"_qs);
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(), u"Daten.ZIP"_qs);
        QVERIFY(layout.tabShown("TSInhalt") && layout.current("TSInhalt"));
        QVERIFY(!layout.tabShown("TSQuellen") && !layout.tabShown("TSProtokoll"));
        // The list compares all four job parts at once: in zip mode nothing that belongs to a job
        // may be shown or enabled.
        QCOMPARE(layout.jobParts(), QList<bool>(4, false));
        QVERIFY(layout.contentsMenu());
        // The two files give two rows; the folder b exists only as part of a path and adds none.
        QCOMPARE(layout.rows(), 2);
        QCOMPARE(window.contentsPage().CurrentZipName(), archive);

        // Starting a new job is the way out of zip mode. Everything checked above has to turn
        // round, and the rows of the archive must go as well.
        namedChild<QAction>(window, "AcDateiNeu")->trigger();
        QVERIFY(!window.ZipMode);
        QCOMPARE(namedChild<QLabel>(window, "LbDateiArt")->text(), u"PWK-Datei:"_qs);
        QVERIFY(layout.tabShown("TSQuellen") && layout.tabShown("TSProtokoll"));
        QVERIFY(!layout.tabShown("TSInhalt"));
        QCOMPARE(layout.jobParts(), QList<bool>(4, true));
        QVERIFY(!layout.contentsMenu());
        QCOMPARE(layout.rows(), 0);
    }

    void notAZipArchive_data()
    {
        // The value becomes the case name handed to ZipFixture::MakeHostile, so a row added here
        // needs a case of that name there.
        QTest::addColumn<QString>("hostileCase");
        for (const char *name : {"empty", "garbage", "truncated", "entry_count_too_large",
                                 "zip64_billions_of_entries", "zip64_huge_directory"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void notAZipArchive()
    {
        QFETCH(QString, hostileCase);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"kaputt.zip"_qs);
        QVERIFY(ZipFixture::MakeHostile(hostileCase, archive, dir.filePath(u"d"_qs)));
        MessageRecorder messages;
        TFrmMain window;
        const Layout layout{window};
        QVERIFY(!window.OpenFileInWindow(archive));
        QCOMPARE(messages.shown.size(), 1);
        // Only the beginning is compared, which leaves the message free to add details after this
        // sentence.
        QVERIFY(messages.shown.first().startsWith(u"Das Inhaltverzeichnis des Zip-Archivs\n\""_qs +
                                                  archive +
                                                  u"\"\nkonnte nicht gelesen werden."_qs));
        QVERIFY(namedChild<QLabel>(window, "TxtDateiName")->text().isEmpty());
        // The window stays in zip mode after the failure, with no file name, no rows and the job
        // parts still off.
        QVERIFY(window.ZipMode);
        QCOMPARE(layout.jobParts(), QList<bool>(4, false));
        QCOMPARE(layout.rows(), 0);
    }

    // A damaged archive named on the command line is reported once, by the archive's message.
    void damagedArchiveAtStartIsReportedOnce()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"kaputt.zip"_qs);
        QVERIFY(ZipFixture::MakeHostile(u"garbage"_qs, archive, dir.filePath(u"d"_qs)));
        MessageRecorder messages;
        TFrmMain window;
        SilentRunObserver observer;
        RunDriver driver(window, observer, window.protocolPage());
        StartupController startup(window, driver, StartupOptions::parse({archive}));
        // Called directly, so the start sequence runs here without an event loop.
        startup.firstIdle();
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.first().startsWith(u"Das Inhaltverzeichnis des Zip-Archivs"_qs));
        QVERIFY(window.ZipMode);
    }

    // Selecting an archive job lists its archive; a missing or unreadable one hides the page
    // without a message.
    void selectingAnArchiveJob()
    {
        QTemporaryDir dir;
        // The trailing slash lets the folder serve both as prefix for the file paths below and as
        // the job's target directory.
        const QString folder = dir.path() + u"/"_qs;
        QVERIFY(makeArchive(folder + u"gut.zip"_qs, {u"x.txt"_qs, u"y.txt"_qs, u"z.txt"_qs}));
        QVERIFY(ZipFixture::MakeHostile(u"garbage"_qs, folder + u"kaputt.zip"_qs, folder));
        TBackupJob job;
        for (const QString &name : {u"gut.zip"_qs, u"fehlt.zip"_qs, u"kaputt.zip"_qs}) {
            auto archiveJob = NewArchiveJob();
            archiveJob->ZipName = name;
            archiveJob->TargetDir = folder;
            // With a source, selecting the job lists its archive without offering to derive
            // its sources from it.
            TArchiveJob *added = addArchiveJob(job, std::move(archiveJob));
            // archiveJob has been moved from by now, so the source is attached through the
            // returned pointer.
            AddFolderSource(job, *added, folder, QString());
        }
        const QString jobFile = dir.filePath(u"job.pwk"_qs);
        WriteJobFile(job, jobFile);
        MessageRecorder messages;
        TFrmMain window;
        const Layout layout{window};
        QVERIFY(window.OpenFileInWindow(jobFile));
        // The window works on its own job, read from the file, so pointers into the local job are
        // of no use here. Archive jobs are found by name, and an unknown name selects nothing.
        const auto select = [&window](const QString &name) {
            for (const auto &archiveJob : window.job().ArchiveJobs) {
                if (archiveJob->ZipName == name)
                    window.selectArchiveJob(archiveJob.get());
            }
        };
        select(u"gut.zip"_qs);
        QVERIFY(layout.tabShown("TSInhalt"));
        QVERIFY(layout.contentsMenu());
        QCOMPARE(layout.rows(), 3);
        // Brings the contents page to the front, so that hiding it next has to move the user to
        // another page, TSQuellen.
        namedChild<QTabWidget>(window, "PCRegister")
            ->setCurrentWidget(namedChild<QWidget>(window, "TSInhalt"));
        select(u"fehlt.zip"_qs);
        QVERIFY(!layout.tabShown("TSInhalt"));
        QVERIFY(layout.current("TSQuellen"));
        QVERIFY(!layout.contentsMenu());
        QVERIFY(window.contentsPage().CurrentZipName().isEmpty());
        // Lists three rows again first, so that the zero rows afterwards come from the unreadable
        // archive and not from the missing one before it.
        select(u"gut.zip"_qs);
        select(u"kaputt.zip"_qs);
        QVERIFY(!layout.tabShown("TSInhalt"));
        QCOMPARE(layout.rows(), 0);
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(TestZipMode)
#include "tst_zipmode.moc"
