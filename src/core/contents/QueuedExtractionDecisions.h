#pragma once

#include "core/contents/ArchiveExtractor.h"
#include "core/util/KeptFailure.h"

#include <QPointer>

#include <mutex>

class QObject;

// Lets a restore on a worker thread ask the windows: questions (replace, password) run on the
// thread of the context object and the restore waits for the answer; the progress of the
// entries is handed over without waiting, and only the newest position is shown, so a restore
// of a million entries does not flood the window's queue. What the target throws while it shows
// the progress is thrown on the restore's thread at its next call, which ends the restore. The
// cancel request is asked of the target directly, on the restore's thread.
class QueuedExtractionDecisions : public ExtractionDecisions
{
public:
    QueuedExtractionDecisions(ExtractionDecisions &target, QObject *context);

    ReplaceAnswer replace(const ReplaceQuestion &question) override;
    PasswordReply password(const QString &entryName, bool wrongBefore, int maxLength) override;
    void started(int total) override;
    void entryStarted(int number, const QString &statusText) override;
    bool cancelRequested() override;

    // On the window's thread after the restore: throws what the target threw while it showed
    // the progress, if the restore did not hear of it any more.
    void rethrowFailure();

private:
    void showNewestEntry();

    ExtractionDecisions &m_target;
    QPointer<QObject> m_context;
    std::mutex m_mutex;
    int m_newestNumber = 0;
    QString m_newestText;
    bool m_shownPending = false;
    KeptFailure m_failure;
};
