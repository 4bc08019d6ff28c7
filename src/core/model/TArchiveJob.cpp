/*
 * Creates archive jobs and sources with their starting values, takes sources out of an archive job
 * again and works out which zip file to show for it. The lists own their sources through
 * unique_ptr, so taking an entry out also destroys the source.
 */
#include "core/model/TArchiveJob.h"

#include "core/model/TargetFolder.h"
#include "core/settings/TSettings.h"

#include <algorithm>

namespace {

template <typename Source>
void removeSource(std::vector<std::unique_ptr<Source>> &list, const Source *source)
{
    // Compares addresses, not contents; once the entry is erased, the caller's pointer dangles.
    const auto it = std::find_if(list.begin(), list.end(),
                                 [source](const auto &item) { return item.get() == source; });
    if (it != list.end())
        list.erase(it);
}

} // namespace

std::unique_ptr<TArchiveJob> NewArchiveJob(const TSettings &settings)
{
    auto job = std::make_unique<TArchiveJob>();
    job->AutoDate = settings.AutoPath;
    job->UseSeparator = settings.Trenner;
    job->Separator = settings.TrennZeichen;
    job->DateFormat = settings.Format;
    return job;
}

std::unique_ptr<TArchiveJob> NewArchiveJob()
{
    return NewArchiveJob(settings());
}

std::unique_ptr<TSourceFolder> NewSourceFolder()
{
    return std::make_unique<TSourceFolder>();
}

std::unique_ptr<TSourceFile> NewSourceFile()
{
    return std::make_unique<TSourceFile>();
}

void RemoveFolderSource(TArchiveJob *archiveJob, const TSourceFolder *source)
{
    if (archiveJob)
        removeSource(archiveJob->Folders, source);
}

void RemoveFileSource(TArchiveJob *archiveJob, const TSourceFile *source)
{
    if (archiveJob)
        removeSource(archiveJob->Files, source);
}

QString ContentsZipPath(const TArchiveJob &archiveJob, const QDate &today)
{
    // LastDir already ends with the separator, so "/sich/Sich_240131/" and "Daten.zip" join to
    // "/sich/Sich_240131/Daten.zip".
    if (!archiveJob.LastDir.isEmpty())
        return archiveJob.LastDir + archiveJob.ZipName;
    return zipFilePath(archiveJob, today);
}
