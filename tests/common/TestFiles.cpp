/*
 * Writes fixture files, reads them back and identifies them by inode, so that a test can set up
 * its files and later tell what became of them.
 */
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace TestFiles {

void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Flushed before the time is set, or the write at closing would move it again.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(content) == content.size() && file.flush();
    // Without a valid time the file keeps the time of this write.
    if (!written ||
        (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime)))
        qFatal("cannot write the test file %s: %s", qPrintable(path),
               qPrintable(file.errorString()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint64 inodeOf(const QString &path)
{
    // stat follows symbolic links, so a link yields its target's inode.
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

} // namespace TestFiles
