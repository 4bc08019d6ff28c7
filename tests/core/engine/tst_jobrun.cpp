// The run over a job's archive jobs: what one failed archive, a locked archive, a register that
// cannot be saved, a cancel and an unreadable archive do to the rest of the run, its protocol
// and its outcome.
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/app/ExitCode.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/ArchiveTarget.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolListing.h"
#include "core/engine/ProtocolTexts.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TBackupJob.h"
#include "core/model/TargetFolder.h"
#include "core/settings/TSettings.h"
#include "core/util/PackwartError.h"
#include "enginerun_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace EngineTest;

using TestFiles::readFile;
using TestFiles::writeFile;

class TestJobRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void failedArchiveDoesNotEndTheRun();
    void archiveLock_data();
    void archiveLock();
    void noLockOutsideTheTarget();
    void runCreatesTheDatedFolderItWritesInto();
    void registerThatCannotBeSavedIsAProblem();
    void unreadableArchiveAtVerificationIsAProblem();
    void summaryKeepsVerifiedProblemsApart();
    void cancelSaysTheArchiveIsUnchanged();
    void observerFailureIsReportedNotCancelled();
    void listingPutsProblemsFirstAndEscapesNames();

private:
    // An archive job over the tree "D" into the folder "Ziel" (or the given one), added to m_job.
    TArchiveJob &add(const QString &zipName, bool verify = false, const QString &target = {});
    JobRun::Outcome runAll();
    QString target() const { return m_temp->filePath(u"Ziel"_s); }
    QString registerText() const { return QString::fromUtf8(readFile(m_registerPath)); }
    // Protocol rows as "source|verify text|archive file name".
    QStringList rows() const;

    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<ProtocolList> m_protocol;
    std::unique_ptr<LastBackupRegister> m_register;
    std::unique_ptr<TBackupJob> m_job;
    TSettings m_settings;
    QString m_registerPath;
    ScriptedObserver m_observer;
    QStringList m_failures;
    QString m_cancelMessage;
};

void TestJobRun::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    makeTree(m_temp->filePath(u"D"_s), {u"a.txt"_s, u"b.txt"_s, u"Sub/c.txt"_s});
    m_protocol = std::make_unique<ProtocolList>();
    m_register = std::make_unique<LastBackupRegister>();
    m_job = std::make_unique<TBackupJob>();
    m_settings = TSettings();
    m_settings.ZipTempDir = m_temp->filePath(u"tmp/"_s);
    m_registerPath = m_temp->filePath(u"reg/packwart.bud"_s);
    m_observer = ScriptedObserver();
}

TArchiveJob &TestJobRun::add(const QString &zipName, bool verify, const QString &target)
{
    auto job = archiveJob(target.isEmpty() ? this->target() : target, zipName, true, verify);
    addFolder(*job, m_temp->filePath(u"D"_s));
    m_job->ArchiveJobs.push_back(std::move(job));
    return *m_job->ArchiveJobs.back();
}

JobRun::Outcome TestJobRun::runAll()
{
    JobRun run(*m_protocol, ZipArchiv(), m_settings, *m_register, m_registerPath, m_observer);
    const JobRun::Outcome outcome = run.runAll(*m_job);
    m_failures = run.failureMessages();
    m_cancelMessage = run.cancelMessage();
    return outcome;
}

QStringList TestJobRun::rows() const
{
    QStringList result;
    for (qsizetype row = 0; row < m_protocol->count(); ++row) {
        const ProtocolLine entry = m_protocol->at(row);
        result.append(QString(entry->SourceFile).replace(m_temp->path(), u"T"_s) + u'|' +
                      verifyText(entry->Verified) + u'|' + QFileInfo(entry->ZipFile).fileName());
    }
    return result;
}

