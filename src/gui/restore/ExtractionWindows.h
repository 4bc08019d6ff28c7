#pragma once

#include "core/contents/ArchiveExtractor.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/restore/TDlgExtrahieren.h"
#include "gui/restore/TDlgPassword.h"
#include "gui/restore/TDlgReplace.h"
#include "gui/util/TExtDialog.h"

#include <QScopeGuard>
#include <QStringList>

// The windows of a restore: the extraction dialog, the overwrite and password prompts, the
// status window with its progress line, and the message about entries not restored. Answers
// the restore's questions with them.
class ExtractionWindows : private ExtractionDecisions
{
public:
    explicit ExtractionWindows(QWidget *owner);

    // "&Extrahieren": asks for the choices, then restores from the archive. markedNames: the
    // stored names of the marked entries in list order. False when the user cancelled.
    bool AcInhExtrahierenExecute(const QString &archivePath, const QStringList &markedNames);
    // "Extrahieren &nach ...": the marked entries to the last target folder, never overwriting
    // without asking.
    void AcInhExtrahierenNachExecute(const QString &archivePath, const QStringList &markedNames);
    // "Extrahieren &nach " followed by the last target folder.
    static QString extractToCaption();

    TDlgExtrahieren &extractDialog() { return m_extract; }
    TDlgReplace &replaceDialog() { return m_replace; }
    TDlgPassword &passwordDialog() { return m_password; }
    // The outcome of the last restore (tests).
    const ExtractionOutcome &lastOutcome() const { return m_outcome; }

    TExtDialog MsgNichtExtrahiert; // the outcome of a restore with problems
    TExtDialog MsgExtrahiert;      // the outcome of a restore without

private:
    // The status window stays on top of every window, so a prompt under it could not be read:
    // it steps aside while the prompt is open and comes back as it was.
    auto stepAsideForPrompt()
    {
        const bool shown = m_status.isVisible();
        m_status.hide();
        return qScopeGuard([this, shown] {
            if (shown)
                m_status.show();
        });
    }
    void run(const ExtractionRequest &request, int knownTotal);
    ReplaceAnswer replace(const ReplaceQuestion &question) override;
    PasswordReply password(const QString &entryName, bool wrongBefore, int maxLength) override;
    void started(int total) override;
    void entryStarted(int number, const QString &statusText) override;

    TDlgExtrahieren m_extract;
    TDlgReplace m_replace;
    TDlgPassword m_password;
    TFrmStatus m_status;
    ExtractionOutcome m_outcome;
};
