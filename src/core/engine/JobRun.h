#pragma once

#include "core/engine/BackupEngine.h"

#include <QString>
#include <QStringList>

#include <functional>

class TZipArchiv;
struct TBackupJob;

// The backup run over a job's archive jobs, with everything it needs handed in: the settings,
// the last-backup register and the file it is saved to, the protocol, the archive directory
// and the observer that shows the progress. One archive that cannot be written does not end
// the run; the others are written and recorded. Main thread only.
class JobRun
{
public:
    // How a run ended, gravest first; it decides the exit code of an unattended run.
    enum class Outcome
    {
        Completed,         // every archive written (and verified where asked)
        Problems,          // written, but files, verification or the register had problems
        ArchiveNotWritten, // at least one archive could not be written
        Cancelled,         // a cancel request stopped the run; that archive stayed as it was
    };

    JobRun(ProtocolList &protocol, TZipArchiv &archiv, const TSettings &settings,
           LastBackupRegister &lastBackups, QString registerPath, RunObserver &observer);

    // Called before each archive job is run, so that a window can show it.
    void setArchiveJobStarting(std::function<void(TArchiveJob &)> starting);
    // Asked before an archive job's old dated folders are deleted for the first time (while
    // its retentionConfirmed is false) with the folders that would go; false keeps them this
    // time. Without it (an unattended run) the setting is followed without asking.
    void setRetentionConfirmation(
        std::function<bool(TArchiveJob &, const QStringList &folders)> confirm);

    // Both empty the protocol and reset its counters first; empty any view of it before.
    // Runs every archive job in list order and then saves the register (not after a cancel).
    Outcome runAll(const TBackupJob &job);
    // Runs one archive job of the job, shown with an overall count of 0; saves the register
    // unless the run was cancelled.
    Outcome runSingle(const TBackupJob &job, TArchiveJob &archiveJob);

    // German messages of what went wrong beside single files: archives that could not be
    // written and why, a register that could not be saved. Empty after a clean run.
    const QStringList &failureMessages() const { return m_failures; }
    // The message for the user after a cancel; empty when the run was not cancelled.
    const QString &cancelMessage() const { return m_cancelMessage; }

    // The old dated folders the run deleted under the retention limits of its archive jobs.
    const QStringList &deletedFolders() const { return m_deletedFolders; }

private:
    void start(const TBackupJob &job, int overallCount);
    // False when a cancel request stopped the archive job.
    bool runArchiveJob(TArchiveJob &archiveJob);
    void archiveNotWritten(const QString &zipPath, const QString &reason);
    void saveRegister();
    // After a run without any problem, and only then, the archive jobs written in it let go of
    // their old dated folders.
    void applyRetention();
    Outcome outcome() const;

    ProtocolList &m_protocol;
    TZipArchiv &m_archiv;
    LastBackupRegister &m_lastBackups;
    QString m_registerPath;
    RunObserver &m_observer;
    BackupEngine m_engine;
    std::function<void(TArchiveJob &)> m_archiveJobStarting;
    QStringList m_failures;
    bool m_archiveFailed = false;
    QString m_cancelMessage;
    std::function<bool(TArchiveJob &, const QStringList &)> m_confirmRetention;
    std::vector<std::pair<TArchiveJob *, QString>> m_writtenFolders;
    QStringList m_deletedFolders;
};
