#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <functional>
#include <optional>

// The one place that knows the byte layout of a zip file's central directory and end records.
// The reader's directory parser and the repair of libzip's zip64 records both use it, so that
// they find the same end record and agree on every size and signature.
namespace ZipDirectoryCodec {

inline constexpr quint32 LocalHeaderSignature = 0x04034b50;
inline constexpr quint32 CentralRecordSignature = 0x02014b50;
inline constexpr quint32 EndRecordSignature = 0x06054b50;
inline constexpr quint32 Zip64EndRecordSignature = 0x06064b50;
inline constexpr quint32 Zip64LocatorSignature = 0x07064b50;

inline constexpr qint64 LocalHeaderSize = 30;
inline constexpr qint64 CentralRecordSize = 46;
inline constexpr qint64 EndRecordSize = 22;
inline constexpr qint64 Zip64LocatorSize = 20;
inline constexpr qint64 Zip64EndRecordSize = 56;
inline constexpr qint64 MaxCommentLength = 0xFFFF;
// A central record with the longest name, extra data and comment its lengths can announce.
inline constexpr qint64 MaxCentralRecordSize = CentralRecordSize + 3 * 0xFFFF;

// A 32-bit size or offset with this value stands for the one in the zip64 extra field.
inline constexpr quint32 Zip64Marker = 0xFFFFFFFFu;
inline constexpr quint16 Zip64ExtraId = 0x0001;

// Offsets of the central record's fields.
inline constexpr qint64 MadeByOffset = 4;
inline constexpr qint64 FlagsOffset = 8;
inline constexpr qint64 MethodOffset = 10;
inline constexpr qint64 DosTimeOffset = 12;
inline constexpr qint64 DosDateOffset = 14;
inline constexpr qint64 CrcOffset = 16;
inline constexpr qint64 CompressedSizeOffset = 20;
inline constexpr qint64 SizeOffset = 24;
inline constexpr qint64 NameLengthOffset = 28;
inline constexpr qint64 ExtraLengthOffset = 30;
inline constexpr qint64 CommentLengthOffset = 32;
inline constexpr qint64 ExternalAttributesOffset = 38;
inline constexpr qint64 LocalHeaderOffsetOffset = 42;

// Offsets in the local header of the name's and the extra field's lengths.
inline constexpr qint64 LocalNameLengthOffset = 26;
inline constexpr qint64 LocalExtraLengthOffset = 28;

// Little-endian value at a position whose bounds the caller has checked.
template <typename T> T valueAt(QByteArrayView bytes, qint64 offset)
{
    return qFromLittleEndian<T>(bytes.data() + offset);
}
template <typename T> void setValueAt(QByteArray &bytes, qint64 offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
}

// Reads length bytes at an offset of the archive; false when they could not all be read.
using ReadAt = std::function<bool(quint64 offset, qint64 length, QByteArray &bytes)>;

struct EndRecords
{
    quint64 endRecordOffset = 0; // of the classic end record in the file
    QByteArray endRecord;        // the classic end record with its comment
    bool hasZip64 = false;
    quint64 zip64EndRecordOffset = 0;
    QByteArray zip64EndRecord;
    QByteArray zip64Locator;
    quint64 entryCount = 0;
    quint64 directoryOffset = 0;
    quint64 directorySize = 0;

    QByteArray comment() const { return endRecord.mid(EndRecordSize); }
    bool spansDisks() const;
};

enum class EndRecordsResult
{
    Found,
    NotAnArchive,
    ReadFailed
};

// Finds the end records of an archive of the given size. The end record is the last one whose
// comment ends exactly at the end of the file, or else (bytes appended to an archive) the last
// one whose comment fits in the file. The directory it names lies before the end records.
EndRecordsResult readEndRecords(const ReadAt &readAt, quint64 fileSize, EndRecords &found);

// The fixed part of one central record at a position of the directory.
struct CentralRecordLayout
{
    quint16 nameLength = 0;
    quint16 extraLength = 0;
    quint16 commentLength = 0;

    qint64 nameStart() const { return CentralRecordSize; }
    qint64 extraStart() const { return CentralRecordSize + nameLength; }
    qint64 size() const { return CentralRecordSize + nameLength + extraLength + commentLength; }
};

// The record at the position, or nothing when no complete record with its signature is there.
std::optional<CentralRecordLayout> centralRecordAt(QByteArrayView directory, qint64 position);

// Calls visit(id, data) for every extra field in order; false when a field reaches beyond the
// extra data (damage that libzip refuses as well) or visit returns false.
bool forEachExtraField(QByteArrayView extra,
                       const std::function<bool(quint16 id, QByteArrayView data)> &visit);

} // namespace ZipDirectoryCodec
