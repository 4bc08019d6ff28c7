#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

struct CentralRecord;
struct libdeflate_decompressor;
struct z_stream_s;

// Finds an entry's data behind its local header, checks that it lies within its room, and reads
// it straight from the archive file: whole into memory, or as a stream. Restore reads small
// entries whole (the CRC is checked before any file is made); verification streams every entry.
// Each thread holds a reader of its own; all may share the archive's file descriptor, which is
// only read with pread. Stored and deflated entries are read; any other method and encrypted
// entries count as unreadable. Running out of memory throws std::bad_alloc: it is no sign of a
// damaged entry.
class ZipEntryReader
{
public:
    // Largest size, stored or compressed, that readWhole() takes; bounds the memory it holds.
    static constexpr quint64 WholeSizeLimit = 4 * 1024 * 1024;
    // A streamed entry up to this size is inflated in one go when its compressed data came
    // with the header's read.
    static constexpr quint64 StreamInOneGoLimit = 1024 * 1024;

    explicit ZipEntryReader(int archiveFd);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader &) = delete;
    ZipEntryReader &operator=(const ZipEntryReader &) = delete;

    // Where the entry's data begins, when its local header is sound and the data ends before
    // dataLimit (the first byte of the next entry or of the central directory).
    std::optional<quint64> locateData(const CentralRecord &record, quint64 dataLimit);

    // The entry is one this reader reads: neither encrypted nor compressed by anything but
    // deflate. Everything else is libzip's.
    static bool reads(const CentralRecord &record);
    // The entry is read by readWhole(): neither encrypted nor compressed by anything but deflate,
    // and within WholeSizeLimit.
    static bool readsWhole(const CentralRecord &record);
    // Reads and checks the entry whole. False when the local header is not sound, the data runs
    // past its room, does not inflate to the stored size, or its CRC differs. In an archive of
    // small files the archive is read in long stretches, one read for many entries.
    [[nodiscard]] bool readWhole(const CentralRecord &record, quint64 dataLimit);
    // The entry's content after a successful readWhole(), valid until the next call.
    const char *wholeData() const { return m_wholeData; }
    qsizetype wholeSize() const { return m_wholeSize; }

    // Starts streaming the entry; false when it cannot be read: an unknown method, encryption,
    // a local header that is missing or whose data would run past dataLimit.
    [[nodiscard]] bool openEntry(const CentralRecord &record, quint64 dataLimit);
    // Up to size bytes of the entry's data; 0 at its end; -1 when the data is damaged, which
    // includes more or less data than the directory declares and a CRC that does not match.
    qint64 read(char *buffer, qint64 size);

private:
    struct DecompressorFree
    {
        void operator()(libdeflate_decompressor *decompressor) const noexcept;
    };

    // Bytes [offset, offset + length) of the archive, valid until the next call; nullptr when
    // the archive ends before.
    const char *stretchBytes(quint64 offset, qsizetype length);
    bool inflateInOneGo(const char *data, quint64 compressedSize);
    bool fillInput();
    qint64 finish();

    int m_fd;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> m_decompressor;

    // readWhole()
    std::vector<char> m_stretch;
    quint64 m_stretchStart = 0;
    qsizetype m_stretchFilled = 0;
    std::vector<char> m_inflated;
    const char *m_wholeData = nullptr;
    qsizetype m_wholeSize = 0;

    // openEntry() and read()
    std::unique_ptr<z_stream_s> m_stream;
    bool m_streamReady = false;
    std::vector<char> m_input;
    std::vector<char> m_inOneGo; // a small entry's data, inflated in one go
    bool m_isInOneGo = false;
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
