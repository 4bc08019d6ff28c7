#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

struct CentralRecord;
struct libdeflate_decompressor;
struct z_stream_s;

// Streams the uncompressed data of one entry after another straight from the archive file, for
// reading many entries fast on several threads at once: each thread holds a reader of its own,
// and all share the archive's file descriptor, which they only read with pread. A small entry
// costs one read of the file and is inflated in one go; a large one is streamed through zlib
// in constant memory. Stored and deflated entries are read; any other method and encrypted
// entries count as unreadable. The CRC and the size are checked at the end.
class ZipEntryReader
{
public:
    explicit ZipEntryReader(int archiveFd);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader &) = delete;
    ZipEntryReader &operator=(const ZipEntryReader &) = delete;

    // Starts reading the entry; false when it cannot be read: an unknown method, encryption,
    // a local header that is missing or whose data would run past dataLimit (the first byte of
    // the next entry or of the central directory).
    [[nodiscard]] bool openEntry(const CentralRecord &record, quint64 dataLimit);
    // Up to size bytes of the entry's data; 0 at its end; -1 when the data is damaged, which
    // includes more or less data than the directory declares and a CRC that does not match.
    qint64 read(char *buffer, qint64 size);

    // Entries up to this size are inflated in one go when their compressed data was read
    // with the header.
    static constexpr quint64 WholeEntryLimit = 1024 * 1024;

private:
    struct DecompressorFree
    {
        void operator()(libdeflate_decompressor *decompressor) const noexcept;
    };

    bool inflateWhole(const char *data, quint64 compressedSize);
    bool fillInput();
    qint64 finish();

    int m_fd;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> m_decompressor;
    std::unique_ptr<z_stream_s> m_stream;
    bool m_streamReady = false;
    std::vector<char> m_input;
    std::vector<char> m_whole; // a small entry's data, inflated in one go
    bool m_inWhole = false;
    qsizetype m_inputPosition = 0; // of the next unused byte in m_input
    qsizetype m_inputEnd = 0;
    quint64 m_fileOffset = 0;     // of the next compressed byte not yet in m_input
    quint64 m_compressedLeft = 0; // compressed bytes not yet read from the file
    quint64 m_size = 0;           // declared size of the data
    quint64 m_delivered = 0;
    quint32 m_expectedCrc = 0;
    quint32 m_crc = 0;
    quint16 m_method = 0;
    bool m_ended = false; // the compressed stream reached its end
    bool m_failed = true;
};
