/*
 * Passes a restore's calls on to the target. Questions block until the context's thread has
 * answered, while progress goes through a single slot: entryStarted overwrites number and text
 * under the mutex, and showNewestEntry reads them later. An exception thrown there waits in
 * m_failure until the next question, progress report or cancel check.
 */
#include "core/contents/QueuedExtractionDecisions.h"

#include "core/util/WorkerThread.h"

#include <QMetaObject>

QueuedExtractionDecisions::QueuedExtractionDecisions(ExtractionDecisions &target, QObject *context)
    : m_target(target), m_context(context)
{}

ReplaceAnswer QueuedExtractionDecisions::replace(const ReplaceQuestion &question)
{
    rethrowFailure();
    ReplaceAnswer answer = ReplaceAnswer::Skip;
    callOnThreadOf(m_context, [&] { answer = m_target.replace(question); });
    return answer;
}

PasswordReply QueuedExtractionDecisions::password(const QString &entryName, bool wrongBefore,
                                                  int maxLength)
{
    rethrowFailure();
    PasswordReply reply;
    callOnThreadOf(m_context,
                   [&] { reply = m_target.password(entryName, wrongBefore, maxLength); });
    return reply;
}

void QueuedExtractionDecisions::started(int total)
{
    // Once per restore: the window is brought up to date before the first entry.
    callOnThreadOf(m_context, [&] { m_target.started(total); });
}

void QueuedExtractionDecisions::entryStarted(int number, const QString &statusText)
{
    rethrowFailure();
    const std::lock_guard lock(m_mutex);
    m_newestNumber = number;
    m_newestText = statusText;
    // A queued call that has not read the slot yet picks these values up: entries 5, 6 and 7
    // arriving before it runs share one call, which shows 7.
    if (m_shownPending)
        return;
    m_shownPending = true;
    QMetaObject::invokeMethod(
        m_context, [this] { showNewestEntry(); }, Qt::QueuedConnection);
}

void QueuedExtractionDecisions::showNewestEntry()
{
    int number = 0;
    QString text;
    {
        // Copy and flag reset share one lock, so a later entry queues its own call. The lock ends
        // before the target runs.
        const std::lock_guard lock(m_mutex);
        number = m_newestNumber;
        text = m_newestText;
        m_shownPending = false;
    }
    // An exception must not leave this queued call, which Qt's event loop would not survive.
    try {
        m_target.entryStarted(number, text);
    } catch (...) {
        m_failure.keep(std::current_exception());
    }
}

void QueuedExtractionDecisions::rethrowFailure()
{
    m_failure.rethrow();
}

bool QueuedExtractionDecisions::cancelRequested()
{
    rethrowFailure();
    return m_target.cancelRequested();
}
