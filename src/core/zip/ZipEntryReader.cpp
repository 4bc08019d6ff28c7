/*
 * Reads zip entries directly with positioned reads and decompresses them with libdeflate or zlib.
 * There are two separate paths, each with its own buffers: readWhole() takes header and data from
 * a cached stretch of the file and hands out a pointer once the CRC matches, while openEntry()
 * prepares state that repeated read() calls consume. Both trust a data position only after
 * dataStartBehind() has checked the local header and the room up to dataLimit. In the streaming
 * path the verdict on size and CRC comes from finish(), so a caller must keep reading until read()
 * returns 0 or -1.
 */
#include "core/zip/ZipEntryReader.h"

#include "core/util/PosixIo.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <limits>
#include <new>
#include <optional>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr quint16 MethodStore = 0;
constexpr quint16 MethodDeflate = 8;
// Room read together with the local header in the hope that it holds the name, the extra
// field and all of a small entry's data: then one read serves the whole entry.
constexpr qint64 ExtraGuess = 64;
constexpr qsizetype InputSize = 256 * 1024;
// One read of readWhole() fetches at least this much, enough for hundreds of small entries.
constexpr qsizetype StretchLength = 1024 * 1024;

// Where the data begins behind the local header at the start of header, when the header is
// sound and the data ends before dataLimit.
std::optional<quint64> dataStartBehind(QByteArrayView header, const CentralRecord &record,
                                       quint64 dataLimit)
{
    using namespace ZipDirectoryCodec;
    // Checking the offset against dataLimit first keeps the subtraction below from wrapping. A
    // header cut short by a failed or short read is refused here too.
    if (record.localHeaderOffset >= dataLimit || header.size() < LocalHeaderSize ||
        valueAt<quint32>(header, 0) != LocalHeaderSignature)
        return std::nullopt;
    const quint64 room = dataLimit - record.localHeaderOffset;
    // The lengths come from the local header because its extra field may differ from the central
    // record's. A 5-byte name and 28 bytes of extra data put the data 30 + 5 + 28 = 63 bytes
    // behind the header's start.
    const quint64 headerLength = quint64(LocalHeaderSize) +
                                 valueAt<quint16>(header, LocalNameLengthOffset) +
                                 valueAt<quint16>(header, LocalExtraLengthOffset);
    // Compared without adding, so that a hostile size cannot wrap around.
    if (headerLength > room || record.compressedSize > room - headerLength)
        return std::nullopt;
    return record.localHeaderOffset + headerLength;
}

} // namespace

void ZipEntryReader::DecompressorFree::operator()(
    libdeflate_decompressor *decompressor) const noexcept
{
    libdeflate_free_decompressor(decompressor);
}

// make_unique zeroes the z_stream, so zlib finds null allocator fields and uses its own defaults
// when inflateInit2() runs later.
ZipEntryReader::ZipEntryReader(int archiveFd)
    : m_fd(archiveFd), m_decompressor(libdeflate_alloc_decompressor()),
      m_stream(std::make_unique<z_stream_s>()), m_input(InputSize)
{
    if (!m_decompressor)
        throw std::bad_alloc();
}

ZipEntryReader::~ZipEntryReader()
{
    // inflateEnd() may only follow a successful inflateInit2(), which happens when the first entry
    // is streamed through zlib.
    if (m_streamReady)
        inflateEnd(m_stream.get());
}

std::optional<quint64> ZipEntryReader::locateData(const CentralRecord &record, quint64 dataLimit)
{
    char header[ZipDirectoryCodec::LocalHeaderSize];
    const qint64 got = readFullyAt(m_fd, header, sizeof header, record.localHeaderOffset);
    // A negative result becomes a length of zero, which dataStartBehind() refuses as too short.
    return dataStartBehind(QByteArrayView(header, qMax<qint64>(got, 0)), record, dataLimit);
}

bool ZipEntryReader::reads(const CentralRecord &record)
{
    return !record.isEncrypted() &&
           (record.method == MethodStore || record.method == MethodDeflate);
}

bool ZipEntryReader::readsWhole(const CentralRecord &record)
{
    // Stored entries must have equal sizes because readWhole() runs the CRC over size bytes of the
    // stored data itself.
    return reads(record) && record.size <= WholeSizeLimit &&
           record.compressedSize <= WholeSizeLimit &&
           (record.method == MethodDeflate || record.size == record.compressedSize);
}

const char *ZipEntryReader::stretchBytes(quint64 offset, qsizetype length)
{
    // With a stretch of 500 bytes starting at 1000, a request for 100 bytes at 1400 is served from
    // memory, while one for 101 bytes causes a new read. The subtractions are ordered so that none
    // can wrap.
    if (offset >= m_stretchStart && offset - m_stretchStart <= quint64(m_stretchFilled) &&
        quint64(length) <= quint64(m_stretchFilled) - (offset - m_stretchStart))
        return m_stretch.data() + (offset - m_stretchStart);
    // Reading on past the request is what lets the following entries be served without another
    // read. Near the end of the file fewer bytes arrive, which is fine as long as the request
    // itself is covered.
    const qsizetype wanted = qMax(length, StretchLength);
    if (m_stretch.size() < size_t(wanted))
        m_stretch.resize(size_t(wanted));
    m_stretchStart = offset;
    // Zero until the read has succeeded, so that a failure leaves no stretch that a later call
    // would take for valid.
    m_stretchFilled = 0;
    const qint64 got = readFullyAt(m_fd, m_stretch.data(), wanted, offset);
    if (got < length)
        return nullptr;
    m_stretchFilled = qsizetype(got);
    return m_stretch.data();
}

