#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

class ZipWriterObserver;

// Counts the bytes read while an archive is written, reports progress and asks for a cancel
// request a few times a second (asking for every block of a file would cost more than the
// block). Once a cancel was requested, it stays requested.
class ZipWriteMonitor
{
public:
    explicit ZipWriteMonitor(ZipWriterObserver &observer);

    void start(qint64 totalBytes);
    // False once the user asked to cancel.
    bool advance(qint64 bytes);
    // Throttled: asks the observer only a few times a second.
    bool pollCancel();
    // Asks the observer now; used between entries, where the GUI may as well breathe.
    bool askCancel();
    void finish();
    bool isCancelled() const { return m_cancelled; }

    void noteFailedSource() { m_failedSources = true; }
    bool hasFailedSources() const { return m_failedSources; }

    ZipWriterObserver &observer() { return m_observer; }

private:
    ZipWriterObserver &m_observer;
    QElapsedTimer m_sinceLastPoll;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancelled = false;
    bool m_failedSources = false;
};