void TestJobRun::failedArchiveDoesNotEndTheRun()
{
    // The second archive's target folder cannot be made: a file has its name.
    const QString blocked = m_temp->filePath(u"Blockiert"_s);
    writeFile(blocked, "kein Ordner");
    add(u"a.zip"_s);
    add(u"b.zip"_s, false, blocked + u"/Ziel"_s);
    add(u"c.zip"_s);

    const JobRun::Outcome outcome = runAll();
    QCOMPARE(outcome, JobRun::Outcome::ArchiveNotWritten);
    QCOMPARE(int(exitCodeOf(outcome)), 3);
    QVERIFY(QFile::exists(target() + u"/a.zip"_s));
    QVERIFY(QFile::exists(target() + u"/c.zip"_s));
    // What was written is recorded; the failed archive is not.
    const QString saved = registerText();
    QVERIFY2(saved.contains(u"a.zip="_s + target()) && saved.contains(u"c.zip="_s + target()),
             qPrintable(saved));
    QVERIFY(!saved.contains(u"b.zip"_s));
    // One problem line names the archive; the message names what failed and why, in German.
    const QStringList lines = rows().filter(u"|b.zip"_s);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(u"|Zip-Archiv: Schreibfehler!|b.zip"_s),
             qPrintable(lines.first()));
    QCOMPARE(m_failures.size(), 1);
    QVERIFY2(m_failures.first().contains(blocked + u"/Ziel"_s), qPrintable(m_failures.first()));
    QVERIFY(!m_failures.first().contains(u"empfohlen"_s));
    QCOMPARE(protocolSummary(*m_protocol), u"Dateien gepackt: 6;  Probleme: 1"_s);
    QVERIFY(m_protocol->ProblemFlag);
}

void TestJobRun::archiveLock_data()
{
    QTest::addColumn<bool>("heldByLiveProcess");
    QTest::newRow("held by a running process") << true;
    QTest::newRow("left by a run that crashed") << false;
}