bool ZipEntryReader::readWhole(const CentralRecord &record, quint64 dataLimit)
{
    // Cleared first, so that a failed call does not leave the previous entry's data on offer.
    m_wholeData = nullptr;
    m_wholeSize = 0;
    if (!readsWhole(record))
        return false;
    const qsizetype headerSize = ZipDirectoryCodec::LocalHeaderSize;
    const char *header = stretchBytes(record.localHeaderOffset, headerSize);
    if (!header)
        return false;
    const std::optional<quint64> dataStart =
        dataStartBehind(QByteArrayView(header, headerSize), record, dataLimit);
    if (!dataStart)
        return false;
    // This call may refill or move the buffer that header points into; header must not be used
    // from here on.
    const char *stored = stretchBytes(*dataStart, qsizetype(record.compressedSize));
    if (!stored)
        return false;
    // Stored data is not copied: the result points into the stretch buffer.
    const char *data = stored;
    if (record.method == MethodDeflate) {
        // At least one byte, so that an empty entry too has a buffer to name.
        if (m_inflated.size() < qMax<quint64>(record.size, 1))
            m_inflated.resize(qMax<quint64>(record.size, 1));
        // Without a length to report back, libdeflate insists on exactly the stored size.
        if (libdeflate_deflate_decompress(m_decompressor.get(), stored, record.compressedSize,
                                          m_inflated.data(), record.size,
                                          nullptr) != LIBDEFLATE_SUCCESS)
            return false;
        data = m_inflated.data();
    }
    if (libdeflate_crc32(0, data, record.size) != record.crc)
        return false;
    // Set last, after the CRC has matched. The pointer leads into m_stretch or m_inflated, both of
    // which the next readWhole() may overwrite.
    m_wholeData = data;
    m_wholeSize = qsizetype(record.size);
    return true;
}

bool ZipEntryReader::openEntry(const CentralRecord &record, quint64 dataLimit)
{
    // Every early return below leaves this set, so read() answers -1 for an entry that was not
    // opened.
    m_failed = true;
    if (!reads(record))
        return false;
    if (record.localHeaderOffset >= dataLimit)
        return false;
    // The header, the name, some extra field and the data in one read where they fit.
    const quint64 room = dataLimit - record.localHeaderOffset;
    // A 10-byte name and 500 compressed bytes ask for 30 + 10 + 64 + 500 = 604 bytes, cut to the
    // input buffer and to the room before dataLimit.
    const qint64 wanted =
        qint64(std::min<quint64>({room, quint64(InputSize),
                                  quint64(ZipDirectoryCodec::LocalHeaderSize) + record.nameLength +
                                      ExtraGuess + record.compressedSize}));
    const qint64 got = readFullyAt(m_fd, m_input.data(), wanted, record.localHeaderOffset);
    const std::optional<quint64> dataStartAt =
        dataStartBehind(QByteArrayView(m_input.data(), qMax<qint64>(got, 0)), record, dataLimit);
    if (!dataStartAt)
        return false;
    const quint64 dataStart = *dataStartAt - record.localHeaderOffset;

    // If the data starts at 40 in 604 bytes read, 564 follow but only the entry's own 500 count as
    // buffered. If a long extra field pushes the data's start beyond what was read, nothing is
    // buffered and fillInput() begins at the data.
    const quint64 buffered =
        std::min<quint64>(quint64(got) - std::min<quint64>(dataStart, got), record.compressedSize);
    m_inputPosition = qsizetype(std::min<quint64>(dataStart, quint64(got)));
    m_inputEnd = m_inputPosition + qsizetype(buffered);
    // The file offset and the remaining count continue exactly behind the buffered part; together
    // they must cover the compressed data once.
    m_fileOffset = record.localHeaderOffset + dataStart + buffered;
    m_compressedLeft = record.compressedSize - buffered;
    m_size = record.size;
    m_delivered = 0;
    m_expectedCrc = record.crc;
    m_crc = 0;
    m_method = record.method;
    m_ended = false;
    m_isInOneGo = false;
    if (m_method == MethodDeflate && m_compressedLeft == 0 && m_size <= StreamInOneGoLimit) {
        m_failed = !inflateInOneGo(m_input.data() + m_inputPosition, record.compressedSize);
        return true; // a failure shows when the data is read, as with a streamed entry
    }
    if (m_method == MethodDeflate) {
        // The zlib state is set up once and then reset for later entries, which saves its
        // allocations. Negative window bits select raw deflate data without a zlib header, the
        // form zip entries use.
        z_stream &stream = *m_stream;
        const int started =
            m_streamReady ? inflateReset(&stream) : inflateInit2(&stream, -MAX_WBITS);
        if (started != Z_OK)
            return false;
        m_streamReady = true;
    }
    m_failed = false;
    return true;
}

