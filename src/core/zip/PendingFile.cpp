#include "core/zip/PendingFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's file creation mask, read without setting it: umask() sets it, for a moment, for
// every thread. Without /proc every bit counts as masked, so that the mode is always set.
mode_t CreationMask()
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

} // namespace

PendingFile::PendingFile(int folder, QByteArray finalName, unsigned mode)
    : m_folder(folder), m_finalName(std::move(finalName)), m_mode(mode)
{}

PendingFile::~PendingFile()
{
    if (m_file.isValid() && !m_committed)
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
}

bool PendingFile::create()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_temporaryName = QByteArray(".pwk-");
        m_temporaryName.append(QByteArray::number(QRandomGenerator::global()->generate64(), 36));
        m_temporaryName.append(".part");
        m_file = FileDescriptor(::openat(m_folder, m_temporaryName.constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         mode_t(m_mode)));
        if (m_file.isValid())
            return true;
        if (errno != EEXIST)
            break;
    }
    m_error = errno;
    return false;
}

bool PendingFile::createInPlace()
{
    m_inPlace = true;
    m_temporaryName = m_finalName;
    m_file = FileDescriptor(::openat(m_folder, m_finalName.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     mode_t(m_mode)));
    m_error = m_file.isValid() ? 0 : errno;
    return m_file.isValid();
}

bool PendingFile::write(const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(m_file.get(), data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_error = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool PendingFile::commit(qint64 modificationTime, bool replacing)
{
    const struct timespec times[2] = {{time_t(modificationTime), 0}, {time_t(modificationTime), 0}};
    // The file was made with its mode; only bits the creation mask took need setting again.
    const bool masked = (mode_t(m_mode) & CreationMask()) != 0;
    if ((masked && ::fchmod(m_file.get(), mode_t(m_mode)) != 0) ||
        ::futimens(m_file.get(), times) != 0 || (replacing && ::fsync(m_file.get()) != 0) ||
        (!m_inPlace && ::renameat(m_folder, m_temporaryName.constData(), m_folder,
                                  m_finalName.constData()) != 0)) {
        m_error = errno;
        return false;
    }
    m_committed = true;
    return true;
}
