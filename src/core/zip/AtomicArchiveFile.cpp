#include "core/zip/AtomicArchiveFile.h"

#include "core/util/DirectoryStream.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool syncFolderOf(const QString &path)
{
    const FileDescriptor fd(::open(nativePath(QFileInfo(path).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.isValid() && ::fsync(fd.get()) == 0;
}

// "<archive>.pwtmp-" and the six characters mkostemp puts in place of its "XXXXXX".
bool isTemporaryNameOf(const QByteArray &name, const QByteArray &prefix)
{
    constexpr qsizetype UniquePartLength = 6;
    return name.size() == prefix.size() + UniquePartLength && name.startsWith(prefix);
}

} // namespace

AtomicArchiveFile::AtomicArchiveFile(QString targetPath) : m_targetPath(std::move(targetPath)) {}

AtomicArchiveFile::~AtomicArchiveFile()
{
    discardTemporary();
}

QString AtomicArchiveFile::temporaryPrefix(const QString &targetPath)
{
    return targetPath + QStringLiteral(".pwtmp-");
}

void AtomicArchiveFile::removeLeftovers(const QString &targetPath)
{
    // Compared as plain bytes: an archive name is no pattern ("Sicherung[1].zip"), and the
    // temporary file of another archive ("Sicherung1.zip.pwtmp-...") is never ours.
    const QFileInfo target(targetPath);
    const QByteArray folder = nativePath(target.absolutePath());
    const QByteArray prefix = nativePath(temporaryPrefix(target.fileName()));
    QByteArrayList leftovers;
    if (const DirectoryStream dir(::opendir(folder.constData())); dir) {
        while (const dirent *entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (isTemporaryNameOf(name, prefix))
                leftovers.append(folder + '/' + name);
        }
    }
    for (const QByteArray &path : std::as_const(leftovers)) {
        const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A running writer holds its lock; only an abandoned file can be locked here.
        if (fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
    }
}

int AtomicArchiveFile::createTemporary()
{
    discardTemporary();
    QByteArray path = nativePath(temporaryPrefix(m_targetPath)) + "XXXXXX";
    m_writeFd = FileDescriptor(::mkostemp(path.data(), O_CLOEXEC));
    if (!m_writeFd.isValid())
        return -1;
    m_temporaryPath = QFile::decodeName(path);
    ::flock(m_writeFd.get(), LOCK_EX);
    // The new archive keeps the permissions of the old one; a new one gets the usual ones.
    struct stat old
    {
    };
    if (::stat(nativePath(m_targetPath).constData(), &old) == 0) {
        ::fchmod(m_writeFd.get(), old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_writeFd.get(), 0666 & ~mask);
    }
    return m_writeFd.get();
}

bool AtomicArchiveFile::commitTemporary()
{
    if (!m_writeFd.isValid()) {
        errno = EBADF;
        return false;
    }
    // The data must be on disk before the rename makes it the archive, or a crash right after
    // could leave an archive of zeros in place of a good one.
    return ::fsync(m_writeFd.get()) == 0 && replaceTarget();
}

bool AtomicArchiveFile::replaceTarget()
{
    if (::rename(nativePath(m_temporaryPath).constData(), nativePath(m_targetPath).constData()) !=
        0)
        return false;
    syncFolderOf(m_targetPath);
    m_writeFd = FileDescriptor();
    m_temporaryPath.clear();
    return true;
}

void AtomicArchiveFile::discardTemporary()
{
    if (!m_writeFd.isValid())
        return;
    ::unlink(nativePath(m_temporaryPath).constData());
    m_writeFd = FileDescriptor();
    m_temporaryPath.clear();
}
