/*
 * Resets a backup job, keeps its archive jobs in name order, and finds or extends them. Sorting
 * and inserting use the same case-sensitive collator, because the binary search for an insertion
 * place only works on a list sorted by that very rule. Adding a folder source sets Modified here,
 * while adding or sorting archive jobs leaves that flag to the caller.
 */
#include "core/model/TBackupJob.h"

#include "core/util/Collation.h"
#include "core/util/PathUtils.h"

#include <algorithm>

namespace {

QString unnamedFileName()
{
    return QStringLiteral("<Ohne Namen>");
}

} // namespace

TBackupJob::TBackupJob() : FileName(unnamedFileName()) {}

void ResetJob(TBackupJob &job)
{
    job.ArchiveJobs.clear();
    job.FileName = unnamedFileName();
    job.Unnamed = true;
    job.Remark.clear();
    job.Modified = false;
}

void makeUnnamed(TBackupJob &job)
{
    job.FileName = unnamedFileName();
    job.Unnamed = true;
}

void sortArchiveJobs(TBackupJob &job)
{
    const QCollator collator = programCollator(Qt::CaseSensitive);
    std::stable_sort(job.ArchiveJobs.begin(), job.ArchiveJobs.end(),
                     [&collator](const auto &a, const auto &b) {
                         return collator.compare(a->ZipName, b->ZipName) < 0;
                     });
}

TArchiveJob *addArchiveJob(TBackupJob &job, std::unique_ptr<TArchiveJob> archiveJob)
{
    const QCollator collator = programCollator(Qt::CaseSensitive);
    // An equal name goes behind those already there: adding "B" to "A", "B", "C" inserts at index
    // 2.
    const auto place =
        std::upper_bound(job.ArchiveJobs.begin(), job.ArchiveJobs.end(), archiveJob->ZipName,
                         [&collator](const QString &name, const auto &item) {
                             return collator.compare(name, item->ZipName) < 0;
                         });
    // The returned pointer stays valid when the vector grows, since only the unique_ptrs move, not
    // the archive jobs they own.
    return job.ArchiveJobs.insert(place, std::move(archiveJob))->get();
}

int FindArchiveJob(const TBackupJob &job, const QString &targetDir, const QString &zipName)
{
    const auto it =
        std::find_if(job.ArchiveJobs.begin(), job.ArchiveJobs.end(), [&](const auto &item) {
            // Plain string equality, unlike the collator used for sorting, so "/sich" and "/sich/"
            // are different targets.
            return item->TargetDir == targetDir && item->ZipName == zipName;
        });
    return it == job.ArchiveJobs.end() ? -1 : int(it - job.ArchiveJobs.begin());
}

TSourceFolder *AddFolderSource(TBackupJob &job, TArchiveJob &archiveJob, const QString &path,
                               const QString &wildcards)
{
    job.Modified = true;
    auto source = NewSourceFolder();
    source->Path = ExcludeTrailingChar(path, PathDelimiter);
    source->Wildcards = wildcards;
    source->AllFiles = wildcards.isEmpty();
    archiveJob.Folders.push_back(std::move(source));
    return archiveJob.Folders.back().get();
}
