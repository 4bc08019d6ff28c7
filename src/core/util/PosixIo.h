#pragma once

#include <QtGlobal>

// Reading and writing a file descriptor until all bytes are through. read() and write() may
// move fewer bytes than asked (a signal, a pipe, a network share) and fail with EINTR; each loop
// of the program would otherwise handle that again, or forget to.

// Reads length bytes from offset on (pread); the count read, less than length only where the
// file ends, or -1 after an error (errno says which).
qint64 readFullyAt(int fd, void *buffer, qint64 length, quint64 offset);
// The same from the current position (read), for files that cannot seek.
qint64 readFully(int fd, void *buffer, qint64 length);

// Writes all length bytes from offset on (pwrite); false after an error (errno says which).
[[nodiscard]] bool writeFullyAt(int fd, const void *data, qint64 length, quint64 offset);
// The same at the current position (write).
[[nodiscard]] bool writeFully(int fd, const void *data, qint64 length);
