#pragma once

#include <QLockFile>
#include <QString>

struct TArchiveJob;

// Why an archive job cannot be written where it names, in German; empty when it can. A zip
// name is a plain file name: one with "/" or a ".." part would write outside the target folder,
// and a target folder that is empty or relative would write wherever the program was started.
QString archiveTargetProblem(const TArchiveJob &archiveJob);

// Makes sure the folder exists, creating missing parents; the German reason when it cannot
// ("Der Ordner ... kann nicht angelegt werden: Keine Berechtigung."), empty on success.
QString ensureTargetFolder(const QString &folder);

// The lock file that keeps two runs from writing the same archive at once.
QString archiveLockPath(const QString &zipPath);

// Keeps a second run, in this or another process, from writing the same archive at the same
// time. The lock file names the process that holds it: a lock left by a run that crashed
// belongs to no running process and is taken over, so it never blocks a later run. Taken only
// after the target was checked and its folder made: the lock lies next to the archive.
class ArchiveLock
{
public:
    explicit ArchiveLock(const QString &zipPath);

    // Only a lock held by another run keeps this one from writing. A folder where no lock file
    // can be made will not take the archive either; the write then says why.
    bool heldByAnotherRun() const;
    // Why the archive was not written when another run holds its lock, in German.
    static QString lockedText(const QString &zipPath);

private:
    QLockFile m_lock;
};
