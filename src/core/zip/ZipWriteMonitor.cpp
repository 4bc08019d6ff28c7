/*
 * Adds up bytes and passes progress and cancel questions to the observer, both throttled by one
 * timer that start() and askCancel() restart.
 */
#include "core/zip/ZipWriteMonitor.h"

#include "core/zip/ZipWriterObserver.h"

#include <utility>

namespace {
constexpr qint64 PollIntervalMs = 100;
}

ZipWriteMonitor::ZipWriteMonitor(ZipWriterObserver &observer) : m_observer(observer) {}

void ZipWriteMonitor::start(qint64 totalBytes)
{
    m_total = totalBytes;
    m_done = 0;
    m_cancelled = false;
    m_failedSources = false;
    m_sinceLastPoll.start();
    m_observer.progress(0, m_total);
}

bool ZipWriteMonitor::advance(qint64 bytes)
{
    m_done += bytes;
    // Skipped reports lose no bytes: after start(), calls at 40, 80 and 120 ms report once, at
    // 120, with the sum of all three.
    if (m_sinceLastPoll.isValid() && m_sinceLastPoll.elapsed() < PollIntervalMs)
        return !m_cancelled;
    m_observer.progress(m_done, m_total);
    return !pollCancel();
}

bool ZipWriteMonitor::pollCancel()
{
    if (m_cancelled)
        return true;
    if (m_sinceLastPoll.isValid() && m_sinceLastPoll.elapsed() < PollIntervalMs)
        return false;
    return askCancel();
}

bool ZipWriteMonitor::askCancel()
{
    if (m_cancelled)
        return true;
    m_sinceLastPoll.start();
    m_cancelled = m_observer.isCancelRequested();
    return m_cancelled;
}

void ZipWriteMonitor::finish()
{
    // The last advance() may have fallen inside the interval, leaving its bytes unreported.
    m_observer.progress(m_done, m_total);
}
