#pragma once

#include <functional>

class ProtocolPage;
class RunObserver;
class TFrmMain;
struct TArchiveJob;

// Runs the archive jobs of the main window's backup job: all of them in list order, or the one
// shown. Locks the main window, drives the progress display, saves the last-backup register and
// loads the protocol. Everything happens on the main thread before the call returns.
class TRunDriver
{
public:
    enum class Outcome
    {
        Completed,   // every archive written (and verified where asked)
        Problems,    // written, but verification found problems or files could not be stored
        Cancelled,   // a cancel request stopped the run; the archive stayed as it was
        WriteFailed, // an archive could not be written (the error was raised to the caller)
    };

    TRunDriver(TFrmMain &window, RunObserver &observer, ProtocolPage &protocolPage);

    // Both raise a PackwartError when an archive cannot be written, after the window was
    // unlocked; LastOutcome() then says WriteFailed.
    Outcome AcZipAlleExecute();
    Outcome AcZipEinzelnExecute();
    Outcome LastOutcome() const { return m_lastOutcome; }

private:
    // Runs one archive job with the action texts of the progress window; false when cancelled.
    bool runOne(TArchiveJob &archiveJob);
    Outcome finishedOutcome() const;
    // Fills the protocol page and brings it to the front when the run found problems.
    void loadProtocol();

    TFrmMain &m_window;
    RunObserver &m_observer;
    ProtocolPage &m_protocolPage;
    Outcome m_lastOutcome = Outcome::Completed;
};
