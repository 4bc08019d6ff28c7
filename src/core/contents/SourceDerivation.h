#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TQuellInfosList;
struct TArchiveJob;
struct TBackupJob;

// What deriving sources asks of the windows: the choices only the user can make, and the
// progress over the archive's folders.
class SourceDerivationPrompts
{
public:
    enum class FolderQuestion
    {
        FilesWithoutPath, // the entries at the archive's root
        FolderNotFound,   // no folder of the machine fits the archive's folder
    };

    virtual ~SourceDerivationPrompts() = default;

    // The index of the chosen candidate, or -1 when the user chose none.
    virtual int chooseCandidate(const QString &groupPath, const QStringList &candidates) = 0;
    // Lets the user pick a folder, starting at folder; true and the chosen folder in folder
    // when confirmed, false and folder unchanged otherwise.
    virtual bool chooseFolder(FolderQuestion question, const QString &groupPath,
                              QString &folder) = 0;
    // Called before the first folder when there are enough of them to show progress.
    virtual void startProgress(int groupCount) = 0;
    // After each folder of the archive.
    virtual void step() = 0;
};

// (archive folder, first file name, result) -> whether any folder of the machine fits; the
// background folder list's FindFolderCandidates.
using FolderCandidateSearch =
    std::function<bool(const QString &groupPath, const QString &fileName, QStringList &result)>;

// Turns every folder group of the archive listed last into a folder source of archiveJob: the
// folder is located through search (asking the user when several fit) or chosen by the user;
// its wildcards are the extensions the group holds. startFolder is where a folder choice
// starts; it receives every folder the user chooses. Returns how many sources were added.
int deriveFolderSources(const TQuellInfosList &groups, TBackupJob &job, TArchiveJob &archiveJob,
                        const FolderCandidateSearch &search, SourceDerivationPrompts &prompts,
                        QString &startFolder);

// Whether a source folder holds the archive folder right behind the leading "/", that is
// whether the archive stored that folder with its full path.
bool storedWithFullPath(const QString &sourcePath, const QString &groupPath);
