/*
 * Rewrites the directory part of a zip file in place when a central record marks a size or offset
 * as held in a zip64 field that has no room for it. apply() finds the end records through
 * ZipDirectoryCodec, loads the whole directory into memory and passes its records one by one to
 * repairedExtra(), which answers with replacement extra data or an empty array. Nothing is written
 * until that walk has ended, so a directory without such a record leaves the file as it was.
 * Writing starts at the directory's offset; the entries' data before it stays in place.
 */
#include "core/zip/ZipCentralDirectoryFix.h"

#include "core/util/PosixIo.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace ZipDirectoryCodec;

bool readAt(int fd, quint64 offset, qint64 length, QByteArray &data)
{
    data.resize(length);
    return readFullyAt(fd, data.data(), length, offset) == length;
}

bool writeAt(int fd, quint64 offset, const QByteArray &data)
{
    return writeFullyAt(fd, data.constData(), data.size(), offset);
}

// The record's extra fields with a complete zip64 field, or an empty array when it is fine.
QByteArray repairedExtra(QByteArrayView record, const CentralRecordLayout &layout)
{
    // The zip64 field holds its values in this order, size before compressed size, although the
    // record itself has them the other way round.
    const quint32 values[3] = {valueAt<quint32>(record, SizeOffset),
                               valueAt<quint32>(record, CompressedSizeOffset),
                               valueAt<quint32>(record, LocalHeaderOffsetOffset)};
    int needed = 0;
    for (const quint32 value : values)
        needed += value == Zip64Marker ? 1 : 0;
    if (needed == 0)
        return {};
    QByteArray others;
    bool complete = false;
    const QByteArrayView extra = record.sliced(layout.extraStart(), layout.extraLength);
    // Each marked value takes eight bytes: two markers need 16, so an empty field is incomplete.
    // The other fields are copied with the 4 bytes of id and length that precede their data.
    const auto visit = [&](quint16 id, QByteArrayView data) {
        if (id == Zip64ExtraId)
            complete = data.size() >= 8 * needed;
        else
            others += extra.sliced(data.data() - extra.data() - 4, 4 + data.size());
        return true;
    };
    if (!forEachExtraField(extra, visit) || complete)
        return {};
    // A value missing from the zip64 field is exactly the marker: larger values are written.
    QByteArray field(4 + 8 * needed, '\0');
    setValueAt<quint16>(field, 0, Zip64ExtraId);
    setValueAt<quint16>(field, 2, quint16(8 * needed));
    // Slots are counted apart from i: when only the offset is marked, its value goes to byte 4 and
    // the field is 12 bytes long.
    for (int i = 0, slot = 0; i < 3; ++i) {
        if (values[i] == Zip64Marker)
            setValueAt<quint64>(field, 4 + 8 * slot++, Zip64Marker);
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
    // Cleared so that fail() does not report an older error and can fill in EIO when none was set.
    errno = 0;
    const off_t fileSize = ::lseek(fd, 0, SEEK_END);
    if (fileSize < 0)
        return fail();
    EndRecords ends;
    const auto readFile = [fd](quint64 offset, qint64 length, QByteArray &bytes) {
        return readAt(fd, offset, length, bytes);
    };
    switch (readEndRecords(readFile, quint64(fileSize), ends)) {
    case EndRecordsResult::ReadFailed:
        return fail();
    case EndRecordsResult::NotAnArchive:
        return true; // not a layout libzip writes; leave it
    case EndRecordsResult::Found:
        break;
    }
    QByteArray directory;
    if (!readAt(fd, ends.directoryOffset, qint64(ends.directorySize), directory))
        return fail();

    QByteArray repaired;
    bool changed = false;
    qint64 position = 0;
    while (const std::optional<CentralRecordLayout> layout = centralRecordAt(directory, position)) {
        QByteArray record = directory.mid(position, layout->size());
        const QByteArray extra = repairedExtra(record, *layout);
        if (!extra.isEmpty()) {
            changed = true;
            // The length lies in the record's fixed part, so setting it moves nothing; the
            // replacement below still needs the old length from layout.
            setValueAt<quint16>(record, ExtraLengthOffset, quint16(extra.size()));
            record.replace(layout->extraStart(), layout->extraLength, extra);
        }
        repaired += record;
        position += layout->size();
    }
    if (!changed)
        return true;

    // The directory grew: the end records move behind it and name its new size.
    QByteArray endRecords;
    if (ends.hasZip64) {
        setValueAt<quint64>(ends.zip64EndRecord, 40, quint64(repaired.size()));
        // The zip64 end record now starts right behind the repaired directory.
        setValueAt<quint64>(ends.zip64Locator, 8, ends.directoryOffset + quint64(repaired.size()));
        endRecords += ends.zip64EndRecord + ends.zip64Locator;
    }
    // A size that is already the marker keeps pointing readers to the zip64 end record.
    if (valueAt<quint32>(ends.endRecord, 12) != Zip64Marker)
        setValueAt<quint32>(ends.endRecord, 12,
                            quint32(qMin<qint64>(repaired.size(), Zip64Marker)));
    endRecords += ends.endRecord;
    // The file must end with the end records. Filling one empty zip64 field, 4 bytes to 12, moves
    // that end 8 bytes further back.
    if (!writeAt(fd, ends.directoryOffset, repaired + endRecords) ||
        ::ftruncate(
            fd, off_t(ends.directoryOffset + quint64(repaired.size() + endRecords.size()))) != 0)
        return fail();
    return true;
}
