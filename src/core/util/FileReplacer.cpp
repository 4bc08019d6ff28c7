#include "core/util/FileReplacer.h"

#include "core/util/FileDescriptor.h"
#include "core/util/PosixIo.h"
#include "core/util/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The target may be a link to the real file (a settings file kept elsewhere); the link stays
// and the file it points to is replaced, as an editor would do it.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

// A name of our own beside the target, so that the rename stays on one file system.
FileDescriptor createTemporary(const QString &target, QByteArray &temporaryPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = QFile::encodeName(target) + ".tmp-" +
                        QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        // 0666 minus the umask, as for any new file of the user's.
        FileDescriptor fd(
            ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.isValid() || errno != EEXIST)
            return fd;
    }
    return FileDescriptor();
}

} // namespace

bool FileReplacer::writeAllAndSync(int fd, const QByteArray &bytes)
{
    if (!writeFully(fd, bytes.constData(), bytes.size()))
        return false;
    // Delayed allocation can report a full disk only here.
    return ::fsync(fd) == 0;
}

FileReplacer::Result FileReplacer::replace(const QString &path, const QByteArray &bytes)
{
    bool given = false;
    return replace(path, [&](QByteArray &piece) {
        if (given)
            return false;
        piece = bytes;
        given = true;
        return true;
    });
}

FileReplacer::Result FileReplacer::replace(const QString &path,
                                           const std::function<bool(QByteArray &piece)> &nextPiece)
{
    const QString target = resolvedTarget(path);
    const QByteArray targetPath = QFile::encodeName(target);
    // What cannot be replaced is refused before anything is written, with the reason a plain
    // open for writing would give.
    struct stat existing
    {
    };
    const bool exists = ::stat(targetPath.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return {Outcome::CreateFailed, systemErrorText(EISDIR)};
    if (exists && ::access(targetPath.constData(), W_OK) != 0)
        return {Outcome::CreateFailed, systemErrorText(errno)};

    QByteArray temporaryPath;
    FileDescriptor fd = createTemporary(target, temporaryPath);
    if (!fd.isValid())
        return {Outcome::CreateFailed, systemErrorText(errno)};

    // An existing file keeps its permissions (a register the user made private stays private).
    bool written = !exists || ::fchmod(fd.get(), existing.st_mode & 07777) == 0;
    QByteArray piece;
    while (written && nextPiece(piece))
        written = writeFully(fd.get(), piece.constData(), piece.size());
    // Delayed allocation can report a full disk only at the sync.
    written = written && ::fsync(fd.get()) == 0 && fd.close();
    if (!written || ::rename(temporaryPath.constData(), targetPath.constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.constData());
        return {Outcome::WriteFailed, systemErrorText(error)};
    }

    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const FileDescriptor folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.isValid())
        ::fsync(folderFd.get());
    return {};
}
