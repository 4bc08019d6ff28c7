#include "core/zip/ZipEntrySource.h"

#include "core/util/SystemErrorText.h"
#include "core/zip/ZipWriteMonitor.h"
#include "core/zip/ZipWriterObserver.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Largest entry libzip writes without zip64 headers when it announces the size beforehand
// (deflate may grow data by a few bytes per 16 KiB block).
constexpr zip_uint64_t MaxPlainSize = 4293656963u;

} // namespace

ZipEntrySource::ZipEntrySource(ZipSourceItem item, ZipWriteMonitor &monitor)
    : m_item(std::move(item)), m_monitor(monitor)
{
    zip_error_init(&m_error);
}

ZipEntrySource::~ZipEntrySource()
{
    zip_error_fini(&m_error);
}

zip_source_t *ZipEntrySource::create(zip_t *zip)
{
    return zip_source_function(zip, &ZipEntrySource::callback, this);
}

zip_uint64_t ZipEntrySource::readLimit() const
{
    // An entry announced below the zip64 limit has a plain local header already written, so it
    // must stay below that limit even when the file grows meanwhile.
    return zip_uint64_t(m_item.size) <= MaxPlainSize ? MaxPlainSize
                                                     : std::numeric_limits<zip_uint64_t>::max();
}

zip_int64_t ZipEntrySource::callback(void *state, void *data, zip_uint64_t length,
                                     zip_source_cmd_t command) noexcept
{
    auto *self = static_cast<ZipEntrySource *>(state);
    return self->m_monitor.guarded(self->m_error,
                                   [&] { return self->dispatch(data, length, command); });
}

