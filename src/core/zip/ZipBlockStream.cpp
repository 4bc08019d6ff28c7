/*
 * Hands out one raw deflate stream piece by piece. start() may fetch the first block early and
 * park it in m_first; next() uses that block first, then takes the remaining tickets in order,
 * folding each block's CRC and size into the running totals. Once the blocks end, the leftover
 * tickets are drained, growth of the file is read as stored blocks, and the final block closes the
 * stream.
 */
#include "core/zip/ZipBlockStream.h"

#include "core/util/SystemErrorText.h"
#include "core/zip/ZipBlockDeflater.h"

#include <cerrno>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The largest stored block deflate allows.
constexpr qint64 StoredBlockSize = 65535;

} // namespace

ZipBlockStream::ZipBlockStream(ZipPrecompressor &precompressor, int firstTicket, int blockCount,
                               qint64 sizeLimit)
    : m_precompressor(precompressor), m_nextTicket(firstTicket),
      m_endTicket(firstTicket + blockCount), m_sizeLimit(sizeLimit)
{}

bool ZipBlockStream::takeBlock(const std::function<bool()> &cancelRequested,
                               ZipPrecompressor::Result *block)
{
    if (m_hasFirst) {
        *block = std::move(m_first);
        m_hasFirst = false;
        return true;
    }
    if (!m_precompressor.take(m_nextTicket, cancelRequested, block))
        return false;
    // Advances only after a successful take, so a cancelled wait leaves the same ticket for the
    // next call.
    ++m_nextTicket;
    return true;
}

bool ZipBlockStream::start(const std::function<bool()> &cancelRequested)
{
    if (m_hasFirst || m_nextTicket >= m_endTicket)
        return true;
    if (!takeBlock(cancelRequested, &m_first))
        return false;
    m_hasFirst = true;
    // The failed block stays parked: next() meets it again and ends the stream there.
    if (m_first.state == ZipPrecompressor::Result::State::Failed)
        m_failure = m_first.reason;
    return true;
}

bool ZipBlockStream::next(const std::function<bool()> &cancelRequested, QByteArray *piece,
                          qint64 *fileBytes)
{
    piece->clear();
    *fileBytes = 0;
    if (m_complete)
        return true;
    while (!m_ended && (m_hasFirst || m_nextTicket < m_endTicket)) {
        ZipPrecompressor::Result block;
        if (!takeBlock(cancelRequested, &block))
            return false;
        if (block.state != ZipPrecompressor::Result::State::Ready) {
            m_failure = block.reason;
            m_ended = true;
            break;
        }
        // Joins two CRCs from the length of the second part alone, without the bytes; blocks must
        // therefore come in file order.
        m_crc = quint32(crc32_combine(m_crc, block.crc, z_off_t(block.size)));
        m_size += block.size;
        if (block.endOfFile) {
            m_ended = true;
            m_grownFile = std::move(block.grownFile);
        }
        // A block without deflated bytes is passed over, because an empty piece would tell the
        // caller that the stream is complete.
        if (!block.deflated.isEmpty()) {
            *piece = std::move(block.deflated);
            *fileBytes = block.size;
            return true;
        }
    }
    if (!discardRest(cancelRequested))
        return false;
    if (m_grownFile.isValid()) {
        *piece = readGrownPart(fileBytes);
        if (!piece->isEmpty())
            return true;
        m_grownFile = FileDescriptor();
    }
    *piece = ZipBlockDeflater::finalBlock();
    m_complete = true;
    return true;
}

QByteArray ZipBlockStream::readGrownPart(qint64 *fileBytes)
{
    // With a limit of 100000 and 65536 bytes done, 34464 are wanted; at or beyond the limit the
    // result is zero or negative.
    const qint64 wanted = qMin(StoredBlockSize, m_sizeLimit - m_size);
    if (wanted <= 0 || failed())
        return {};
    QByteArray data(wanted, Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::pread(m_grownFile.get(), data.data(), size_t(wanted), off_t(m_size));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        m_failure = systemErrorText(errno);
    if (n <= 0)
        return {};
    // A read may return less than wanted; header, CRC and size must all use n.
    data.truncate(n);
    m_crc = quint32(libdeflate_crc32(m_crc, data.constData(), size_t(n)));
    m_size += n;
    *fileBytes = n;
    return ZipBlockDeflater::storedBlockHeader(quint16(n)) + data;
}

bool ZipBlockStream::discardRest(const std::function<bool()> &cancelRequested)
{
    m_ended = true;
    m_hasFirst = false;
    ZipPrecompressor::Result block;
    while (m_nextTicket < m_endTicket) {
        if (!takeBlock(cancelRequested, &block))
            return false;
    }
    return true;
}
