#include "core/zip/ZipBlockDeflater.h"

#include "core/zip/ByteEntropy.h"
#include "core/zip/ZipPrecompressor.h"

#include <QtGlobal>

#include <libdeflate.h>

namespace {

// Raw deflate (no zlib header), the largest window, as much memory as level 9 can use.
constexpr int RawWindowBits = -15;
constexpr int MemoryLevel = 9;
constexpr int StoredLevel = 0;
// Each part of a block is judged by how well it compresses at the fastest level, as whole files
// are by their start. The whole part: a sample shorter than deflate's window misses repeats
// that lie further apart (a sample of 16 KiB of a 24 KiB random pattern looks random).
constexpr qsizetype PartBytes = 64 * 1024;
// Text has about 4.5 bits of information per byte, compressed data nearly 8.
constexpr double EvenlySpreadBitsPerByte = 7.0;
// Room that zlib's output always gets beyond the input: block headers and the sync flush.
constexpr qsizetype OutputMargin = 1024;

} // namespace

void ZipBlockDeflater::SamplerDeleter::operator()(libdeflate_compressor *compressor) const noexcept
{
    libdeflate_free_compressor(compressor);
}

ZipBlockDeflater::ZipBlockDeflater(int level)
    : m_level(qBound(1, level, 9)), m_currentLevel(m_level),
      m_sampler(libdeflate_alloc_compressor(1))
{
    m_ready = deflateInit2(&m_stream, m_level, Z_DEFLATED, RawWindowBits, MemoryLevel,
                           Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipBlockDeflater::~ZipBlockDeflater()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

bool ZipBlockDeflater::isIncompressible(const char *data, qsizetype length)
{
    // Most data that compresses shows it by its byte frequencies, which cost a fraction of a
    // trial compression: only data whose bytes are spread almost evenly is tried (a random
    // pattern that repeats is spread evenly too, yet compresses).
    const double bitsPerByte = bytesEntropy(data, length);
    if (bitsPerByte < EvenlySpreadBitsPerByte)
        return false;

    const qsizetype sampled = length;
    if (!m_sampler)
        return false;
    const size_t bound = libdeflate_deflate_compress_bound(m_sampler.get(), size_t(sampled));
    if (m_sample.size() < qsizetype(bound))
        m_sample.resize(qsizetype(bound));
    const size_t deflated =
        libdeflate_deflate_compress(m_sampler.get(), data, size_t(sampled), m_sample.data(), bound);
    return deflated == 0 ||
           qsizetype(deflated) * 100 >= sampled * ZipPrecompressor::IncompressibleRatioPercent;
}

bool ZipBlockDeflater::deflateInto(int flush, QByteArray &output, qsizetype &written)
{
    for (;;) {
        if (output.size() - written < OutputMargin)
            output.resize(qMax(output.size() * 2, written + OutputMargin));
        m_stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        m_stream.avail_out = uInt(output.size() - written);
        const int status = deflate(&m_stream, flush);
        written = output.size() - qsizetype(m_stream.avail_out);
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
        // Done when zlib took all input and had room left: a flush is complete then.
        if (m_stream.avail_in == 0 && m_stream.avail_out > 0)
            return true;
    }
}

bool ZipBlockDeflater::setLevel(int level, QByteArray &output, qsizetype &written)
{
    if (level == m_currentLevel)
        return true;
    // zlib ends the current deflate block before the level changes; that needs output room.
    for (;;) {
        if (output.size() - written < OutputMargin)
            output.resize(qMax(output.size() * 2, written + OutputMargin));
        m_stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        m_stream.avail_out = uInt(output.size() - written);
        const qsizetype before = written;
        const int status = deflateParams(&m_stream, level, Z_DEFAULT_STRATEGY);
        written = output.size() - qsizetype(m_stream.avail_out);
        if (status == Z_OK)
            break;
        // Without output room zlib writes nothing; with room it must make progress.
        if (status != Z_BUF_ERROR || (written == before && m_stream.avail_out > 0))
            return false;
    }
    m_currentLevel = level;
    return true;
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
    if (output.size() < length + OutputMargin)
        output.resize(length + OutputMargin);
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < length; offset += PartBytes) {
        const qsizetype part = qMin(PartBytes, length - offset);
        // A short last part is judged with the data before it: alone, a few KiB of a pattern
        // that repeats further apart look random. A block shorter than one part is deflated.
        const qsizetype judgedFrom = qMax<qsizetype>(0, offset + part - PartBytes);
        const bool stored = offset + part - judgedFrom == PartBytes &&
                            isIncompressible(input + judgedFrom, PartBytes);
        m_stream.avail_in = 0; // a level change must not take this part with the old level
        if (!setLevel(stored ? StoredLevel : m_level, output, written))
            return false;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input + offset));
        m_stream.avail_in = uInt(part);
        if (!deflateInto(Z_NO_FLUSH, output, written))
            return false;
    }
    if (!deflateInto(Z_SYNC_FLUSH, output, written))
        return false;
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
