/*
 * Finds the end records, parses the central directory into m_records and works out how far each
 * entry's data may reach. read() takes the count, size and offset from the end records, then
 * either loads the directory at once or lets readNamesOnly() feed parseRecords() piece by piece;
 * the data limits come last, since they need the complete set of records. In both modes nameOffset
 * points into m_directory, whether that holds whole records or just names, so rawName() works
 * alike.
 */
#include "core/zip/ZipCentralDirectory.h"

#include "core/zip/ZipDirectoryCodec.h"

#include <QFile>

#include <algorithm>
#include <numeric>

namespace {

using namespace ZipDirectoryCodec;

constexpr quint16 ExtendedTimestampExtraId = 0x5455;
constexpr quint16 AesExtraId = 0x9901;
constexpr quint16 UnicodePathExtraId = 0x7075;
constexpr quint16 AesMethod = 99;

bool readAt(QFile &file, quint64 offset, qint64 length, QByteArray &bytes)
{
    if (!file.seek(qint64(offset)))
        return false;
    bytes = file.read(length);
    // A read cut short by the end of the file counts as failure, so callers can rely on exactly
    // length bytes.
    return bytes.size() == length;
}

// Takes the zip64 values for the fields that hold their marker, in the order of the zip64 extra
// field. False when the field is too short for what the record announces.
bool applyZip64Extra(QByteArrayView data, bool sizeMarked, bool compressedMarked, bool offsetMarked,
                     CentralRecord &record)
{
    // Only marked fields take up a slot: with size and offset marked but not the compressed size,
    // size is read at 0 and the offset at 8.
    qint64 pos = 0;
    auto take = [&](quint64 &value) {
        if (pos + 8 > data.size())
            return false;
        value = valueAt<quint64>(data, pos);
        pos += 8;
        return true;
    };
    if (sizeMarked && !take(record.size))
        return false;
    if (compressedMarked && !take(record.compressedSize))
        return false;
    if (offsetMarked && !take(record.localHeaderOffset))
        return false;
    return true;
}

} // namespace

bool ZipCentralDirectory::read(QFile &file, KeptBytes kept)
{
    m_records.clear();
    m_dataLimit.clear();
    m_directory.clear();
    m_comment.clear();
    m_overlapping = false;
    m_kept = kept;
    const qint64 fileSize = file.size();
    if (fileSize < 0 || !readEndRecords(file, quint64(fileSize)))
        return false;
    // The directory lies within the file, so these allocations are bounded by the input.
    m_records.reserve(m_entryCount);
    if (kept == KeptBytes::NamesOnly) {
        if (!readNamesOnly(file))
            return false;
    } else if (!readAt(file, m_directoryOffset, qint64(m_directorySize), m_directory) ||
               parseRecords(m_directory, 0, false) < 0) {
        return false;
    }
    if (m_records.size() != m_entryCount)
        return false;
    computeDataLimits();
    return true;
}

bool ZipCentralDirectory::readNamesOnly(QFile &file)
{
    // Each piece is larger than the largest record, so that every record is whole in the
    // bytes left over from one piece and the next.
    constexpr qint64 PieceSize = 1024 * 1024;
    static_assert(PieceSize > MaxCentralRecordSize);
    // Holds the unparsed tail of earlier pieces plus the newest one. Parsed bytes are removed from
    // the front and base grows by the same number, so recordOffset stays a position in the whole
    // directory.
    QByteArray bytes;
    QByteArray piece;
    qint64 base = 0; // directory position of bytes
    quint64 unread = m_directorySize;
    while (m_records.size() < m_entryCount) {
        const qint64 length = qint64(std::min<quint64>(unread, PieceSize));
        if (!readAt(file, m_directoryOffset + (m_directorySize - unread), length, piece))
            return false;
        unread -= quint64(length);
        bytes += piece;
        const qint64 parsed = parseRecords(bytes, base, unread > 0);
        // With nothing left unread, no later piece could supply the missing records, so another
        // pass would be pointless.
        if (parsed < 0 || (unread == 0 && m_records.size() < m_entryCount))
            return false;
        bytes.remove(0, parsed);
        base += parsed;
    }
    // The names were appended without knowing their total length, so the growing array may hold
    // spare capacity.
    m_directory.squeeze();
    return true;
}

bool ZipCentralDirectory::readEndRecords(QFile &file, quint64 fileSize)
{
    EndRecords ends;
    const auto readFile = [&file](quint64 offset, qint64 length, QByteArray &bytes) {
        return readAt(file, offset, length, bytes);
    };
    if (ZipDirectoryCodec::readEndRecords(readFile, fileSize, ends) != EndRecordsResult::Found)
        return false;
    m_comment = ends.comment();
    if (ends.spansDisks())
        return false; // archives spanning several disks are not supported
    m_entryCount = ends.entryCount;
    m_directorySize = ends.directorySize;
    m_directoryOffset = ends.directoryOffset;
    // Every record takes at least CentralRecordSize bytes, so a count that cannot fit is refused
    // here, before read() reserves memory for it.
    return m_entryCount <= m_directorySize / CentralRecordSize;
}

