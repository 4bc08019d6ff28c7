#pragma once

#include "core/contents/SourceDerivation.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/util/TDlgSelectQuellDir.h"
#include "gui/util/TExtDialog.h"

#include <functional>

class TDirLoadThread;

// The windows of deriving an archive job's sources from its archive: the offer, the wait for
// the background folder list, the progress and the user's choices of folders.
class SourceDerivationWindows : private SourceDerivationPrompts
{
public:
    // (prompt, start folder) -> the chosen folder with trailing separator, empty on cancel.
    using FolderChooser = std::function<QString(const QString &, const QString &)>;

    explicit SourceDerivationWindows(QWidget *owner);

    // Asks whether the sources of the archive job are to be derived from its archive.
    bool offerDerivation(const TArchiveJob &archiveJob);
    // DeriveSources: turns the folders of the archive listed last into folder sources of the
    // archive job. Waits for folderList first (without one, every folder is asked for).
    // Returns how many sources were added.
    int DeriveSources(TBackupJob &job, TArchiveJob &archiveJob, TDirLoadThread *folderList);

    // The folder selection dialog unless set (tests).
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    TExtDialog DlgQuellenErmitteln;

private:
    void waitForFolderList(TDirLoadThread &folderList);
    int chooseCandidate(const QString &groupPath, const QStringList &candidates) override;
    // The status window stays on top of every window: while a question is open it steps aside,
    // and comes back with its text and progress afterwards.
    int withStatusAside(const std::function<int()> &ask);
    void showStatus(const QString &text);
    bool chooseFolder(FolderQuestion question, const QString &groupPath, QString &folder) override;
    void startProgress(int groupCount) override;
    void step() override;

    TFrmStatus m_status;
    QString m_statusText;
    TDlgSelectQuellDir m_selectQuellDir;
    FolderChooser m_chooseFolder;
};
