#pragma once

#include "core/engine/JobRun.h"
#include "core/history/RunRecord.h"
#include "gui/util/TExtDialog.h"

#include <functional>
#include <memory>

class ProtocolPage;
class QueuedRunObserver;
class RunObserver;
class TFrmMain;
struct TArchiveJob;

// The main window's side of a backup run: locks the window, runs the core's JobRun on a worker
// thread while the window's event loop goes on, shows each archive job in the list, tells the
// user what could not be written or that the run was cancelled, and loads the protocol. The
// calls return when the run is over, as the unattended start relies on; the windows stay
// painted and "Abbrechen" works meanwhile, and nothing the user does can reach the archive
// writer.
class RunDriver
{
public:
    using Outcome = JobRun::Outcome;

    // observer lives on the window's thread and answers isCancelRequested() from an atomic
    // flag, which the run polls on its own thread.
    RunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage);
    ~RunDriver();
    RunDriver(const RunDriver &) = delete;
    RunDriver &operator=(const RunDriver &) = delete;

    // An archive that cannot be written does not raise: the others are still run, the failure
    // is a protocol line and a message. Program faults are raised after the window was
    // unlocked.
    Outcome AcZipAlleExecute();
    Outcome AcZipEinzelnExecute();
    Outcome lastOutcome() const { return m_lastOutcome; }
    // The last run as the history keeps it (every run leaves its record there).
    const RunRecord &lastRecord() const { return m_lastRecord; }
    // Runs from now on are recorded as unattended ("/a=", "--run" with a window).
    void setUnattended(bool unattended) { m_unattended = unattended; }

    // What the window's actions run: one run, after which the window closes when the user
    // tried to close it during the run and chose to cancel the run.
    void runFromWindow(TArchiveJob *onlyThis);
    bool isRunning() const { return m_running; }
    // True after a run that the user cancelled by closing the main window.
    bool closeRequested() const { return m_closeRequested; }

private:
    // Runs the job on a worker thread and returns when it is over; what it throws is thrown
    // here, on the window's thread.
    Outcome runInBackground(const std::function<Outcome(JobRun &)> &run);
    // Closing the main window during a run asks whether to cancel the run.
    bool askCancelForClose();
    // Shows what went wrong beside single files, then the protocol page.
    void finish();
    // The one-time preview of the old dated folders an archive job's limit deletes.
    bool confirmRetention(TArchiveJob &archiveJob, const QStringList &folders);
    // Fills the protocol page and brings it to the front when the run found problems.
    void loadProtocol();

    class CloseDuringRun;

    TFrmMain &m_window;
    RunObserver &m_observer;
    ProtocolPage &m_protocolPage;
    std::unique_ptr<CloseDuringRun> m_closeGuard;
    // The run under way; it keeps its messages for finish().
    std::unique_ptr<QueuedRunObserver> m_queued;
    std::unique_ptr<JobRun> m_run;
    Outcome m_lastOutcome = Outcome::Completed;
    QDateTime m_started;
    bool m_unattended = false;
    RunRecord m_lastRecord;
    bool m_running = false;
    bool m_closeRequested = false;
    TExtDialog m_msgNotWritten;
    TExtDialog m_msgCancelled;
    TExtDialog m_dlgRetention;
    TExtDialog m_dlgCloseDuringRun;
};
