#include "core/util/WaitForFolderList.h"

#include "core/util/TDirLoadThread.h"

#include <QDeadlineTimer>

#include <exception>

namespace {

// Short enough that the window stays responsive, long enough not to spin.
constexpr int StepMilliseconds = 50;

} // namespace

bool WaitForFolderList(TDirLoadThread &thread, const FolderListWaitStep &step)
{
    if (thread.isDone())
        return true;
    if (!thread.isRunning())
        return thread.isDone();
    thread.raisePriority();
    while (!thread.isDone()) {
        try {
            if (step)
                step(thread.drivesScanned(), thread.drivesToScan());
        } catch (const std::exception &) {
            // Waiting goes on: the list is what the caller needs, not the progress display.
        }
        // Sleeps until the thread ends or the step time is up; a thread that ended without
        // its list (stopped) ends the wait as well.
        if (thread.wait(QDeadlineTimer(StepMilliseconds)))
            break;
    }
    return thread.isDone();
}
