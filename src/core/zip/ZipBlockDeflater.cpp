#include "core/zip/ZipBlockDeflater.h"

#include <QtGlobal>

namespace {

// Raw deflate (no zlib header), the largest window, as much memory as level 9 can use.
constexpr int RawWindowBits = -15;
constexpr int MemoryLevel = 9;
// What a sync flush adds after the block's data: an empty stored block, and the bits before it.
constexpr qsizetype SyncFlushBytes = 6;

} // namespace

ZipBlockDeflater::ZipBlockDeflater(int level)
{
    m_ready = deflateInit2(&m_stream, qBound(1, level, 9), Z_DEFLATED, RawWindowBits, MemoryLevel,
                           Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipBlockDeflater::~ZipBlockDeflater()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

bool ZipBlockDeflater::deflateBlock(const char *dictionary, qsizetype dictionaryLength,
                                    const char *input, qsizetype length, QByteArray &output)
{
    if (!m_ready || deflateReset(&m_stream) != Z_OK)
        return false;
    if (dictionaryLength > 0 &&
        deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef *>(dictionary),
                             uInt(qMin(dictionaryLength, DictionarySize))) != Z_OK)
        return false;
    output.resize(qsizetype(deflateBound(&m_stream, uLong(length))) + SyncFlushBytes);
    m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input));
    m_stream.avail_in = uInt(length);
    qsizetype written = 0;
    for (;;) {
        m_stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        m_stream.avail_out = uInt(output.size() - written);
        const int status = deflate(&m_stream, Z_SYNC_FLUSH);
        written = output.size() - qsizetype(m_stream.avail_out);
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        // Done when zlib took all input and had room left: the flush is complete then.
        if (m_stream.avail_in == 0 && m_stream.avail_out > 0)
            break;
        output.resize(output.size() * 2);
    }
    output.resize(written);
    return true;
}

QByteArray ZipBlockDeflater::finalBlock()
{
    // BFINAL = 1, fixed Huffman codes, then the end-of-block code (seven zero bits).
    return QByteArray("\x03\x00", 2);
}

QByteArray ZipBlockDeflater::storedBlockHeader(quint16 length)
{
    // BFINAL = 0 and type "stored" pad to the byte boundary; LEN and its complement follow.
    const quint16 complement = quint16(~length);
    const char header[5] = {0, char(length & 0xFF), char(length >> 8), char(complement & 0xFF),
                            char(complement >> 8)};
    return QByteArray(header, 5);
}
