// Unattended runs of the real program binary without a display, as cron starts them.
#include "common/ProgramRun.h"
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/engine/ArchiveTarget.h"
#include "core/engine/JobRun.h"
#include "core/model/JobFile.h"
#include "core/model/TBackupJob.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <unistd.h>

namespace {

using ProgramRun::ProgramOutcome;
using TestFiles::writeFile;

// The program under test. RunEnvironment::start runs it directly or through setpriv.
const QString Binary = ProgramRun::binary();
constexpr uid_t Nobody = 65534;
// A platform with windows that needs no display server, and that the program counts as a
// screen: the run takes the path of a run with windows.
const QString WindowPlatform = QStringLiteral("vnc:port=0");

// A home of its own per run, so that register and settings can be checked and belong to the
// user the program runs as.
class RunEnvironment
{
public:
    RunEnvironment()
    {
        // The XDG rules want a runtime folder that nobody but its owner can enter, hence the three
        // owner permissions and no others.
        QDir(m_home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                                          QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner);
    }
    QString home() const { return m_home.path(); }
    // Follows from XDG_DATA_HOME as set in environment(). Some tests put a plain file in place of
    // the packwart folder, so that the register cannot be saved.
    QString registerFile() const
    {
        return m_home.path() + QStringLiteral("/data/packwart/packwart.bud");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = ProgramRun::headlessEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/run"));
        // The extra variables come last, so set() can replace or remove what was inserted above,
        // including what the headless environment brings along.
        for (auto it = m_extra.cbegin(); it != m_extra.cend(); ++it) {
            // Null and empty differ here: a null QString removes the variable, while an empty one
            // sets it to an empty value.
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        return env;
    }
    // A variable the program is started with beside the ones above; a null value removes it.
    void set(const QString &name, const QString &value) { m_extra.insert(name, value); }

    // As root, the run drops to an unprivileged user, so that permissions count.
    void start(QProcess &process, const QStringList &args, bool unprivileged = false) const
    {
        process.setProcessEnvironment(environment());
        // Permission bits do not stop root, so a test about unreadable or unwritable files would
        // prove nothing as root. A normal user needs no switch and takes the direct start, even
        // when unprivileged is asked for.
        if (unprivileged && geteuid() == 0) {
            // The home was made by the test's own user, so it has to change hands before the
            // program can write its register and settings there.
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("65534:65534"), home()});
            // setpriv replaces itself with the program, so the process id, the signals and the
            // exit code seen through process are the program's own. Clearing the groups keeps
            // root's group rights from slipping through.
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=65534"),
                                      QStringLiteral("--regid=65534"),
                                      QStringLiteral("--clear-groups"), Binary} +
                              args);
        } else {
            process.start(Binary, args);
        }
    }

    // Starts the program and waits for its end. A test that has to signal the program or watch it
    // while it runs calls start() with its own QProcess instead.
    ProgramOutcome run(const QStringList &args, bool unprivileged = false) const
    {
        QProcess process;
        start(process, args, unprivileged);
        return ProgramRun::finish(process, 120000);
    }

private:
    // Removed together with this object, so the register has to be read while the RunEnvironment
    // is still in scope.
    QTemporaryDir m_home;
    QHash<QString, QString> m_extra;
};

// Adds an archive job with the fields these tests vary. The folder is stored with a slash at its
// end, so callers pass it without one. The two-argument call at the end is another overload, which
// takes ownership; the returned reference points to the object the job now holds.
TArchiveJob &addArchiveJob(TBackupJob &job, const QString &zipName, const QString &targetDir,
                           bool verify)
{
    auto archiveJob = NewArchiveJob();
    archiveJob->ZipName = zipName;
    archiveJob->TargetDir = targetDir + QLatin1Char('/');
    archiveJob->Verify = verify;
    return *addArchiveJob(job, std::move(archiveJob));
}

