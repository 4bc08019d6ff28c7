#include "core/util/PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFolder()
{
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) {
        // Code that runs before the application object exists (or tools without one) still
        // needs the program's folder; the kernel knows the running executable.
        const QFileInfo exe(QStringLiteral("/proc/self/exe"));
        folder =
            exe.exists() ? QFileInfo(exe.canonicalFilePath()).absolutePath() : QDir::currentPath();
    }
    return IncludeTrailingChar(folder, PathDelimiter);
}

QString TempFolder()
{
    return IncludeTrailingChar(QDir::tempPath(), PathDelimiter);
}

SplitPathResult SplitPath(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(PathDelimiter) + 1;
    return {path.left(cut), path.mid(cut)};
}

QString IncludeTrailingChar(const QString &text, QChar ch)
{
    return text.endsWith(ch) ? text : text + ch;
}

QString ExcludeTrailingChar(const QString &text, QChar ch)
{
    return text.endsWith(ch) ? text.chopped(1) : text;
}

namespace {

// Ordinary subfolders only: hidden ones (a leading ".") are left out because QDir::Hidden is
// not asked for, and linked folders are never entered, so a link loop cannot trap us.
QStringList ordinarySubfolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                  QDir::NoSort);
}

void removeSubfolders(const QString &folder)
{
    for (const QString &name : ordinarySubfolders(folder)) {
        const QString sub = IncludeTrailingChar(folder, PathDelimiter) + name;
        removeSubfolders(sub);
        QDir().rmdir(sub);
    }
}

} // namespace

int CountSubfolders(const QString &folder)
{
    if (folder.isEmpty())
        return 0;
    return int(ordinarySubfolders(folder).size());
}

void RemoveFolderTree(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(ExcludeTrailingChar(folder, PathDelimiter));
    // A link handed to us is not our folder: neither what it points to nor the link is removed.
    if (info.isSymLink() || !info.isDir())
        return;
    removeSubfolders(info.absoluteFilePath());
    // rmdir removes empty folders only, so a folder that still holds files stays.
    QDir().rmdir(info.absoluteFilePath());
}
