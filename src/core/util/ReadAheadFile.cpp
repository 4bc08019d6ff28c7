/*
 * Serves small reads from a buffered window of the file and refills the window at the requested
 * offset when a piece is not wholly inside it.
 */
#include "core/util/ReadAheadFile.h"

#include "core/util/PosixIo.h"

#include <cstring>

ReadAheadFile::ReadAheadFile(int fd, qint64 window) : m_fd(fd), m_window(qMax<qint64>(window, 0)) {}

bool ReadAheadFile::readAt(quint64 offset, void *data, qint64 length)
{
    if (length <= 0)
        return length == 0;
    // The differences are compared instead of end offsets, so that offset + length cannot
    // overflow.
    const bool inWindow = offset >= m_start && offset - m_start <= quint64(m_filled) &&
                          quint64(length) <= quint64(m_filled) - (offset - m_start);
    if (!inWindow) {
        // With the default window, pieces from 262144 bytes on go directly to the file; with
        // window 0, all do.
        if (length * 4 >= m_window)
            return readFullyAt(m_fd, data, length, offset) == length;
        if (m_buffer.empty())
            m_buffer.resize(size_t(m_window));
        m_filled = 0; // stays empty should the read fail
        const qint64 read = readFullyAt(m_fd, m_buffer.data(), m_window, offset);
        // Near the end of the file a short window is fine as long as it covers the piece.
        if (read < length)
            return false;
        m_start = offset;
        m_filled = read;
    }
    std::memcpy(data, m_buffer.data() + (offset - m_start), size_t(length));
    return true;
}
