/*
 * Walks the archive's folder groups and adds a folder source for each one that gets a folder, from
 * the search or from the user. A declined choice adds nothing but still counts as a step. The
 * user's last chosen folder carries over as the start of the next choice.
 */
#include "core/contents/SourceDerivation.h"

#include "core/contents/TQuellInfosList.h"
#include "core/model/TBackupJob.h"
#include "core/util/PathUtils.h"

namespace {

// Groups beyond this count show their progress; two are done before a window could be seen.
constexpr int GroupsWithoutProgress = 2;

} // namespace

bool storedWithFullPath(const QString &sourcePath, const QString &groupPath)
{
    if (groupPath.isEmpty())
        return false;
    const QString folder = IncludeTrailingChar(sourcePath, PathDelimiter).toLower();
    // Position 1 is right behind the leading delimiter: "/srv/docs/" holds "srv/" at 1 (true) but
    // "docs/" at 5 (false). The closing delimiter keeps "srv" from matching "/srv2".
    return folder.indexOf(IncludeTrailingChar(groupPath, PathDelimiter).toLower()) == 1;
}

int deriveFolderSources(const TQuellInfosList &groups, TBackupJob &job, TArchiveJob &archiveJob,
                        const FolderCandidateSearch &search, SourceDerivationPrompts &prompts,
                        QString &startFolder)
{
    const int count = int(groups.count());
    if (count > GroupsWithoutProgress)
        prompts.startProgress(count);
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const TQuellInfos &group = *groups.at(i);
        const QString wildcards = group.Wildcards.join(QLatin1Char(' '));
        QString folder;
        if (group.Path.isEmpty()) {
            if (prompts.chooseFolder(SourceDerivationPrompts::FolderQuestion::FilesWithoutPath,
                                     group.Path, startFolder)) {
                AddFolderSource(job, archiveJob, startFolder, wildcards);
                ++added;
            }
            prompts.step();
            continue;
        }
        QStringList candidates;
        // An empty search function leads to the folder choice too, but declining all candidates
        // does not.
        if (search && search(group.Path, group.FirstName, candidates)) {
            const int chosen =
                candidates.size() == 1 ? 0 : prompts.chooseCandidate(group.Path, candidates);
            // A declined choice (-1) leaves folder empty, so the group is skipped below.
            if (chosen >= 0 && chosen < candidates.size())
                folder = candidates.at(chosen);
        } else if (prompts.chooseFolder(SourceDerivationPrompts::FolderQuestion::FolderNotFound,
                                        group.Path, startFolder)) {
            folder = startFolder;
        }
        if (!folder.isEmpty()) {
            TSourceFolder *source = AddFolderSource(job, archiveJob, folder, wildcards);
            // Compares the path the source holds after AddFolderSource, not the folder passed in.
            source->FullPaths = storedWithFullPath(source->Path, group.Path);
            ++added;
        }
        prompts.step();
    }
    return added;
}
