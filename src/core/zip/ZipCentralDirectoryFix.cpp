#include "core/zip/ZipCentralDirectoryFix.h"

#include <QByteArray>
#include <QtEndian>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 Zip64EndSignature = 0x06064b50;
constexpr quint32 Zip64LocatorSignature = 0x07064b50;
constexpr quint32 CentralSignature = 0x02014b50;
constexpr quint16 Zip64FieldId = 0x0001;
constexpr quint32 Max32 = 0xFFFFFFFFu;
constexpr qint64 EndSize = 22;
constexpr qint64 LocatorSize = 20;
constexpr qint64 Zip64EndSize = 56;
constexpr qint64 CentralHeaderSize = 46;

template <typename T> T get(const QByteArray &data, qint64 offset)
{
    return qFromLittleEndian<T>(data.constData() + offset);
}

template <typename T> void put(QByteArray &data, qint64 offset, T value)
{
    qToLittleEndian<T>(value, data.data() + offset);
}

bool readAt(int fd, qint64 offset, qint64 length, QByteArray *data)
{
    data->resize(length);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, data->data() + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool writeAt(int fd, qint64 offset, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The record's extra fields with a complete zip64 field, or an empty array when it is fine.
QByteArray repairedExtra(const QByteArray &record, quint16 nameLength, quint16 extraLength)
{
    const quint32 sizes[3] = {get<quint32>(record, 24), get<quint32>(record, 20),
                              get<quint32>(record, 42)};
    int needed = 0;
    for (const quint32 value : sizes)
        needed += value == Max32 ? 1 : 0;
    if (needed == 0)
        return {};
    const QByteArray extra = record.mid(CentralHeaderSize + nameLength, extraLength);
    QByteArray others;
    qint64 position = 0;
    while (position + 4 <= extra.size()) {
        const quint16 id = get<quint16>(extra, position);
        const quint16 length = get<quint16>(extra, position + 2);
        if (id == Zip64FieldId) {
            if (length >= 8 * needed)
                return {}; // complete already
        } else {
            others += extra.mid(position, 4 + length);
        }
        position += 4 + length;
    }
    // A value missing from the zip64 field is exactly 0xFFFFFFFF: larger values are written.
    QByteArray field(4 + 8 * needed, '\0');
    put<quint16>(field, 0, Zip64FieldId);
    put<quint16>(field, 2, quint16(8 * needed));
    for (int i = 0, slot = 0; i < 3; ++i) {
        if (sizes[i] == Max32)
            put<quint64>(field, 4 + 8 * slot++, Max32);
    }
    return field + others;
}

} // namespace

bool ZipCentralDirectoryFix::apply(int fd)
{
    const auto fail = [] {
        if (errno == 0)
            errno = EIO; // a file shorter than its own end record says
        return false;
    };
    errno = 0;
    const off_t fileSize = ::lseek(fd, 0, SEEK_END);
    if (fileSize < EndSize)
        return true; // nothing libzip would have written
    const qint64 tailSize = qMin<qint64>(fileSize, 0xFFFF + EndSize + LocatorSize + Zip64EndSize);
    QByteArray tail;
    if (!readAt(fd, fileSize - tailSize, tailSize, &tail))
        return fail();
    qint64 end = -1;
    for (qint64 i = tailSize - EndSize; i >= 0; --i) {
        if (get<quint32>(tail, i) == EndSignature &&
            i + EndSize + get<quint16>(tail, i + 20) == tailSize) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return true;
    const qint64 endOffset = fileSize - tailSize + end;
    qint64 cdSize = get<quint32>(tail, end + 12);
    qint64 cdOffset = get<quint32>(tail, end + 16);
    QByteArray zip64End;
    qint64 zip64EndOffset = -1;
    if (end >= LocatorSize && get<quint32>(tail, end - LocatorSize) == Zip64LocatorSignature) {
        zip64EndOffset = qint64(get<quint64>(tail, end - LocatorSize + 8));
        if (!readAt(fd, zip64EndOffset, Zip64EndSize, &zip64End) ||
            get<quint32>(zip64End, 0) != Zip64EndSignature)
            return true; // not a layout libzip writes; leave it
        cdSize = qint64(get<quint64>(zip64End, 40));
        cdOffset = qint64(get<quint64>(zip64End, 48));
    }
    if (cdOffset < 0 || cdSize < 0 || cdOffset + cdSize > endOffset)
        return true;
    QByteArray directory;
    if (!readAt(fd, cdOffset, cdSize, &directory))
        return fail();

    QByteArray repaired;
    bool changed = false;
    qint64 position = 0;
    while (position + CentralHeaderSize <= directory.size() &&
           get<quint32>(directory, position) == CentralSignature) {
        const quint16 nameLength = get<quint16>(directory, position + 28);
        const quint16 extraLength = get<quint16>(directory, position + 30);
        const quint16 commentLength = get<quint16>(directory, position + 32);
        const qint64 recordSize = CentralHeaderSize + nameLength + extraLength + commentLength;
        QByteArray record = directory.mid(position, recordSize);
        const QByteArray extra = repairedExtra(record, nameLength, extraLength);
        if (!extra.isEmpty()) {
            changed = true;
            put<quint16>(record, 30, quint16(extra.size()));
            record.replace(CentralHeaderSize + nameLength, extraLength, extra);
        }
        repaired += record;
        position += recordSize;
    }
    if (!changed)
        return true;

    // The directory grew: the end records move behind it and name its new size.
    QByteArray ends;
    if (zip64EndOffset >= 0) {
        put<quint64>(zip64End, 40, quint64(repaired.size()));
        QByteArray locator = tail.mid(end - LocatorSize, LocatorSize);
        put<quint64>(locator, 8, quint64(cdOffset + repaired.size()));
        ends += zip64End + locator;
    }
    QByteArray endRecord = tail.mid(end);
    if (get<quint32>(endRecord, 12) != Max32)
        put<quint32>(endRecord, 12, quint32(qMin<qint64>(repaired.size(), Max32)));
    ends += endRecord;
    if (!writeAt(fd, cdOffset, repaired + ends) ||
        ::ftruncate(fd, off_t(cdOffset + repaired.size() + ends.size())) != 0)
        return fail();
    return true;
}
