/*
 * Hands the notifications of a run on to three displays: the progress window for the run and its
 * items, the status window for short texts, the progress line for counted steps. It keeps no state
 * of its own, only references, so the three objects must outlive it.
 */
#include "gui/engine/GuiRunObserver.h"

#include "gui/engine/TExtProgressBar.h"
#include "gui/engine/TFrmProgress.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"

#include <QApplication>

GuiRunObserver::GuiRunObserver(TFrmProgress &progress, TFrmStatus &status,
                               TProgressLine &progressLine)
    : m_progress(progress), m_status(status), m_progressLine(progressLine)
{}

void GuiRunObserver::runStarted(const QString &caption, int overallCount)
{
    m_progress.start(caption, overallCount);
}

void GuiRunObserver::itemStarted(const QString &label, const QString &action)
{
    m_progress.setItem(label, action);
}

void GuiRunObserver::overallProgress(int position)
{
    m_progress.setOverall(position);
}

void GuiRunObserver::storedFile(const QString &storedName)
{
    m_progress.showStoredName(storedName);
}

void GuiRunObserver::storedFiles(const QStringList &storedNames)
{
    m_progress.showStoredNames(storedNames);
}

void GuiRunObserver::writeProgress(qint64 done, qint64 total)
{
    m_progress.showWrittenBytes(done, total);
}

void GuiRunObserver::overallState(TProgressBarState state)
{
    m_progress.setOverallState(state);
}

// Hides the progress window only; the status window waits for statusHide.
void GuiRunObserver::runFinished()
{
    m_progress.hide();
}

// Gives the answer of this moment, so a run has to ask repeatedly to notice a cancellation.
bool GuiRunObserver::isCancelRequested()
{
    return m_progress.cancelRequested();
}

void GuiRunObserver::statusShow(const QString &text)
{
    // Null while no window of the program is active; the text is then dropped here, not kept for
    // later.
    if (QApplication::activeWindow())
        m_status.showStatus(text);
}

void GuiRunObserver::statusText(const QString &text)
{
    m_status.setText(text);
}

void GuiRunObserver::statusHide()
{
    m_status.hideStatus();
}

void GuiRunObserver::lineStart(int total)
{
    m_progressLine.start(total);
}

// Carries no position; the counting is left to the progress line.
void GuiRunObserver::lineStep()
{
    m_progressLine.step();
}
