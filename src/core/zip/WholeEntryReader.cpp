/*
 * Reads a zip entry whole into memory and yields it only when its size and CRC match its directory
 * record. read() fetches the local header and then the data through bytes(), which keeps one
 * stretch of the archive so that entries lying close together can share a system call. The result
 * lies in that stretch or in the inflate buffer; both are reused, so it holds only until the next
 * read().
 */
#include "core/zip/WholeEntryReader.h"

#include "core/zip/ZipDirectoryCodec.h"

#include <cerrno>
#include <libdeflate.h>
#include <unistd.h>

namespace {

constexpr quint16 StoredMethod = 0;
constexpr quint16 DeflateMethod = 8;
// One read call fetches at least this much, enough for hundreds of small entries.
constexpr qsizetype StretchLength = 1024 * 1024;

} // namespace

void WholeEntryReader::DecompressorDeleter::operator()(
    libdeflate_decompressor *decompressor) const noexcept
{
    libdeflate_free_decompressor(decompressor);
}

WholeEntryReader::WholeEntryReader(int archive)
    : m_archive(archive), m_decompressor(libdeflate_alloc_decompressor())
{}

WholeEntryReader::~WholeEntryReader() = default;

bool WholeEntryReader::handles(const CentralRecord &record)
{
    // A stored entry with two different sizes is refused because read() checksums record.size
    // bytes of the compressedSize bytes it fetched.
    return !record.isEncrypted() && record.size <= SizeLimit &&
           record.compressedSize <= SizeLimit &&
           (record.method == DeflateMethod ||
            (record.method == StoredMethod && record.size == record.compressedSize));
}

const char *WholeEntryReader::bytes(quint64 offset, qsizetype length)
{
    // Subtracting instead of adding keeps a huge offset from wrapping. With 500 bytes held from
    // 1000, a request for 100 at 1400 is served from memory, one for 101 reads anew.
    if (offset >= m_stretchStart && offset - m_stretchStart <= quint64(m_stretchFilled) &&
        quint64(length) <= quint64(m_stretchFilled) - (offset - m_stretchStart))
        return m_stretch.data() + (offset - m_stretchStart);
    const auto wanted = size_t(qMax(length, StretchLength));
    if (m_stretch.size() < wanted)
        m_stretch.resize(wanted);
    m_stretchStart = offset;
    m_stretchFilled = 0;
    // Ends once length bytes are there, even if fewer than wanted came, so a request near the end
    // of the archive still succeeds.
    while (m_stretchFilled < length) {
        const ssize_t got =
            ::pread(m_archive, m_stretch.data() + m_stretchFilled, wanted - size_t(m_stretchFilled),
                    off_t(offset + quint64(m_stretchFilled)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return nullptr;
        m_stretchFilled += got;
    }
    return m_stretch.data();
}

bool WholeEntryReader::read(const CentralRecord &record, quint64 dataLimit)
{
    using namespace ZipDirectoryCodec;
    m_data = nullptr;
    m_size = 0;
    if (!m_decompressor || !handles(record))
        return false;
    const char *header = bytes(record.localHeaderOffset, LocalHeaderSize);
    if (!header)
        return false;
    const QByteArrayView headerView(header, LocalHeaderSize);
    if (valueAt<quint32>(headerView, 0) != LocalHeaderSignature)
        return false;
    // The local header's own name and extra lengths count here, as they may differ from the
    // central ones. The header pointer is dead after the next bytes() call.
    const quint64 dataStart = record.localHeaderOffset + LocalHeaderSize +
                              valueAt<quint16>(headerView, LocalNameLengthOffset) +
                              valueAt<quint16>(headerView, LocalExtraLengthOffset);
    if (dataStart > dataLimit || record.compressedSize > dataLimit - dataStart)
        return false;
    const char *stored = bytes(dataStart, qsizetype(record.compressedSize));
    if (!stored)
        return false;
    if (record.method == StoredMethod) {
        m_data = stored;
    } else {
        // At least one byte, so that an empty entry too has a buffer to name.
        if (m_inflated.size() < qMax<quint64>(record.size, 1))
            m_inflated.resize(qMax<quint64>(record.size, 1));
        // Without a length to report back, libdeflate insists on exactly the stored size.
        if (libdeflate_deflate_decompress(m_decompressor.get(), stored, record.compressedSize,
                                          m_inflated.data(), record.size,
                                          nullptr) != LIBDEFLATE_SUCCESS)
            return false;
        m_data = m_inflated.data();
    }
    // The CRC covers the uncompressed data; on a mismatch m_size is still 0.
    if (libdeflate_crc32(0, m_data, record.size) != record.crc) {
        m_data = nullptr;
        return false;
    }
    m_size = qsizetype(record.size);
    return true;
}
