// What a run leaves behind: its record in the history, the desktop notification on a private
// session bus whose notification server records the calls, and the start line of the console
// protocol.
#include "common/NotificationRecorder.h"
#include "common/ProgramRun.h"
#include "common/TestFiles.h"
#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/engine/JobRun.h"
#include "core/history/RunHistory.h"
#include "core/model/JobFile.h"
#include "core/model/TBackupJob.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

using ProgramRun::ProgramOutcome;

// Everything but the exit code is fixed, so two notices can differ only through the code. The
// titles expected further down end with the file name of jobFile, without its folder, and the
// notice body starts with the summary.
RunRecord recordWithExitCode(int exitCode)
{
    RunRecord record;
    record.id = QStringLiteral("20261214-013005123-4711-0a1b2c");
    record.started = QDateTime(QDate(2026, 12, 14), QTime(1, 30));
    record.ended = record.started.addSecs(60);
    record.jobFile = QStringLiteral("/home/anna/Sicherung.pwk");
    record.exitCode = exitCode;
    record.summary = QStringLiteral("Dateien gepackt: 3;  Probleme: 1");
    return record;
}

// A home of its own for a run of the program, with or without the test's session bus.
struct ProgramHome
{
    // The folder is deleted together with this object, so a ProgramHome has to live until the last
    // run in it has ended and its history has been read.
    QTemporaryDir dir;

    // Has to agree with XDG_STATE_HOME in environment(): the program keeps its history in packwart
    // below that folder, and the tests read and plant records there.
    QString stateFolder() const { return dir.filePath(QStringLiteral("state/packwart")); }

    QProcessEnvironment environment(const QString &busAddress) const
    {
        QProcessEnvironment env = ProgramRun::headlessEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        // Removed first, so that an empty busAddress leaves the variable unset whatever
        // headlessEnvironment brought along. Without this the case with no bus could still reach a
        // session bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }
};

// A job of one archive over one small file into target.
QString writeJob(const QTemporaryDir &work, const QString &target)
{
    TestFiles::writeFile(work.filePath(QStringLiteral("Daten/a.txt")), "a");
    TBackupJob job;
    auto archiveJob = NewArchiveJob();
    archiveJob->ZipName = QStringLiteral("a.zip");
    archiveJob->TargetDir = target + QLatin1Char('/');
    // addArchiveJob takes the archive job over by move, so archiveJob is empty from here on and
    // the source folder is added through what the call returns.
    AddFolderSource(job, *addArchiveJob(job, std::move(archiveJob)),
                    work.filePath(QStringLiteral("Daten")), QString());
    // The umlaut in the name takes a non-ASCII path through the command line, the stored record
    // and the history listing.
    const QString path = work.filePath(QStringLiteral("Täglich.pwk"));
    WriteJobFile(job, path);
    return path;
}

} // namespace

