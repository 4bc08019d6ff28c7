/*
 * Turns one listed item into one archive entry and reports what became of it. store() picks the
 * route: folders become empty entries, planned files are taken from the precompressor whole or as
 * a run of blocks, and the rest are read here piece by piece. A whole file that the precompressor
 * hands back falls through to reading here. The writer, the monitor and its observer are shared by
 * all routes, and the store notification comes before the entry is given to the writer. A monitor
 * that refuses to advance ends a route as Cancelled.
 */
#include "core/zip/ZipEntrySource.h"

#include "core/util/SystemErrorText.h"
#include "core/zip/ZipBlockStream.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipSourceItem.h"
#include "core/zip/ZipWriteMonitor.h"
#include "core/zip/ZipWriterObserver.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Bytes per read; a quarter of it, 64 KiB, is the least output room given to each deflate call.
constexpr qsizetype ReadPiece = 256 * 1024;

// An entry announced below the zip64 limit gets plain headers, so it must stay below that limit
// even when the file grows meanwhile.
qint64 readLimit(qint64 listedSize)
{
    return listedSize <= ZipStreamWriter::PlainSizeLimit ? ZipStreamWriter::PlainSizeLimit
                                                         : std::numeric_limits<qint64>::max();
}

// A raw deflate stream (no zlib header) for a file read here; ends itself.
class RawDeflater
{
public:
    explicit RawDeflater(int level)
    {
        // Window bits of -15 ask zlib for a 32 KiB window without header or trailer, as zip
        // entries keep their CRC and sizes in their own headers.
        m_ready = deflateInit2(&m_stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~RawDeflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    // A copy would share zlib's internal state, and both destructors would end it.
    RawDeflater(const RawDeflater &) = delete;
    RawDeflater &operator=(const RawDeflater &) = delete;

    bool isReady() const { return m_ready; }
    // Deflates input (all of it) into output, which is replaced; finish ends the stream.
    bool deflate(QByteArrayView input, bool finish, QByteArray &output)
    {
        // Emptied but not released, so one buffer can serve every piece of a file.
        output.resize(0);
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        m_stream.avail_in = uInt(input.size());
        const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            const qsizetype before = output.size();
            // Room for the whole remaining input, or 64 KiB if that is more: a 256 KiB piece gets
            // 256 KiB, the empty last piece 64 KiB. Output that does not fit goes through another
            // round, which appends.
            const qsizetype room = qMax<qsizetype>(ReadPiece / 4, qsizetype(m_stream.avail_in));
            output.resize(before + room);
            m_stream.next_out = reinterpret_cast<Bytef *>(output.data() + before);
            m_stream.avail_out = uInt(room);
            const int result = ::deflate(&m_stream, flush);
            output.resize(before + room - qsizetype(m_stream.avail_out));
            if (result == Z_STREAM_END)
                return true;
            // Z_BUF_ERROR only means that no progress was possible, for instance when the round
            // before used up the input and exactly filled the output. The test below then ends the
            // loop.
            if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
            // Unused output room shows that zlib has nothing more to give for now. Without finish
            // it may still hold input back, which comes out with a later piece.
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
                return !finish || result == Z_STREAM_END;
        }
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

} // namespace

ZipEntrySource::ZipEntrySource(ZipStreamWriter &writer, ZipWriteMonitor &monitor,
                               ZipPrecompressor *precompressor, int level)
    : m_writer(writer), m_monitor(monitor), m_precompressor(precompressor), m_level(level)
{}

ZipStreamWriter::Entry ZipEntrySource::entryOf(const ZipSourceItem &item)
{
    return {item.storedBytes, item.mtime, item.mode, item.isFolder};
}

ZipEntrySource::Outcome ZipEntrySource::written(bool ok) const
{
    if (ok)
        return Outcome::Written;
    // The writer reports a cancel through the same false as a real write error, and only its error
    // code tells them apart.
    return m_writer.error() == ECANCELED ? Outcome::Cancelled : Outcome::WriteFailed;
}

ZipEntrySource::Outcome ZipEntrySource::sourceFailed(const ZipSourceItem &item,
                                                     const QString &reason)
{
    m_monitor.noteFailedSource();
    m_monitor.observer().sourceFailed(item, reason);
    return Outcome::SourceFailed;
}

ZipEntrySource::Outcome ZipEntrySource::store(const ZipSourceItem &item, int ticket)
{
    // Between entries the window may take its time to answer.
    if (m_monitor.askCancel())
        return Outcome::Cancelled;
    if (item.isFolder) {
        m_monitor.observer().storeNotification(item);
        return written(m_writer.addEntry(entryOf(item), ZipStreamWriter::Method::Stored, {}, 0, 0));
    }
    // A negative ticket means the item was not planned, so there is no result to wait for.
    if (m_precompressor != nullptr && ticket >= 0) {
        if (item.size > ZipPrecompressor::MaxFileSize)
            return storeBlocks(item, ticket);
        bool fromFile = false;
        const Outcome outcome = storeWhole(item, ticket, &fromFile);
        // Only the hand-back continues to the file; a real failure has been reported by now and
        // must not be tried again.
        if (!fromFile)
            return outcome;
    }
    return storeFromFile(item);
}

ZipEntrySource::Outcome ZipEntrySource::storeWhole(const ZipSourceItem &item, int ticket,
                                                   bool *fromFile)
{
    ZipPrecompressor::Result result;
    // Waits for the result; the callback lets a cancel end the wait.
    if (!m_precompressor->take(
            ticket, [this] { return m_monitor.askCancel(); }, &result))
        return Outcome::Cancelled;
    switch (result.state) {
    case ZipPrecompressor::Result::State::Failed:
        return sourceFailed(item, result.reason);
    case ZipPrecompressor::Result::State::Ready:
        break;
    default:
        // Grown past what is deflated whole since it was listed: read here as it is now.
        *fromFile = true;
        // A placeholder: with fromFile set, store() ignores this outcome, and nothing has been
        // reported or written yet.
        return Outcome::SourceFailed;
    }
    m_monitor.observer().storeNotification(item);
    if (!m_writer.addEntry(entryOf(item), ZipStreamWriter::Method::Deflated, result.deflated,
                           result.crc, result.size))
        return written(false);
    // The entry is valid with the size really read; the observer only learns that it differs from
    // the listing.
    if (result.size != item.size)
        m_monitor.observer().sourceChanged(item);
    // A cancel noticed here comes after the entry was added, so the outcome is Cancelled although
    // its data was handed over.
    return m_monitor.advance(result.size) ? Outcome::Written : Outcome::Cancelled;
}

ZipEntrySource::Outcome ZipEntrySource::storeBlocks(const ZipSourceItem &item, int firstTicket)
{
    // The blocks hold consecutive tickets from firstTicket on, as many as the listed size needs.
    ZipBlockStream stream(*m_precompressor, firstTicket, ZipPrecompressor::blockCount(item.size),
                          readLimit(item.size));
    // Waits for blocks take most of a large file's time: the progress must go on showing then,
    // and asking for a cancel must not put that off (both share the monitor's interval).
    const auto progressOrCancel = [this] { return !m_monitor.advance(0); };
    if (!stream.start(progressOrCancel))
        return Outcome::Cancelled;
    // A stream that has already failed is not announced as being stored.
    if (!stream.failed())
        m_monitor.observer().storeNotification(item);
    const Outcome outcome =
        m_writer.addBlockStream(entryOf(item), stream, item.size, progressOrCancel,
                                [this](qint64 fileBytes) { return m_monitor.advance(fileBytes); });
    // Without a failure of the stream itself, the source was refused for its size, hence the EFBIG
    // text.
    if (outcome == Outcome::SourceFailed)
        return sourceFailed(item, stream.failed() ? stream.failure() : systemErrorText(EFBIG));
    if (outcome == Outcome::Written && stream.size() != item.size)
        m_monitor.observer().sourceChanged(item);
    return outcome;
}

ZipEntrySource::Outcome ZipEntrySource::storeFromFile(const ZipSourceItem &item)
{
    // O_NONBLOCK: a file replaced by a FIFO since it was listed must not block the open.
    const FileDescriptor fd(::open(item.nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return sourceFailed(item, systemErrorText(errno));
    struct stat st
    {
    };
    // Checked on the open descriptor rather than the path, so the file checked is the one read
    // below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return sourceFailed(item, ZipPrecompressor::noLongerAFileText());

    // A file listed empty is stored, as every zip tool stores empty files.
    const bool deflate = m_level > 0 && item.size > 0;
    // A file listed empty that has grown since keeps the stored method, so its new bytes go in
    // uncompressed. Levels above 9 are brought down to 9.
    RawDeflater deflater(deflate ? qBound(1, m_level, 9) : 1);
    if (deflate && !deflater.isReady())
        return sourceFailed(item, systemErrorText(ENOMEM));
    m_monitor.observer().storeNotification(item);
    // The header goes out with the listed size; the real size and CRC follow in finishEntry().
    if (!m_writer.beginEntry(entryOf(item),
                             deflate ? ZipStreamWriter::Method::Deflated
                                     : ZipStreamWriter::Method::Stored,
                             item.size))
        return written(false);

    const qint64 limit = readLimit(item.size);
    QByteArray buffer(ReadPiece, Qt::Uninitialized);
    QByteArray deflated;
    uLong crc = crc32(0, nullptr, 0);
    qint64 total = 0;
    for (;;) {
        // Shrinks near the limit: with 100 bytes left, 100 are asked for. At the limit it is 0, no
        // read takes place and n stays 0, which ends the entry as the end of the file would.
        const qint64 wanted = qMin<qint64>(ReadPiece, limit - total);
        ssize_t n = 0;
        if (wanted > 0) {
            do {
                n = ::read(fd.get(), buffer.data(), size_t(wanted));
            } while (n < 0 && errno == EINTR);
        }
        if (n < 0) {
            // Saved first, because dropping the entry may change errno.
            const int error = errno;
            m_writer.dropEntry();
            return sourceFailed(item, systemErrorText(error));
        }
        const QByteArrayView data(buffer.constData(), n);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.data()), uInt(n));
        total += n;
        // The empty piece still passes through the deflater, as that call flushes what zlib holds
        // and ends the stream.
        const bool last = n == 0;
        if (deflate) {
            if (!deflater.deflate(data, last, deflated)) {
                m_writer.dropEntry();
                return sourceFailed(item, systemErrorText(ENOMEM));
            }
            if (!m_writer.writeData(deflated))
                return written(false);
        } else if (!m_writer.writeData(data)) {
            return written(false);
        }
        if (last)
            break;
        // Unlike a failed write, a cancel here finds the entry open, so it has to be dropped.
        if (!m_monitor.advance(n)) {
            m_writer.dropEntry();
            return Outcome::Cancelled;
        }
    }
    if (!m_writer.finishEntry(quint32(crc), total)) {
        // A refusal without a writer error concerns this file alone: it is reported as too large,
        // and the outcome is SourceFailed rather than WriteFailed.
        if (m_writer.error() != 0)
            return written(false);
        return sourceFailed(item, systemErrorText(EFBIG));
    }
    if (total != item.size)
        m_monitor.observer().sourceChanged(item);
    return Outcome::Written;
}