bool ZipEntryReader::inflateInOneGo(const char *data, quint64 compressedSize)
{
    m_inOneGo.resize(m_size);
    size_t produced = 0;
    // Because produced is passed, libdeflate also accepts output shorter than the buffer, so the
    // size has to be compared here. Output that is too long fails inside the call.
    if (libdeflate_deflate_decompress(m_decompressor.get(), data, size_t(compressedSize),
                                      m_inOneGo.data(), size_t(m_size),
                                      &produced) != LIBDEFLATE_SUCCESS ||
        produced != m_size)
        return false;
    m_isInOneGo = true;
    m_inputPosition = m_inputEnd; // all input is used
    return true;
}

// Refills the buffer from its start, and only once it is used up, since unread bytes would be
// overwritten. False means either no compressed bytes left or a failed read; read() tells them
// apart by m_compressedLeft.
bool ZipEntryReader::fillInput()
{
    if (m_inputPosition < m_inputEnd)
        return true;
    if (m_compressedLeft == 0)
        return false;
    const qint64 length = qint64(std::min<quint64>(m_compressedLeft, quint64(m_input.size())));
    // The counters below move only after a complete read.
    if (readFullyAt(m_fd, m_input.data(), length, m_fileOffset) != length)
        return false;
    m_inputPosition = 0;
    m_inputEnd = qsizetype(length);
    m_fileOffset += quint64(length);
    m_compressedLeft -= quint64(length);
    return true;
}

qint64 ZipEntryReader::read(char *buffer, qint64 size)
{
    if (m_failed)
        return -1;
    qint64 produced = 0;
    if (m_isInOneGo) {
        // Copies the next part of the finished buffer, so size may be smaller than the entry.
        produced = std::min(size, qint64(m_size - m_delivered));
        // An empty entry has no buffer at all, and memcpy must not see its null pointer.
        if (produced > 0)
            std::memcpy(buffer, m_inOneGo.data() + m_delivered, size_t(produced));
        // Keeps the loop below from running, as it would look for compressed input; later calls
        // still copy from the buffer above.
        m_ended = true;
    }
    while (produced < size && !m_ended) {
        // Data already produced in this call is still returned when a stored entry ends here; the
        // next call then yields nothing and reaches finish().
        if (!fillInput()) {
            if (m_method == MethodStore && m_compressedLeft == 0)
                m_ended = true; // stored data ends with the compressed size
            else {
                m_failed = true; // deflated data that stops before its end
                return -1;
            }
            break;
        }
        const qint64 available = m_inputEnd - m_inputPosition;
        if (m_method == MethodStore) {
            const qint64 count = std::min(available, size - produced);
            std::memcpy(buffer + produced, m_input.data() + m_inputPosition, size_t(count));
            m_inputPosition += qsizetype(count);
            produced += count;
            continue;
        }
        // The pointers are set anew in each round because the input may have been refilled and the
        // output position has moved. Counts are capped to zlib's uInt; what lies beyond is handled
        // by further rounds.
        z_stream &stream = *m_stream;
        stream.next_in = reinterpret_cast<Bytef *>(m_input.data() + m_inputPosition);
        stream.avail_in = uInt(std::min<qint64>(available, std::numeric_limits<uInt>::max()));
        stream.next_out = reinterpret_cast<Bytef *>(buffer + produced);
        stream.avail_out =
            uInt(std::min<qint64>(size - produced, std::numeric_limits<uInt>::max()));
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        // zlib counts avail_in and avail_out down, so the differences are what this round consumed
        // and produced.
        m_inputPosition += qsizetype(inBefore - stream.avail_in);
        produced += qint64(outBefore - stream.avail_out);
        if (result == Z_STREAM_END)
            m_ended = true;
        else if (result != Z_OK || (inBefore == stream.avail_in && outBefore == stream.avail_out)) {
            m_failed = true;
            return -1;
        }
    }
    // The CRC is carried from call to call over the bytes handed out, so the result does not
    // depend on how the caller divides its reads.
    m_crc = libdeflate_crc32(m_crc, buffer, size_t(produced));
    m_delivered += quint64(produced);
    // Excess data is reported as soon as the total passes the declared size, without waiting for
    // the stream's end.
    if (m_delivered > m_size) {
        m_failed = true;
        return -1;
    }
    // A call that yields nothing is taken for the end, so size must be greater than zero. The call
    // that returns the last bytes does not yet check the CRC.
    return produced > 0 ? produced : finish();
}

// At the end: all of the declared data and no more, and the CRC it was stored with.
qint64 ZipEntryReader::finish()
{
    const bool sound = m_delivered == m_size && m_crc == m_expectedCrc;
    // A sound entry keeps returning 0 on further calls, a damaged one -1.
    m_failed = !sound;
    return sound ? 0 : -1;
}
