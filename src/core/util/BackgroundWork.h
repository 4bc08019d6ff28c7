#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Runs one piece of work at a time on a thread of its own and hands its end to the thread of
// the owner, so that a long walk over a folder tree never blocks the window. Starting new work
// stops the old one, whose end is then dropped: only the newest request is answered.
class BackgroundWork
{
public:
    using Work = std::function<void(const std::atomic<bool> &stop)>;

    // owner: the object on whose thread ended() runs; it must outlive this.
    explicit BackgroundWork(QObject *owner);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Stops the work still running (its end is dropped), then runs work on the thread and,
    // after it, ended on the owner's thread.
    void start(Work work, std::function<void()> ended);
    // Asks the running work to stop; its end still arrives.
    void cancel() { m_stop = true; }
    // Whether cancel() was called for the work started last.
    bool cancelled() const { return m_stop; }
    bool isRunning() const { return m_thread != nullptr; }
    // Stops the running work and waits for it; its end is dropped.
    void stopAndWait();

private:
    void workEnded(quint64 generation, const std::function<void()> &ended);

    QObject *m_owner;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    quint64 m_generation = 0; // counts the work started, so that a stopped one's end is dropped
};
