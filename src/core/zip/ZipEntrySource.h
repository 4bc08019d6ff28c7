#pragma once

#include "core/util/FileDescriptor.h"
#include "core/zip/ZipBlockStream.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipSourceItem.h"

#include <functional>
#include <memory>
#include <zip.h>

class ZipWriteMonitor;

// The data of one entry, read by libzip while the archive is written. The store notification
// fires when libzip opens the entry to write it. The data comes either deflated from the
// precompressor (whole or in blocks) or straight from the file, opened only then; either way it is
// what is there at that moment, so the stored size and CRC always match the stored data. A file
// that cannot be opened or read gives no data and is marked failed; the writer removes such
// entries afterwards instead of letting one file cost the whole archive.
class ZipEntrySource
{
public:
    ZipEntrySource(ZipSourceItem item, ZipWriteMonitor &monitor);
    ~ZipEntrySource();
    ZipEntrySource(const ZipEntrySource &) = delete;
    ZipEntrySource &operator=(const ZipEntrySource &) = delete;

    // A libzip source reading through this object; the object must outlive the archive handle.
    zip_source_t *create(zip_t *zip);
    // The data comes deflated from the precompressor instead of from the file.
    void takeFrom(ZipPrecompressor *precompressor, int ticket);
    // The data comes deflated in blocks from the precompressor.
    void takeBlocksFrom(ZipPrecompressor *precompressor, int firstTicket, int blockCount);

    const ZipSourceItem &item() const { return m_item; }
    bool failed() const { return m_failed; }

private:
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length,
                                zip_source_cmd_t command) noexcept;
    zip_int64_t dispatch(void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t stat(void *data, zip_uint64_t length);
    bool fetchPrecompressed();
    zip_int64_t open();
    zip_int64_t read(void *data, zip_uint64_t length);
    zip_int64_t readPrecompressed(void *data, zip_uint64_t length);
    std::function<bool()> progressOrCancel();
    bool isPrecompressed() const;
    void close();
    void fail(const QString &reason);
    zip_uint64_t readLimit() const;

    ZipSourceItem m_item;
    ZipWriteMonitor &m_monitor;
    zip_error_t m_error;
    FileDescriptor m_fd;
    zip_uint64_t m_bytesRead = 0;
    ZipPrecompressor *m_precompressor = nullptr;
    int m_ticket = -1;
    ZipPrecompressor::Result m_deflated; // Ready when the data comes precompressed whole
    qint64 m_deflatedSize = 0;
    std::unique_ptr<ZipBlockStream> m_blocks; // when it comes in blocks
    bool m_blocksStarted = false;
    // The deflated data being handed to libzip, and how many bytes of the file it stands for.
    QByteArray m_piece;
    qint64 m_pieceFileBytes = 0;
    qint64 m_pieceOffset = 0;
    bool m_failed = false;
    bool m_notified = false;
};
