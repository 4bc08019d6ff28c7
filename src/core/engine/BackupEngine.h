#pragma once

#include "core/engine/ProtocolList.h"
#include "core/zip/ZipOptions.h"

#include <QDate>
#include <QString>

#include <vector>

class RunObserver;
class LastBackupRegister;
class ProtocolList;
struct TArchiveJob;
struct TSettings;

// The archive run with the engine-wide state it shares with the source collection, the store
// notification and the verification: current zip path, verify flag, verification list and the
// zip writer's option record, which is never cleared between sources. Main thread only.
class BackupEngine
{
public:
    // settings: the zip writer's temporary folder "ZipTempDir"; lastBackups: where a written
    // archive's last backup is recorded (in memory; the caller saves it).
    BackupEngine(ProtocolList &protocol, const TSettings &settings,
                 LastBackupRegister &lastBackups);

    // Where the run shows its progress and learns of a cancel; nullptr shows nothing.
    void setObserver(RunObserver *observer);

    // Backs up one archive job into its archive in the target folder of day. True when the run
    // went through, false when a cancel request stopped it: the archive is then left exactly as
    // it was, and nothing is recorded or verified. Throws PackwartError with the German reason
    // when the archive cannot be written: a target that is not allowed or cannot be made,
    // another run writing the same archive, or the system's reason; the archive on disk stays
    // as it was then as well.
    bool runArchiveJob(TArchiveJob &archiveJob, QDate day = QDate::currentDate());

    bool verifyFlag() const { return m_verify; }
    const std::vector<ProtocolList::RowId> &verificationList() const { return m_verificationList; }

private:
    bool cancelRequested() const;
    void recordLastBackup(TArchiveJob &archiveJob);
    void verify();

    ProtocolList &m_protocol;
    const TSettings &m_settings;
    LastBackupRegister &m_lastBackups;
    RunObserver *m_observer;
    QString m_currentZipPath;
    QString m_targetFolder; // where the current run writes, computed once at its start
    bool m_verify = false;
    std::vector<ProtocolList::RowId> m_verificationList;
    ZipOptions m_options;
};
