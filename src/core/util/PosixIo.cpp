/*
 * Moves a whole block between memory and a descriptor, repeating the system call until all bytes
 * are through. The public functions differ only in the call they hand to transferFully, which
 * counts progress and deals with interruptions. The variants with an offset leave the descriptor's
 * own position alone; the others advance it.
 */
#include "core/util/PosixIo.h"

#include <cerrno>
#include <unistd.h>

namespace {

// One loop for all four: call(pointer, count, position) moves at most count bytes.
template <class Call> qint64 transferFully(qint64 length, Call &&call)
{
    qint64 done = 0;
    while (done < length) {
        // If 4 of 10 bytes were moved, the next call asks for 6 at position 4.
        const ssize_t count = call(done, size_t(length - done));
        if (count < 0 && errno == EINTR)
            continue;
        // The bytes moved so far are not reported, but errno is still that of the failed call.
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

} // namespace

qint64 readFullyAt(int fd, void *buffer, qint64 length, quint64 offset)
{
    auto *bytes = static_cast<char *>(buffer);
    return transferFully(length, [&](qint64 done, size_t count) {
        return ::pread(fd, bytes + done, count, off_t(offset + quint64(done)));
    });
}

qint64 readFully(int fd, void *buffer, qint64 length)
{
    auto *bytes = static_cast<char *>(buffer);
    return transferFully(
        length, [&](qint64 done, size_t count) { return ::read(fd, bytes + done, count); });
}

bool writeFullyAt(int fd, const void *data, qint64 length, quint64 offset)
{
    const auto *bytes = static_cast<const char *>(data);
    // A write of nothing with room left would loop for ever; it is reported as ENOSPC.
    const qint64 written = transferFully(length, [&](qint64 done, size_t count) {
        return ::pwrite(fd, bytes + done, count, off_t(offset + quint64(done)));
    });
    // Only a short count sets errno here; after -1 it already holds the cause and must not be
    // overwritten.
    if (written >= 0 && written < length)
        errno = ENOSPC;
    return written == length;
}

bool writeFully(int fd, const void *data, qint64 length)
{
    const auto *bytes = static_cast<const char *>(data);
    const qint64 written = transferFully(
        length, [&](qint64 done, size_t count) { return ::write(fd, bytes + done, count); });
    if (written >= 0 && written < length)
        errno = ENOSPC;
    return written == length;
}
