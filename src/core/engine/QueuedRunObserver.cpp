#include "core/engine/QueuedRunObserver.h"

#include <QObject>
#include <QThread>

QueuedRunObserver::QueuedRunObserver(RunObserver &target)
    : m_target(target), m_context(std::make_unique<QObject>())
{}

// The run is over by now: nothing waits, and what is still queued is dropped with the context.
QueuedRunObserver::~QueuedRunObserver() = default;

bool QueuedRunObserver::onWindowThread() const
{
    return QThread::currentThread() == m_context->thread();
}

void QueuedRunObserver::push(Pending pending, std::unique_lock<std::mutex> &lock)
{
    m_pending.push_back(std::move(pending));
    if (m_flushPosted)
        return; // the flush on its way takes this call, too
    m_flushPosted = true;
    lock.unlock();
    QMetaObject::invokeMethod(
        m_context.get(), [this] { flush(); }, Qt::QueuedConnection);
    lock.lock();
}

void QueuedRunObserver::queue(Call call)
{
    if (onWindowThread()) {
        flush();
        call(m_target);
        return;
    }
    std::unique_lock lock(m_mutex);
    push({std::move(call), nullptr, {}}, lock);
}

void QueuedRunObserver::deliver(Call call)
{
    if (onWindowThread()) {
        flush();
        call(m_target);
        return;
    }
    Waiter waiter;
    std::unique_lock lock(m_mutex);
    push({std::move(call), &waiter, {}}, lock);
    m_handled.wait(lock, [&waiter] { return waiter.handled; });
    if (waiter.failure)
        std::rethrow_exception(waiter.failure);
}

void QueuedRunObserver::flush()
{
    // A call of the observer may process events, and so come back here: the outer flush goes
    // on with what was queued meanwhile, so the order stays.
    if (m_flushing)
        return;
    m_flushing = true;
    for (;;) {
        std::vector<Pending> batch;
        {
            const std::lock_guard lock(m_mutex);
            batch.swap(m_pending);
            if (batch.empty()) {
                m_flushPosted = false;
                break;
            }
        }
        for (Pending &pending : batch) {
            // No exception may leave an event handler; it goes to the run instead.
            std::exception_ptr failure;
            try {
                if (pending.call)
                    pending.call(m_target);
                else
                    m_target.storedFiles(pending.storedNames);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(m_mutex);
            if (pending.waiter) {
                pending.waiter->failure = failure;
                pending.waiter->handled = true;
                m_handled.notify_all();
            } else if (failure) {
                m_failure.keep(failure);
            }
        }
    }
    m_flushing = false;
}

void QueuedRunObserver::rethrowFailure()
{
    m_failure.rethrow();
}

void QueuedRunObserver::runStarted(const QString &caption, int overallCount)
{
    deliver([=](RunObserver &target) { target.runStarted(caption, overallCount); });
}

void QueuedRunObserver::itemStarted(const QString &label, const QString &action)
{
    deliver([=](RunObserver &target) { target.itemStarted(label, action); });
}

void QueuedRunObserver::overallProgress(int position)
{
    deliver([=](RunObserver &target) { target.overallProgress(position); });
}

// One call per stored file would cost the window's thread more than the run a small file:
// names stored in a row reach the observer together.
void QueuedRunObserver::storedFile(const QString &storedName)
{
    if (onWindowThread()) {
        flush();
        m_target.storedFile(storedName);
        return;
    }
    std::unique_lock lock(m_mutex);
    if (!m_pending.empty() && !m_pending.back().storedNames.isEmpty()) {
        m_pending.back().storedNames.append(storedName);
        return;
    }
    Pending pending;
    pending.storedNames.append(storedName);
    push(std::move(pending), lock);
}

void QueuedRunObserver::writeProgress(qint64 done, qint64 total)
{
    queue([=](RunObserver &target) { target.writeProgress(done, total); });
}

// Called when the verification ends, also by an exception: it must not throw, so it waits
// for nothing.
void QueuedRunObserver::overallState(TProgressBarState state)
{
    queue([=](RunObserver &target) { target.overallState(state); });
}

void QueuedRunObserver::runFinished()
{
    queue([](RunObserver &target) { target.runFinished(); });
}

bool QueuedRunObserver::isCancelRequested()
{
    if (!onWindowThread())
        rethrowFailure();
    return m_cancelRequested || m_target.isCancelRequested();
}

void QueuedRunObserver::statusShow(const QString &text)
{
    deliver([=](RunObserver &target) { target.statusShow(text); });
}

void QueuedRunObserver::statusText(const QString &text)
{
    queue([=](RunObserver &target) { target.statusText(text); });
}

void QueuedRunObserver::statusHide()
{
    queue([](RunObserver &target) { target.statusHide(); });
}

void QueuedRunObserver::lineStart(int total)
{
    queue([=](RunObserver &target) { target.lineStart(total); });
}

void QueuedRunObserver::lineStep()
{
    queue([](RunObserver &target) { target.lineStep(); });
}

void QueuedRunObserver::call(const std::function<void()> &work)
{
    deliver([&work](RunObserver &) { work(); });
}
