#include "core/engine/JobRun.h"

#include "core/engine/ArchiveTarget.h"
#include "core/engine/BackupRetention.h"
#include "core/engine/RunObserver.h"
#include "core/engine/TProtocolList.h"
#include "core/model/TBackupJob.h"
#include "core/model/TLastBackupRegister.h"
#include "core/model/TargetFolder.h"
#include "core/util/PackwartError.h"

#include <QFileInfo>
#include <QLockFile>

namespace {

// Keeps a second run, in this or another process, from writing the same archive at the same
// time. The lock file names the process that holds it: a lock left by a run that crashed
// belongs to no running process and is taken over, so it never blocks a later run.
class ArchiveLock
{
public:
    explicit ArchiveLock(const QString &zipPath) : m_lock(ArchiveLockPath(zipPath))
    {
        // However long a run takes, its lock never counts as stale while it runs.
        m_lock.setStaleLockTime(0);
        m_lock.tryLock(0);
    }

    // Only a lock held by another run keeps this one from writing. A folder where no lock file
    // can be made will not take the archive either; the write then says why.
    bool heldByAnotherRun() const
    {
        return !m_lock.isLocked() && m_lock.error() == QLockFile::LockFailedError;
    }

private:
    QLockFile m_lock;
};

// Tells the observer that the run is over, however it ends.
class RunFinish
{
public:
    explicit RunFinish(RunObserver &observer) : m_observer(observer) {}
    ~RunFinish() { m_observer.runFinished(); }
    RunFinish(const RunFinish &) = delete;
    RunFinish &operator=(const RunFinish &) = delete;

private:
    RunObserver &m_observer;
};

QString lockedText(const QString &zipPath)
{
    return QStringLiteral("Das Zip-Archiv \"%1\" wird gerade von einem anderen Sicherungslauf "
                          "geschrieben und wurde daher nicht gesichert.")
        .arg(zipPath);
}

QString cancelledText(const QString &zipPath)
{
    return QStringLiteral("Der Vorgang wurde bei der Erzeugung des Zip-Archivs \"%1\" "
                          "abgebrochen. Das Zip-Archiv ist unverändert.")
        .arg(zipPath);
}

QString registerNotSavedText(const QString &reason)
{
    return QStringLiteral("Die letzten Sicherungen konnten nicht gespeichert werden: ") + reason;
}

} // namespace

QString ArchiveLockPath(const QString &zipPath)
{
    return zipPath + QStringLiteral(".pwlock");
}

JobRun::JobRun(TProtocolList &protocol, TZipArchiv &archiv, const TSettings &settings,
               TLastBackupRegister &lastBackups, QString registerPath, RunObserver &observer)
    : m_protocol(protocol), m_lastBackups(lastBackups), m_registerPath(std::move(registerPath)),
      m_observer(observer), m_engine(protocol, archiv, settings, lastBackups)
{
    m_engine.SetObserver(&m_observer);
}

void JobRun::setArchiveJobStarting(std::function<void(TArchiveJob &)> starting)
{
    m_archiveJobStarting = std::move(starting);
}

void JobRun::setRetentionConfirmation(
    std::function<bool(TArchiveJob &, const QStringList &folders)> confirm)
{
    m_confirmRetention = std::move(confirm);
}

void JobRun::start(const TBackupJob &job, int overallCount)
{
    m_writtenFolders.clear();
    m_deletedFolders.clear();
    m_protocol.Clear();
    m_protocol.ResetCounters();
    m_failures.clear();
    m_archiveFailed = false;
    m_cancelMessage.clear();
    m_observer.runStarted(QStringLiteral("Ausführen von ") + job.FileName + QStringLiteral(" ..."),
                          overallCount);
}

JobRun::Outcome JobRun::RunAll(const TBackupJob &job)
{
    // A window that shows each archive job may change the list: walk a copy of it.
    std::vector<TArchiveJob *> archiveJobs;
    for (const auto &archiveJob : job.ArchiveJobs)
        archiveJobs.push_back(archiveJob.get());
    {
        RunFinish finish(m_observer);
        start(job, int(archiveJobs.size()));
        for (size_t i = 0; i < archiveJobs.size(); ++i) {
            if (m_archiveJobStarting)
                m_archiveJobStarting(*archiveJobs[i]);
            m_observer.overallProgress(int(i));
            if (!runArchiveJob(*archiveJobs[i]))
                break;
        }
    }
    // After a cancel as well: the archives written before it are complete backups, and only
    // they were recorded. A cancel before the first of them leaves the register untouched.
    if (!m_protocol.Cancelled || m_lastBackups.hasUpdates())
        saveRegister();
    applyRetention();
    return outcome();
}