// Appends to m_records, so successive calls carry on where the last one stopped. The returned
// length tells the caller which bytes it may drop.
qint64 ZipCentralDirectory::parseRecords(QByteArrayView bytes, qint64 base, bool more)
{
    qint64 pos = 0;
    while (m_records.size() < m_entryCount) {
        // A record that may not be whole in these bytes waits for the next piece.
        if (more && bytes.size() - pos < MaxCentralRecordSize)
            return pos;
        const std::optional<CentralRecordLayout> layout = centralRecordAt(bytes, pos);
        if (!layout)
            return -1;
        const QByteArrayView p = bytes.sliced(pos, layout->size());
        CentralRecord record;
        // The host is the high byte: 0x031E gives 3, which is UnixHost.
        record.madeByHost = quint8(valueAt<quint16>(p, MadeByOffset) >> 8);
        record.flags = valueAt<quint16>(p, FlagsOffset);
        record.method = valueAt<quint16>(p, MethodOffset);
        record.crc = valueAt<quint32>(p, CrcOffset);
        record.size = valueAt<quint32>(p, SizeOffset);
        record.recordOffset = base + pos;
        if (m_kept == KeptBytes::NamesOnly) {
            // Taken before the name is appended, so it marks where the name starts.
            record.nameOffset = m_directory.size();
            m_directory += p.sliced(layout->nameStart(), layout->nameLength);
        } else {
            record.nameOffset = base + pos + layout->nameStart();
        }
        record.dosTime = valueAt<quint16>(p, DosTimeOffset);
        record.dosDate = valueAt<quint16>(p, DosDateOffset);
        record.compressedSize = valueAt<quint32>(p, CompressedSizeOffset);
        record.nameLength = layout->nameLength;
        record.externalAttributes = valueAt<quint32>(p, ExternalAttributesOffset);
        record.localHeaderOffset = valueAt<quint32>(p, LocalHeaderOffsetOffset);
        // Noted before the extra fields are visited, because the zip64 values overwrite the very
        // fields that hold the markers. Without a zip64 field the marker value itself stays in the
        // record.
        const bool sizeMarked = record.size == Zip64Marker;
        const bool compressedMarked = record.compressedSize == Zip64Marker;
        const bool offsetMarked = record.localHeaderOffset == Zip64Marker;

        const auto visit = [&](quint16 id, QByteArrayView field) {
            if (id == Zip64ExtraId &&
                !applyZip64Extra(field, sizeMarked, compressedMarked, offsetMarked, record))
                return false;
            // Bit 0 of the flag byte announces a modification time, which follows it directly: one
            // byte plus four makes the minimum of 5. It is read as signed, so 0xFFFFFFFF becomes
            // -1, a second before 1970.
            if (id == ExtendedTimestampExtraId && field.size() >= 5 && (uchar(field[0]) & 1)) {
                record.hasUnixTime = true;
                record.unixTime = qint32(valueAt<quint32>(field, 1));
            }
            // The version lies at 0, the strength at 4 and the real method at 5 and 6, hence at
            // least 7 bytes. The method is replaced only where the record holds the AES marker.
            if (id == AesExtraId && field.size() >= 7) {
                record.aesVendorVersion = valueAt<quint16>(field, 0);
                record.aesStrength = quint8(field[4]);
                if (record.method == AesMethod)
                    record.method = valueAt<quint16>(field, 5);
            }
            if (id == UnicodePathExtraId)
                record.hasUnicodePathExtra = true;
            return true;
        };
        // A damaged extra field is refused, as libzip refuses it.
        if (!forEachExtraField(p.sliced(layout->extraStart(), layout->extraLength), visit))
            return -1;
        m_records.push_back(record);
        pos += layout->size();
    }
    return pos;
}

void ZipCentralDirectory::computeDataLimits()
{
    // Indices are sorted instead of the records, so m_records keeps its directory order and
    // m_dataLimit can be looked up with the same index.
    std::vector<size_t> order(m_records.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return m_records[a].localHeaderOffset < m_records[b].localHeaderOffset;
    });
    m_dataLimit.assign(m_records.size(), m_directoryOffset);
    for (size_t k = 0; k < order.size(); ++k) {
        const CentralRecord &record = m_records[order[k]];
        const quint64 limit =
            k + 1 < order.size() ? m_records[order[k + 1]].localHeaderOffset : m_directoryOffset;
        // Of two entries with the same local header offset, the one sorted first gets its own
        // offset as limit, which leaves no room and marks an overlap.
        m_dataLimit[order[k]] = limit;
        // Compared without adding, so that a hostile size cannot wrap around.
        const quint64 room =
            limit >= record.localHeaderOffset ? limit - record.localHeaderOffset : 0;
        // The least an entry occupies before its data; a local extra field is not counted. With a
        // 30-byte header, a 10-byte name and the next header 200 bytes on, up to 160 compressed
        // bytes fit.
        const quint64 minimal = quint64(ZipDirectoryCodec::LocalHeaderSize) + record.nameLength;
        if (room < minimal || record.compressedSize > room - minimal)
            m_overlapping = true;
    }
}

QByteArrayView ZipCentralDirectory::rawRecord(const CentralRecord &record) const
{
    // After such a read recordOffset is no position in m_directory, which then holds names alone.
    if (m_kept == KeptBytes::NamesOnly)
        return {};
    const qint64 start = record.recordOffset;
    // The layout is worked out again because CentralRecord keeps the name's length but not those
    // of the extra fields and comment.
    const std::optional<CentralRecordLayout> layout = centralRecordAt(m_directory, start);
    return layout ? QByteArrayView(m_directory).sliced(start, layout->size()) : QByteArrayView();
}

bool ZipCentralDirectory::hasOverlappingEntries() const
{
    return m_overlapping;
}
