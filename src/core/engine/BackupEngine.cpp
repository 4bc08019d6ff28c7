#include "core/engine/BackupEngine.h"

#include "core/engine/ArchiveTarget.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolRecorder.h"
#include "core/engine/RunObserver.h"
#include "core/engine/SilentRunObserver.h"
#include "core/engine/SourceCollector.h"
#include "core/engine/Verification.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TargetFolder.h"
#include "core/settings/TSettings.h"
#include "core/util/PackwartError.h"
#include "core/zip/ZipWriter.h"

#include <QFileInfo>

namespace {

SilentRunObserver &silentObserver()
{
    static SilentRunObserver observer;
    return observer;
}

// Clears the verify flag when the run ends, however it ends.
class VerifyFlagReset
{
public:
    explicit VerifyFlagReset(bool &flag) : m_flag(flag) {}
    ~VerifyFlagReset() { m_flag = false; }
    VerifyFlagReset(const VerifyFlagReset &) = delete;
    VerifyFlagReset &operator=(const VerifyFlagReset &) = delete;

private:
    bool &m_flag;
};

// The overall bar is paused while the verification runs, and normal again afterwards.
class PausedOverallBar
{
public:
    explicit PausedOverallBar(RunObserver &observer) : m_observer(observer)
    {
        m_observer.overallState(TProgressBarState::pbsPaused);
    }
    ~PausedOverallBar() { m_observer.overallState(TProgressBarState::pbsNormal); }
    PausedOverallBar(const PausedOverallBar &) = delete;
    PausedOverallBar &operator=(const PausedOverallBar &) = delete;

private:
    RunObserver &m_observer;
};

} // namespace

BackupEngine::BackupEngine(ProtocolList &protocol, const TSettings &settings,
                           LastBackupRegister &lastBackups)
    : m_protocol(protocol), m_settings(settings), m_lastBackups(lastBackups),
      m_observer(&silentObserver())
{}

void BackupEngine::setObserver(RunObserver *observer)
{
    m_observer = observer != nullptr ? observer : &silentObserver();
}

bool BackupEngine::cancelRequested() const
{
    return m_observer->isCancelRequested();
}

bool BackupEngine::runArchiveJob(TArchiveJob &archiveJob, QDate day)
{
    m_verificationList.clear();
    m_verify = archiveJob.Verify;
    VerifyFlagReset verifyFlagReset(m_verify);
    // A hand-made job file must not make the run write outside the folder it names.
    if (const QString problem = archiveTargetProblem(archiveJob); !problem.isEmpty())
        throw PackwartError(problem);
    // One date for the whole run: a run that passes midnight records the folder it wrote into.
    m_targetFolder = targetFolder(archiveJob, day);
    m_currentZipPath = zipFilePath(archiveJob, day);
    // The run creates the folder it writes into; when it cannot, say why, before libzip fails
    // with a less helpful reason at the very end.
    if (const QString problem = ensureTargetFolder(QFileInfo(m_currentZipPath).path());
        !problem.isEmpty())
        throw PackwartError(problem);
    // Only now: the lock lies next to the archive, in the folder just checked and made.
    const ArchiveLock lock(m_currentZipPath);
    if (lock.heldByAnotherRun())
        throw PackwartError(ArchiveLock::lockedText(m_currentZipPath));

    ProtocolRecorder recorder(*m_observer, m_currentZipPath, m_verify);

    m_options.tempFolder = m_settings.ZipTempDir;
    m_options.level = 9;
    m_options.update = !archiveJob.CreateNew;
    // The old archive is not deleted here: the writer replaces it only by a complete new one.
    ZipWriter writer(recorder, recorder.itemTable());
    if (const ZipResult opened = writer.open(m_currentZipPath, m_options); !opened.ok())
        throw PackwartError(opened.message);

    // The one walk: each source is listed once, and the writer gets what it found.
    qint64 matchedFiles = 0;
    SourceCollector collector(
        [&writer, &matchedFiles](ZipSourceItem &&item) {
            if (!item.isFolder)
                ++matchedFiles;
            writer.addItem(std::move(item));
        },
        [this] { return cancelRequested(); },
        [&recorder](const QByteArray &path, const QString &reason) {
            recorder.sourceProblem(path, reason);
        },
        [&recorder](const QByteArray &) { recorder.linkSkipped(); });

    for (const auto &folder : archiveJob.Folders) {
        collector.zipFolderSource(*folder);
        if (cancelRequested())
            return false; // the writer's session is dropped: the archive stays as it was
    }
    for (const auto &file : archiveJob.Files) {
        collector.zipFileSource(*file);
        if (cancelRequested())
            return false;
    }
    // Sources that hold nothing (an unmounted disk leaves its empty mount point, a job without
    // sources) must not replace a good archive with an empty one, nor count as a backup.
    if (matchedFiles == 0) {
        writer.discard();
        if (!recorder.hasProblems()) // missing sources have said why already
            recorder.nothingFound();
        recorder.commitTo(m_protocol, m_verificationList);
        return true;
    }

    const ZipResult written = writer.commit();
    if (written.status == ZipResult::Status::Cancelled)
        return false;
    if (written.status == ZipResult::Status::Failed && !recorder.onlyFailures())
        throw PackwartError(written.message);
    // Every file failed: the archive stays as it was, and the protocol shows each failed file.
    const bool archiveWritten = written.ok();
    recorder.checkAccount(matchedFiles);
    recorder.commitTo(m_protocol, m_verificationList);
    if (!archiveWritten)
        return true;

    recordLastBackup(archiveJob);
    if (m_verify) {
        PausedOverallBar paused(*m_observer);
        verify();
    }
    return true;
}

void BackupEngine::recordLastBackup(TArchiveJob &archiveJob)
{
    archiveJob.LastDir = m_targetFolder;
    archiveJob.LastTime = QDateTime::currentDateTime();
    m_lastBackups.UpdateLastBackup(archiveJob);
}

void BackupEngine::verify()
{
    Verification verification(*m_observer, m_protocol);
    verification.verifyArchive(m_currentZipPath, m_verificationList);
}
