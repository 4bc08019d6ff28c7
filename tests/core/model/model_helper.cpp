/*
 * Walks ArchiveJobs once and copies each ZipName; an empty job gives an empty list.
 */
#include "model_helper.h"

#include "core/model/TBackupJob.h"

QStringList zipNames(const TBackupJob &job)
{
    QStringList names;
    for (const auto &archiveJob : job.ArchiveJobs)
        names << archiveJob->ZipName;
    return names;
}
