#include "core/zip/PendingFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PendingFile::PendingFile(int folder, QByteArray finalName)
    : m_folder(folder), m_finalName(std::move(finalName))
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
        m_file =
            FileDescriptor(::openat(m_folder, m_temporaryName.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_file.isValid())
            return true;
        if (errno != EEXIST)
            break;
    }
    m_error = errno;
    return false;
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

bool PendingFile::commit(unsigned mode, qint64 modificationTime, bool replacing)
{
    const struct timespec times[2] = {{time_t(modificationTime), 0}, {time_t(modificationTime), 0}};
    if (::fchmod(m_file.get(), mode_t(mode)) != 0 || ::futimens(m_file.get(), times) != 0 ||
        (replacing && ::fsync(m_file.get()) != 0) ||
        ::renameat(m_folder, m_temporaryName.constData(), m_folder, m_finalName.constData()) != 0) {
        m_error = errno;
        return false;
    }
    m_committed = true;
    return true;
}
