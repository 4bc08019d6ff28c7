#pragma once

#include "core/model/TArchiveJob.h"

#include <QString>

#include <memory>
#include <vector>

// The backup job a job file holds and the main window edits. It owns its archive jobs, which
// stay in the order of SortArchiveJobs: the order in which they are saved and run.
struct TBackupJob
{
    TBackupJob();

    QString FileName; // name of the job file without its folder
    bool Unnamed = true;
    QString Remark;
    std::vector<std::unique_ptr<TArchiveJob>> ArchiveJobs;
    bool Modified = false;
};

// Destroys every archive job and makes the job an empty, unnamed, unmodified one.
void ResetJob(TBackupJob &job);
// Forgets the job file's name, keeping everything else: a plain save then asks for one.
void makeUnnamed(TBackupJob &job);

// Ascending ZipName in the user's locale; letter case counts only between otherwise equal
// names. Stable, although the order of equal names is not promised to anyone.
void sortArchiveJobs(TBackupJob &job);
// Inserts the archive job at its sorted place and returns it.
TArchiveJob *addArchiveJob(TBackupJob &job, std::unique_ptr<TArchiveJob> archiveJob);

// Index of the first archive job with exactly this target folder and zip name (letter case and
// trailing separator included); -1 when there is none.
int FindArchiveJob(const TBackupJob &job, const QString &targetDir, const QString &zipName);

// Appends a folder source for the path (one trailing separator removed) to the archive job's
// folders and marks the job modified; no wildcards means all files.
TSourceFolder *AddFolderSource(TBackupJob &job, TArchiveJob &archiveJob, const QString &path,
                               const QString &wildcards);
