#include "core/engine/JobRun.h"

#include "core/contents/TZipArchiv.h"
#include "core/engine/ArchiveTarget.h"
#include "core/engine/BackupRetention.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/RunObserver.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TBackupJob.h"
#include "core/model/TargetFolder.h"
#include "core/util/PackwartError.h"

#include <QFileInfo>

namespace {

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

JobRun::JobRun(ProtocolList &protocol, TZipArchiv &archiv, const TSettings &settings,
               LastBackupRegister &lastBackups, QString registerPath, RunObserver &observer)
    : m_protocol(protocol), m_archiv(archiv), m_lastBackups(lastBackups),
      m_registerPath(std::move(registerPath)), m_observer(observer),
      m_engine(protocol, settings, lastBackups)
{
    m_engine.setObserver(&m_observer);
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
    m_protocol.clear();
    m_protocol.resetCounters();
    m_failures.clear();
    m_archiveFailed = false;
    m_cancelMessage.clear();
    m_observer.runStarted(QStringLiteral("Ausführen von ") + job.FileName + QStringLiteral(" ..."),
                          overallCount);
}

JobRun::Outcome JobRun::runAll(const TBackupJob &job)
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

JobRun::Outcome JobRun::runSingle(const TBackupJob &job, TArchiveJob &archiveJob)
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
    // One date for the messages and the run, which checks the target and takes the lock.
    const QDate today = QDate::currentDate();
    const QString zipPath = zipFilePath(archiveJob, today);
    // The directory is listed again by whoever shows it after the run. Added and updated
    // files are told apart by the writer, which reads the old archive's directory anyway: a
    // listing of its own would cost an update with nothing to do as much again.
    m_archiv.Reset();
    const int problemsBefore = m_protocol.Problems;
    try {
        if (m_engine.runArchiveJob(archiveJob, today)) {
            if (m_protocol.Problems == problemsBefore && BackupRetention::applies(archiveJob))
                m_writtenFolders.emplace_back(&archiveJob, QFileInfo(zipPath).path());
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
    m_protocol.insert(std::move(entry));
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
        if (!retention.foldersToDelete().isEmpty() && !archiveJob->retentionConfirmed &&
            m_confirmRetention && !m_confirmRetention(*archiveJob, retention.foldersToDelete()))
            continue;
        m_deletedFolders.append(retention.apply(m_protocol));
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
