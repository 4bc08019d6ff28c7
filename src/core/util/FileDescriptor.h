#pragma once

#include <unistd.h>
#include <utility>

// Owns one POSIX file descriptor and closes it.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    // Closes now and tells whether the close succeeded (on some file systems a close is where a
    // failed write shows); the descriptor is given up either way.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
