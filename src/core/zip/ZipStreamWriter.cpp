/*
 * Writes a zip archive front to back: a local header and data for each entry, then the central
 * directory and the end records. An entry arrives whole, in pieces through begin, write and
 * finish, from a block stream, or copied still compressed from another archive. Its record joins
 * the chunked list only after its data is written, while its name and extra fields lie in an arena
 * that the directory is later built from. One entry at most is open at a time, and starting
 * another or finishing the archive drops it. Write errors and cancelling are noted in the shared
 * output, which later calls check.
 */
#include "core/zip/ZipStreamWriter.h"

#include "core/util/PosixIo.h"
#include "core/util/ReadAheadFile.h"
#include "core/zip/ZipBlockStream.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipDirectoryCodec.h"
#include "core/zip/ZipTimestamp.h"

#include <cerrno>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZipDirectoryCodec;

constexpr quint32 DataDescriptorSignature = 0x08074b50;
constexpr quint16 DataDescriptorFlag = 0x0008;
constexpr quint16 Utf8Flag = 0x0800;
constexpr quint16 UnixHost = 3;
constexpr quint16 VersionStored = 10;
constexpr quint16 VersionDeflated = 20;
constexpr quint16 VersionZip64 = 45;
constexpr quint32 DosFolderAttribute = 0x10;
constexpr quint32 DosReadOnlyAttribute = 0x01;
// Copied data moves in pieces of 1 MiB; the cancel check is asked before each one, so this also
// bounds how much is copied after a request to stop.
constexpr qint64 CopyPiece = 1024 * 1024;
// 1980-01-01 00:00, the earliest DOS date, and 2107-12-31 23:59:58, the latest.
constexpr quint16 EarliestDosDate = (1 << 5) | 1;
constexpr quint16 LatestDosDate = (127 << 9) | (12 << 5) | 31;
// DOS time counts seconds in steps of two, so 29 stands for 58 seconds.
constexpr quint16 LatestDosTime = (23 << 11) | (59 << 5) | 29;

// The marker itself counts as too large: stored in a 32-bit field it would tell a reader to look
// for the value in a zip64 field.
bool needsZip64(quint64 value)
{
    return value >= Zip64Marker;
}

quint32 field32(quint64 value)
{
    return needsZip64(value) ? Zip64Marker : quint32(value);
}

void append16(QByteArray &bytes, quint16 value)
{
    char data[2];
    qToLittleEndian(value, data);
    bytes.append(data, 2);
}

void append32(QByteArray &bytes, quint32 value)
{
    char data[4];
    qToLittleEndian(value, data);
    bytes.append(data, 4);
}

void append64(QByteArray &bytes, quint64 value)
{
    char data[8];
    qToLittleEndian(value, data);
    bytes.append(data, 8);
}