// A job of one archive job "a.zip" over one small file, in its own folder below work.
QString writeTinyJob(const QTemporaryDir &work, const QString &target)
{
    writeFile(work.filePath(QStringLiteral("Daten/a.txt")), "a");
    TBackupJob job;
    // The target folder is not made here. Some tests make it beforehand, some leave it to the run,
    // and others put a file in its place. Verification is off, which is why the protocol shows
    // "nein" for this file.
    AddFolderSource(job, addArchiveJob(job, QStringLiteral("a.zip"), target, false),
                    work.filePath(QStringLiteral("Daten")), QString());
    const QString jobPath = work.filePath(QStringLiteral("job.pwk"));
    WriteJobFile(job, jobPath);
    return jobPath;
}

// The console protocol without its first line, the one with the run's start time.
QStringList protocolLines(const ProgramOutcome &outcome)
{
    // With no output at all this gives an empty list. The callers read lines with value(), which
    // then yields an empty string, so the check fails with a message instead of an index error.
    return outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
}

// Has unzip test the whole archive quietly. 0 means intact; if unzip is missing or crashes,
// execute() gives a negative number, so that counts as a failure too.
int unzipTest(const QString &zip)
{
    return QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip});
}

// Lists the entry names, one per line, as unzip prints them. They are sorted so that the tests do
// not depend on the order in which files were stored. Capital letters sort before small ones, so
// "Unterordner/" comes before "brief.txt".
QStringList unzipNames(const QString &zip)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    process.waitForFinished();
    QStringList names = QString::fromUtf8(process.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

} // namespace

