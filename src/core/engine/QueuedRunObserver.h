#pragma once

#include "core/engine/RunObserver.h"
#include "core/util/KeptFailure.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

// Lets a run on a worker thread show itself through an observer of the windows. The calls reach
// that observer on the window's thread, from its event loop and in the order the run made them,
// so no window event ever runs inside the archive writer and the run never waits for painting.
//
// The calls that come once per run, archive or phase (start, the archive's line, the overall
// position, the status window coming up) and call() wait until the window's thread has handled
// them: what the windows show stays in step with the run, and a question gets its answer before
// the run goes on. The calls that come per file are queued and handed over in batches.
// isCancelRequested() is asked of the observer directly, on the run's thread: an observer used
// through this class answers it from an atomic flag.
//
// Calls made on the window's thread itself are handed on at once.
class QueuedRunObserver : public RunObserver
{
public:
    // Create it on the window's thread; the target lives there.
    explicit QueuedRunObserver(RunObserver &target);
    ~QueuedRunObserver() override;
    QueuedRunObserver(const QueuedRunObserver &) = delete;
    QueuedRunObserver &operator=(const QueuedRunObserver &) = delete;

    void runStarted(const QString &caption, int overallCount) override;
    void itemStarted(const QString &label, const QString &action) override;
    void overallProgress(int position) override;
    void storedFile(const QString &storedName) override;
    void writeProgress(qint64 done, qint64 total) override;
    void overallState(TProgressBarState state) override;
    void runFinished() override;
    // Throws, on the run's thread, what the observer threw while it handled a queued call.
    bool isCancelRequested() override;
    void statusShow(const QString &text) override;
    void statusText(const QString &text) override;
    void statusHide() override;
    void lineStart(int total) override;
    void lineStep() override;

    // Cancels the run without the observer (the main window is being closed); any thread.
    void requestCancel() { m_cancelRequested = true; }

    // Runs work on the window's thread, in order with the observer's calls, and waits for it;
    // what it throws is thrown here.
    void call(const std::function<void()> &work);
    // On the window's thread after the run: throws what the observer threw while it handled a
    // queued call and the run did not hear of any more.
    void rethrowFailure();

private:
    using Call = std::function<void(RunObserver &)>;
    struct Waiter
    {
        bool handled = false;
        std::exception_ptr failure;
    };
    struct Pending
    {
        Call call;
        Waiter *waiter = nullptr; // null for a queued call
        QStringList storedNames;  // instead of a call: stored names in a row, handed over as one
    };

    bool onWindowThread() const;
    void queue(Call call);
    void deliver(Call call);
    void push(Pending pending, std::unique_lock<std::mutex> &lock);
    void flush();

    RunObserver &m_target;
    std::unique_ptr<QObject> m_context; // lives on the window's thread

    std::mutex m_mutex;
    std::condition_variable m_handled;
    std::vector<Pending> m_pending;
    bool m_flushPosted = false;
    KeptFailure m_failure;

    bool m_flushing = false; // window's thread only
    std::atomic<bool> m_cancelRequested = false;
};