void TestJobRun::archiveLock()
{
    QFETCH(bool, heldByLiveProcess);
    QVERIFY(QDir().mkpath(target()));
    const QString lockPath = archiveLockPath(target() + u"/a.zip"_s);
    QLockFile held(lockPath);
    if (heldByLiveProcess)
        QVERIFY(held.tryLock(0));
    else // pid, program, host of a process that no longer exists
        writeFile(lockPath, "2147480000\npackwart\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    add(u"a.zip"_s);
    add(u"b.zip"_s);

    const JobRun::Outcome outcome = runAll();
    QVERIFY(QFile::exists(target() + u"/b.zip"_s));
    if (heldByLiveProcess) {
        QCOMPARE(outcome, JobRun::Outcome::ArchiveNotWritten);
        QVERIFY(!QFile::exists(target() + u"/a.zip"_s));
        QCOMPARE(m_failures.size(), 1);
        QVERIFY2(m_failures.first().contains(u"wird gerade von einem anderen Sicherungslauf"_s),
                 qPrintable(m_failures.first()));
        QCOMPARE(rows().filter(u"|a.zip"_s).size(), 1);
        QVERIFY(held.isLocked()); // the other run keeps its lock
    } else {
        QCOMPARE(outcome, JobRun::Outcome::Completed);
        QVERIFY(QFile::exists(target() + u"/a.zip"_s));
        QVERIFY(m_failures.isEmpty());
        QVERIFY(!QFile::exists(lockPath)); // taken over and released
    }
}

// A zip name that leaves the target is refused before any lock is taken: a lock beside it would
// lie outside the folder the user chose, and one held there must not hide the real reason.
void TestJobRun::noLockOutsideTheTarget()
{
    QVERIFY(QDir().mkpath(target()));
    QLockFile outside(archiveLockPath(target() + u"/../escaped.zip"_s));
    QVERIFY(outside.tryLock(0));
    add(u"../escaped.zip"_s);

    QCOMPARE(runAll(), JobRun::Outcome::ArchiveNotWritten);
    QCOMPARE(m_failures.size(), 1);
    QVERIFY2(m_failures.first().contains(u"ungültig"_s), qPrintable(m_failures.first()));
    QVERIFY(outside.isLocked());
    QVERIFY(!QFile::exists(m_temp->filePath(u"escaped.zip"_s)));
}

void TestJobRun::runCreatesTheDatedFolderItWritesInto()
{
    TArchiveJob &job = add(u"a.zip"_s);
    job.AutoDate = true;
    job.UseSeparator = true;
    job.Separator = u"_"_s;
    const QString zipPath = zipFilePath(job);
    QVERIFY(!QFileInfo::exists(QFileInfo(zipPath).path()));
    // The archive is locked while it is written, also in a folder that the run had to create.
    bool lockedWhileWriting = false;
    m_observer.cancelWhen = [&](int) {
        lockedWhileWriting = lockedWhileWriting || QFile::exists(archiveLockPath(zipPath));
        return false;
    };

    QCOMPARE(runAll(), JobRun::Outcome::Completed);
    QVERIFY(QFile::exists(zipPath));
    QVERIFY(lockedWhileWriting);
    QCOMPARE(job.LastDir, QFileInfo(zipPath).path() + u'/');
}

void TestJobRun::registerThatCannotBeSavedIsAProblem()
{
    // The register's folder cannot be made: a file has its name.
    writeFile(m_temp->filePath(u"reg"_s), "kein Ordner");
    add(u"a.zip"_s);

    const JobRun::Outcome outcome = runAll();
    QCOMPARE(outcome, JobRun::Outcome::Problems);
    QCOMPARE(int(exitCodeOf(outcome)), 1);
    QVERIFY(QFile::exists(target() + u"/a.zip"_s));
    QCOMPARE(m_protocol->PackedFiles, 3); // the archive counts as written
    QCOMPARE(m_failures.size(), 1);
    QVERIFY2(m_failures.first().startsWith(u"Die letzten Sicherungen konnten nicht gespeichert"_s),
             qPrintable(m_failures.first()));
    QCOMPARE(protocolSummary(*m_protocol), u"Dateien gepackt: 3;  Probleme: 1"_s);
}

void TestJobRun::unreadableArchiveAtVerificationIsAProblem()
{
    add(u"a.zip"_s, true);
    m_observer.beforeVerification = [this] { writeFile(target() + u"/a.zip"_s, "kaputt"); };

    const JobRun::Outcome outcome = runAll();
    QCOMPARE(outcome, JobRun::Outcome::Problems);
    QCOMPARE(int(exitCodeOf(outcome)), 1);
    QCOMPARE(rows(), (QStringList{u"T/D/a.txt|Zip-Archiv: Lesefehler!|a.zip"_s,
                                  u"T/D/b.txt|Zip-Archiv: Lesefehler!|a.zip"_s,
                                  u"T/D/Sub/c.txt|Zip-Archiv: Lesefehler!|a.zip"_s}));
    // No file could be checked, so none counts as verified.
    QCOMPARE(protocolSummary(*m_protocol), u"Dateien gepackt: 3;  Probleme: 3"_s);
}

void TestJobRun::summaryKeepsVerifiedProblemsApart()
{
    const QString blocked = m_temp->filePath(u"Blockiert"_s);
    writeFile(blocked, "kein Ordner");
    add(u"a.zip"_s, true);
    add(u"b.zip"_s, true, blocked);
    // A file changes between zipping and verifying.
    m_observer.beforeVerification = [this] {
        writeFile(m_temp->filePath(u"D/b.txt"_s), "geändert");
        m_observer.beforeVerification = nullptr;
    };

    QCOMPARE(runAll(), JobRun::Outcome::ArchiveNotWritten);
    QCOMPARE(protocolSummary(*m_protocol),
             u"Dateien gepackt: 3;  überprüfte Dateien: 3, davon vermutlich fehlerhaft: 1;  "
             "Probleme: 1"_s);
}

void TestJobRun::cancelSaysTheArchiveIsUnchanged()
{
    add(u"a.zip"_s);
    add(u"b.zip"_s);
    add(u"c.zip"_s);
    QVERIFY(QDir().mkpath(target()));
    writeFile(target() + u"/b.zip"_s, "bisherige Sicherung");
    // Cancelled at the first poll of the second archive job, once a.zip is complete.
    m_observer.cancelWhen = [this](int) { return QFile::exists(target() + u"/a.zip"_s); };

    const JobRun::Outcome outcome = runAll();
    QCOMPARE(outcome, JobRun::Outcome::Cancelled);
    QCOMPARE(int(exitCodeOf(outcome)), 4);
    QCOMPARE(readFile(target() + u"/b.zip"_s), QByteArray("bisherige Sicherung"));
    QVERIFY(!QFile::exists(target() + u"/c.zip"_s));
    QVERIFY(m_cancelMessage.contains(u'"' + target() + u"/b.zip\""_s));
    QVERIFY(m_cancelMessage.contains(u"unverändert"_s));
    QVERIFY(protocolSummary(*m_protocol)
                .endsWith(u";  Vorgang abgebrochen, das Zip-Archiv ist unverändert."_s));
    // a.zip is a complete backup and is recorded; the cancelled b.zip and c.zip are not.
    const QString lines = registerText();
    QVERIFY2(lines.startsWith(u"a.zip="_s + target() + u'/'), qPrintable(lines));
    QCOMPARE(lines.count(u"\r\n"_s), 1);
}

void TestJobRun::observerFailureIsReportedNotCancelled()
{
    add(u"a.zip"_s);
    QVERIFY(QDir().mkpath(target()));
    writeFile(target() + u"/a.zip"_s, "bisherige Sicherung");
    // Fails at the first poll after a file was stored: inside the archive writer.
    m_observer.cancelWhen = [this](int) -> bool {
        if (!m_observer.storedFiles.isEmpty())
            throw PackwartError(u"Die Anzeige ist gestört."_s);
        return false;
    };

    const JobRun::Outcome outcome = runAll();
    QCOMPARE(outcome, JobRun::Outcome::ArchiveNotWritten);
    QCOMPARE(m_failures, QStringList{u"Die Anzeige ist gestört."_s});
    QVERIFY(m_cancelMessage.isEmpty());
    QCOMPARE(readFile(target() + u"/a.zip"_s), QByteArray("bisherige Sicherung"));
}

void TestJobRun::listingPutsProblemsFirstAndEscapesNames()
{
    const auto entry = [](const QString &source, quint8 verified) {
        auto made = std::make_unique<TProtocolEntry>();
        made->SourceFile = source;
        made->ZipFile = u"/z/a.zip"_s;
        made->Action = paAdded;
        made->Verified = verified;
        return made;
    };
    ProtocolList protocol;
    protocol.insert(entry(u"/q/a\tb.txt"_s, vcOk));
    protocol.insert(entry(u"/q/b\\c\nd\re.txt"_s, vcOk));
    auto changed = entry(u"/q/z.txt"_s, vcMismatch);
    changed->Problem = u"Datei hat sich beim Packen geändert"_s;
    protocol.insert(std::move(changed));
    protocol.PackedFiles = 3;
    protocol.VerifiedFiles = 3;
    protocol.Problems = protocol.VerifiedProblems = 1;
    protocol.ProblemFlag = true;

    QString text;
    QTextStream out(&text);
    writeProtocolListing(out, protocol);
    QCOMPARE(text.split(u'\n'),
             (QStringList{
                 u"Protokoll der letzten Aktion: Dateien gepackt: 3;  überprüfte "
                 "Dateien: 3, davon vermutlich fehlerhaft: 1"_s,
                 u"hinzugefügt\tFEHLER!\t/q/z.txt\t/z/a.zip\tDatei hat sich beim Packen geändert"_s,
                 u"hinzugefügt\tOK\t/q/a\\tb.txt\t/z/a.zip"_s,
                 u"hinzugefügt\tOK\t/q/b\\\\c\\nd\\re.txt\t/z/a.zip"_s, QString()}));
}

QTEST_GUILESS_MAIN(TestJobRun)
#include "tst_jobrun.moc"
