// End-to-end starts of the real program binary.
#include "common/ProgramRun.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using ProgramRun::headlessEnvironment;
using ProgramRun::ProgramOutcome;

namespace {

// Initialised before main runs, and so before the application object exists.
const QString Binary = ProgramRun::binary();

// Gives every start that is expected to end by itself the same limit.
ProgramOutcome runToEnd(const QStringList &args, const QProcessEnvironment &env)
{
    return ProgramRun::run(args, env, 20000);
}

// The process id that the single-instance lock in runtimeFolder names; 0 while there is none.
qint64 lockHolder(const QString &runtimeFolder)
{
    const QDir folder(runtimeFolder);
    const QStringList locks = folder.entryList({QStringLiteral("*.lock")}, QDir::Files);
    // With several lock files it would be unclear which one counts, so that gives 0 as well.
    if (locks.size() != 1)
        return 0;
    // The first line holds the process id as text. An empty or half-written file gives 0, so a
    // caller that polls simply tries again.
    return TestFiles::readFile(folder.filePath(locks.first())).split('\n').value(0).toLongLong();
}

} // namespace

// Judges the program from outside, by exit code, output and the files in its runtime folder. The
// unattended tests share m_runtime, which keeps them away from an instance the tester may have
// open. The single-instance test uses a folder of its own, because it looks for sockets and locks
// and has to begin with none.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the other tests, so a missing binary shows up once, with
    // its path.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(Binary), qPrintable(Binary));
        QVERIFY(m_runtime.isValid());
    }

    void helpAndVersionNeedNoDisplay()
    {
        const ProgramOutcome version =
            runToEnd({QStringLiteral("--version")}, headlessEnvironment());
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out.trimmed(), QStringLiteral("Vandrel`s Packwart 1.08"));
        const ProgramOutcome help = runToEnd({QStringLiteral("--help")}, headlessEnvironment());
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains(QStringLiteral("--run")));
    }

    void unattendedWithoutDisplayReportsToStandardError_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("--run"), QStringLiteral("/nonexistent/FEHLT.PWK")}
            << QStringLiteral("Datei /nonexistent/FEHLT.PWK kann nicht geöffnet werden.");
        // This file does not exist either, so the row also shows that the suffix is complained
        // about rather than the failed opening.
        QTest::newRow("wrong suffix")
            << QStringList{QStringLiteral("/a=/nonexistent/liste.txt")}
            << QStringLiteral("mit der Endung \".pwk\" angegeben werden!");
        // Covers the capital letter of the switch too: "/A=" works like "/a=", and "Sicherung" is
        // looked for as "Sicherung.pwk".
        QTest::newRow("no extension gets .pwk")
            << QStringList{QStringLiteral("/A=/nonexistent/Sicherung")}
            << QStringLiteral("Datei /nonexistent/Sicherung.pwk kann nicht geöffnet werden.");
    }
    void unattendedWithoutDisplayReportsToStandardError()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QProcessEnvironment env = headlessEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        const ProgramOutcome outcome = runToEnd(args, env);
        QCOMPARE(outcome.exitCode, 2);
        // One message, with the system's reason after the sentence when a file was not opened.
        QVERIFY2(outcome.err.count(QStringLiteral("Fehler!")) == 1, qPrintable(outcome.err));
        QVERIFY2(outcome.err.contains(expected), qPrintable(outcome.err));
        // Applies to the rows about a file that was not opened; the suffix row ends in an
        // exclamation mark. After the full stop there must be a blank and some further text. The
        // expected sentence is escaped because its dots would otherwise match any character.
        if (expected.endsWith(QLatin1Char('.')))
            QVERIFY2(outcome.err.contains(QRegularExpression(QRegularExpression::escape(expected) +
                                                             QStringLiteral(" \\S"))),
                     qPrintable(outcome.err));
    }

    void emptyRunValueIsAUsageError_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("display");
        // Four spellings with and without a display make eight rows. A value of blanks counts as
        // empty, just like a missing one.
        for (const bool display : {false, true}) {
            const char *where = display ? "with display" : "without display";
            QTest::addRow("/a= %s", where) << QStringLiteral("/a=") << display;
            QTest::addRow("--run %s", where) << QStringLiteral("--run") << display;
            QTest::addRow("--run= %s", where) << QStringLiteral("--run=") << display;
            QTest::addRow("/a= blanks %s", where) << QStringLiteral("/a=  ") << display;
        }
    }
    void emptyRunValueIsAUsageError()
    {
        QFETCH(QString, argument);
        QFETCH(bool, display);
        QProcessEnvironment env = headlessEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const ProgramOutcome outcome = runToEnd({argument}, env);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.contains(QStringLiteral("brauchen den Namen einer Packwart-Datei")),
                 qPrintable(outcome.err));
        // The complaint belongs on standard error, so a caller that reads standard output gets
        // nothing.
        QVERIFY(outcome.out.isEmpty());
    }

    void interactiveStartWithUnreachableDisplayEnds()
    {
        QProcessEnvironment env = headlessEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97")); // no server answers there
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // offscreen would give a window
        const ProgramOutcome outcome = runToEnd({}, env);
        // Without a job there is nothing to do but give up. An unattended run with the same
        // DISPLAY value goes on without a window instead.
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.contains(QStringLiteral("keine Anzeige erreichbar (DISPLAY=\":97\")")),
                 qPrintable(outcome.err));
    }

    void damagedJobFileUnattended()
    {
        QTemporaryDir dir;
        const QString job = dir.filePath(QStringLiteral("kaputt.pwk"));
        // The hex escape ends at the first character that is no hex digit, here the @, so the
        // literal begins with the two bytes 6 and 7.
        TestFiles::writeFile(job, "\x06\x07@@KPW@X");
        QProcessEnvironment env = headlessEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        const ProgramOutcome outcome = runToEnd({QStringLiteral("/a=") + job}, env);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.contains(QStringLiteral("on EReadError: ") + job),
                 qPrintable(outcome.err));
        QVERIFY(outcome.err.contains(QStringLiteral("keine PWK-Datei")));
    }

    void secondStartEndsAndStaleLockDoesNotBlock()
    {
        QTemporaryDir runtime;
        // This test wants instances that stay open, so it takes the normal environment with the
        // offscreen platform rather than the headless one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(Binary, {});
        QVERIFY(first.waitForStarted());
        // Registered once its socket exists in the runtime folder.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(runtime.path()).entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty(),
            20000);

        // The second start finds the first instance registered and ends with 0, which is success
        // and not an error. The first must survive this.
        const ProgramOutcome second = runToEnd({}, env);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(first.state(), QProcess::Running);

        // A killed instance leaves its lock and socket behind; the next start must not mind.
        ::kill(pid_t(first.processId()), SIGKILL);
        // Waiting also collects the dead process. Until then its id would still exist, and the
        // lock would seem to have a living holder.
        QVERIFY(first.waitForFinished());
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(Binary, {});
        QVERIFY(third.waitForStarted());
        // The stale lock did not end the start when the new instance holds it.
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(runtime.path()), third.processId(), 20000);
        // Shows that the third instance took over completely: a further start gives way to it as
        // the second did to the first.
        const ProgramOutcome fourth = runToEnd({}, env);
        QCOMPARE(fourth.exitCode, 0);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        third.waitForFinished();
    }

private:
    QTemporaryDir m_runtime;
};

// A core application is enough, because windows exist just in the started processes.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
