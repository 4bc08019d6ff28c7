// The main window's side of runs without it: the bar after a failed unattended run, the bar of
// a schedule whose job file is gone, the dialogs "Verlauf" and "Zeitplan" and the protocol of a
// past run on the protocol page.
#include "common/NamedChild.h"
#include "common/TempSettings.h"
#include "common/TestFiles.h"
#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolList.h"
#include "core/history/RunHistory.h"
#include "core/schedule/JobSchedule.h"
#include "gui/app/NoticeBar.h"
#include "gui/app/RunFollowUp.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/ProtocolPage.h"
#include "gui/history/HistoryDialog.h"
#include "gui/history/RunHistoryModel.h"
#include "gui/schedule/ScheduleDialog.h"
#include "gui/util/TExtDialog.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The history and the units of one test in a folder of their own.
struct StateFolders
{
    QTemporaryDir dir;
    // Read by the member initializers, before the constructor body overwrites both variables.
    QByteArray savedState = qgetenv("XDG_STATE_HOME");
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");

    // Has to be created before a test writes history or opens a window, so that both look for
    // their files in this folder and not in the user's own.
    StateFolders()
    {
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    }
    ~StateFolders()
    {
        // Puts the variables back first; the folder itself is removed after this body, when the
        // members are destroyed.
        qputenv("XDG_STATE_HOME", savedState);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
};

// exitCode does double duty: it is also the number of problems, and it sets how many protocol
// lines are written. The minutes fix the start time, so 90 stands for 01:30.
struct Run
{
    int exitCode;
    bool unattended;
    int minutesAfterMidnight;
};

// Writes the runs into the history, each with one protocol line per exit code (at least one).
QStringList writeRuns(const QList<Run> &runs)
{
    QStringList ids;
    for (const Run &run : runs) {
        ProtocolList protocol;
        // Runs up to and including the exit code: code 0 gives one line, code 2 gives three. The
        // differing counts let a test tell which run's protocol it sees.
        for (int line = 0; line <= run.exitCode; ++line) {
            auto entry = std::make_unique<TProtocolEntry>();
            entry->SourceFile = QStringLiteral("/daten/%1.txt").arg(line);
            entry->ZipFile = QStringLiteral("/ziel/a.zip");
            entry->Action = paAdded;
            entry->Verified = vcOk;
            protocol.insert(std::move(entry));
        }
        // The totals are set by hand because no real run has counted them; they must be there
        // before the record takes the protocol over.
        protocol.PackedFiles = int(protocol.count());
        protocol.Problems = run.exitCode;
        RunRecord record;
        // A fixed day keeps the expected texts constant: 60 * 90 seconds after midnight is
        // 14.12.2026 01:30.
        record.started =
            QDateTime(QDate(2026, 12, 14), QTime(0, 0)).addSecs(60 * run.minutesAfterMidnight);
        record.ended = record.started.addSecs(30);
        record.jobFile = QStringLiteral("/home/anna/Sicherung.pwk");
        record.unattended = run.unattended;
        record.exitCode = run.exitCode;
        record.takeProtocol(protocol);
        // Ends the program. A QVERIFY would only leave this helper, and the calling test would go
        // on with an incomplete history.
        if (!RunHistory().add(record, protocol, nullptr))
            qFatal("history not written");
        // The id is not chosen here but read once the record is stored. The list follows the order
        // of the runs given, so ids[1] belongs to the second one whatever its time.
        ids.append(record.id);
    }
    return ids;
}

// Schedules with their units in the folder, for a program that is not started.
JobSchedule scheduleIn(const QTemporaryDir &dir, bool systemd)
{
    // The program path is only text that ends up in the units and the crontab line. The flag makes
    // the schedule behave as with or without systemd, whatever the test machine has.
    return JobSchedule(
        ScheduleUnits(dir.filePath(QStringLiteral("units")), QStringLiteral("/usr/bin/packwart")),
        systemd);
}

} // namespace

// Lets a list of runs be a column of test data. It must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Run>)

class TestRunFollowUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once for all tests. It answers with OK and only counts, so the count goes on from
        // test to test.
        TExtDialog::setMessageHandler([this](TExtDialog::Message &) {
            ++m_messages;
            return int(TExtDialog::mrOk);
        });
    }

    void fileMenuOffersScheduleAndHistory()
    {
        TempSettings settings;
        TFrmMain window;
        auto *menu = namedChild<QMenu>(window, "MenuDatei");
        QVERIFY(menu->actions().contains(namedChild<QAction>(window, "AcDateiZeitplan")));
        QVERIFY(menu->actions().contains(namedChild<QAction>(window, "AcDateiVerlauf")));
        QCOMPARE(namedChild<QAction>(window, "AcDateiZeitplan")->text(),
                 QStringLiteral("&Zeitplan ..."));
        QCOMPARE(namedChild<QAction>(window, "AcDateiVerlauf")->text(),
                 QStringLiteral("&Verlauf ..."));
    }

    void failureBar_data()
    {
        QTest::addColumn<QList<Run>>("runs");
        QTest::addColumn<QString>("text"); // empty: no bar
        // Taken from the program's own mapping, so the rows stay right if the numbers change.
        const int failed = int(exitCodeOf(JobRun::Outcome::ArchiveNotWritten));
        const int problems = int(exitCodeOf(JobRun::Outcome::Problems));
        QTest::newRow("failed") << QList<Run>{{0, true, 60}, {failed, true, 90}}
                                << QStringLiteral("Die Sicherung „Sicherung.pwk“ vom 14.12.2026 "
                                                  "01:30 ist fehlgeschlagen.");
        QTest::newRow("problems") << QList<Run>{{problems, true, 90}}
                                  << QStringLiteral("Die Sicherung „Sicherung.pwk“ vom "
                                                    "14.12.2026 01:30 hatte Probleme.");
        // The newest unattended run decides: the failure at 01:00 is outdated by the good run at
        // 01:30. Runs in the window do not count either way, as the next rows show: they neither
        // hide a failure nor raise the bar.
        QTest::newRow("later good run")
            << QList<Run>{{failed, true, 60}, {0, true, 90}} << QString();
        QTest::newRow("a later run in the window does not hide it")
            << QList<Run>{{failed, true, 90}, {0, false, 120}}
            << QStringLiteral(
                   "Die Sicherung „Sicherung.pwk“ vom 14.12.2026 01:30 ist fehlgeschlagen.");
        QTest::newRow("failed in the window") << QList<Run>{{failed, false, 90}} << QString();
        QTest::newRow("no history") << QList<Run>{} << QString();
    }

    void failureBar()
    {
        QFETCH(QList<Run>, runs);
        QFETCH(QString, text);
        StateFolders state;
        TempSettings settings;
        // The history must be complete before the window checks it at start.
        writeRuns(runs);
        TFrmMain window;
        window.followUp().checkAtStart({});
        NoticeBar &bar = window.followUp().failureBar();
        // The window is never shown in this test, so isVisible() would be false in every row.
        // isVisibleTo() asks whether the bar would show together with its window.
        QCOMPARE(bar.isVisibleTo(&window), !text.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(bar.text(), text);
    }

    void barShowsTheProtocolOnceAndOnlyOnce()
    {
        StateFolders state;
        TempSettings settings;
        const int failed = int(exitCodeOf(JobRun::Outcome::ArchiveNotWritten));
        writeRuns({{failed, true, 90}});
        {
            // The inner block destroys the first window before the second is built, like two
            // starts of the program over the same history and settings.
            TFrmMain window;
            window.followUp().checkAtStart({});
            NoticeBar &bar = window.followUp().failureBar();
            QVERIFY(bar.isVisibleTo(&window));
            namedChild<QPushButton>(bar, "BtnProtokoll")->click();
            QVERIFY(!bar.isVisibleTo(&window));
            QCOMPARE(namedChild<QTabWidget>(window, "PCRegister")->currentWidget(),
                     &window.protocolPage());
            // Every line of the record is on the page, as after the run itself.
            QCOMPARE(protocolList().count(), failed + 1);
            // The record was written with one line more than its exit code; the global list and
            // the table must both hold all of them.
            QCOMPARE(namedChild<QTableView>(window, "LVProtokoll")->model()->rowCount(),
                     failed + 1);
            QVERIFY(namedChild<QLabel>(window, "TxtLaufErgebnis")
                        ->text()
                        .startsWith(QStringLiteral("Sicherungslauf vom 14.12.2026 01:30")));
        }
        // Seen once, the bar does not come back.
        TFrmMain again;
        // The new window knows nothing of the click, so the run must have been marked as seen
        // somewhere that outlives the first window.
        again.followUp().checkAtStart({});
        QVERIFY(!again.followUp().failureBar().isVisibleTo(&again));
    }

    void noticeOpensTheProtocolOfItsRun()
    {
        StateFolders state;
        TempSettings settings;
        const QStringList ids = writeRuns({{2, true, 60}, {0, true, 90}});
        TFrmMain window;
        // The first run has code 2 and so three lines, the later one just one. Three lines in the
        // list prove that the given id was opened and not the newest run.
        window.followUp().checkAtStart(ids.first());
        QCOMPARE(protocolList().count(), 3);
        QCOMPARE(namedChild<QTabWidget>(window, "PCRegister")->currentWidget(),
                 &window.protocolPage());
    }

    void damagedRecordIsAMessageNotACrash()
    {
        StateFolders state;
        TempSettings settings;
        const QString id = QStringLiteral("20261201-120000000-1-abcdef");
        // The file name without its ending is the id, so showRecord() finds this file but cannot
        // read it as a record.
        TestFiles::writeFile(RunHistory().folder() + QLatin1Char('/') + id +
                                 QStringLiteral(".pwrun"),
                             "\xff\xfe kaputt");
        TFrmMain window;
        // The counter is never reset, so only the difference is meaningful.
        const int before = m_messages;
        QVERIFY(!window.followUp().showRecord(id));
        QCOMPARE(m_messages, before + 1);
        // The list is global and earlier tests have filled it; after the failed opening it must
        // hold no entries.
        QCOMPARE(protocolList().count(), 0);
    }

    void historyListsNewestFirstAndSorts()
    {
        StateFolders state;
        // The runs start at 01:00, 02:00 and 01:30, deliberately out of order: newest first is
        // therefore ids[1], ids[2], ids[0].
        const QStringList ids = writeRuns({{0, true, 60}, {3, false, 120}, {1, true, 90}});
        // The damaged file gets no row. It is named in the label below the count of three instead.
        TestFiles::writeFile(
            RunHistory().folder() + QStringLiteral("/20261201-120000000-1-abcdef.pwrun"), "kaputt");
        HistoryDialog dialog;
        // Attached before loading, so that it also checks the model's signals while the rows come
        // in and are sorted.
        QAbstractItemModelTester tester(dialog.model());
        dialog.load(RunHistory());
        QCOMPARE(dialog.view()->model()->rowCount(), 3);
        QCOMPARE((QStringList{dialog.idAt(0), dialog.idAt(1), dialog.idAt(2)}),
                 (QStringList{ids[1], ids[2], ids[0]}));
        auto *damaged = namedChild<QLabel>(dialog, "TxtBeschaedigt");
        QVERIFY(!damaged->isHidden());
        QCOMPARE(damaged->text(), RunHistory::damagedRecordText(
                                      QStringLiteral("20261201-120000000-1-abcdef.pwrun")));

        // The problems equal the exit codes 0, 3 and 1; ascending that is ids[0], ids[2], ids[1].
        dialog.view()->sortByColumn(RunHistoryModel::ColProblems, Qt::AscendingOrder);
        QCOMPARE((QStringList{dialog.idAt(0), dialog.idAt(1), dialog.idAt(2)}),
                 (QStringList{ids[0], ids[2], ids[1]}));
        // Problems are highlighted, a clean run is not.
        const QAbstractItemModel *model = dialog.view()->model();
        QVERIFY(!model->data(model->index(0, 0), Qt::BackgroundRole).isValid());
        QVERIFY(model->data(model->index(2, 0), Qt::BackgroundRole).isValid());

        // Row 1 of the sorted view is ids[2]. Had the choice been looked up in the unsorted order,
        // another run would be returned.
        dialog.view()->setCurrentIndex(model->index(1, 0));
        namedChild<QPushButton>(dialog, "BtnProtokoll")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenId(), ids[2]);
    }

    void scheduleWithoutSystemdOffersTheCrontabLine()
    {
        QTemporaryDir dir;
        const QString job = dir.filePath(QStringLiteral("Sicherung.pwk"));
        JobSchedule schedule = scheduleIn(dir, false);
        ScheduleDialog dialog;
        RunRecord last;
        last.started = QDateTime(QDate(2026, 12, 14), QTime(1, 30));
        last.exitCode = int(exitCodeOf(JobRun::Outcome::Problems));
        dialog.load(schedule, job, &last);
        QVERIFY(!namedChild<QLabel>(dialog, "LbOhneSystemd")->isHidden());
        QCOMPARE(namedChild<QLabel>(dialog, "TxtLetzterLauf")->text(),
                 QStringLiteral("14.12.2026 01:30, mit Problemen"));
        QCOMPARE(dialog.chosen().kind, Schedule::Kind::Off);
        QCOMPARE(dialog.crontabLine(), QString());

        // Cron puts the minute before the hour, so 01:30 becomes "30 1"; the three stars leave
        // day, month and weekday open.
        namedChild<QRadioButton>(dialog, "RBZeitplan1")->click(); // daily
        QCOMPARE(dialog.crontabLine(),
                 QStringLiteral("30 1 * * *  /usr/bin/packwart --run ") + job);

        auto *ok = namedChild<QDialogButtonBox>(dialog, "Buttons")->button(QDialogButtonBox::Ok);
        // A weekly schedule without a day would never run, so OK stays disabled until at least one
        // is ticked.
        namedChild<QRadioButton>(dialog, "RBZeitplan2")->click(); // weekdays, none chosen
        QVERIFY(!ok->isEnabled());
        namedChild<QCheckBox>(dialog, "CBTag6")->click();
        QVERIFY(ok->isEnabled());
        // Twelve characters cover the five time fields and the two spaces before the command; the
        // ticked day 6 is now in the last field.
        QCOMPARE(dialog.crontabLine().left(12), QStringLiteral("30 1 * * 6  "));
    }

    void scheduleDialogShowsTheUnitsThere()
    {
        QTemporaryDir dir;
        const QString job = dir.filePath(QStringLiteral("Sicherung.pwk"));
        JobSchedule schedule = scheduleIn(dir, true);
        Schedule weekly;
        weekly.kind = Schedule::Kind::Weekdays;
        weekly.time = QTime(22, 15);
        weekly.weekdays = {2, 4};
        // The schedule is handed over only through the unit files, so the dialog has to read kind,
        // time and days back from them. The comparison below covers the whole value.
        QVERIFY(schedule.units().write(job, weekly, nullptr));
        ScheduleDialog dialog;
        dialog.load(schedule, job, nullptr);
        QCOMPARE(dialog.chosen(), weekly);
        QVERIFY(namedChild<QLabel>(dialog, "LbOhneSystemd")->isHidden());
        QCOMPARE(namedChild<QLabel>(dialog, "TxtLetzterLauf")->text(), QStringLiteral("—"));
    }

    void scheduleOfAVanishedJobFileCanBeRemoved()
    {
        StateFolders state;
        TempSettings settings;
        const QString gone = state.dir.filePath(QStringLiteral("weg.pwk"));
        // Uses the default folder, because the window looks there by itself. The environment must
        // already be redirected at this point, or the units would land in the user's own
        // configuration.
        const ScheduleUnits units(ScheduleUnits::defaultFolder(),
                                  QCoreApplication::applicationFilePath());
        Schedule daily;
        daily.kind = Schedule::Kind::Daily;
        // The job file is never created, so from the start the units point to a file that is not
        // there.
        QVERIFY(units.write(gone, daily, nullptr));

        TFrmMain window;
        window.followUp().checkAtStart({});
        NoticeBar &bar = window.followUp().orphanBar();
        QVERIFY(bar.isVisibleTo(&window));
        QCOMPARE(bar.text(), QStringLiteral("Der Zeitplan (täglich um 01:30) sichert die "
                                            "Packwart-Datei „") +
                                 gone + QStringLiteral("“, die es nicht mehr gibt."));
        namedChild<QPushButton>(bar, "BtnZeitplanEntfernen")->click();
        QVERIFY(!bar.isVisibleTo(&window));
        // A schedule consists of two files, the timer and the service; removing it must leave
        // neither behind.
        QVERIFY(!QFile::exists(units.timerPath(gone)));
        QVERIFY(!QFile::exists(units.servicePath(gone)));
    }

private:
    // Messages shown since the start of the program; tests compare it with a value taken
    // beforehand.
    int m_messages = 0;
};

QTEST_MAIN(TestRunFollowUp)

#include "tst_runfollowup.moc"
