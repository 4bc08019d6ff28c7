/*
 * Turns the calls a run makes on its observer into lines of text on a stream. Finished lines go
 * through writeLine(), which ends a pending row of dots and decides when to flush; the percentage
 * lines first have to pass one shared clock. Both storedFile() and isCancelRequested() look at the
 * signal flag through noteCancel(), so whichever runs first announces the cancel, once per run. A
 * run is expected to be framed by runStarted(), which resets the counters, and runFinished(),
 * which ends the row of dots and flushes.
 */
#include "core/engine/ConsoleRunObserver.h"

#include "core/engine/CancelSignal.h"
#include "core/engine/ProgressPercent.h"
#include "core/engine/RunTexts.h"
#include "core/util/TextUtils.h"

#include <algorithm>
#include <cstdio>

namespace {

const QString Indent = QStringLiteral("  ");

} // namespace

// Only a reference to a stream passed in is kept, so that stream has to outlive the observer.
ConsoleRunObserver::ConsoleRunObserver(QTextStream *out)
    : m_standardError(stderr), m_out(out ? *out : m_standardError)
{}

void ConsoleRunObserver::runStarted(const QString &caption, int overallCount)
{
    m_overallCount = overallCount;
    m_overallPosition = 0;
    m_cancelNoted = false;
    writeLine(caption);
}

void ConsoleRunObserver::itemStarted(const QString &label, const QString &action)
{
    restartProgress();
    // With several archives, the count tells how far the whole run has come.
    const QString counter =
        m_overallCount > 0
            ? QStringLiteral("(%1/%2) ").arg(m_overallPosition + 1).arg(m_overallCount)
            : QString();
    // With position 0 of 3 the line begins with "(1/3) "; a count of 0, as a single archive job
    // passes, leaves the counter out.
    writeLine(counter + label + QLatin1Char(' ') + action);
}

void ConsoleRunObserver::overallProgress(int position)
{
    m_overallPosition = position;
}

void ConsoleRunObserver::storedFile(const QString &storedName)
{
    if (noteCancel()) {
        // As the window's action line does: one dot per entry stored after the cancel request.
        m_out << '.';
        // A dot has no line end and bypasses writeLine(), so without this flush it could sit
        // unseen in the buffer.
        m_out.flush();
        m_dotsPending = true;
        return;
    }
    writeLine(Indent + storedName, true);
}

void ConsoleRunObserver::writeProgress(qint64 done, qint64 total)
{
    if (!progressLineDue())
        return;
    writeLine(Indent + QStringLiteral("%1 % (%2 / %3)")
                           .arg(progressPercent(done, total))
                           .arg(SizeText(done), SizeText(total)));
}

void ConsoleRunObserver::overallState(TProgressBarState) {}

void ConsoleRunObserver::runFinished()
{
    if (m_dotsPending) {
        m_out << '\n';
        m_dotsPending = false;
    }
    // Per-file lines may still be waiting in the buffer, since writeLine() holds them back between
    // flushes.
    m_out.flush();
}

bool ConsoleRunObserver::isCancelRequested()
{
    return noteCancel();
}

void ConsoleRunObserver::statusShow(const QString &text)
{
    restartProgress();
    writeLine(text);
}

void ConsoleRunObserver::statusText(const QString &text)
{
    writeLine(Indent + text);
}

void ConsoleRunObserver::statusHide() {}

void ConsoleRunObserver::lineStart(int total)
{
    // A total of at least 1 keeps progressPercent() from reporting 100 before the first step,
    // which it does for 0 of 0.
    m_lineTotal = std::max(total, 1);
    m_linePosition = 0;
    restartProgress();
}

void ConsoleRunObserver::lineStep()
{
    if (m_linePosition < m_lineTotal)
        ++m_linePosition;
    if (progressLineDue())
        writeLine(Indent +
                  QStringLiteral("%1 %").arg(progressPercent(m_linePosition, m_lineTotal)));
}

void ConsoleRunObserver::writeLine(const QString &line, bool perFile)
{
    if (m_dotsPending) {
        m_out << '\n';
        m_dotsPending = false;
    }
    m_out << line << '\n';
    constexpr qint64 FlushMilliseconds = 200;
    if (perFile && m_sinceFlush.isValid() && !m_sinceFlush.hasExpired(FlushMilliseconds))
        return;
    // The clock starts anew only on a real flush, so held-back lines go out with the first line
    // after 200 ms or with the next line that is not per file.
    m_out.flush();
    m_sinceFlush.start();
}

// The first call of a phase only starts the clock: a line at 0 % tells nothing.
bool ConsoleRunObserver::progressLineDue()
{
    if (!m_sinceProgressLine.isValid()) {
        m_sinceProgressLine.start();
        return false;
    }
    if (m_sinceProgressLine.elapsed() < m_progressInterval)
        return false;
    m_sinceProgressLine.restart();
    return true;
}

void ConsoleRunObserver::restartProgress()
{
    // An invalid clock makes the next progressLineDue() call start the interval afresh, so a short
    // phase shows no percentage at all.
    m_sinceProgressLine.invalidate();
}

bool ConsoleRunObserver::noteCancel()
{
    if (!cancelSignalReceived())
        return false;
    if (!m_cancelNoted) {
        m_cancelNoted = true;
        writeLine(cancellingText());
    }
    return true;
}
