#include "core/zip/ZipCentralDirectory.h"

#include <QFile>

#include <algorithm>
#include <numeric>

namespace {

constexpr quint32 EndOfDirectorySignature = 0x06054b50;
constexpr quint32 Zip64EndLocatorSignature = 0x07064b50;
constexpr quint32 Zip64EndOfDirectorySignature = 0x06064b50;
constexpr quint32 CentralRecordSignature = 0x02014b50;
constexpr qint64 EndRecordSize = 22;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 Zip64EndRecordSize = 56;
constexpr qint64 CentralRecordSize = 46;
constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 MaxCommentLength = 0xFFFF;
constexpr quint16 Zip64ExtraId = 0x0001;
constexpr quint16 ExtendedTimestampExtraId = 0x5455;
constexpr quint16 AesExtraId = 0x9901;
constexpr quint16 UnicodePathExtraId = 0x7075;
constexpr quint16 AesMethod = 99;

// Little-endian reads from a byte range whose bounds the caller has checked.
quint16 u16(const char *p)
{
    const auto *b = reinterpret_cast<const uchar *>(p);
    return quint16(b[0] | (b[1] << 8));
}
quint32 u32(const char *p)
{
    return quint32(u16(p)) | (quint32(u16(p + 2)) << 16);
}
quint64 u64(const char *p)
{
    return quint64(u32(p)) | (quint64(u32(p + 4)) << 32);
}

QByteArray readAt(QFile &file, quint64 offset, qint64 length)
{
    if (!file.seek(qint64(offset)))
        return {};
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// Takes the zip64 values for the fields that hold their 0xFFFFFFFF marker, in the order of the
// zip64 extra field. False when the field is too short for what the record announces.
bool applyZip64Extra(const char *data, quint16 length, bool sizeMarked, bool compressedMarked,
                     bool offsetMarked, CentralRecord &record)
{
    quint16 pos = 0;
    auto take = [&](quint64 &value) {
        if (pos + 8 > length)
            return false;
        value = u64(data + pos);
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
    if (fileSize < EndRecordSize || !readEndRecords(file, quint64(fileSize)))
        return false;
    // The directory lies within the file, so this allocation is bounded by the input.
    m_directory = readAt(file, m_directoryOffset, qint64(m_directorySize));
    if (qint64(m_directory.size()) != qint64(m_directorySize) || !parseRecords())
        return false;
    computeDataLimits();
    return true;
}

bool ZipCentralDirectory::readEndRecords(QFile &file, quint64 fileSize)
{
    const qint64 tailLength = qint64(std::min<quint64>(fileSize, EndRecordSize + MaxCommentLength));
    const quint64 tailOffset = fileSize - quint64(tailLength);
    const QByteArray tail = readAt(file, tailOffset, tailLength);
    if (tail.isEmpty())
        return false;
    qint64 endPos = -1;
    for (qint64 pos = tailLength - EndRecordSize; pos >= 0; --pos) {
        const char *p = tail.constData() + pos;
        if (u32(p) == EndOfDirectorySignature && pos + EndRecordSize + u16(p + 20) <= tailLength) {
            endPos = pos;
            break;
        }
    }
    if (endPos < 0)
        return false;
    const char *end = tail.constData() + endPos;
    m_comment = tail.mid(endPos + EndRecordSize, u16(end + 20));
    if (u16(end + 4) != 0 || u16(end + 6) != 0)
        return false; // archives spanning several disks are not supported
    m_entryCount = u16(end + 10);
    m_directorySize = u32(end + 12);
    m_directoryOffset = u32(end + 16);
    quint64 directoryEnd = tailOffset + quint64(endPos);

    const bool zip64 =
        m_entryCount == 0xFFFF || m_directorySize == 0xFFFFFFFF || m_directoryOffset == 0xFFFFFFFF;
    if (zip64 && directoryEnd >= quint64(Zip64LocatorSize)) {
        const QByteArray locator = readAt(file, directoryEnd - Zip64LocatorSize, Zip64LocatorSize);
        if (locator.isEmpty() || u32(locator.constData()) != Zip64EndLocatorSignature)
            return false;
        const quint64 recordOffset = u64(locator.constData() + 8);
        if (recordOffset + Zip64EndRecordSize > directoryEnd - Zip64LocatorSize)
            return false;
        const QByteArray record = readAt(file, recordOffset, Zip64EndRecordSize);
        if (record.isEmpty() || u32(record.constData()) != Zip64EndOfDirectorySignature)
            return false;
        m_entryCount = u64(record.constData() + 32);
        m_directorySize = u64(record.constData() + 40);
        m_directoryOffset = u64(record.constData() + 48);
        directoryEnd = recordOffset;
    }
    return m_directoryOffset <= directoryEnd &&
           m_directorySize <= directoryEnd - m_directoryOffset &&
           m_entryCount <= m_directorySize / CentralRecordSize;
}

bool ZipCentralDirectory::parseRecords()
{
    m_records.reserve(m_entryCount);
    const char *data = m_directory.constData();
    const qint64 size = m_directory.size();
    qint64 pos = 0;
    for (quint64 i = 0; i < m_entryCount; ++i) {
        if (pos + CentralRecordSize > size || u32(data + pos) != CentralRecordSignature)
            return false;
        const char *p = data + pos;
        const quint16 nameLength = u16(p + 28);
        const quint16 extraLength = u16(p + 30);
        const quint16 commentLength = u16(p + 32);
        const qint64 recordSize = CentralRecordSize + nameLength + extraLength + commentLength;
        if (pos + recordSize > size)
            return false;
        CentralRecord record;
        record.madeByHost = quint8(u16(p + 4) >> 8);
        record.flags = u16(p + 8);
        record.method = u16(p + 10);
        record.crc = u32(p + 16);
        record.size = u32(p + 24);
        record.nameOffset = pos + CentralRecordSize;
        record.dosTime = u16(p + 12);
        record.dosDate = u16(p + 14);
        record.compressedSize = u32(p + 20);
        record.nameLength = nameLength;
        record.externalAttributes = u32(p + 38);
        record.localHeaderOffset = u32(p + 42);
        const bool sizeMarked = u32(p + 24) == 0xFFFFFFFF;
        const bool compressedMarked = record.compressedSize == 0xFFFFFFFF;
        const bool offsetMarked = record.localHeaderOffset == 0xFFFFFFFF;

        const char *extra = p + CentralRecordSize + nameLength;
        for (quint16 at = 0; at + 4 <= extraLength;) {
            const quint16 id = u16(extra + at);
            const quint16 length = u16(extra + at + 2);
            if (at + 4 + length > extraLength)
                return false; // a damaged extra field, which libzip refuses as well
            const char *field = extra + at + 4;
            if (id == Zip64ExtraId &&
                !applyZip64Extra(field, length, sizeMarked, compressedMarked, offsetMarked, record))
                return false;
            if (id == ExtendedTimestampExtraId && length >= 5 && (uchar(field[0]) & 1)) {
                record.hasUnixTime = true;
                record.unixTime = qint32(u32(field + 1));
            }
            if (id == AesExtraId && length >= 7) {
                record.aesVendorVersion = u16(field);
                if (record.method == AesMethod)
                    record.method = u16(field + 5);
            }
            if (id == UnicodePathExtraId)
                record.hasUnicodePathExtra = true;
            at += 4 + length;
        }
        m_records.push_back(record);
        pos += recordSize;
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
        const quint64 minimal = quint64(LocalHeaderSize) + record.nameLength;
        if (room < minimal || record.compressedSize > room - minimal)
            m_overlapping = true;
    }
}

bool ZipCentralDirectory::hasOverlappingEntries() const
{
    return m_overlapping;
}
