#pragma once

#include <QtGlobal>

#include <vector>

// Positional reads of a file that is read mostly front to back in small pieces, such as the
// entries of an old archive copied one after another into a new one: the pieces come from one
// read of a large window instead of a system call each. A piece of at least a quarter of the
// window is read directly, around the window.
//
// The file must not change while it is read this way. Not owned: the descriptor stays open.
class ReadAheadFile
{
public:
    static constexpr qint64 DefaultWindow = 1024 * 1024;

    // window 0: every read goes to the file.
    explicit ReadAheadFile(int fd, qint64 window = DefaultWindow);

    // Reads exactly length bytes from offset on; false after an error or where the file ends
    // before them (errno says which for an error).
    [[nodiscard]] bool readAt(quint64 offset, void *data, qint64 length);

private:
    int m_fd;
    qint64 m_window;
    std::vector<char> m_buffer;
    quint64 m_start = 0; // file offset of m_buffer's first byte
    qint64 m_filled = 0; // bytes of m_buffer that hold the file
};
