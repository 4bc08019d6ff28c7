#include "core/util/WorkerThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <memory>

void runOnWorkerThread(const std::function<void()> &work)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    bool over = false;
    // Queued behind every call the work made before it ended, so they are all handled first.
    QObject::connect(
        worker.get(), &QThread::finished, &loop,
        [&] {
            over = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    worker->start();
    while (!over) {
        loop.exec();
        // Once the application was told to quit, every new event loop ends at once; the work
        // still needs its calls handled until it is over.
        if (!over)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}

void callOnThreadOf(QObject *context, const std::function<void()> &work)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        context,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
