#pragma once

#include "core/zip/ZipCentralDirectory.h"

#include <QtGlobal>

#include <memory>
#include <vector>

struct libdeflate_decompressor;

// Reads small entries that are neither encrypted nor compressed by anything but deflate whole
// into memory without libzip. In an archive of many small files libzip's seeks, reads and
// stream layers per entry cost more than the data; here the archive is read in long stretches,
// one read call for many entries stored one after the other, and the CRC is checked before any
// file is made. Larger entries go through libzip, whose streaming keeps memory flat.
class WholeEntryReader
{
public:
    // Largest size, stored or compressed, read whole; bounds the memory this reader holds.
    static constexpr quint64 SizeLimit = 4 * 1024 * 1024;

    explicit WholeEntryReader(int archive);
    ~WholeEntryReader();
    WholeEntryReader(const WholeEntryReader &) = delete;
    WholeEntryReader &operator=(const WholeEntryReader &) = delete;

    static bool handles(const CentralRecord &record);

    // Reads and checks the entry whose data must end before dataLimit (the next entry's local
    // header or the central directory). False when the local header is not sound, the data runs
    // past its room, does not inflate to the stored size, or its CRC differs.
    [[nodiscard]] bool read(const CentralRecord &record, quint64 dataLimit);
    // The entry's content after a successful read, valid until the next read.
    const char *data() const { return m_data; }
    qsizetype size() const { return m_size; }

private:
    // Bytes [offset, offset + length) of the archive, valid until the next call; nullptr when
    // the archive ends before.
    const char *bytes(quint64 offset, qsizetype length);

    struct DecompressorDeleter
    {
        void operator()(libdeflate_decompressor *decompressor) const noexcept;
    };

    int m_archive;
    std::vector<char> m_stretch;
    quint64 m_stretchStart = 0;
    qsizetype m_stretchFilled = 0;
    std::vector<char> m_inflated;
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> m_decompressor;
    const char *m_data = nullptr;
    qsizetype m_size = 0;
};
