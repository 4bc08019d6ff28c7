#pragma once

#include <QString>
#include <QStringList>

// State of a progress bar: normal, error or paused (drawn green, red, yellow).
enum class TProgressBarState
{
    pbsNormal,
    pbsError,
    pbsPaused
};

// How a backup run shows its progress and learns of a cancel. Core declares it; the GUI
// implements it with the progress and status windows, an unattended run without a display with
// lines on standard error, and tests with scripted fakes. Every call comes on the thread that
// runs the backup, many of them from inside the archive writer; a run on a worker thread reaches
// the windows through QueuedRunObserver.
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    // The progress window: Start, Set item, Set overall, the stored name, the overall bar state.
    virtual void runStarted(const QString &caption, int overallCount) = 0;
    virtual void itemStarted(const QString &label, const QString &action) = 0;
    virtual void overallProgress(int position) = 0;
    // A file or folder entry is being stored; after a cancel request the action line gains a dot.
    virtual void storedFile(const QString &storedName) = 0;
    // Several entries stored since the last call, oldest first (a run on another thread hands
    // them over in batches): an observer that shows only the latest name need not show each.
    virtual void storedFiles(const QStringList &storedNames);
    // Bytes of the archive write done so far, for a moving display inside large files.
    virtual void writeProgress(qint64 done, qint64 total) = 0;
    virtual void overallState(TProgressBarState state) = 0;
    virtual void runFinished() = 0;

    // Asked on the run's thread also when the other calls go to the window's thread: answered
    // from an atomic flag.
    virtual bool isCancelRequested() = 0;

    // The status window with its bar, moved by the progress line (verification, protocol).
    virtual void statusShow(const QString &text) = 0;
    virtual void statusText(const QString &text) = 0;
    virtual void statusHide() = 0;
    virtual void lineStart(int total) = 0;
    virtual void lineStep() = 0;
};

inline void RunObserver::storedFiles(const QStringList &storedNames)
{
    for (const QString &storedName : storedNames)
        storedFile(storedName);
}
