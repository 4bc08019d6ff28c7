#pragma once

#include "core/engine/RunObserver.h"

class TFrmProgress;
class TFrmStatus;
class TProgressLine;

// Shows a backup run in the progress window, the status window and the progress line. Its calls
// come on the window's thread (through QueuedRunObserver for a run on a worker thread), except
// isCancelRequested(): the run polls that itself.
class GuiRunObserver : public RunObserver
{
public:
    GuiRunObserver(TFrmProgress &progress, TFrmStatus &status, TProgressLine &progressLine);

    void runStarted(const QString &caption, int overallCount) override;
    void itemStarted(const QString &label, const QString &action) override;
    void overallProgress(int position) override;
    void storedFile(const QString &storedName) override;
    void storedFiles(const QStringList &storedNames) override;
    void writeProgress(qint64 done, qint64 total) override;
    void overallState(TProgressBarState state) override;
    void runFinished() override;

    // The one call that comes on the run's thread: the progress window's atomic flag.
    bool isCancelRequested() override;

    // The status window comes up only while one of the program's windows is active, so that a
    // run in the background does not put a box on top of what the user works on meanwhile.
    void statusShow(const QString &text) override;
    void statusText(const QString &text) override;
    void statusHide() override;
    void lineStart(int total) override;
    void lineStep() override;

private:
    TFrmProgress &m_progress;
    TFrmStatus &m_status;
    TProgressLine &m_progressLine;
};