// Each test writes a job file, lets the real binary run it in a home of its own, and then checks
// exit code, protocol, messages, archives and register. The codes expected here are 0 for a run
// without problems, 1 when the archive was written but a source or the register made trouble, 3
// when an archive could not be written, and 4 after SIGTERM.
class TestUnattendedRun : public QObject
{
    Q_OBJECT

private slots:
    void twoArchivesOneVerified()
    {
        QTemporaryDir work;
        const QString sources = work.filePath(QStringLiteral("Daten"));
        writeFile(sources + QStringLiteral("/brief.txt"), "Sehr geehrte Damen und Herren");
        writeFile(sources + QStringLiteral("/Unterordner/tabelle.csv"), "a;b;c\n1;2;3\n");
        writeFile(work.filePath(QStringLiteral("einzeln.dat")), QByteArray(5000, 'x'));
        const QString target = work.filePath(QStringLiteral("Sicherung"));
        QDir().mkpath(target);

        TBackupJob job;
        TArchiveJob &texts = addArchiveJob(job, QStringLiteral("Texte.zip"), target, true);
        // Needed for tabelle.csv, which lies in a subfolder; without it just brief.txt would be
        // packed from this source.
        AddFolderSource(job, texts, sources, QString())->Recursive = true;
        TArchiveJob &single = addArchiveJob(job, QStringLiteral("Einzeln.zip"), target, false);
        auto file = NewSourceFile();
        file->Path = work.filePath(QStringLiteral("einzeln.dat"));
        single.Files.push_back(std::move(file));
        const QString jobPath = work.filePath(QStringLiteral("Sicherung.pwk"));
        WriteJobFile(job, jobPath);

        RunEnvironment env;
        const ProgramOutcome outcome = env.run({QStringLiteral("--run"), jobPath});
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));

        const QString textsZip = target + QStringLiteral("/Texte.zip");
        const QString singleZip = target + QStringLiteral("/Einzeln.zip");
        QCOMPARE(unzipTest(textsZip), 0);
        QCOMPARE(unzipTest(singleZip), 0);
        // The subfolder has an entry of its own, with a slash at its end, beside the file stored
        // in it.
        QCOMPARE(unzipNames(textsZip), (QStringList{QStringLiteral("Unterordner/"),
                                                    QStringLiteral("Unterordner/tabelle.csv"),
                                                    QStringLiteral("brief.txt")}));
        QCOMPARE(unzipNames(singleZip), QStringList{QStringLiteral("einzeln.dat")});

        // Protocol on standard output: summary, then a line per stored file.
        const QStringList lines = protocolLines(outcome);
        // Three files are packed: brief.txt and tabelle.csv into Texte.zip and einzeln.dat into
        // Einzeln.zip. Only the first archive is verified, so two files count as checked.
        QVERIFY2(lines.value(0).contains(QStringLiteral(
                     "Dateien gepackt: 3;  überprüfte Dateien: 2, davon vermutlich fehlerhaft: 0")),
                 qPrintable(outcome.out));
        // The summary and three files make four lines. The folder entry in the archive gets no
        // line.
        QCOMPARE(lines.size(), 4);
        // The fields are separated by tabs: what was done, the result of the check, the source and
        // the archive. The second field is "OK" in a verified archive and "nein" where nothing was
        // checked.
        QVERIFY(lines.contains(QStringLiteral("hinzugefügt\tOK\t") + sources +
                               QStringLiteral("/brief.txt\t") + textsZip));
        QVERIFY(lines.contains(QStringLiteral("hinzugefügt\tnein\t") +
                               work.filePath(QStringLiteral("einzeln.dat")) + QLatin1Char('\t') +
                               singleZip));

        // The register knows both archives.
        QFile registerFile(env.registerFile());
        QVERIFY(registerFile.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(registerFile.readAll());
        // Einzeln.zip comes first although the job lists Texte.zip first. An entry is the
        // archive's name, an equals sign and the target folder with its slash, and the lines are
        // separated by carriage return and line feed.
        QVERIFY2(content.startsWith(QStringLiteral("Einzeln.zip=") + target + QLatin1Char('/')),
                 qPrintable(content));
        QVERIFY(content.contains(QStringLiteral("\r\nTexte.zip=") + target + QLatin1Char('/')));
    }

    void sourceThatCannotBeReadGivesExitCodeOne()
    {
        QTemporaryDir work;
        const QString sources = work.filePath(QStringLiteral("Daten"));
        writeFile(sources + QStringLiteral("/lesbar.txt"), "ok");
        writeFile(sources + QStringLiteral("/geheim.txt"), "nur root");
        // Write permission alone: not even the owner can read the file, so the test also works for
        // a normal user.
        QFile::setPermissions(sources + QStringLiteral("/geheim.txt"), QFileDevice::WriteOwner);
        const QString target = work.filePath(QStringLiteral("Ziel"));
        QDir().mkpath(target);
        TBackupJob job;
        AddFolderSource(job, addArchiveJob(job, QStringLiteral("a.zip"), target, true), sources,
                        QString());
        const QString jobPath = work.filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, jobPath);
        // The program may run as user 65534 and must then be able to read the job and write to the
        // target. Without root the run keeps the test's user, so the result of chown does not
        // matter.
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("65534:65534"), work.path()});
        // Has to follow the recursive chown, which would give the file away again. As root's file
        // it is closed to the unprivileged run.
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("0:0"), sources + QStringLiteral("/geheim.txt")});

        RunEnvironment env;
        const ProgramOutcome outcome = env.run({QStringLiteral("/a=") + jobPath}, true);
        QVERIFY2(outcome.exitCode == 1, qPrintable(outcome.err + outcome.out));
        // The unreadable file was never verified: it is a problem of its own, not one of the
        // verified files, and it comes first.
        const QStringList lines = protocolLines(outcome);
        // lesbar.txt is the one file packed and verified, and geheim.txt is the one problem.
        QCOMPARE(lines.value(0),
                 QStringLiteral("Protokoll der letzten Aktion: Dateien gepackt: 1;  "
                                "überprüfte Dateien: 1, davon vermutlich "
                                "fehlerhaft: 0;  Probleme: 1"));
        // A problem line has a fifth field with the system's reason. The check result is
        // "<unbekannt>"'s neighbour, the second field, and here it names the original as what
        // could not be read.
        QCOMPARE(lines.value(1), QStringLiteral("<unbekannt>\tOriginal: Lesefehler!\t") + sources +
                                     QStringLiteral("/geheim.txt\t") + target +
                                     QStringLiteral("/a.zip\tKeine Berechtigung."));
        // One unreadable source does not spoil the archive: the readable file is still stored.
        QCOMPARE(unzipNames(target + QStringLiteral("/a.zip")),
                 QStringList{QStringLiteral("lesbar.txt")});
    }

    void unwritableArchiveDoesNotEndTheRun()
    {
        QTemporaryDir work;
        writeFile(work.filePath(QStringLiteral("Daten/a.txt")), "a");
        const QString target = work.filePath(QStringLiteral("Ziel"));
        const QString blocked = work.filePath(QStringLiteral("Schreibgeschuetzt"));
        QDir().mkpath(target);
        QDir().mkpath(blocked);
        TBackupJob job;
        // The blocked archive is the middle one. That a.zip exists shows little, but c.zip shows
        // that the run went on after the failure.
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            AddFolderSource(job,
                            addArchiveJob(job, name + QStringLiteral(".zip"),
                                          name == QLatin1String("b") ? blocked : target, false),
                            work.filePath(QStringLiteral("Daten")), QString());
        const QString jobPath = work.filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, jobPath);
        QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QStringLiteral("65534:65534"), work.path()});
        // Reading and entering stay allowed, and writing is taken away even from the owner, which
        // is the user the program runs as. Creating b.zip or a temporary file in this folder
        // therefore fails.
        QFile::setPermissions(blocked, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther);

        RunEnvironment env;
        const ProgramOutcome outcome = env.run({QStringLiteral("--run=") + jobPath}, true);
        // An archive that was not written outweighs the two that were.
        QCOMPARE(outcome.exitCode, 3);
        // The others are written and recorded.
        QCOMPARE(unzipTest(target + QStringLiteral("/a.zip")), 0);
        QCOMPARE(unzipTest(target + QStringLiteral("/c.zip")), 0);
        QVERIFY(!QFile::exists(blocked + QStringLiteral("/b.zip")));
        const QString saved = QString::fromUtf8(TestFiles::readFile(env.registerFile()));
        QVERIFY2(saved.contains(QStringLiteral("a.zip=")) &&
                     saved.contains(QStringLiteral("c.zip=")),
                 qPrintable(saved));
        // The register must not claim a backup that does not exist.
        QVERIFY(!saved.contains(QStringLiteral("b.zip=")));
        // An expected failure: a German message that names the archive, no advice to quit.
        QVERIFY2(outcome.err.contains(QStringLiteral("\"") + blocked + QStringLiteral("/b.zip\"")),
                 qPrintable(outcome.err));
        QVERIFY(!outcome.err.contains(QStringLiteral("Schwerer Programm-Fehler")));
        QVERIFY(
            !outcome.err.contains(QStringLiteral("Es wird empfohlen, das Programm zu beenden")));
        // The protocol lists the failed archive first.
        const QStringList lines = protocolLines(outcome);
        // a.zip and c.zip hold one file each, which makes two packed files, and b.zip is the one
        // problem.
        QVERIFY2(lines.value(0).endsWith(QStringLiteral("Dateien gepackt: 2;  Probleme: 1")),
                 qPrintable(outcome.out));
        QVERIFY2(
            lines.value(1).startsWith(QStringLiteral("<unbekannt>\tZip-Archiv: Schreibfehler!\t")),
            qPrintable(outcome.out));
        QVERIFY(lines.value(1).endsWith(QStringLiteral("\t") + blocked + QStringLiteral("/b.zip")));
    }

    // Every way of having no display gives a run without a window that ends by itself, with
    // its protocol on standard output, also when an archive cannot be written.
    void problemRunWithoutDisplay_data()
    {
        QTest::addColumn<QString>("platform"); // null: not set
        // The null string travels through set() and removes QT_QPA_PLATFORM from the environment.
        QTest::newRow("nothing set") << QString();
        QTest::newRow("offscreen") << QStringLiteral("offscreen");
        // Qt accepts a list of platforms separated by semicolons and options after a colon. These
        // two rows make sure that the program does not merely compare the whole value with
        // "offscreen".
        QTest::newRow("offscreen first of a list") << QStringLiteral("offscreen;xcb");
        QTest::newRow("offscreen with an option") << QStringLiteral("offscreen:fontengine=qt");
    }
    void problemRunWithoutDisplay()
    {
        QFETCH(QString, platform);
        QTemporaryDir work;
        // The target folder cannot be made: a file has its name.
        const QString blocked = work.filePath(QStringLiteral("Ziel"));
        writeFile(blocked, "kein Ordner");
        const QString jobPath = writeTinyJob(work, blocked);
        RunEnvironment env;
        // The blocked target is the same in every row, so the rows differ in nothing but the
        // platform.
        env.set(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const ProgramOutcome outcome = env.run({QStringLiteral("--run"), jobPath});
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(protocolLines(outcome).value(0).startsWith(
                     QStringLiteral("Protokoll der letzten Aktion: ")),
                 qPrintable(outcome.out));
        QVERIFY(outcome.out.contains(QStringLiteral("Zip-Archiv: Schreibfehler!")));
        QVERIFY2(outcome.err.contains(QLatin1Char('"') + blocked + QLatin1Char('"')),
                 qPrintable(outcome.err));
    }

    // "Ausführen" in the file manager, or cron with a display: the run shows its window but
    // never waits on a person; what it would ask goes to standard error.
    void runWithAWindowNeverWaits()
    {
        QTemporaryDir work;
        const QString blocked = work.filePath(QStringLiteral("Ziel"));
        writeFile(blocked, "kein Ordner");
        const QString jobPath = writeTinyJob(work, blocked);
        RunEnvironment env;
        env.set(QStringLiteral("QT_QPA_PLATFORM"), WindowPlatform);
        // A dialog waiting for an answer would keep the process alive until the limit in
        // RunEnvironment::run, and the exit code below would not be reached.
        const ProgramOutcome outcome =
            env.run({QStringLiteral("--hidden"), QStringLiteral("--run"), jobPath});
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.contains(QStringLiteral("Fehler!: ")) &&
                     outcome.err.contains(QLatin1Char('"') + blocked + QLatin1Char('"')),
                 qPrintable(outcome.err));
    }

    // A run whose problems keep its window open on the protocol ends at SIGTERM with code 4,
    // as a stopped cron job or systemd unit expects.
    void terminateEndsARunWhoseWindowStaysOpen()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        // The target folder is left to the run to create; the check of a.zip at the end relies on
        // that.
        const QString jobPath = writeTinyJob(work, target);
        RunEnvironment env;
        env.set(QStringLiteral("QT_QPA_PLATFORM"), WindowPlatform);
        // The register's folder cannot be made: a problem, and the window stays open for it.
        writeFile(env.home() + QStringLiteral("/data/packwart"), "kein Ordner");
        QProcess process;
        env.start(process, {QStringLiteral("--run"), jobPath});
        QVERIFY(process.waitForStarted());
        QByteArray messages;
        // Each attempt reads just what is new, so the pieces are collected, and a message that
        // arrives in two parts is still found. Seeing this text means that the run has reached its
        // problem with the register.
        QTRY_VERIFY_WITH_TIMEOUT(
            (messages += process.readAllStandardError()).contains("Sicherungen konnten nicht"),
            60000);
        // The work is over by now, and the process lives on for its window alone. Without a
        // display, the same problem ends the run with code 1.
        QCOMPARE(process.state(), QProcess::Running);
        process.terminate();
        const ProgramOutcome outcome = ProgramRun::finish(process, 30000);
        QCOMPARE(outcome.exitCode, 4);
        // The signal came after the packing, so the archive is complete in spite of code 4.
        QCOMPARE(unzipTest(target + QStringLiteral("/a.zip")), 0);
    }

    void archiveLockedByAnotherRunIsLeftToIt()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        QDir().mkpath(target);
        const QString jobPath = writeTinyJob(work, target);
        // Uses the lock path that the engine itself provides, so that the test and the program
        // meet at the same file.
        QLockFile otherRun(archiveLockPath(target + QStringLiteral("/a.zip")));
        // A waiting time of 0 means one attempt. Nobody else knows this temporary folder, so it
        // has to succeed.
        QVERIFY(otherRun.tryLock(0));

        RunEnvironment env;
        const ProgramOutcome outcome = env.run({QStringLiteral("--run"), jobPath});
        QCOMPARE(outcome.exitCode, 3);
        QVERIFY2(outcome.err.contains(QStringLiteral("wird gerade von einem anderen Sicherungslauf "
                                                     "geschrieben")),
                 qPrintable(outcome.err));
        // The refused run must leave no archive behind, and it must not have taken the lock away
        // from its holder.
        QVERIFY(!QFile::exists(target + QStringLiteral("/a.zip")));
        QVERIFY(otherRun.isLocked());

        // Once the other run is over, the next run writes the archive.
        otherRun.unlock();
        QCOMPARE(env.run({QStringLiteral("--run"), jobPath}).exitCode, 0);
        QCOMPARE(unzipTest(target + QStringLiteral("/a.zip")), 0);
        // The run took the lock itself this time and has to clean it up when it is done.
        QVERIFY(!QFile::exists(archiveLockPath(target + QStringLiteral("/a.zip"))));
    }

    void runsItselfWhileAWindowIsOpen()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        const QString jobPath = writeTinyJob(work, target);
        RunEnvironment env;
        QProcess window;
        // Taken from the same RunEnvironment, so the window and the run share home and runtime
        // folder. With separate folders they would never notice each other, and the test would
        // show nothing.
        QProcessEnvironment windowEnv = env.environment();
        windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        window.setProcessEnvironment(windowEnv);
        window.start(Binary, {});
        QVERIFY(window.waitForStarted());
        // The window's instance is registered once its socket exists.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(env.home() + QStringLiteral("/run"))
                                      .entryList({QStringLiteral("*.socket")}, QDir::System)
                                      .isEmpty(),
                                 20000);

        const ProgramOutcome outcome = env.run({QStringLiteral("/a=") + jobPath});
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
        // The exit code is not proof enough: a start that gives way to an open window also ends
        // with 0. The archive shows that this process did the work.
        QCOMPARE(unzipNames(target + QStringLiteral("/a.zip")),
                 QStringList{QStringLiteral("a.txt")});
        QCOMPARE(window.state(), QProcess::Running);
        window.kill();
        window.waitForFinished();
    }

    void registerThatCannotBeSavedGivesExitCodeOne()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        const QString jobPath = writeTinyJob(work, target);
        RunEnvironment env;
        // The register's folder cannot be made: a file has its name.
        writeFile(env.home() + QStringLiteral("/data/packwart"), "kein Ordner");

        const ProgramOutcome outcome = env.run({QStringLiteral("--run"), jobPath});
        // Code 1 and not 3, because the archive itself was written; what failed is the record of
        // it.
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(unzipTest(target + QStringLiteral("/a.zip")), 0);
        // The failed register counts as a problem in the summary, beside the one file that was
        // packed.
        QVERIFY2(protocolLines(outcome).value(0).startsWith(QStringLiteral(
                     "Protokoll der letzten Aktion: Dateien gepackt: 1;  Probleme: 1")),
                 qPrintable(outcome.out));
        QVERIFY(outcome.out.contains(QStringLiteral("hinzugefügt\tnein\t")));
        QVERIFY2(outcome.err.contains(
                     QStringLiteral("Die letzten Sicherungen konnten nicht gespeichert werden")),
                 qPrintable(outcome.err));
    }

    void runWithoutDisplayLoadsNoWindowSystem()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        const QString jobPath = writeTinyJob(work, target);
        RunEnvironment env;
        // Qt names every plugin folder it searches; a window system would be looked for in
        // "platforms".
        env.set(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
        const ProgramOutcome outcome = env.run({QStringLiteral("--run"), jobPath});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(unzipTest(target + QStringLiteral("/a.zip")), 0);
        // Qt writes its plugin messages to standard error, so a search for a platform plugin would
        // leave the folder's name there.
        QVERIFY2(!outcome.err.contains(QStringLiteral("platforms")), qPrintable(outcome.err));
    }

    void unreachableDisplayFallsBackToARunWithoutWindow()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("Ziel"));
        const QString jobPath = writeTinyJob(work, target);
        RunEnvironment env;
        env.set(QStringLiteral("DISPLAY"), QStringLiteral(":97")); // no server answers there

        // The program started without a job ends with code 2 at this DISPLAY value. A run has work
        // to do that needs no window, so it must succeed.
        const ProgramOutcome outcome = env.run({QStringLiteral("--run"), jobPath});
        QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
        QCOMPARE(unzipTest(target + QStringLiteral("/a.zip")), 0);
        QVERIFY(protocolLines(outcome).value(0).startsWith(
            QStringLiteral("Protokoll der letzten Aktion: ")));
    }

    void terminateCancelsAndKeepsTheOldArchive()
    {
        QTemporaryDir work;
        const QString sources = work.filePath(QStringLiteral("Gross"));
        // 32 << 20 is 33,554,432 bytes. Six such files come to 192 MiB of noise that hardly
        // compresses, so the packing lasts long enough for the signal to arrive in the middle.
        QByteArray noise(32 << 20, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every test run.
        QRandomGenerator generator(7);
        // Fills in units of four bytes, so the count is a quarter of the size: 8,388,608 numbers.
        generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        for (int i = 0; i < 6; ++i)
            writeFile(sources + QStringLiteral("/teil%1.bin").arg(i), noise);
        const QString target = work.filePath(QStringLiteral("Ziel"));
        const QString zip = target + QStringLiteral("/g.zip");
        // Stands in for the earlier backup. It need not be a real archive, because the test
        // compares its bytes afterwards.
        writeFile(zip, "bisherige Sicherung");
        TBackupJob job;
        AddFolderSource(job, addArchiveJob(job, QStringLiteral("g.zip"), target, false), sources,
                        QString());
        const QString jobPath = work.filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, jobPath);

        RunEnvironment env;
        QProcess process;
        env.start(process, {QStringLiteral("--run"), jobPath});
        QVERIFY(process.waitForStarted());
        // Terminated once the first file is being stored, while the archive is written.
        QByteArray progress;
        // The progress on standard error names the file being stored, and the sources are called
        // teil0.bin to teil5.bin. The pieces are collected because a name may arrive in two parts.
        QTRY_VERIFY_WITH_TIMEOUT((progress += process.readAllStandardError()).contains("teil"),
                                 60000);
        process.terminate(); // SIGTERM, as a stopped cron job or systemd unit sends it
        const ProgramOutcome outcome = ProgramRun::finish(process, 60000);
        QCOMPARE(outcome.exitCode, 4);
        // The message has to tell the user two things: that this archive was cancelled, and that
        // the earlier one is unchanged.
        QVERIFY2(
            outcome.err.contains(QStringLiteral("\"") + zip +
                                 QStringLiteral("\" abgebrochen. Das Zip-Archiv ist unverändert.")),
            qPrintable(outcome.err));
        QVERIFY(outcome.out.contains(
            QStringLiteral("Vorgang abgebrochen, das Zip-Archiv ist unverändert.")));
        QFile old(zip);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("bisherige Sicherung"));
        // The unfinished archive must be gone as well: g.zip is the only file listed in the target
        // folder.
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{QStringLiteral("g.zip")});
        // The home is new and a cancelled run records nothing, so the register was never created.
        QVERIFY(!QFile::exists(env.registerFile()));
    }
};

// The test needs an event loop and processes but no windows, so it runs on a machine without a
// display, as the program does here.
QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
