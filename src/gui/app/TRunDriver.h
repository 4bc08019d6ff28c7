#pragma once

#include "core/engine/JobRun.h"
#include "core/history/RunRecord.h"
#include "gui/util/TExtDialog.h"

class ProtocolPage;
class RunObserver;
class TFrmMain;
struct TArchiveJob;

// The main window's side of a backup run: locks the window, shows each archive job in the list
// while the core's JobRun backs it up, tells the user what could not be written or that the run
// was cancelled, and loads the protocol. Everything happens on the main thread before the call
// returns.
class TRunDriver
{
public:
    using Outcome = JobRun::Outcome;

    TRunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage);

    // An archive that cannot be written does not raise: the others are still run, the failure
    // is a protocol line and a message. Program faults are raised after the window was
    // unlocked.
    Outcome AcZipAlleExecute();
    Outcome AcZipEinzelnExecute();
    Outcome LastOutcome() const { return m_lastOutcome; }
    // The last run as the history keeps it (every run leaves its record there).
    const RunRecord &LastRecord() const { return m_lastRecord; }
    // Runs from now on are recorded as unattended ("/a=", "--run" with a window).
    void setUnattended(bool unattended) { m_unattended = unattended; }

private:
    // Shows what went wrong beside single files, then the protocol page.
    void finish();
    // The one-time preview of the old dated folders an archive job's limit deletes.
    bool confirmRetention(TArchiveJob &archiveJob, const QStringList &folders);
    // Fills the protocol page and brings it to the front when the run found problems.
    void loadProtocol();

    TFrmMain &m_window;
    RunObserver &m_observer;
    ProtocolPage &m_protocolPage;
    JobRun m_run;
    Outcome m_lastOutcome = Outcome::Completed;
    QDateTime m_started;
    bool m_unattended = false;
    RunRecord m_lastRecord;
    TExtDialog m_msgNotWritten;
    TExtDialog m_msgCancelled;
    TExtDialog m_dlgRetention;
};