JobRun::Outcome JobRun::RunSingle(const TBackupJob &job, TArchiveJob &archiveJob)
{
    {
        RunFinish finish(m_observer);
        start(job, 0);
        if (!runArchiveJob(archiveJob))
            return outcome();
    }
    saveRegister();
    applyRetention();
    return outcome();
}

bool JobRun::runArchiveJob(TArchiveJob &archiveJob)
{
    m_observer.itemStarted(archiveJob.ZipName + QLatin1Char(':'),
                           archiveJob.CreateNew ? QStringLiteral("Dateien hinzufügen ...")
                                                : QStringLiteral("Dateien aktualisieren ..."));
    const QString zipPath = ZipFilePath(archiveJob);
    // The lock lies next to the archive, so the folder the run writes into must exist first.
    // A target that is not allowed is left alone here; the archive run says why.
    if (ArchiveTargetProblem(archiveJob).isEmpty())
        EnsureTargetFolder(TargetFolder(archiveJob));
    const ArchiveLock lock(zipPath);
    if (lock.heldByAnotherRun()) {
        archiveNotWritten(zipPath, lockedText(zipPath));
        return true;
    }
    const int problemsBefore = m_protocol.Problems;
    try {
        if (m_engine.RunArchiveJob(archiveJob)) {
            if (m_protocol.Problems == problemsBefore && BackupRetention::Applies(archiveJob))
                m_writtenFolders.emplace_back(&archiveJob,
                                              QFileInfo(m_engine.CurrentZipPath()).path());
            return true;
        }
    } catch (const PackwartError &error) {
        // An archive that cannot be written (blocked target, full disk, no permission) is
        // expected to happen now and then; the other archives of the job are still wanted.
        archiveNotWritten(zipPath, error.message());
        return true;
    }
    m_protocol.Cancelled = true;
    m_cancelMessage = cancelledText(zipPath);
    return false;
}

void JobRun::archiveNotWritten(const QString &zipPath, const QString &reason)
{
    auto entry = std::make_unique<TProtocolEntry>();
    entry->SourceFile = reason;
    entry->ZipFile = zipPath;
    entry->Action = paNone;
    entry->Verified = vcArchiveNotWritten;
    m_protocol.Insert(std::move(entry));
    ++m_protocol.Problems;
    m_protocol.ProblemFlag = true;
    m_failures.append(reason);
    m_archiveFailed = true;
}

void JobRun::saveRegister()
{
    try {
        m_lastBackups.SaveRegister(m_registerPath);
    } catch (const PackwartError &error) {
        // The archives are written all the same; only where and when they were made is lost.
        ++m_protocol.Problems;
        m_protocol.ProblemFlag = true;
        m_failures.append(registerNotSavedText(error.message()));
    }
}

void JobRun::applyRetention()
{
    if (outcome() != Outcome::Completed)
        return;
    for (const auto &[archiveJob, folder] : m_writtenFolders) {
        BackupRetention retention(*archiveJob, folder);
        if (!retention.FoldersToDelete().isEmpty() && !archiveJob->retentionConfirmed &&
            m_confirmRetention && !m_confirmRetention(*archiveJob, retention.FoldersToDelete()))
            continue;
        m_deletedFolders.append(retention.Apply(m_protocol));
    }
}

JobRun::Outcome JobRun::outcome() const
{
    if (m_protocol.Cancelled)
        return Outcome::Cancelled;
    if (m_archiveFailed)
        return Outcome::ArchiveNotWritten;
    return m_protocol.ProblemFlag ? Outcome::Problems : Outcome::Completed;
}

int JobRun::ExitCode(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Completed:
        return 0;
    case Outcome::Problems:
        return 1;
    case Outcome::ArchiveNotWritten:
        return 3;
    case Outcome::Cancelled:
        return 4;
    }
    return 1;
}
