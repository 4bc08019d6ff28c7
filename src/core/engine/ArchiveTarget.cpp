/*
 * Checks and prepares the place an archive is written to, and keeps a second run away from it. The
 * order of calls matters: archiveTargetProblem judges the job's text without touching the disk,
 * ensureTargetFolder makes the folder, and only then can ArchiveLock put its lock file there. The
 * two functions hand problems back as German text, empty on success.
 */
#include "core/engine/ArchiveTarget.h"

#include "core/model/TArchiveJob.h"
#include "core/util/PathUtils.h"
#include "core/util/SystemErrorText.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// 0 when the folder exists or was created with its missing parents, else the first error.
int makeFolderPath(const QByteArray &folder)
{
    struct stat st
    {
    };
    // Starts at 1 so that the leading "/" does not end a part: for "/a/b" mkdir gets "/a" at end 2
    // and "/a/b" at end 4.
    for (qsizetype end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/')
            continue;
        const QByteArray part = folder.left(end);
        // EEXIST also comes back when a plain file has the name; the stat after the loop turns
        // that case into ENOTDIR.
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    if (::stat(folder.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

QString archiveTargetProblem(const TArchiveJob &archiveJob)
{
    const QString &name = archiveJob.ZipName;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(PathDelimiter))
        return QStringLiteral("Der Name des Zip-Archivs \"%1\" ist ungültig: Er muss ein "
                              "Dateiname ohne \"%2\" sein, und \"..\" ist kein Dateiname.")
            .arg(name, QString(PathDelimiter));
    if (archiveJob.TargetDir.isEmpty())
        return QStringLiteral("Für das Zip-Archiv \"%1\" ist kein Zielordner angegeben.").arg(name);
    if (!archiveJob.TargetDir.startsWith(PathDelimiter))
        return QStringLiteral("Der Zielordner \"%1\" des Zip-Archivs \"%2\" ist kein "
                              "vollständiger Pfad.")
            .arg(archiveJob.TargetDir, name);
    return {};
}

QString archiveLockPath(const QString &zipPath)
{
    return zipPath + QStringLiteral(".pwlock");
}

ArchiveLock::ArchiveLock(const QString &zipPath) : m_lock(archiveLockPath(zipPath))
{
    // However long a run takes, its lock never counts as stale while it runs.
    m_lock.setStaleLockTime(0);
    // Tries once without waiting; heldByAnotherRun reads the outcome from m_lock.
    m_lock.tryLock(0);
}

bool ArchiveLock::heldByAnotherRun() const
{
    return !m_lock.isLocked() && m_lock.error() == QLockFile::LockFailedError;
}

QString ArchiveLock::lockedText(const QString &zipPath)
{
    return QStringLiteral("Das Zip-Archiv \"%1\" wird gerade von einem anderen Sicherungslauf "
                          "geschrieben und wurde daher nicht gesichert.")
        .arg(zipPath);
}

QString ensureTargetFolder(const QString &folder)
{
    const QString trimmed = ExcludeTrailingChar(folder, PathDelimiter);
    // An empty path would make no folder and fail in stat, so the root stands in for it.
    const int error =
        makeFolderPath(QFile::encodeName(trimmed.isEmpty() ? QString(PathDelimiter) : trimmed));
    if (error == 0)
        return {};
    return QStringLiteral("Der Zielordner \"%1\" kann nicht angelegt werden: %2")
        .arg(folder, systemErrorText(error));
}
