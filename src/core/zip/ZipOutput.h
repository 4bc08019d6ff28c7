#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// The bytes of an archive on their way to a file descriptor: collected in a buffer and written
// in large blocks. On a regular file, a header written before its data can be patched once the
// data is known, and the tail can be cut back to where an entry began; on a pipe, only what is
// still in the buffer can be. Once a write failed, every later call fails with the same errno.
class ZipOutput
{
public:
    // fd: open for writing, not owned; bytes go to it from its offset 0 on.
    explicit ZipOutput(int fd);
    ZipOutput(const ZipOutput &) = delete;
    ZipOutput &operator=(const ZipOutput &) = delete;

    [[nodiscard]] bool write(QByteArrayView bytes);
    // Room for length bytes at the end of the buffer, to be filled by the caller (a read
    // straight into it); commit() takes the bytes filled in. Null when the output failed.
    char *reserve(qsizetype length);
    void commit(qsizetype length) { m_buffer.resize(m_buffer.size() - m_reserved + length); }
    // Overwrites bytes written before at a position; false where they cannot be reached.
    [[nodiscard]] bool patch(quint64 position, QByteArrayView bytes);
    // Goes back to position, so that what follows overwrites what was written from there on.
    // False when those bytes have left the buffer for a file that cannot seek: they stay.
    bool rewind(quint64 position);
    // Writes what is buffered and cuts the file at the current position.
    [[nodiscard]] bool finish();

    quint64 position() const { return m_bufferStart + quint64(m_buffer.size()); }
    bool canSeek() const { return m_canSeek; }
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }
    void fail(int error);

private:
    bool flush();
    bool writeAt(quint64 position, const char *bytes, qsizetype length);

    const int m_fd;
    const bool m_canSeek;
    QByteArray m_buffer;
    quint64 m_bufferStart = 0; // file position of the buffer's first byte
    qsizetype m_reserved = 0;
    int m_error = 0;
};
