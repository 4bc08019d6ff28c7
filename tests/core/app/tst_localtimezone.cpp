/*
 * Tests that the local time zone is pinned through the TZ variable and that this keeps the program
 * from consulting the zone file over and over. The first test calls pinLocalTimeZone in its own
 * process and compares TZ before and after. The second runs the real program under strace on an
 * archive with many entries, once listing it and once updating it, and counts the lookups.
 */
#include "common/ProgramRun.h"
#include "common/TestFiles.h"
#include "common/ZipFixture.h"
#include "core/app/LocalTimeZone.h"
#include "core/model/JobFile.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TestFiles;

class TestLocalTimeZone : public QObject
{
    Q_OBJECT

private slots:
    void pinsOnlyAnUnsetZone_data();
    void pinsOnlyAnUnsetZone();
    void everyModeReadsTheZoneOnce_data();
    void everyModeReadsTheZoneOnce();
};

void TestLocalTimeZone::pinsOnlyAnUnsetZone_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The null array stands for a variable that is not set, while the empty one in the last row is
    // not null; the test tells the two apart with isNull().
    QTest::newRow("unset") << QByteArray() << ":/etc/localtime"_ba;
    QTest::newRow("set") << "Europe/Berlin"_ba
                         << "Europe/Berlin"_ba;
    // An empty TZ means UTC to the C library: it is set, and stays.
    QTest::newRow("empty") << ""_ba
                           << ""_ba;
}

void TestLocalTimeZone::pinsOnlyAnUnsetZone()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QByteArray saved = qgetenv("TZ");
    // The value alone cannot tell an unset variable from an empty one, so the flag is kept with it
    // for the restore.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    pinLocalTimeZone();
    const bool isSet = qEnvironmentVariableIsSet("TZ");
    const QByteArray now = qgetenv("TZ");
    // TZ is put back before the checks, because a failing check returns at once and would leave
    // the changed value to the following tests.
    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    QVERIFY(isSet);
    QCOMPARE(now, after);
}

void TestLocalTimeZone::everyModeReadsTheZoneOnce_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("listing") << false;
    QTest::newRow("unattended update") << true;
}

void TestLocalTimeZone::everyModeReadsTheZoneOnce()
{
    // Opening an archive converts the local time of every entry. Started without TZ, the
    // program must still look at the zone file a few times, not once per entry.
    QFETCH(bool, backup);
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        QSKIP("strace is not installed (scripts/setup installs it)");
    QTemporaryDir temp;
    const QString source = temp.filePath(u"Daten"_s);
    // Far above the limit of 20 checked at the end: a single lookup per entry would already give
    // 2000.
    constexpr int Files = 2000;
    for (int i = 0; i < Files; ++i)
        writeFile(source + u"/f%1.txt"_s.arg(i), QByteArray::number(i),
                  QDateTime(QDate(2023, 5, 6), QTime(7, 8, 10)));
    const QString target = temp.filePath(u"Ziel"_s);
    QVERIFY(QDir().mkpath(target));
    const QString zipPath = target + u"/a.zip"_s;
    QVERIFY(ZipFixture::Run(u"zip"_s, {u"-qr"_s, zipPath, u"."_s}, source));

    QStringList arguments{u"--list"_s, zipPath};
    if (backup) {
        TBackupJob job;
        auto archiveJob = NewArchiveJob();
        archiveJob->ZipName = u"a.zip"_s;
        archiveJob->TargetDir = target + u'/';
        // The archive already exists in the target folder, so the job updates it and has existing
        // entries to read.
        archiveJob->CreateNew = false;
        AddFolderSource(job, *addArchiveJob(job, std::move(archiveJob)), source, QString());
        const QString jobPath = temp.filePath(u"job.pwk"_s);
        // The program under test is a separate process and receives the job through this file.
        WriteJobFile(job, jobPath);
        arguments = QStringList{u"--run"_s, jobPath};
    }
    QProcessEnvironment environment = ProgramRun::headlessEnvironment();
    // A TZ inherited from the machine would hide the case under test, the start without one.
    environment.remove(u"TZ"_s);
    const QString trace = temp.filePath(u"trace"_s);
    const ProgramRun::ProgramOutcome outcome = [&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        // -f follows threads and child processes, %file limits the trace to calls that take a file
        // name, and -o keeps it out of the program's own error output.
        process.start(u"strace"_s, QStringList{u"-f"_s, u"-qq"_s, u"-e"_s, u"trace=%file"_s,
                                               u"-o"_s, trace, ProgramRun::binary()} +
                                       arguments);
        return ProgramRun::finish(process, 300000);
    }();
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    const QList<QByteArray> calls = readFile(trace).split('\n');
    const qsizetype zoneLookups =
        std::count_if(calls.begin(), calls.end(),
                      [](const QByteArray &call) { return call.contains("/etc/localtime"); });
    // The bound leaves room for a few lookups at startup, yet any number that grows with the
    // entries exceeds it.
    QVERIFY2(zoneLookups < 20, qPrintable(u"%1 looks at the zone file"_s.arg(zoneLookups)));
}

QTEST_GUILESS_MAIN(TestLocalTimeZone)
#include "tst_localtimezone.moc"
