#include "core/zip/AtomicArchiveFile.h"

#include "core/util/DirectoryStream.h"
#include "core/zip/ZipCentralDirectoryFix.h"
#include "core/zip/ZipWriteMonitor.h"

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

// Large enough that the data of a file reaches the disk in few writes, small enough to be no
// memory worth mentioning.
constexpr qsizetype WriteBufferSize = 1024 * 1024;
constexpr qsizetype ReadBufferSize = 256 * 1024;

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

AtomicArchiveFile::AtomicArchiveFile(QString readPath, QString targetPath, ZipWriteMonitor &monitor)
    : m_readPath(std::move(readPath)), m_targetPath(std::move(targetPath)), m_monitor(monitor)
{
    zip_error_init(&m_error);
}

AtomicArchiveFile::~AtomicArchiveFile()
{
    rollbackWrite();
    zip_error_fini(&m_error);
}

zip_source_t *AtomicArchiveFile::create(zip_error_t *error)
{
    return zip_source_function_create(&AtomicArchiveFile::callback, this, error);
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

zip_int64_t AtomicArchiveFile::callback(void *state, void *data, zip_uint64_t length,
                                        zip_source_cmd_t command) noexcept
{
    auto *self = static_cast<AtomicArchiveFile *>(state);
    return self->m_monitor.guarded(self->m_error,
                                   [&] { return self->dispatch(data, length, command); });
}

zip_int64_t AtomicArchiveFile::dispatch(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_STAT:
        return stat(data, length);
    case ZIP_SOURCE_OPEN:
        return openRead();
    case ZIP_SOURCE_READ:
        return read(data, length);
    case ZIP_SOURCE_CLOSE:
        m_readFd = FileDescriptor();
        m_readBuffer = QByteArray();
        return 0;
    case ZIP_SOURCE_SEEK:
        return seekRead(data, length);
    case ZIP_SOURCE_TELL:
        return zip_int64_t(m_readPosition);
    case ZIP_SOURCE_BEGIN_WRITE:
        return beginWrite();
    case ZIP_SOURCE_WRITE:
        return write(data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return seekWrite(data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return zip_int64_t(m_writePosition);
    case ZIP_SOURCE_COMMIT_WRITE:
        return commitWrite();
    case ZIP_SOURCE_ROLLBACK_WRITE:
        rollbackWrite();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_REMOVE:
        // libzip deletes an archive left without entries through this; whether an archive goes
        // away is decided by the writer alone, which never closes an archive without entries.
        zip_error_set(&m_error, ZIP_ER_INTERNAL, 0);
        return -1;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_int64_t AtomicArchiveFile::systemError(int zipError)
{
    zip_error_set(&m_error, zipError, errno);
    return -1;
}

zip_int64_t AtomicArchiveFile::stat(void *data, zip_uint64_t length)
{
    zip_stat_t *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
    if (st == nullptr)
        return -1;
    struct stat info
    {
    };
    if (m_readPath.isEmpty()) {
        // libzip takes a read error "no such file" as "create a new archive".
        zip_error_set(&m_error, ZIP_ER_READ, ENOENT);
        return -1;
    }
    if (::stat(nativePath(m_readPath).constData(), &info) != 0)
        return systemError(ZIP_ER_READ);
    zip_stat_init(st);
    st->size = zip_uint64_t(info.st_size);
    st->mtime = info.st_mtime;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
}

zip_int64_t AtomicArchiveFile::openRead()
{
    m_readFd = FileDescriptor(::open(nativePath(m_readPath).constData(), O_RDONLY | O_CLOEXEC));
    if (!m_readFd.isValid())
        return systemError(ZIP_ER_OPEN);
    struct stat info
    {
    };
    if (::fstat(m_readFd.get(), &info) != 0)
        return systemError(ZIP_ER_READ);
    m_readSize = zip_uint64_t(info.st_size);
    m_readPosition = 0;
    m_readBuffer.clear();
    return 0;
}

zip_int64_t AtomicArchiveFile::read(void *data, zip_uint64_t length)
{
    // Copying the unchanged entries of a large archive must stay cancellable as well.
    if (m_writeFd.isValid() && m_monitor.pollCancel()) {
        zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
        return -1;
    }
    if (length >= zip_uint64_t(ReadBufferSize)) {
        ssize_t n;
        do {
            n = ::pread(m_readFd.get(), data, size_t(length), off_t(m_readPosition));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return systemError(ZIP_ER_READ);
        m_readPosition += zip_uint64_t(n);
        return n;
    }
    const zip_uint64_t bufferEnd = m_readBufferStart + zip_uint64_t(m_readBuffer.size());
    if (m_readPosition < m_readBufferStart || m_readPosition + length > bufferEnd) {
        m_readBuffer.resize(ReadBufferSize);
        ssize_t n;
        do {
            n = ::pread(m_readFd.get(), m_readBuffer.data(), size_t(m_readBuffer.size()),
                        off_t(m_readPosition));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_readBuffer.clear();
            return systemError(ZIP_ER_READ);
        }
        m_readBuffer.resize(n);
        m_readBufferStart = m_readPosition;
    }
    const zip_uint64_t offset = m_readPosition - m_readBufferStart;
    const zip_uint64_t n =
        std::min<zip_uint64_t>(length, zip_uint64_t(m_readBuffer.size()) - offset);
    std::memcpy(data, m_readBuffer.constData() + offset, size_t(n));
    m_readPosition += n;
    return zip_int64_t(n);
}

zip_int64_t AtomicArchiveFile::seekRead(void *data, zip_uint64_t length)
{
    const zip_int64_t position =
        zip_source_seek_compute_offset(m_readPosition, m_readSize, data, length, &m_error);
    if (position < 0)
        return -1;
    m_readPosition = zip_uint64_t(position);
    return 0;
}

zip_int64_t AtomicArchiveFile::beginWrite()
{
    if (createTemporary() < 0)
        return systemError(ZIP_ER_TMPOPEN);
    m_writeBuffer.clear();
    m_writeBuffer.reserve(WriteBufferSize);
    m_writeBufferStart = 0;
    m_writePosition = 0;
    m_writeSize = 0;
    return 0;
}

int AtomicArchiveFile::createTemporary()
{
    rollbackWrite();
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

bool AtomicArchiveFile::writeAt(zip_uint64_t position, const char *bytes, zip_uint64_t length)
{
    zip_uint64_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pwrite(m_writeFd.get(), bytes + done, size_t(length - done), off_t(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += zip_uint64_t(n);
    }
    return true;
}

bool AtomicArchiveFile::flushWrites()
{
    if (!writeAt(m_writeBufferStart, m_writeBuffer.constData(), zip_uint64_t(m_writeBuffer.size())))
        return false;
    m_writeBufferStart += zip_uint64_t(m_writeBuffer.size());
    m_writeBuffer.resize(0); // keeps its capacity
    return true;
}

zip_int64_t AtomicArchiveFile::write(const void *data, zip_uint64_t length)
{
    const char *bytes = static_cast<const char *>(data);
    const zip_uint64_t bufferEnd = m_writeBufferStart + zip_uint64_t(m_writeBuffer.size());
    if (m_writePosition >= m_writeBufferStart && m_writePosition + length <= bufferEnd) {
        // A header finished after its data: still in the buffer, rewritten there.
        std::memcpy(m_writeBuffer.data() + (m_writePosition - m_writeBufferStart), bytes,
                    size_t(length));
    } else {
        if (m_writePosition != bufferEnd ||
            qsizetype(length) + m_writeBuffer.size() > WriteBufferSize) {
            if (!flushWrites())
                return systemError(ZIP_ER_WRITE);
            m_writeBufferStart = m_writePosition;
        }
        if (length >= zip_uint64_t(WriteBufferSize)) {
            if (!writeAt(m_writePosition, bytes, length))
                return systemError(ZIP_ER_WRITE);
            m_writeBufferStart = m_writePosition + length;
        } else {
            m_writeBuffer.append(bytes, qsizetype(length));
        }
    }
    m_writePosition += length;
    m_writeSize = std::max(m_writeSize, m_writePosition);
    return zip_int64_t(length);
}

zip_int64_t AtomicArchiveFile::seekWrite(void *data, zip_uint64_t length)
{
    const zip_int64_t position =
        zip_source_seek_compute_offset(m_writePosition, m_writeSize, data, length, &m_error);
    if (position < 0)
        return -1;
    m_writePosition = zip_uint64_t(position);
    return 0;
}

zip_int64_t AtomicArchiveFile::commitWrite()
{
    if (!flushWrites())
        return systemError(ZIP_ER_WRITE);
    m_writeBuffer = QByteArray();
    if (!ZipCentralDirectoryFix::apply(m_writeFd.get()))
        return systemError(ZIP_ER_WRITE);
    // The data must be on disk before the rename makes it the archive, or a crash right after
    // could leave an archive of zeros in place of a good one.
    if (::fsync(m_writeFd.get()) != 0)
        return systemError(ZIP_ER_WRITE);
    if (m_holdBack && m_monitor.hasFailedSources()) {
        m_heldBackPath = m_temporaryPath;
        m_writeFd = FileDescriptor();
        m_temporaryPath.clear();
    } else if (!replaceTarget()) {
        return systemError(ZIP_ER_RENAME);
    }
    return 0;
}

bool AtomicArchiveFile::commitTemporary()
{
    if (!m_writeFd.isValid()) {
        errno = EBADF;
        return false;
    }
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

void AtomicArchiveFile::rollbackWrite()
{
    if (!m_writeFd.isValid())
        return;
    ::unlink(nativePath(m_temporaryPath).constData());
    m_writeFd = FileDescriptor();
    m_writeBuffer = QByteArray();
    m_temporaryPath.clear();
}