// The UTF-8 flag only where it tells a reader something: a name beyond ASCII that is valid
// UTF-8. Other names are their bytes, which readers on Linux restore as they are; a name with
// control characters is kept as bytes too, so no reader turns it into text of its own making.
bool wantsUtf8Flag(QByteArrayView name)
{
    // A name such as "a.txt" needs no flag, "ä" stored as C3 A4 gets it, and a lone E4 byte does
    // not, being no valid UTF-8. One control character rules the flag out whatever else the name
    // holds.
    bool beyondAscii = false;
    for (const char c : name) {
        const uchar byte = uchar(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        beyondAscii = beyondAscii || byte >= 0x80;
    }
    return beyondAscii && name.isValidUtf8();
}

// The local DOS time of a modification time, rounded up to even seconds as the update compares
// it, within the range a DOS date can hold.
void dosDateTime(qint64 mtime, quint16 *time, quint16 *date)
{
    // The latest time the extended timestamp holds is odd: its DOS time rounds down instead,
    // so that the two fields never name different ends of the range.
    qint64 dosTime = ZipTimestamp::dosRounded(mtime);
    // For example, 2147483647 would round up to 2147483648, which no longer fits the signed 32-bit
    // timestamp; it becomes 2147483646 here.
    if (dosTime > std::numeric_limits<qint32>::max() && mtime <= std::numeric_limits<qint32>::max())
        dosTime = mtime & ~qint64(1);
    const time_t rounded = time_t(dosTime);
    tm local{};
    // tm_year counts from 1900, so 80 is 1980. A time that cannot be converted gets the earliest
    // date as well, since the header fields must hold something.
    if (::localtime_r(&rounded, &local) == nullptr || local.tm_year < 80) {
        *date = EarliestDosDate;
        *time = 0;
        return;
    }
    // The year 2107 still passes: tm_year 207 less 80 gives 127, the most that the seven year bits
    // can hold.
    if (local.tm_year > 207) {
        *date = LatestDosDate;
        *time = LatestDosTime;
        return;
    }
    *date = quint16(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = quint16((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// An extra field is its id, the length of its data and the data, the length not counting those
// four leading bytes. New entries carry the same field in the local header and in the central
// directory.
QByteArray timestampField(qint64 mtime)
{
    const QByteArray data = ZipTimestamp::fieldData(mtime);
    QByteArray field;
    append16(field, ZipTimestamp::ExtraFieldId);
    append16(field, quint16(data.size()));
    return field + data;
}

// The extra fields without any zip64 field, which the writer makes itself; empty when the
// fields are damaged.
QByteArray withoutZip64(QByteArrayView extra)
{
    QByteArray kept;
    // The view passed in starts behind the field's id and length, so stepping back 4 bytes and
    // taking 4 more copies the field with its own header.
    const bool whole = forEachExtraField(extra, [&](quint16 id, QByteArrayView data) {
        if (id != Zip64ExtraId)
            kept += extra.sliced(data.data() - extra.data() - 4, data.size() + 4);
        return true;
    });
    return whole ? kept : QByteArray();
}

} // namespace

ZipStreamWriter::ZipStreamWriter(int fd) : m_output(fd) {}

// Without a check, or with an empty function, copying runs on without asking.
void ZipStreamWriter::setCancelCheck(std::function<bool()> cancelRequested)
{
    m_cancelRequested = std::move(cancelRequested);
}

// A yes is also recorded as ECANCELED in the output, so the caller need only pass the outcome on.
bool ZipStreamWriter::cancelRequested()
{
    if (m_cancelRequested && m_cancelRequested()) {
        m_output.fail(ECANCELED);
        return true;
    }
    return false;
}

// Fills in what the entry alone determines. The CRC, the sizes and the header offset stay unset
// until the caller or writeLocalHeader() knows them.
ZipStreamWriter::Record ZipStreamWriter::newRecord(const Entry &entry, Method method) const
{
    Record record;
    record.method = quint16(method);
    record.versionNeeded = method == Method::Stored ? VersionStored : VersionDeflated;
    record.flags = wantsUtf8Flag(entry.name) ? Utf8Flag : 0;
    dosDateTime(entry.mtime, &record.dosTime, &record.dosDate);
    const quint32 type = entry.isFolder ? S_IFDIR : S_IFREG;
    // The upper 16 bits hold the Unix mode with its file type, the low byte the DOS attributes. A
    // folder with mode 0755 gives 0x41ED0010; a file with mode 0444 gives 0x81240001, read-only
    // because its owner may not write.
    record.externalAttributes = ((type | (entry.mode & 07777)) << 16) |
                                (entry.isFolder ? DosFolderAttribute : 0) |
                                ((entry.mode & S_IWUSR) == 0 ? DosReadOnlyAttribute : 0);
    return record;
}

// Builds only the first 26 bytes and stops before the name and extra lengths. The result has the
// same length whatever the arguments, so finishEntry() can lay it over the header written earlier
// without disturbing what follows.
QByteArray ZipStreamWriter::localHeaderFields(const Record &record, bool zip64,
                                              bool descriptor) const
{
    // Signature to the CRC and sizes; with a data descriptor they are zero here.
    QByteArray fields;
    fields.reserve(LocalHeaderSize);
    append32(fields, LocalHeaderSignature);
    append16(fields, record.versionNeeded);
    append16(fields, record.flags);
    append16(fields, record.method);
    append16(fields, record.dosTime);
    append16(fields, record.dosDate);
    append32(fields, descriptor ? 0 : record.crc);
    // The zip64 marker wins over the zeros of a data descriptor, because the sizes then belong in
    // the zip64 field that follows the name.
    append32(fields, zip64 ? Zip64Marker : descriptor ? 0 : quint32(record.compressedSize));
    append32(fields, zip64 ? Zip64Marker : descriptor ? 0 : quint32(record.size));
    return fields;
}

// Besides writing, this sets the offset, the version and the descriptor flag in the caller's
// record. The record must therefore be kept after this call, not before it, or the directory would
// disagree with the header.
bool ZipStreamWriter::writeLocalHeader(Record &record, QByteArrayView name, QByteArrayView extra,
                                       bool zip64, bool descriptor)
{
    // Both lengths are 16-bit fields. The 20 bytes are the zip64 field: 4 for its id and length,
    // 16 for two 64-bit sizes.
    if (name.size() > 0xFFFF || extra.size() + (zip64 ? 20 : 0) > 0xFFFF) {
        m_output.fail(ENAMETOOLONG);
        return false;
    }
    record.localHeaderOffset = m_output.position();
    // A local header does not store its own offset, so a large offset raises only the version
    // here; writeDirectory() adds the zip64 value for it.
    if (zip64 || needsZip64(record.localHeaderOffset))
        record.versionNeeded = VersionZip64;
    if (descriptor)
        record.flags |= DataDescriptorFlag;
    QByteArray header = localHeaderFields(record, zip64, descriptor);
    append16(header, quint16(name.size()));
    append16(header, quint16(extra.size() + (zip64 ? 20 : 0)));
    header.append(name.data(), name.size());
    // The zip64 field comes before the other extra fields because finishEntry() computes its place
    // from the name length alone. Inside it the full size precedes the compressed one, the reverse
    // of the order in the fixed fields.
    if (zip64) {
        append16(header, Zip64ExtraId);
        append16(header, 16);
        append64(header, descriptor ? 0 : record.size);
        append64(header, descriptor ? 0 : record.compressedSize);
    }
    header.append(extra.data(), extra.size());
    return m_output.write(header);
}

// Called once the entry's data is out, so a failed entry is not listed. The name and the extra
// fields go into the arena as one run, which lets a single position find both.
void ZipStreamWriter::keep(const Record &record, QByteArrayView name, QByteArrayView centralExtra)
{
    Record kept = record;
    kept.nameLength = quint16(name.size());
    kept.extraLength = quint16(centralExtra.size());
    kept.arenaPosition = m_arena.append(name, centralExtra);
    pushRecord(kept);
}

void ZipStreamWriter::pushRecord(Record record)
{
    // Zero means that no value was taken over from another archive. A deflated entry then gets
    // 0x0314: host 3 in the high byte, version 20 in the low one.
    if (record.versionMadeBy == 0)
        record.versionMadeBy = quint16((UnixHost << 8) | record.versionNeeded);
    // Each chunk is reserved in full and replaced by a new one when full, so adding a record does
    // not move the earlier ones, however many there are.
    if (m_records.empty() || qsizetype(m_records.back().size()) == RecordsPerChunk) {
        m_records.emplace_back();
        m_records.back().reserve(size_t(RecordsPerChunk));
    }
    m_records.back().push_back(record);
    ++m_count;
}

// For data that is complete in memory and already in the form the method names; crc and size
// describe the content before compression. As all values are known, the header is final at once
// and needs neither a patch nor a descriptor.
bool ZipStreamWriter::addEntry(const Entry &entry, Method method, QByteArrayView data, quint32 crc,
                               qint64 size)
{
    if (m_isOpen)
        dropEntry();
    Record record = newRecord(entry, method);
    record.crc = crc;
    record.size = quint64(size);
    record.compressedSize = quint64(data.size());
    const bool zip64 = needsZip64(record.size) || needsZip64(record.compressedSize);
    const QByteArray timestamp = timestampField(entry.mtime);
    if (!writeLocalHeader(record, entry.name, timestamp, zip64, false) || !m_output.write(data))
        return false;
    keep(record, entry.name, timestamp);
    return true;
}

bool ZipStreamWriter::beginEntry(const Entry &entry, Method method, qint64 expectedSize)
{
    if (m_isOpen)
        dropEntry();
    m_open = OpenEntry();
    m_open.record = newRecord(entry, method);
    // This has to be settled before the data is seen: the zip64 field takes up room in the header,
    // and that room cannot be added later.
    m_open.zip64 = expectedSize > PlainSizeLimit;
    // Where the header cannot be patched once it has left the buffer, it announces a data
    // descriptor; finishEntry() takes the announcement back if the header is still buffered.
    m_open.descriptor = !m_output.canSeek();
    const QByteArray timestamp = timestampField(entry.mtime);
    if (!writeLocalHeader(m_open.record, entry.name, timestamp, m_open.zip64, m_open.descriptor))
        return false;
    // The name and extra go to the arena now; a dropped entry leaves them unused there.
    m_open.record.nameLength = quint16(entry.name.size());
    m_open.record.extraLength = quint16(timestamp.size());
    m_open.record.arenaPosition = m_arena.append(entry.name, timestamp);
    // Set only now, so a header that could not be written leaves no entry open.
    m_isOpen = true;
    return true;
}

// Takes bytes already in the entry's stored form. Their count becomes the compressed size in
// finishEntry(), so data written past this method would make that size wrong.
bool ZipStreamWriter::writeData(QByteArrayView data)
{
    if (!m_isOpen || !m_output.write(data))
        return false;
    m_open.written += quint64(data.size());
    return true;
}

// Completes the header now that the CRC and sizes are known, either by patching it or by a
// descriptor behind the data, and only then lists the entry.
bool ZipStreamWriter::finishEntry(quint32 crc, qint64 size)
{
    if (!m_isOpen || m_output.failed())
        return false;
    Record &record = m_open.record;
    record.crc = crc;
    record.size = quint64(size);
    record.compressedSize = m_open.written;
    // The entry outgrew its expected size and its header has no room for 64-bit sizes. It is
    // dropped whole; addBlockStream() tells this from a write error by asking whether the output
    // failed.
    if (!m_open.zip64 && (needsZip64(record.size) || needsZip64(record.compressedSize))) {
        dropEntry();
        return false;
    }
    bool descriptor = m_open.descriptor;
    if (descriptor) {
        // Still in the buffer: the header gets its values after all.
        record.flags &= quint16(~DataDescriptorFlag);
        // The patch fails when the header has already left the buffer. The flag is then set again,
        // because the central record must announce the descriptor just as the written header does.
        if (m_output.patch(record.localHeaderOffset,
                           localHeaderFields(record, m_open.zip64, false)))
            descriptor = false;
        else
            record.flags |= DataDescriptorFlag;
    } else if (!m_output.patch(record.localHeaderOffset,
                               localHeaderFields(record, m_open.zip64, false))) {
        return false;
    }
    if (m_open.zip64 && !descriptor) {
        QByteArray sizes;
        append64(sizes, record.size);
        append64(sizes, record.compressedSize);
        // Skips the fixed header, the name and the 4 bytes of the field's id and length. With the
        // header at 100 and a 5-byte name, the sizes start at 100 + 30 + 5 + 4 = 139.
        const quint64 at = record.localHeaderOffset + LocalHeaderSize + record.nameLength + 4;
        if (!m_output.patch(at, sizes))
            return false;
    }
    if (descriptor && !writeDescriptor(record, m_open.zip64))
        return false;
    m_isOpen = false;
    pushRecord(record);
    return true;
}

// The compressed size comes first here, unlike in the zip64 extra field. The trailer takes 16
// bytes, or 24 with zip64 sizes.
bool ZipStreamWriter::writeDescriptor(const Record &record, bool zip64)
{
    // With zip64 sizes where the local header has a zip64 field, as readers expect them.
    QByteArray trailer;
    append32(trailer, DataDescriptorSignature);
    append32(trailer, record.crc);
    if (zip64) {
        append64(trailer, record.compressedSize);
        append64(trailer, record.size);
    } else {
        append32(trailer, quint32(record.compressedSize));
        append32(trailer, quint32(record.size));
    }
    return m_output.write(trailer);
}

// Takes the output back to where the entry's header began, so the next entry starts at that
// offset. Without an open entry it does nothing, so callers may use it freely.
void ZipStreamWriter::dropEntry()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    m_output.rewind(m_open.record.localHeaderOffset);
}

// Pulls compressed pieces from the stream into one entry. A source failure removes the entry and
// leaves the archive usable for the next one, whereas cancelling also marks the output as failed
// with ECANCELED, which ends the whole archive.
ZipStreamWriter::Outcome
ZipStreamWriter::addBlockStream(const Entry &entry, ZipBlockStream &stream, qint64 plannedSize,
                                const std::function<bool()> &progressOrCancel,
                                const std::function<bool(qint64)> &pieceWritten)
{
    if (!stream.start(progressOrCancel)) {
        m_output.fail(ECANCELED);
        return Outcome::Cancelled;
    }
    if (stream.failed()) {
        // Not even opened: nothing of it is written.
        if (!stream.discardRest(progressOrCancel)) {
            m_output.fail(ECANCELED);
            return Outcome::Cancelled;
        }
        return Outcome::SourceFailed;
    }
    if (!beginEntry(entry, Method::Deflated, plannedSize))
        return Outcome::WriteFailed;
    QByteArray piece;
    qint64 fileBytes = 0;
    for (;;) {
        if (!stream.next(progressOrCancel, &piece, &fileBytes)) {
            dropEntry();
            m_output.fail(ECANCELED);
            return Outcome::Cancelled;
        }
        // An empty piece ends the loop both at the regular end and after a read error, which is
        // why the stream is asked for failure once more below.
        if (piece.isEmpty())
            break;
        if (!writeData(piece))
            return Outcome::WriteFailed;
        if (pieceWritten && !pieceWritten(fileBytes)) {
            dropEntry();
            m_output.fail(ECANCELED);
            return Outcome::Cancelled;
        }
    }
    if (stream.failed()) {
        dropEntry();
        return Outcome::SourceFailed;
    }
    // A false result without an output error means that the file outgrew the planned size, which
    // counts as a problem of the source.
    return finishEntry(stream.crc(), stream.size()) ? Outcome::Written
           : m_output.failed()                      ? Outcome::WriteFailed
                                                    : Outcome::SourceFailed;
}

ZipStreamWriter::Outcome ZipStreamWriter::copyEntry(const ZipCentralDirectory &directory,
                                                    qsizetype index, int archiveFd)
{
    ReadAheadFile unbuffered(archiveFd, 0);
    return copyEntry(directory, index, unbuffered);
}

// Copies an entry's data as it is stored, without unpacking it or checking its CRC. The new
// headers are built from the source's central record, and the checks on the source come before the
// first byte is written.
ZipStreamWriter::Outcome ZipStreamWriter::copyEntry(const ZipCentralDirectory &directory,
                                                    qsizetype index, ReadAheadFile &archive)
{
    if (m_isOpen)
        dropEntry();
    if (m_output.failed())
        return Outcome::WriteFailed;
    if (index < 0 || index >= qsizetype(directory.records().size()))
        return Outcome::SourceFailed;
    const CentralRecord &source = directory.records()[size_t(index)];
    const QByteArrayView raw = directory.rawRecord(source);
    if (raw.isEmpty())
        return Outcome::SourceFailed;

    // The old local header says where the data begins; the data must lie within the room the
    // directory leaves the entry, so a damaged archive cannot make us copy another entry's data.
    char local[LocalHeaderSize];
    if (!archive.readAt(source.localHeaderOffset, local, LocalHeaderSize) ||
        valueAt<quint32>(QByteArrayView(local, LocalHeaderSize), 0) != LocalHeaderSignature)
        return Outcome::SourceFailed;
    const quint16 localNameLength =
        valueAt<quint16>(QByteArrayView(local, LocalHeaderSize), LocalNameLengthOffset);
    const quint16 localExtraLength =
        valueAt<quint16>(QByteArrayView(local, LocalHeaderSize), LocalExtraLengthOffset);
    const quint64 dataStart =
        source.localHeaderOffset + LocalHeaderSize + localNameLength + localExtraLength;
    const quint64 limit = directory.dataLimit(index);
    // The first test keeps the subtraction from wrapping below zero, and subtracting avoids a sum
    // that could overflow. With a limit of 1000 and data starting at 900, a compressed size of 100
    // passes and 101 is refused.
    if (dataStart > limit || source.compressedSize > limit - dataStart)
        return Outcome::SourceFailed;
    // The local extra fields are read separately because they may differ from those in the central
    // directory; each set goes back to its own place.
    QByteArray localExtra(localExtraLength, Qt::Uninitialized);
    if (!archive.readAt(source.localHeaderOffset + LocalHeaderSize + localNameLength,
                        localExtra.data(), localExtraLength))
        return Outcome::SourceFailed;
    localExtra = withoutZip64(localExtra);

    Record record;
    record.versionMadeBy = valueAt<quint16>(raw, MadeByOffset);
    record.versionNeeded = valueAt<quint16>(raw, MadeByOffset + 2);
    record.flags = valueAt<quint16>(raw, FlagsOffset);
    record.method = valueAt<quint16>(raw, MethodOffset);
    record.dosTime = valueAt<quint16>(raw, DosTimeOffset);
    record.dosDate = valueAt<quint16>(raw, DosDateOffset);
    record.crc = valueAt<quint32>(raw, CrcOffset);
    record.internalAttributes = valueAt<quint16>(raw, ExternalAttributesOffset - 2);
    record.externalAttributes = valueAt<quint32>(raw, ExternalAttributesOffset);
    // The sizes come from the parsed record, since the raw 32-bit fields may hold only the zip64
    // marker.
    record.size = source.size;
    record.compressedSize = source.compressedSize;
    const QByteArrayView name = directory.rawName(source);
    const QByteArray centralExtra = withoutZip64(raw.sliced(
        CentralRecordSize + source.nameLength, valueAt<quint16>(raw, ExtraLengthOffset)));
    const bool zip64 = needsZip64(record.size) || needsZip64(record.compressedSize);
    // An entry written with a data descriptor keeps it: with traditional encryption, the
    // password check of such an entry compares against its time rather than its CRC.
    const bool descriptor = (record.flags & DataDescriptorFlag) != 0;
    // Cleared here and set again by writeLocalHeader() when the descriptor is kept, so that the
    // flag follows a single decision.
    record.flags &= quint16(~DataDescriptorFlag);
    // Extra fields that would leave no room for a zip64 field are given up, so the entry can still
    // be copied.
    if (localExtra.size() + 20 > 0xFFFF)
        localExtra.clear();
    const quint64 entryStart = m_output.position();
    if (!writeLocalHeader(record, name, localExtra, zip64, descriptor))
        return Outcome::WriteFailed;
    const Outcome copied = copyData(archive, dataStart, record.compressedSize);
    // Whether the source failed or the user cancelled, the header and the partial data are taken
    // back, and the entry stays unlisted.
    if (copied != Outcome::Written) {
        m_output.rewind(entryStart);
        return copied;
    }
    if (descriptor && !writeDescriptor(record, zip64))
        return Outcome::WriteFailed;
    keep(record, name, centralExtra);
    return Outcome::Written;
}

// Reads straight into the output's buffer, which saves a second copy. A length of 2.5 MiB takes
// two pieces of 1 MiB and one of half that; a length of zero succeeds without reading.
ZipStreamWriter::Outcome ZipStreamWriter::copyData(ReadAheadFile &archive, quint64 offset,
                                                   quint64 length)
{
    for (quint64 done = 0; done < length;) {
        if (cancelRequested())
            return Outcome::Cancelled;
        const qint64 piece = qint64(qMin<quint64>(length - done, CopyPiece));
        char *target = m_output.reserve(piece);
        if (target == nullptr)
            return Outcome::WriteFailed;
        const bool read = archive.readAt(offset + done, target, piece);
        // The reservation is closed even after a failed read, then with zero bytes, so nothing
        // half read counts as output.
        m_output.commit(read ? piece : 0);
        if (!read)
            return Outcome::SourceFailed;
        done += quint64(piece);
    }
    return Outcome::Written;
}

bool ZipStreamWriter::writeDirectory(quint64 *directoryOffset)
{
    *directoryOffset = m_output.position();
    QByteArray bytes;
    for (const std::vector<Record> &chunk : m_records) {
        for (const Record &record : chunk) {
            // Only values whose 32-bit field holds the marker go in here, in this fixed order; a
            // reader matches them to the markers by position. An entry with only a large offset
            // thus has a single 8-byte value.
            QByteArray zip64;
            if (needsZip64(record.size))
                append64(zip64, record.size);
            if (needsZip64(record.compressedSize))
                append64(zip64, record.compressedSize);
            if (needsZip64(record.localHeaderOffset))
                append64(zip64, record.localHeaderOffset);
            const qsizetype zip64Length = zip64.isEmpty() ? 0 : zip64.size() + 4;
            // The zip64 field first; the others only when they all fit beside it (a field cut
            // in two would make the record unreadable).
            const qsizetype kept =
                record.extraLength + zip64Length <= 0xFFFF ? record.extraLength : 0;
            // For example, 9 bytes of kept fields and a zip64 field with one value give 9 + 8 + 4
            // = 21.
            const quint16 extraLength = quint16(kept + zip64Length);
            bytes.resize(0);
            append32(bytes, CentralRecordSignature);
            append16(bytes, record.versionMadeBy);
            append16(bytes, record.versionNeeded);
            append16(bytes, record.flags);
            append16(bytes, record.method);
            append16(bytes, record.dosTime);
            append16(bytes, record.dosDate);
            append32(bytes, record.crc);
            append32(bytes, field32(record.compressedSize));
            append32(bytes, field32(record.size));
            append16(bytes, record.nameLength);
            append16(bytes, extraLength);
            append16(bytes, 0); // comment
            append16(bytes, 0); // disk
            append16(bytes, record.internalAttributes);
            append32(bytes, record.externalAttributes);
            append32(bytes, field32(record.localHeaderOffset));
            const char *stored = m_arena.at(record.arenaPosition);
            bytes.append(stored, record.nameLength);
            if (!zip64.isEmpty()) {
                append16(bytes, Zip64ExtraId);
                append16(bytes, quint16(zip64.size()));
                bytes += zip64;
            }
            // The extra fields follow the name directly in the arena, as keep() and beginEntry()
            // stored them.
            bytes.append(stored + record.nameLength, kept);
            if (!m_output.write(bytes))
                return false;
        }
    }
    return true;
}

// Must come last: the directory can list an entry only once its offset and sizes are settled. An
// entry still open is removed first, as it has no record.
bool ZipStreamWriter::finish()
{
    if (m_isOpen)
        dropEntry();
    quint64 directoryOffset = 0;
    if (m_output.failed() || !writeDirectory(&directoryOffset))
        return false;
    const quint64 directorySize = m_output.position() - directoryOffset;
    const quint64 count = quint64(m_count);
    QByteArray ends;
    // A count of exactly 65535 already needs the zip64 records, because 0xFFFF in the 16-bit field
    // is itself the marker.
    if (count >= 0xFFFF || needsZip64(directorySize) || needsZip64(directoryOffset)) {
        const quint64 zip64EndOffset = m_output.position();
        append32(ends, Zip64EndRecordSignature);
        // The stored size leaves out the record's first 12 bytes, which are the signature and this
        // size field.
        append64(ends, Zip64EndRecordSize - 12);
        append16(ends, quint16((UnixHost << 8) | VersionZip64));
        append16(ends, VersionZip64);
        append32(ends, 0);
        append32(ends, 0);
        append64(ends, count);
        append64(ends, count);
        append64(ends, directorySize);
        append64(ends, directoryOffset);
        append32(ends, Zip64LocatorSignature);
        append32(ends, 0);
        // The locator points back to the zip64 end record. Its offset was taken before anything
        // was appended to the buffer, so it is the record's true place in the archive.
        append64(ends, zip64EndOffset);
        append32(ends, 1);
    }
    const quint16 count16 = count >= 0xFFFF ? 0xFFFF : quint16(count);
    // The classic end record is written in either case, with markers for the values that do not
    // fit. Readers look for it at the end of the archive, with only the comment behind it.
    append32(ends, EndRecordSignature);
    append16(ends, 0);
    append16(ends, 0);
    append16(ends, count16);
    append16(ends, count16);
    append32(ends, field32(directorySize));
    append32(ends, field32(directoryOffset));
    append16(ends, quint16(m_comment.size()));
    ends += m_comment;
    return m_output.write(ends) && m_output.finish();
}
