/*
 * Drives the console observer by hand through the calls of a backup run and compares the exact
 * text it writes to a string stream. The tests share that string and a cancel flag that belongs to
 * the whole process, so both are reset before each test. Cancelling is tested with real signals
 * raised in the test process itself. The one case in which a signal must kill its process runs in
 * a forked child, whose way of ending the parent inspects.
 */
#include "core/engine/CancelSignal.h"
#include "core/engine/ConsoleRunObserver.h"

#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestConsoleRunObserver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linesOfARun();
    void progressAtMostPerInterval_data();
    void progressAtMostPerInterval();
    void signalRequestsCancel_data();
    void signalRequestsCancel();
    void dotsAfterCancel();
    void secondSignalEndsTheProcess();

private:
    QString m_text;
    QTextStream m_stream{&m_text};
};

// Qt Test calls this before each test function and each data row. A flag left set by an earlier
// raise would make the next observer start out cancelled.
void TestConsoleRunObserver::init()
{
    m_text.clear();
    clearCancelSignal();
}

void TestConsoleRunObserver::linesOfARun()
{
    ConsoleRunObserver observer(&m_stream);
    observer.runStarted(QStringLiteral("Ausführen von Daten.pwk ..."), 2);
    // The argument counts finished items: 0 gives the next header "(1/2)", and 1 further down
    // gives "(2/2)".
    observer.overallProgress(0);
    observer.itemStarted(QStringLiteral("Daten.zip:"), QStringLiteral("Dateien hinzufügen ..."));
    observer.storedFile(QStringLiteral("home/anna/Brief.odt"));
    observer.storedFile(QStringLiteral("home/anna/Bilder/"));
    observer.statusShow(QStringLiteral("Erstelles Zip-Archiv verifizieren ..."));
    observer.lineStart(1);
    observer.statusText(QStringLiteral("Verifiziere Brief.odt"));
    observer.lineStep();
    observer.statusHide();
    observer.overallProgress(1);
    observer.itemStarted(QStringLiteral("Musik.zip:"), QStringLiteral("Dateien aktualisieren ..."));
    observer.runFinished();

    QCOMPARE(m_text, QStringLiteral("Ausführen von Daten.pwk ...\n"
                                    "(1/2) Daten.zip: Dateien hinzufügen ...\n"
                                    "  home/anna/Brief.odt\n"
                                    "  home/anna/Bilder/\n"
                                    "Erstelles Zip-Archiv verifizieren ...\n"
                                    "  Verifiziere Brief.odt\n"
                                    "(2/2) Musik.zip: Dateien aktualisieren ...\n"));
    QVERIFY(!observer.isCancelRequested());
}

void TestConsoleRunObserver::progressAtMostPerInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("expected");

    // The first report of a phase only starts the clock.
    QTest::newRow("every report once due")
        << 0 << QStringLiteral("  50 % (50 Bytes / 100 Bytes)\n  100 % (100 Bytes / 100 Bytes)\n");
    QTest::newRow("none within the interval") << 60000 << QString();
}

void TestConsoleRunObserver::progressAtMostPerInterval()
{
    QFETCH(int, interval);
    QFETCH(QString, expected);

    ConsoleRunObserver observer(&m_stream);
    observer.setProgressInterval(interval);
    // With interval 0 the three calls yield two lines, for 50 and 100. With 60000 the later calls
    // come too early and the text stays empty.
    observer.writeProgress(0, 100);
    observer.writeProgress(50, 100);
    observer.writeProgress(100, 100);
    QCOMPARE(m_text, expected);
}

void TestConsoleRunObserver::signalRequestsCancel_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("termination") << SIGTERM;
}

void TestConsoleRunObserver::signalRequestsCancel()
{
    QFETCH(int, signalNumber);

    ConsoleRunObserver observer(&m_stream);
    installCancelSignals();
    QVERIFY(!observer.isCancelRequested());
    // raise() returns after the handler has run in this thread, so the flag can be checked at
    // once.
    QCOMPARE(std::raise(signalNumber), 0);
    QVERIFY(cancelSignalReceived());
    QVERIFY(observer.isCancelRequested());
    // Asked twice on purpose: the message below must appear once, not once per query.
    QVERIFY(observer.isCancelRequested());
    QCOMPARE(m_text, QStringLiteral("Vorgang wird beendet!\n"));
}

void TestConsoleRunObserver::dotsAfterCancel()
{
    ConsoleRunObserver observer(&m_stream);
    observer.itemStarted(QStringLiteral("Daten.zip:"), QStringLiteral("Dateien hinzufügen ..."));
    observer.storedFile(QStringLiteral("a.txt"));
    // Installed anew here, so the test does not rely on handlers left by an earlier one.
    installCancelSignals();
    QCOMPARE(std::raise(SIGINT), 0);
    // After the cancel a stored file shows as one dot instead of its name, and runFinished() ends
    // the row of dots.
    observer.storedFile(QStringLiteral("b.txt"));
    observer.storedFile(QStringLiteral("c/"));
    observer.runFinished();

    QCOMPARE(m_text, QStringLiteral("Daten.zip: Dateien hinzufügen ...\n"
                                    "  a.txt\n"
                                    "Vorgang wird beendet!\n"
                                    "..\n"));
}

// A run that does not react to the first Ctrl+C can still be ended with a second one.
void TestConsoleRunObserver::secondSignalEndsTheProcess()
{
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child reports through its end: exit code 1 means the first signal went unnoticed, 2
        // that it survived the second. _exit() skips the exit handlers and buffers copied from the
        // parent.
        installCancelSignals();
        std::raise(SIGINT);
        if (!cancelSignalReceived())
            _exit(1);
        std::raise(SIGINT);
        _exit(2);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status),
             qPrintable(QStringLiteral("exit code %1").arg(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), SIGINT);
}

QTEST_GUILESS_MAIN(TestConsoleRunObserver)
#include "tst_consolerunobserver.moc"
