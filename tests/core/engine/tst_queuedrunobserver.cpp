/*
 * Checks that calls made to a QueuedRunObserver on a worker thread reach the observer behind it in
 * order and on the application's thread. The threaded tests pass a lambda to runOnWorker, which
 * keeps the main thread's event loop running so that calls from the worker can be handled there.
 * They look at the recorded calls once the worker has been joined, and that join lets both threads
 * use plain local variables without locks. The failure test expects the recorder's exception
 * inside the worker; the cancel test stays on one thread.
 */
#include "core/engine/QueuedRunObserver.h"
#include "core/engine/SilentRunObserver.h"

#include <QEventLoop>
#include <QTest>
#include <QThread>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Records every call with the thread it came on; a call can be made to throw.
class RecordingObserver : public SilentRunObserver
{
public:
    QStringList calls;
    bool allOnWindowThread = true;
    QString throwIn; // name of the call that throws
    bool cancel = false;

    void runStarted(const QString &caption, int) override { record(u"runStarted "_s + caption); }
    void itemStarted(const QString &label, const QString &) override
    {
        record(u"itemStarted "_s + label);
    }
    void storedFile(const QString &storedName) override { record(u"storedFile "_s + storedName); }
    void statusShow(const QString &text) override { record(u"statusShow "_s + text); }
    void lineStep() override { record(u"lineStep"_s); }
    void runFinished() override { record(u"runFinished"_s); }
    // Polls are not recorded, so they leave no entry in calls.
    bool isCancelRequested() override { return cancel; }

private:
    void record(const QString &call)
    {
        // Once false it stays false, so a single call on a wrong thread is enough to fail the
        // test.
        allOnWindowThread = allOnWindowThread && QThread::currentThread() == qApp->thread();
        calls.append(call);
        // A prefix match, because the recorded text carries the argument: "storedFile a" matches
        // "storedFile". An empty throwIn needs its own check, since every string starts with the
        // empty one.
        if (!throwIn.isEmpty() && call.startsWith(throwIn))
            throw std::runtime_error("Anzeige gestört");
    }
};

// Runs the work on a thread of its own while this thread's event loop goes on, as a run does.
void runOnWorker(const std::function<void()> &work)
{
    QEventLoop loop;
    const std::unique_ptr<QThread> worker(QThread::create(work));
    // The quit is posted to this thread, so a worker that ends before exec() starts still ends the
    // loop; a direct quit() at that moment would be lost.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // destroyed while it runs.
    worker->wait();
}

} // namespace

class TestQueuedRunObserver : public QObject
{
    Q_OBJECT

private slots:
    void callsArriveInOrderOnTheWindowThread();
    void waitingCallsFindEverythingBeforeThemHandled();
    void observerFailureReachesTheRun_data();
    void observerFailureReachesTheRun();
    void cancelWithoutTheObserver();
};

void TestQueuedRunObserver::callsArriveInOrderOnTheWindowThread()
{
    RecordingObserver target;
    QueuedRunObserver queued(target);
    QStringList expected;
    runOnWorker([&] {
        queued.runStarted(u"Lauf"_s, 1);
        expected << u"runStarted Lauf"_s;
        for (int i = 0; i < 2000; ++i) {
            queued.storedFile(QString::number(i));
            expected << u"storedFile "_s + QString::number(i);
            // True for 0, 500, 1000 and 1500, which mixes four itemStarted calls into the 2000
            // stored files. With the first call and the last two, 2007 entries are expected.
            if (i % 500 == 0) {
                queued.itemStarted(QString::number(i), QString());
                expected << u"itemStarted "_s + QString::number(i);
            }
        }
        queued.lineStep();
        queued.runFinished();
        expected << u"lineStep"_s << u"runFinished"_s;
    });
    QCOMPARE(target.calls, expected);
    QVERIFY(target.allOnWindowThread);
}

void TestQueuedRunObserver::waitingCallsFindEverythingBeforeThemHandled()
{
    RecordingObserver target;
    QueuedRunObserver queued(target);
    // No list has this size, so a worker that never got that far cannot pass.
    qsizetype seenAfterStatus = -1;
    bool ranOnWindowThread = false;
    runOnWorker([&] {
        queued.storedFile(u"a"_s);
        queued.storedFile(u"b"_s);
        queued.statusShow(u"Prüfen"_s);
        // The window's thread has handled all three by now, and the call below before it returns.
        seenAfterStatus = target.calls.size();
        queued.call([&] { ranOnWindowThread = QThread::currentThread() == qApp->thread(); });
    });
    QCOMPARE(seenAfterStatus, 3);
    QVERIFY(ranOnWindowThread);
}

void TestQueuedRunObserver::observerFailureReachesTheRun_data()
{
    QTest::addColumn<QString>("throwIn");
    QTest::newRow("queued call, heard at the next cancel poll") << u"storedFile"_s;
    QTest::newRow("waiting call, heard at once") << u"itemStarted"_s;
}

void TestQueuedRunObserver::observerFailureReachesTheRun()
{
    QFETCH(QString, throwIn);
    RecordingObserver target;
    target.throwIn = throwIn;
    QueuedRunObserver queued(target);
    QString caught;
    runOnWorker([&] {
        // Caught inside the worker, because an exception that leaves a thread's function ends the
        // program.
        try {
            queued.storedFile(u"a"_s);
            queued.itemStarted(u"b.zip:"_s, QString());
            queued.isCancelRequested();
        } catch (const std::runtime_error &error) {
            caught = QString::fromUtf8(error.what());
        }
    });
    QCOMPARE(caught, u"Anzeige gestört"_s);
    // Heard once: nothing is left to throw after the run.
    bool thrownAgain = false;
    try {
        queued.rethrowFailure();
    } catch (...) {
        thrownAgain = true;
    }
    QVERIFY(!thrownAgain);
}

void TestQueuedRunObserver::cancelWithoutTheObserver()
{
    RecordingObserver target;
    QueuedRunObserver queued(target);
    QVERIFY(!queued.isCancelRequested());
    target.cancel = true;
    QVERIFY(queued.isCancelRequested());
    target.cancel = false;
    // The target says no again, so a yes can now only come from the request itself.
    queued.requestCancel();
    QVERIFY(queued.isCancelRequested());
}

QTEST_GUILESS_MAIN(TestQueuedRunObserver)
#include "tst_queuedrunobserver.moc"
