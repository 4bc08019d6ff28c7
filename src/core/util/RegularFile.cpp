/*
 * Opens a file for reading only if it is a regular file within a size cap, and keeps the outcome
 * as a status that reasonText turns into German text. The constructor does all checks on the open
 * descriptor, so they hold for the very file that is read later. After that the content is taken
 * either with readAll or through takeDescriptor.
 */
#include "core/util/RegularFile.h"

#include "core/util/SystemErrorText.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString &path, qint64 sizeCap) : m_sizeCap(sizeCap)
{
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
    m_file = FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!m_file.isValid()) {
        m_error = errno;
        m_status = m_error == ENOENT ? Status::Missing : Status::Unreadable;
        return;
    }
    struct stat status
    {
    };
    if (::fstat(m_file.get(), &status) != 0) {
        m_error = errno;
        // The assignment swaps, so the temporary closes the old descriptor. errno is saved before,
        // since closing may change it.
        m_file = FileDescriptor();
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        m_status = Status::NotRegular;
        m_file = FileDescriptor();
        return;
    }
    m_size = qint64(status.st_size);
    if (m_size > sizeCap) {
        m_status = Status::TooLarge;
        m_file = FileDescriptor();
        return;
    }
    // Reads of a regular file never block; the flag is cleared so that none fails with EAGAIN.
    ::fcntl(m_file.get(), F_SETFL, O_RDONLY);
    m_status = Status::Ok;
}

int RegularFile::takeDescriptor()
{
    // The caller gets a duplicate and must close it; our own descriptor is closed next. The result
    // is -1 when no file is open or the duplication fails.
    const int fd = m_file.isValid() ? ::fcntl(m_file.get(), F_DUPFD_CLOEXEC, 0) : -1;
    m_file = FileDescriptor();
    return fd;
}

QByteArray RegularFile::readAll()
{
    if (!isOpen())
        return {};
    QByteArray data;
    // One byte more than the cap tells a file that grew beyond it.
    data.resize(qMin(m_size, m_sizeCap) + 1);
    qint64 filled = 0;
    // The size from the constructor only sets the first buffer; the end is where read returns 0.
    // With a cap of 100 and a size of 30 the buffer has 31 bytes and grows to 62 and 101 if the
    // file keeps yielding data. When all 101 are filled, the file is over the cap.
    for (;;) {
        if (filled == data.size()) {
            if (data.size() > m_sizeCap) {
                m_status = Status::TooLarge;
                return {};
            }
            data.resize(qMin(data.size() * 2, m_sizeCap + 1));
        }
        const ssize_t count =
            ::read(m_file.get(), data.data() + filled, size_t(data.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            m_error = errno;
            m_status = Status::Unreadable;
            return {};
        }
        if (count == 0)
            break;
        filled += count;
    }
    data.truncate(filled);
    return data;
}

QString RegularFile::reasonText() const
{
    switch (m_status) {
    case Status::Ok:
        return {};
    case Status::Missing:
        return QStringLiteral("existiert nicht");
    case Status::NotRegular:
        return QStringLiteral("ist keine gewöhnliche Datei");
    case Status::TooLarge:
        return QStringLiteral("ist zu groß (mehr als %1 Bytes)").arg(QLocale().toString(m_sizeCap));
    case Status::Unreadable:
        break;
    }
    // Reached only for Unreadable, the one status whose text needs the saved errno.
    return QStringLiteral("kann nicht gelesen werden: ") + systemErrorText(m_error);
}
