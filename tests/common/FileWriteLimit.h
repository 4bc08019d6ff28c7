#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no regular file of this process can grow beyond the given size: a write past it
// fails with EFBIG as a write on a full disk fails, instead of ending the process (SIGXFSZ is
// ignored). Works without privileges, where a small tmpfs cannot be mounted.
class FileWriteLimit
{
public:
    explicit FileWriteLimit(rlim_t bytes);
    ~FileWriteLimit();
    FileWriteLimit(const FileWriteLimit &) = delete;
    FileWriteLimit &operator=(const FileWriteLimit &) = delete;

private:
    rlimit m_previous{};
    struct sigaction m_previousAction
    {
    };
};