class TestRunAftermath : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the tests, and a check that fails here keeps them from
    // running. The recorder has to be registered on the bus before the first notice is sent, or
    // that notice would find no server.
    void initTestCase()
    {
        QVERIFY(!m_bus.address().isEmpty());
        // Before the first use of the session bus, which Qt connects once per process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_recorder = std::make_unique<NotificationRecorder>(m_bus.address(), false);
        QVERIFY(m_recorder->registered());
    }

    // Lets the recorder go while the private bus it is connected to is still running.
    void cleanupTestCase() { m_recorder.reset(); }

    // An empty title stands for an exit code that brings no notice; the meaning column is then not
    // looked at.
    void oneNoticePerExitCode_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("completed")
            << int(exitCodeOf(JobRun::Outcome::Completed)) << QString() << QString();
        QTest::newRow("problems") << int(exitCodeOf(JobRun::Outcome::Problems))
                                  << "Sicherung mit Problemen: Sicherung.pwk"
                                  << "Rückgabewert 1: alle Zip-Archive geschrieben, aber mit "
                                     "Problemen";
        QTest::newRow("job file unusable")
            << int(ExitCode::Unusable) << "Sicherung fehlgeschlagen: Sicherung.pwk"
            << "Rückgabewert 2: nichts ausgeführt, die Packwart-Datei konnte nicht ausgeführt "
               "werden";
        QTest::newRow("archive not written")
            << int(exitCodeOf(JobRun::Outcome::ArchiveNotWritten))
            << "Sicherung fehlgeschlagen: Sicherung.pwk"
            << "Rückgabewert 3: mindestens ein Zip-Archiv konnte nicht geschrieben werden";
        QTest::newRow("cancelled") << int(exitCodeOf(JobRun::Outcome::Cancelled))
                                   << "Sicherung fehlgeschlagen: Sicherung.pwk"
                                   << "Rückgabewert 4: abgebrochen, das Zip-Archiv ist unverändert";
    }

    void oneNoticePerExitCode()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, title);
        QFETCH(QString, meaning);
        // The recorder is shared by the whole test class and keeps earlier notices, so a test
        // counts from the size it finds at its start.
        const qsizetype before = m_recorder->notices().size();
        const bool shown =
            RunAftermath::notify(recordWithExitCode(exitCode), QStringLiteral("/bin/false"));
        const QList<RecordedNotice> notices = m_recorder->notices().mid(before);
        // The return value of notify has to agree with what arrived on the bus: true with one
        // notice, false with none.
        QCOMPARE(shown, !title.isEmpty());
        // Checked before first() is called below, which must not be used on an empty list.
        QCOMPARE(notices.size(), title.isEmpty() ? 0 : 1);
        if (title.isEmpty())
            return;
        const RecordedNotice &notice = notices.first();
        QCOMPARE(notice.summary, title);
        QCOMPARE(notice.body, QStringLiteral("Dateien gepackt: 3;  Probleme: 1\n") + meaning);
        QCOMPARE(notice.actions,
                 (QStringList{QStringLiteral("protocol"), QStringLiteral("Protokoll anzeigen")}));
        // In the desktop notification standard urgency 1 is normal and 2 is critical. A run with
        // problems still wrote its archives and stays at 1, while exit codes 2, 3 and 4 give 2.
        const bool critical = exitCode != int(exitCodeOf(JobRun::Outcome::Problems));
        QCOMPARE(notice.hints.value(QStringLiteral("urgency")).toInt(), critical ? 2 : 1);
    }

    // With the third argument true even exit code 0 brings a notice; the row "completed" above
    // shows the same code staying silent without it.
    void everyRunWhenAsked()
    {
        const qsizetype before = m_recorder->notices().size();
        QVERIFY(RunAftermath::notify(recordWithExitCode(0), QStringLiteral("/bin/false"), true));
        QCOMPARE(m_recorder->notices().size(), before + 1);
        QCOMPARE(m_recorder->notices().last().summary,
                 QStringLiteral("Sicherung abgeschlossen: Sicherung.pwk"));
    }

    void missingJobFileIsRecordedAndNotified_data()
    {
        QTest::addColumn<bool>("withBus");
        QTest::newRow("session bus") << true;
        QTest::newRow("plain cron, no bus") << false;
    }

    // Runs the real program on a job file that does not exist. The failure has to show in four
    // places: the exit code, the console's start line, the notice if there is a bus, and a record
    // in the history, which must not depend on the bus.
    void missingJobFileIsRecordedAndNotified()
    {
        QFETCH(bool, withBus);
        ProgramHome home;
        const QString job = home.dir.filePath(QStringLiteral("verschoben.pwk"));
        const qsizetype before = m_recorder->notices().size();
        const ProgramOutcome outcome =
            ProgramRun::run({QStringLiteral("--run"), job},
                            home.environment(withBus ? m_bus.address() : QString()), 120000);
        QCOMPARE(outcome.exitCode, int(ExitCode::Unusable));
        QVERIFY2(outcome.out.startsWith(QStringLiteral("Sicherungslauf gestartet: ")),
                 qPrintable(outcome.out));
        // Takes the first line alone: it ends with a tab and the full path of the job, even though
        // that file cannot be opened.
        QVERIFY2(outcome.out.section(QLatin1Char('\n'), 0, 0).endsWith(QLatin1Char('\t') + job),
                 qPrintable(outcome.out));

        const QList<RecordedNotice> notices = m_recorder->notices().mid(before);
        QCOMPARE(notices.size(), withBus ? 1 : 0);
        if (withBus)
            QCOMPARE(notices.first().summary,
                     QStringLiteral("Sicherung fehlgeschlagen: verschoben.pwk"));

        QStringList damaged;
        // The history is read from disk in the test's own process. An empty damaged list shows
        // that the single record found is not just the readable part of more.
        const QList<RunRecord> records = RunHistory(home.stateFolder()).list(&damaged);
        QCOMPARE(damaged, QStringList());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().exitCode, int(ExitCode::Unusable));
        QCOMPARE(records.first().jobFile, job);
        // Started with --run, the program marks its record as unattended, and the record carries
        // at least one message on what went wrong.
        QVERIFY(records.first().unattended);
        QVERIFY(!records.first().messages.isEmpty());
    }

    // Three runs share one home and so fill one history: a good one, one whose archive cannot be
    // written and one of a different job. The listing for the first job has to leave out the third
    // run.
    void historyListsTheRunsOfTheProgram()
    {
        ProgramHome home;
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        QVERIFY(QDir().mkpath(target));
        const QString job = writeJob(work, target);
        const QProcessEnvironment env = home.environment(m_bus.address());
        const qsizetype before = m_recorder->notices().size();

        const ProgramOutcome good = ProgramRun::run({QStringLiteral("--run"), job}, env, 120000);
        QVERIFY2(good.exitCode == 0, qPrintable(good.err));
        QCOMPARE(m_recorder->notices().size(), before);
        // The target folder is now a file: the archive cannot be written.
        QVERIFY(QDir(target).removeRecursively());
        TestFiles::writeFile(target, "kein Ordner");
        const ProgramOutcome failed = ProgramRun::run({QStringLiteral("--run"), job}, env, 120000);
        QCOMPARE(failed.exitCode, int(exitCodeOf(JobRun::Outcome::ArchiveNotWritten)));
        QCOMPARE(m_recorder->notices().size(), before + 1);
        // This job file was never written, so the run ends as unusable but still adds a record
        // under another job's path.
        const ProgramOutcome other = ProgramRun::run(
            {QStringLiteral("--run"), work.filePath(QStringLiteral("anders.pwk"))}, env, 120000);
        QCOMPARE(other.exitCode, int(ExitCode::Unusable));

        const ProgramOutcome listed =
            ProgramRun::run({QStringLiteral("--history"), job}, env, 120000);
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.err, QString());
        const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The newest run comes first. Columns are split by tabs: 2 holds the exit code, 3 the job,
        // 5 the summary and 6 the id. value() yields an empty string for a column that is not
        // there, so a short line fails the comparison instead of reading past the end.
        const QStringList newest = lines[0].split(QLatin1Char('\t'));
        const QStringList oldest = lines[1].split(QLatin1Char('\t'));
        QCOMPARE(newest.value(2),
                 QString::number(int(exitCodeOf(JobRun::Outcome::ArchiveNotWritten))));
        QCOMPARE(oldest.value(2), QStringLiteral("0"));
        QCOMPARE(oldest.value(3), job);
        QCOMPARE(oldest.value(5), QStringLiteral("Dateien gepackt: 1"));
        QVERIFY(RunHistory::isValidId(oldest.value(6)));

        // Without a job the three records are listed, one line break for each and no heading.
        const ProgramOutcome all = ProgramRun::run({QStringLiteral("--history")}, env, 120000);
        QCOMPARE(all.out.count(QLatin1Char('\n')), 3);
    }

    // A record that cannot be read must not make the listing fail: the exit code stays 0, the
    // output is empty and the error channel names the file.
    void damagedRecordIsNamedByTheCommand()
    {
        ProgramHome home;
        // The name has the form of a real record, an id followed by .pwrun, so it is the content
        // that makes it damaged.
        const QString name = QStringLiteral("20261201-120000000-1-abcdef.pwrun");
        TestFiles::writeFile(home.stateFolder() + QLatin1Char('/') + name, "{kaputt");
        const ProgramOutcome listed =
            ProgramRun::run({QStringLiteral("--history")}, home.environment(QString()), 120000);
        QCOMPARE(listed.exitCode, 0);
        QCOMPARE(listed.out, QString());
        QCOMPARE(listed.err.trimmed(), RunHistory::damagedRecordText(name));
    }

private:
    // Declared before the recorder because members are destroyed in reverse order: the bus
    // outlasts its client.
    PrivateSessionBus m_bus;
    std::unique_ptr<NotificationRecorder> m_recorder;
};

QTEST_GUILESS_MAIN(TestRunAftermath)

#include "tst_runaftermath.moc"
