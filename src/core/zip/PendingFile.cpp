#include "core/zip/PendingFile.h"

#include "core/util/DirectoryStream.h"
#include "core/util/PosixIo.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView TemporaryPrefix = ".pwk-";
constexpr QByteArrayView TemporarySuffix = ".part";

// The process's file creation mask, read without setting it: umask() sets it, for a moment, for
// every thread. Without /proc every bit counts as masked, so that the mode is always set.
mode_t creationMask()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return mode_t(0777);
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                return ok ? mode_t(value & 0777) : mode_t(0777);
            }
        }
        return mode_t(0777);
    }();
    return mask;
}

// An unnamed file gets its name through its entry in /proc; without /proc it could get none.
bool canNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

QByteArray temporaryName()
{
    return TemporaryPrefix.toByteArray() +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
           TemporarySuffix.toByteArray();
}

bool isTemporaryName(const char *name)
{
    const QByteArrayView text(name);
    if (text.size() <= TemporaryPrefix.size() + TemporarySuffix.size() ||
        !text.startsWith(TemporaryPrefix) || !text.endsWith(TemporarySuffix))
        return false;
    const QByteArrayView middle = text.sliced(
        TemporaryPrefix.size(), text.size() - TemporaryPrefix.size() - TemporarySuffix.size());
    return std::all_of(middle.cbegin(), middle.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

} // namespace

PendingFile::PendingFile(int folder, QByteArray finalName, unsigned mode)
    : m_folder(folder), m_finalName(std::move(finalName)), m_mode(mode)
{}

PendingFile::~PendingFile()
{
    if (m_file.isValid() && !m_committed && !m_temporaryName.isEmpty())
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
}

bool PendingFile::fail()
{
    m_error = errno;
    return false;
}

bool PendingFile::create()
{
    if (canNameUnnamedFiles()) {
        m_file = FileDescriptor(
            ::openat(m_folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode_t(m_mode)));
        if (m_file.isValid())
            return true;
        // File systems without unnamed files say so in several ways; anything else is an error
        // that a named file would meet as well.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail();
    }
    return createNamed();
}

bool PendingFile::createNamed()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_temporaryName = temporaryName();
        m_file = FileDescriptor(::openat(m_folder, m_temporaryName.constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         mode_t(m_mode)));
        if (m_file.isValid()) {
            // Tells removeLeftovers() of another extraction into this folder that it is in use.
            ::flock(m_file.get(), LOCK_EX | LOCK_NB);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    m_temporaryName.clear();
    return fail();
}

bool PendingFile::write(const char *data, qint64 length)
{
    if (writeFully(m_file.get(), data, length))
        return true;
    m_error = errno;
    return false;
}

bool PendingFile::commit(qint64 modificationTime, bool replacing, bool durable)
{
    if (!m_prepared) {
        const struct timespec times[2] = {{time_t(modificationTime), 0},
                                          {time_t(modificationTime), 0}};
        // The file was made with its mode; only bits the creation mask took need setting again.
        const bool masked = (mode_t(m_mode) & creationMask()) != 0;
        if ((masked && ::fchmod(m_file.get(), mode_t(m_mode)) != 0) ||
            ::futimens(m_file.get(), times) != 0)
            return fail();
        m_prepared = true;
    }
    if (replacing && durable && ::fsync(m_file.get()) != 0)
        return fail();
    if (m_temporaryName.isEmpty() && !replacing) {
        // linkat never replaces: a name that appeared meanwhile is kept.
        if (!linkAnonymous(m_finalName))
            return fail();
        m_committed = true;
        return true;
    }
    if (m_temporaryName.isEmpty()) {
        // A name first, under the lock that keeps removeLeftovers() away, then the rename.
        ::flock(m_file.get(), LOCK_EX | LOCK_NB);
        m_temporaryName = temporaryName();
        if (!linkAnonymous(m_temporaryName)) {
            m_temporaryName.clear();
            return fail();
        }
    }
    if (!placeNamed(replacing))
        return fail();
    m_committed = true;
    return true;
}

bool PendingFile::linkAnonymous(const QByteArray &name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", m_file.get());
    return ::linkat(AT_FDCWD, path, m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool PendingFile::placeNamed(bool replacing)
{
    if (replacing)
        return ::renameat(m_folder, m_temporaryName.constData(), m_folder,
                          m_finalName.constData()) == 0;
    if (::renameat2(m_folder, m_temporaryName.constData(), m_folder, m_finalName.constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the look costs a small window, replacing nothing known.
    struct stat status
    {
    };
    if (::fstatat(m_folder, m_finalName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(m_folder, m_temporaryName.constData(), m_folder, m_finalName.constData()) ==
           0;
}

void PendingFile::removeLeftovers(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    const DirectoryStream dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent *item = ::readdir(dir.get())) {
        if ((item->d_type != DT_REG && item->d_type != DT_UNKNOWN) ||
            !isTemporaryName(item->d_name))
            continue;
        const FileDescriptor file(
            ::openat(folder, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status
        {
        };
        if (file.isValid() && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, item->d_name, 0);
    }
}
