/*
 * Locates and bounds-checks the structures at the end of a zip file, then gives access to single
 * central records and their extra fields. readEndRecords() works backwards from the end of the
 * file: classic end record, zip64 locator, zip64 end record, and finally the range the directory
 * must fit in. Callers load that range and step through it with centralRecordAt(), advancing by
 * each layout's size(). Nothing here keeps state between calls, and file access goes through the
 * caller's ReadAt function.
 */
#include "core/zip/ZipDirectoryCodec.h"

#include <algorithm>

namespace ZipDirectoryCodec {

// Compares the number of this disk and of the disk where the directory starts with zero. It needs
// a filled endRecord, so call it after readEndRecords() returned Found, which does not itself look
// at these numbers.
bool EndRecords::spansDisks() const
{
    return valueAt<quint16>(endRecord, 4) != 0 || valueAt<quint16>(endRecord, 6) != 0;
}

namespace {

// Position of the end record within the tail, or -1.
qint64 findEndRecord(QByteArrayView tail)
{
    qint64 fitting = -1;
    // The scan runs backwards from the last place a record without a comment could start; a tail
    // shorter than 22 bytes gives no round at all.
    for (qint64 pos = tail.size() - EndRecordSize; pos >= 0; --pos) {
        if (valueAt<quint32>(tail, pos) != EndRecordSignature)
            continue;
        // In a tail of 122 bytes, a signature at 90 with a comment length of 10 ends at 90 + 22 +
        // 10 = 122 and is taken at once.
        const qint64 commentEnd = pos + EndRecordSize + valueAt<quint16>(tail, pos + 20);
        // A signature inside a comment rarely names a comment that ends where the file does.
        if (commentEnd == tail.size())
            return pos;
        // Only the first such hit is kept, which in a backward scan is the one nearest the end of
        // the file.
        if (commentEnd < tail.size() && fitting < 0)
            fitting = pos;
    }
    return fitting;
}

} // namespace

EndRecordsResult readEndRecords(const ReadAt &readAt, quint64 fileSize, EndRecords &found)
{
    if (fileSize < quint64(EndRecordSize))
        return EndRecordsResult::NotAnArchive;
    // At most 22 + 65535 bytes, the furthest from the end that a record with the longest comment
    // can start.
    const qint64 tailLength = qint64(std::min<quint64>(fileSize, EndRecordSize + MaxCommentLength));
    const quint64 tailOffset = fileSize - quint64(tailLength);
    QByteArray tail;
    if (!readAt(tailOffset, tailLength, tail))
        return EndRecordsResult::ReadFailed;
    const qint64 endPos = findEndRecord(tail);
    if (endPos < 0)
        return EndRecordsResult::NotAnArchive;

    // Up to here the caller's found is untouched; a failure further down can leave it partly
    // filled, so use it only after Found.
    found = EndRecords();
    found.endRecordOffset = tailOffset + quint64(endPos);
    found.endRecord = tail.mid(endPos, EndRecordSize + valueAt<quint16>(tail, endPos + 20));
    found.entryCount = valueAt<quint16>(found.endRecord, 10);
    found.directorySize = valueAt<quint32>(found.endRecord, 12);
    found.directoryOffset = valueAt<quint32>(found.endRecord, 16);
    quint64 directoryEnd = found.endRecordOffset;

    // One field at its maximum is enough to make the zip64 records mandatory.
    const bool marked = found.entryCount == 0xFFFF || found.directorySize == Zip64Marker ||
                        found.directoryOffset == Zip64Marker;
    bool hasLocator = false;
    // The locator, if there is one, sits directly before the classic end record. It is looked for
    // even when no field is marked.
    if (directoryEnd >= quint64(Zip64LocatorSize)) {
        if (!readAt(directoryEnd - Zip64LocatorSize, Zip64LocatorSize, found.zip64Locator))
            return EndRecordsResult::ReadFailed;
        hasLocator = valueAt<quint32>(found.zip64Locator, 0) == Zip64LocatorSignature;
    }
    if (marked && !hasLocator)
        return EndRecordsResult::NotAnArchive;
    if (hasLocator) {
        const quint64 recordOffset = valueAt<quint64>(found.zip64Locator, 8);
        const quint64 locatorOffset = directoryEnd - Zip64LocatorSize;
        // Tested in this order so that the subtraction cannot wrap below zero; the 56 bytes of the
        // record must fit before the locator.
        if (recordOffset > locatorOffset || locatorOffset - recordOffset < Zip64EndRecordSize)
            return EndRecordsResult::NotAnArchive;
        if (!readAt(recordOffset, Zip64EndRecordSize, found.zip64EndRecord))
            return EndRecordsResult::ReadFailed;
        if (valueAt<quint32>(found.zip64EndRecord, 0) != Zip64EndRecordSignature)
            return EndRecordsResult::NotAnArchive;
        found.hasZip64 = true;
        found.zip64EndRecordOffset = recordOffset;
        // The zip64 values replace all three classic ones, marked or not.
        found.entryCount = valueAt<quint64>(found.zip64EndRecord, 32);
        found.directorySize = valueAt<quint64>(found.zip64EndRecord, 40);
        found.directoryOffset = valueAt<quint64>(found.zip64EndRecord, 48);
        // The directory must now end before the zip64 record, not just before the classic one.
        directoryEnd = recordOffset;
    } else {
        // These 20 bytes were read on trial and are not a locator.
        found.zip64Locator.clear();
    }
    // Comparing against the remaining room avoids a sum of two 64-bit values from the file, which
    // could overflow.
    if (found.directoryOffset > directoryEnd ||
        found.directorySize > directoryEnd - found.directoryOffset)
        return EndRecordsResult::NotAnArchive;
    return EndRecordsResult::Found;
}

std::optional<CentralRecordLayout> centralRecordAt(QByteArrayView directory, qint64 position)
{
    // The fixed 46 bytes must be there before any length in them is read; the variable parts are
    // checked below, once their lengths are known.
    if (position < 0 || position + CentralRecordSize > directory.size() ||
        valueAt<quint32>(directory, position) != CentralRecordSignature)
        return std::nullopt;
    CentralRecordLayout layout;
    layout.nameLength = valueAt<quint16>(directory, position + NameLengthOffset);
    layout.extraLength = valueAt<quint16>(directory, position + ExtraLengthOffset);
    layout.commentLength = valueAt<quint16>(directory, position + CommentLengthOffset);
    if (position + layout.size() > directory.size())
        return std::nullopt;
    return layout;
}

bool forEachExtraField(QByteArrayView extra,
                       const std::function<bool(quint16 id, QByteArrayView data)> &visit)
{
    // One to three bytes left over at the end are too few for a field header and are ignored, not
    // reported as damage. A field without data still advances by 4, so the loop ends.
    for (qint64 at = 0; at + 4 <= extra.size();) {
        const quint16 id = valueAt<quint16>(extra, at);
        const quint16 length = valueAt<quint16>(extra, at + 2);
        if (at + 4 + length > extra.size())
            return false;
        if (!visit(id, extra.sliced(at + 4, length)))
            return false;
        at += 4 + length;
    }
    return true;
}

} // namespace ZipDirectoryCodec
