#pragma once

#include <QObject>

#include <exception>
#include <functional>

// Long work of the windows (a backup run, a restore) runs on a thread of its own while the
// window's thread keeps its event loop: the windows paint, a question to the user is answered
// there, and no window event ever runs inside the work.

// Runs work on a new thread and returns once it is over; meanwhile the calling thread handles
// its events. Every call the work queued to the calling thread before it ended is handled
// before this returns. What the work throws is thrown here.
void runOnWorkerThread(const std::function<void()> &work);

// From a worker thread: runs work on the thread of context and waits for it; what it throws is
// thrown here. On context's own thread it simply runs.
void callOnThreadOf(QObject *context, const std::function<void()> &work);
