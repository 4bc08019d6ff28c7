#pragma once

#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

struct TSettings;

// One zip archive of a backup job: where it goes, how it is built and what goes into it.
// Fields up to Files are what the job file stores, in its order.
struct TArchiveJob
{
    QString ZipName;   // file name of the archive, without folder
    QString TargetDir; // folder that receives it, normally ending with the separator
    QString Remark;
    bool AutoDate = false; // extend the last folder name of TargetDir by today's date
    bool UseSeparator = true;
    QString Separator = QStringLiteral("_");
    qint32 DateFormat = 0; // 0 "JJMMTT", 1 "TTMMJJ", 2 "JJTTMM", 3 "MMTTJJ"
    bool CreateNew = true; // false: update existing entries and add new files
    bool Verify = false;
    std::vector<std::unique_ptr<TSourceFolder>> Folders;
    std::vector<std::unique_ptr<TSourceFile>> Files;

    // Retention of dated backups (only with AutoDate): after a clean run keep the newest
    // keepNewest dated folders, plus the newest of each of the last keepWeeks weeks; 0 keeps
    // every folder. Kept in an optional block after the archive jobs of the job file.
    qint32 keepNewest = 0;
    qint32 keepWeeks = 0;
    // The user has seen which folders the limit deletes and agreed; a run in the window asks
    // until then.
    bool retentionConfirmed = false;

    // Runtime only, filled from the last-backup register; never written to the job file.
    QString LastDir;    // folder of the last backup, with date suffix and trailing separator
    QDateTime LastTime; // local time of that backup; invalid when none is known
};

// A new archive job with the current defaults for new archive jobs of the settings.
std::unique_ptr<TArchiveJob> NewArchiveJob(const TSettings &settings);
std::unique_ptr<TArchiveJob> NewArchiveJob();
std::unique_ptr<TSourceFolder> NewSourceFolder();
std::unique_ptr<TSourceFile> NewSourceFile();

// Remove and destroy the source when it is this very object of the archive job's list;
// an equal source of another list, or a null archive job, changes nothing.
void RemoveFolderSource(TArchiveJob *archiveJob, const TSourceFolder *source);
void RemoveFileSource(TArchiveJob *archiveJob, const TSourceFile *source);

// Path of the archive the contents page shows: the last backup when one is known, otherwise the
// archive of today's run (which creates today's target folder, as computing it always does).
QString ContentsZipPath(const TArchiveJob &archiveJob, const QDate &today = QDate::currentDate());
