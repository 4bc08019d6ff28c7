#pragma once

#include "core/util/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <zip.h>

class ZipWriteMonitor;

// The archive file as libzip sees it: reads the existing archive and writes the new one into a
// temporary file beside it ("<archive>.pwtmp-XXXXXX"), which replaces the archive by a rename
// only after it has been synced to disk, so that the archive on disk is at every moment either
// the old one or the complete new one. The temporary file stays locked while it is written;
// a leftover of a killed run is unlocked and is removed by the next session for the archive.
class AtomicArchiveFile
{
public:
    // readPath: the archive to read (empty for a new one); targetPath: where the result goes.
    AtomicArchiveFile(QString readPath, QString targetPath, ZipWriteMonitor &monitor);
    ~AtomicArchiveFile();
    AtomicArchiveFile(const AtomicArchiveFile &) = delete;
    AtomicArchiveFile &operator=(const AtomicArchiveFile &) = delete;

    zip_source_t *create(zip_error_t *error);

    // The same file without libzip, for a writer of our own: createTemporary() makes the
    // temporary file and gives its descriptor (-1 with errno set on failure), commitTemporary()
    // syncs it and renames it over the target (false with errno set; the target stays as it
    // was), discardTemporary() removes it. The descriptor belongs to this object.
    [[nodiscard]] int createTemporary();
    [[nodiscard]] bool commitTemporary();
    void discardTemporary() { rollbackWrite(); }

    // When a source failed during the write, the complete file keeps its temporary name
    // (heldBackPath()) instead of replacing the target.
    void setHoldBackOnFailedSources(bool holdBack) { m_holdBack = holdBack; }
    QString heldBackPath() const { return m_heldBackPath; }

    // Removes temporary files of ours for exactly this archive that no running writer holds.
    static void removeLeftovers(const QString &targetPath);
    static QString temporaryPrefix(const QString &targetPath);

private:
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length,
                                zip_source_cmd_t command) noexcept;
    zip_int64_t dispatch(void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t stat(void *data, zip_uint64_t length);
    zip_int64_t openRead();
    zip_int64_t read(void *data, zip_uint64_t length);
    zip_int64_t seekRead(void *data, zip_uint64_t length);
    zip_int64_t beginWrite();
    zip_int64_t write(const void *data, zip_uint64_t length);
    zip_int64_t seekWrite(void *data, zip_uint64_t length);
    zip_int64_t commitWrite();
    void rollbackWrite();
    zip_int64_t systemError(int zipError);
    bool flushWrites();
    bool replaceTarget();
    bool writeAt(zip_uint64_t position, const char *bytes, zip_uint64_t length);

    QString m_readPath;
    QString m_targetPath;
    QString m_temporaryPath;
    QString m_heldBackPath;
    ZipWriteMonitor &m_monitor;
    zip_error_t m_error;
    FileDescriptor m_readFd;
    zip_uint64_t m_readSize = 0;
    zip_uint64_t m_readPosition = 0;
    // libzip reads the directory a record piece at a time: the pieces come from this window.
    QByteArray m_readBuffer;
    zip_uint64_t m_readBufferStart = 0;
    FileDescriptor m_writeFd;
    // libzip writes each header in pieces and goes back to finish it once the data is written:
    // the writes collect here and reach the file in large blocks, and a position inside the
    // block is answered here without a system call.
    QByteArray m_writeBuffer;
    zip_uint64_t m_writeBufferStart = 0;
    zip_uint64_t m_writePosition = 0;
    zip_uint64_t m_writeSize = 0;
    bool m_holdBack = false;
};