zip_int64_t ZipEntrySource::dispatch(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return open();
    case ZIP_SOURCE_READ:
        return read(data, length);
    case ZIP_SOURCE_CLOSE:
        close();
        return 0;
    case ZIP_SOURCE_STAT:
        return stat(data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

void ZipEntrySource::takeFrom(ZipPrecompressor *precompressor, int ticket)
{
    m_precompressor = precompressor;
    m_ticket = ticket;
}

void ZipEntrySource::takeBlocksFrom(ZipPrecompressor *precompressor, int firstTicket,
                                    int blockCount)
{
    const qint64 limit = qint64(
        std::min<zip_uint64_t>(readLimit(), zip_uint64_t(std::numeric_limits<qint64>::max())));
    m_blocks = std::make_unique<ZipBlockStream>(*precompressor, firstTicket, blockCount, limit);
}

bool ZipEntrySource::fetchPrecompressed()
{
    const auto cancelRequested = [this] { return m_monitor.askCancel(); };
    if (m_blocks && !m_blocksStarted) {
        if (!m_blocks->start(cancelRequested))
            return false;
        m_blocksStarted = true;
        if (m_blocks->failed()) {
            // Not even opened: the entry is written empty and removed afterwards.
            fail(m_blocks->failure());
            const bool discarded = m_blocks->discardRest(progressOrCancel());
            m_blocks.reset();
            return discarded;
        }
        return true;
    }
    if (m_precompressor == nullptr || m_ticket < 0)
        return true;
    if (!m_precompressor->take(m_ticket, cancelRequested, &m_deflated))
        return false;
    m_ticket = -1;
    m_deflatedSize = m_deflated.deflated.size();
    if (m_deflated.state == ZipPrecompressor::Result::State::Failed)
        fail(m_deflated.reason);
    return true;
}

bool ZipEntrySource::isPrecompressed() const
{
    return m_blocks != nullptr || m_deflated.state == ZipPrecompressor::Result::State::Ready;
}

zip_int64_t ZipEntrySource::stat(void *data, zip_uint64_t length)
{
    zip_stat_t *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
    if (st == nullptr)
        return -1;
    // libzip asks for the entry's form first thing when it writes the entry.
    if (!fetchPrecompressed()) {
        zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
        return -1;
    }
    zip_stat_init(st);
    st->mtime = time_t(m_item.mtime);
    st->valid |= ZIP_STAT_MTIME;
    if (m_blocks) {
        // Deflated in blocks: libzip copies the stream as it is and asks again for its CRC and
        // size once it has read all of it; until then the listed size decides the header form.
        const bool complete = m_blocks->isComplete();
        st->size = zip_uint64_t(complete ? m_blocks->size() : m_item.size);
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
        if (complete) {
            st->crc = m_blocks->crc();
            st->valid |= ZIP_STAT_CRC;
        }
        return sizeof(zip_stat_t);
    }
    if (isPrecompressed()) {
        // Deflated data with its sizes and CRC: libzip copies it as it is.
        st->size = zip_uint64_t(m_deflated.size);
        st->comp_size = zip_uint64_t(m_deflatedSize);
        st->crc = m_deflated.crc;
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        return sizeof(zip_stat_t);
    }
    // Before reading, the size found when the entry was added decides the header form;
    // afterwards libzip takes the size of the data really read.
    st->size = zip_uint64_t(m_item.size);
    st->valid |= ZIP_STAT_SIZE;
    return sizeof(zip_stat_t);
}

zip_int64_t ZipEntrySource::open()
{
    m_bytesRead = 0;
    if (m_monitor.askCancel()) {
        zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
        return -1;
    }
    m_pieceOffset = 0;
    if (m_deflated.state == ZipPrecompressor::Result::State::Ready) {
        m_piece = m_deflated.deflated;
        m_pieceFileBytes = m_deflated.size;
    }
    if (!m_item.isFolder && !m_failed && !isPrecompressed()) {
        // O_NONBLOCK: a file replaced by a FIFO since it was listed must not block the open.
        m_fd = FileDescriptor(
            ::open(m_item.nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st
        {
        };
        if (!m_fd.isValid()) {
            fail(SystemErrorText(errno));
            return 0;
        }
        if (::fstat(m_fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fail(ZipPrecompressor::noLongerAFileText());
            return 0;
        }
    }
    if (!m_failed && !m_notified) {
        m_notified = true;
        m_monitor.observer().storeNotification(m_item);
    }
    return 0;
}

zip_int64_t ZipEntrySource::read(void *data, zip_uint64_t length)
{
    if (isPrecompressed())
        return readPrecompressed(data, length);
    if (!m_fd.isValid())
        return 0;
    const zip_uint64_t left = readLimit() - m_bytesRead;
    const size_t wanted = size_t(std::min<zip_uint64_t>(length, left));
    if (wanted == 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(m_fd.get(), data, wanted);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        fail(SystemErrorText(errno));
        return 0;
    }
    m_bytesRead += zip_uint64_t(n);
    if (!m_monitor.advance(n)) {
        zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
        return -1;
    }
    return n;
}

std::function<bool()> ZipEntrySource::progressOrCancel()
{
    // Waits for blocks take most of a large file's time: the progress must go on showing then,
    // and asking for a cancel must not put that off (both share the monitor's interval).
    return [this] { return !m_monitor.advance(0); };
}

zip_int64_t ZipEntrySource::readPrecompressed(void *data, zip_uint64_t length)
{
    if (m_pieceOffset == m_piece.size() && m_blocks) {
        if (!m_blocks->next(progressOrCancel(), &m_piece, &m_pieceFileBytes)) {
            zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        m_pieceOffset = 0;
        if (m_blocks->failed())
            fail(m_blocks->failure()); // the stream is complete still; the entry goes later
    }
    const qint64 n = qMin(qint64(length), m_piece.size() - m_pieceOffset);
    if (n <= 0)
        return 0;
    std::memcpy(data, m_piece.constData() + m_pieceOffset, size_t(n));
    // Progress counts source bytes, of which this part of the piece stands for its share.
    const qint64 fileBytesBefore = m_pieceFileBytes * m_pieceOffset / m_piece.size();
    m_pieceOffset += n;
    const qint64 fileBytes = m_pieceFileBytes * m_pieceOffset / m_piece.size() - fileBytesBefore;
    if (!m_monitor.advance(fileBytes)) {
        zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
        return -1;
    }
    return n;
}

void ZipEntrySource::close()
{
    m_piece = QByteArray();
    if (m_blocks) {
        if (m_blocks->isComplete() && !m_failed && m_blocks->size() != m_item.size)
            m_monitor.observer().sourceChanged(m_item);
        return;
    }
    if (isPrecompressed()) {
        m_deflated.deflated = QByteArray(); // written; the sizes and CRC stay for libzip
        if (m_deflated.size != m_item.size)
            m_monitor.observer().sourceChanged(m_item);
        return;
    }
    if (!m_fd.isValid())
        return;
    m_fd = FileDescriptor();
    if (m_failed)
        return;
    if (m_bytesRead != zip_uint64_t(m_item.size))
        m_monitor.observer().sourceChanged(m_item);
}

void ZipEntrySource::fail(const QString &reason)
{
    m_fd = FileDescriptor();
    if (m_failed)
        return;
    m_failed = true;
    m_monitor.noteFailedSource();
    m_monitor.observer().sourceFailed(m_item, reason);
}
