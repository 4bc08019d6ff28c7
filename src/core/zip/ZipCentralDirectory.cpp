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
    return bytes.size() == length;
}

// Takes the zip64 values for the fields that hold their marker, in the order of the zip64 extra
// field. False when the field is too short for what the record announces.
bool applyZip64Extra(QByteArrayView data, bool sizeMarked, bool compressedMarked, bool offsetMarked,
                     CentralRecord &record)
{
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

bool ZipCentralDirectory::read(QFile &file)
{
    m_records.clear();
    m_dataLimit.clear();
    m_directory.clear();
    m_comment.clear();
    m_overlapping = false;
    const qint64 fileSize = file.size();
    if (fileSize < 0 || !readEndRecords(file, quint64(fileSize)))
        return false;
    // The directory lies within the file, so this allocation is bounded by the input.
    if (!readAt(file, m_directoryOffset, qint64(m_directorySize), m_directory) || !parseRecords())
        return false;
    computeDataLimits();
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
    return m_entryCount <= m_directorySize / CentralRecordSize;
}

bool ZipCentralDirectory::parseRecords()
{
    m_records.reserve(m_entryCount);
    const QByteArrayView directory(m_directory);
    qint64 pos = 0;
    for (quint64 i = 0; i < m_entryCount; ++i) {
        const std::optional<CentralRecordLayout> layout = centralRecordAt(directory, pos);
        if (!layout)
            return false;
        const QByteArrayView p = directory.sliced(pos, layout->size());
        CentralRecord record;
        record.madeByHost = quint8(valueAt<quint16>(p, MadeByOffset) >> 8);
        record.flags = valueAt<quint16>(p, FlagsOffset);
        record.method = valueAt<quint16>(p, MethodOffset);
        record.crc = valueAt<quint32>(p, CrcOffset);
        record.size = valueAt<quint32>(p, SizeOffset);
        record.recordOffset = pos;
        record.nameOffset = pos + layout->nameStart();
        record.dosTime = valueAt<quint16>(p, DosTimeOffset);
        record.dosDate = valueAt<quint16>(p, DosDateOffset);
        record.compressedSize = valueAt<quint32>(p, CompressedSizeOffset);
        record.nameLength = layout->nameLength;
        record.externalAttributes = valueAt<quint32>(p, ExternalAttributesOffset);
        record.localHeaderOffset = valueAt<quint32>(p, LocalHeaderOffsetOffset);
        const bool sizeMarked = record.size == Zip64Marker;
        const bool compressedMarked = record.compressedSize == Zip64Marker;
        const bool offsetMarked = record.localHeaderOffset == Zip64Marker;

        const auto visit = [&](quint16 id, QByteArrayView field) {
            if (id == Zip64ExtraId &&
                !applyZip64Extra(field, sizeMarked, compressedMarked, offsetMarked, record))
                return false;
            if (id == ExtendedTimestampExtraId && field.size() >= 5 && (uchar(field[0]) & 1)) {
                record.hasUnixTime = true;
                record.unixTime = qint32(valueAt<quint32>(field, 1));
            }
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
            return false;
        m_records.push_back(record);
        pos += layout->size();
    }
    return true;
}

void ZipCentralDirectory::computeDataLimits()
{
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
        m_dataLimit[order[k]] = limit;
        // Compared without adding, so that a hostile size cannot wrap around.
        const quint64 room =
            limit >= record.localHeaderOffset ? limit - record.localHeaderOffset : 0;
        const quint64 minimal = quint64(ZipDirectoryCodec::LocalHeaderSize) + record.nameLength;
        if (room < minimal || record.compressedSize > room - minimal)
            m_overlapping = true;
    }
}

QByteArrayView ZipCentralDirectory::rawRecord(const CentralRecord &record) const
{
    // The record was checked when it was parsed: its fixed part precedes the name.
    const qint64 start = record.nameOffset - CentralRecordSize;
    const std::optional<CentralRecordLayout> layout = centralRecordAt(m_directory, start);
    return layout ? QByteArrayView(m_directory).sliced(start, layout->size()) : QByteArrayView();
}

bool ZipCentralDirectory::hasOverlappingEntries() const
{
    return m_overlapping;
}
