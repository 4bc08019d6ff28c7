#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <exception>
#include <zip.h>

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

    // Runs what a libzip callback does. An exception (a failing observer, no memory) must not
    // pass through libzip's C frames: it ends the write as a libzip error and is kept, so that
    // the writer rethrows it once libzip has returned and the real reason reaches the user
    // instead of "internal error" or a cancel nobody asked for.
    template <class Call> zip_int64_t guarded(zip_error_t &error, Call &&call) noexcept
    {
        try {
            return call();
        } catch (...) {
            keepFailure(std::current_exception());
            zip_error_set(&error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    }
    // The first exception is the cause; later ones are consequences of the write stopping.
    void keepFailure(std::exception_ptr failure) noexcept;
    // Throws the kept exception, if there is one, and forgets it.
    void rethrowFailure();

private:
    ZipWriterObserver &m_observer;
    QElapsedTimer m_sinceLastPoll;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancelled = false;
    bool m_failedSources = false;
    std::exception_ptr m_failure;
};
