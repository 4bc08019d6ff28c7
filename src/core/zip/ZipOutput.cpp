/*
 * Collects output in a buffer of one megabyte and writes it to a file descriptor, tracking the
 * file offset at which the buffer begins. Bytes already taken in can still be changed or dropped,
 * in the buffer or, for a regular file, on disk. The first error is the one kept. Finishing
 * flushes the rest and sets the file's length, so it comes last.
 */
#include "core/zip/ZipOutput.h"

#include "core/util/PosixIo.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough that the data of a file reaches the disk in few writes, small enough to be no
// memory worth mentioning.
constexpr qsizetype BufferSize = 1024 * 1024;

bool isRegularFile(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

ZipOutput::ZipOutput(int fd) : m_fd(fd), m_canSeek(isRegularFile(fd))
{
    m_buffer.reserve(BufferSize);
}

void ZipOutput::fail(int error)
{
    // An error of 0 is recorded as EIO, so a failure never looks like success.
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

bool ZipOutput::writeAt(quint64 position, const char *bytes, qsizetype length)
{
    if (m_canSeek ? writeFullyAt(m_fd, bytes, length, position) : writeFully(m_fd, bytes, length))
        return true;
    fail(errno);
    return false;
}

bool ZipOutput::flush()
{
    if (failed())
        return false;
    if (!writeAt(m_bufferStart, m_buffer.constData(), m_buffer.size()))
        return false;
    // Moves on only after a successful write, so it stays the file offset of the buffer's first
    // byte.
    m_bufferStart += quint64(m_buffer.size());
    m_buffer.resize(0); // keeps its capacity
    return true;
}

bool ZipOutput::write(QByteArrayView bytes)
{
    if (failed())
        return false;
    if (m_buffer.size() + bytes.size() > BufferSize && !flush())
        return false;
    // The buffer is empty here: anything in it would have exceeded BufferSize together with these
    // bytes and been flushed, so the order is kept.
    if (bytes.size() >= BufferSize) {
        if (!writeAt(m_bufferStart, bytes.data(), bytes.size()))
            return false;
        m_bufferStart += quint64(bytes.size());
        return true;
    }
    m_buffer.append(bytes.data(), bytes.size());
    return true;
}

char *ZipOutput::reserve(qsizetype length)
{
    if (failed() || (m_buffer.size() + length > BufferSize && !flush()))
        return nullptr;
    m_reserved = length;
    m_buffer.resize(m_buffer.size() + length);
    // Points into the buffer, so it holds only until the buffer next changes.
    return m_buffer.data() + m_buffer.size() - length;
}

bool ZipOutput::patch(quint64 position, QByteArrayView bytes)
{
    if (failed())
        return false;
    const quint64 end = position + quint64(bytes.size());
    if (position >= m_bufferStart) {
        if (end > this->position())
            return false;
        std::memcpy(m_buffer.data() + (position - m_bufferStart), bytes.data(),
                    size_t(bytes.size()));
        return true;
    }
    // Partly or wholly on disk already: the file gets the bytes that left the buffer.
    if (!m_canSeek)
        return false;
    // With the buffer starting at 1000, 16 bytes for 990 split into 10 for the file and 6 for the
    // buffer's head.
    const qsizetype onDisk = qsizetype(qMin(end, m_bufferStart) - position);
    if (!writeAt(position, bytes.data(), onDisk))
        return false;
    if (onDisk < bytes.size())
        std::memcpy(m_buffer.data(), bytes.data() + onDisk, size_t(bytes.size() - onDisk));
    return true;
}

bool ZipOutput::rewind(quint64 position)
{
    if (position >= m_bufferStart) {
        m_buffer.resize(qsizetype(position - m_bufferStart));
        return true;
    }
    if (!m_canSeek)
        return false;
    // The old bytes stay on disk behind the new position until they are overwritten or cut off at
    // the finish.
    m_buffer.resize(0);
    m_bufferStart = position;
    return true;
}

bool ZipOutput::finish()
{
    if (!flush())
        return false;
    // Bytes of an entry dropped at the end may lie behind the last position.
    if (m_canSeek && ::ftruncate(m_fd, off_t(m_bufferStart)) != 0) {
        fail(errno);
        return false;
    }
    return true;
}
