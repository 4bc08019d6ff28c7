#pragma once

#include "core/engine/TProtocolEntry.h"
#include "core/zip/ZipOptions.h"

#include <QString>

#include <vector>

class RunObserver;
class TLastBackupRegister;
class TProtocolList;
class TZipArchiv;
struct TArchiveJob;
struct TSettings;

// The archive run with the engine-wide state it shares with the source collection, the store
// notification and the verification: current zip path, verify flag, verification list and the
// zip writer's option record, which is never cleared between sources. Main thread only.
class TBackupEngine
{
public:
    // settings: the zip writer's temporary folder "ZipTempDir"; lastBackups: where a written
    // archive's last backup is recorded (in memory; the caller saves it).
    TBackupEngine(TProtocolList &protocol, TZipArchiv &archiv, const TSettings &settings,
                  TLastBackupRegister &lastBackups);

    // Where the run shows its progress and learns of a cancel; nullptr shows nothing.
    void SetObserver(RunObserver *observer);

    // Backs up one archive job into its archive. True when the run went through, false when a
    // cancel request stopped it: the archive is then left exactly as it was, and nothing is
    // recorded or verified. Throws PackwartError with the system's reason when the archive
    // cannot be written; the archive on disk stays as it was then as well.
    bool RunArchiveJob(TArchiveJob &archiveJob);

    const QString &CurrentZipPath() const { return m_currentZipPath; }
    bool VerifyFlag() const { return m_verify; }
    const std::vector<TProtocolEntry *> &VerificationList() const { return m_verificationList; }
    const ZipOptions &Options() const { return m_options; }

private:
    bool cancelRequested() const;
    void recordLastBackup(TArchiveJob &archiveJob);
    void verify();

    TProtocolList &m_protocol;
    TZipArchiv &m_archiv;
    const TSettings &m_settings;
    TLastBackupRegister &m_lastBackups;
    RunObserver *m_observer;
    QString m_currentZipPath;
    QString m_targetFolder; // where the current run writes, computed once at its start
    bool m_verify = false;
    std::vector<TProtocolEntry *> m_verificationList;
    ZipOptions m_options;
};
