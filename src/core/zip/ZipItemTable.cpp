/*
 * Keeps many source items compactly and rebuilds them on request. append() puts the fixed fields
 * into chunked records and the path bytes into a shared arena, with paths too long for an arena
 * chunk allocated singly. A stored name that ends the native path takes no bytes of its own, and
 * the decoded texts are kept only where the bytes do not give them back. The flags set in append()
 * tell the readers and fill() which of these cases a row is.
 */
#include "core/zip/ZipItemTable.h"

#include "core/zip/ZipSourceItem.h"

#include <QAnyStringView>

#include <cstring>

namespace {

// Positions with this bit name a path in m_longPaths rather than in the arena.
constexpr quint64 LongPathBit = quint64(1) << 63;

void assignBytes(QByteArray &target, QByteArrayView bytes)
{
    // Reuses the target's buffer where it can, which matters when one item is filled for row after
    // row.
    target.resize(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(target.data(), bytes.data(), size_t(bytes.size()));
}

// QString::fromUtf8 into the buffer the string holds already.
void assignUtf8(QString &target, QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    // Sized for the worst case, then cut to what was decoded: the three bytes of "aé" end as two
    // characters.
    target.resize(decoder.requiredSpace(bytes.size()));
    const QChar *end = decoder.appendToBuffer(target.data(), bytes);
    target.resize(end - target.constData());
}

// Compares without building a decoded string.
bool readsAs(const QString &text, QByteArrayView bytes)
{
    return QAnyStringView::equal(text, QUtf8StringView(bytes));
}

} // namespace

qint64 ZipItemTable::append(const ZipSourceItem &item)
{
    const qint64 row = m_count;
    // A new chunk starts at each multiple of RowsPerChunk; earlier records stay where they are.
    if (row % RowsPerChunk == 0)
        m_chunks.push_back(std::make_unique<Record[]>(size_t(RowsPerChunk)));
    Record &made = record(row);
    made.size = item.size;
    made.mtime = item.mtime;
    made.mode = item.mode;
    made.nativeLength = quint32(item.nativePath.size());
    // The length field has 16 bits, so a name of 70000 bytes keeps its first 65535.
    made.storedLength = quint16(qMin<qsizetype>(item.storedBytes.size(), 0xFFFF));
    const QByteArrayView stored = QByteArrayView(item.storedBytes).first(made.storedLength);
    made.flags = quint8((item.isFolder ? FolderFlag : 0) | (item.hadEntry ? HadEntryFlag : 0));
    // For "/home/a/b.txt" and "a/b.txt" the lengths are 13 and 7, so storedBytes() starts at byte
    // 6. An empty stored name counts as a suffix too.
    const bool suffix = item.nativePath.endsWith(stored);
    if (suffix)
        made.flags |= StoredIsSuffixFlag;
    const QByteArrayView second = suffix ? QByteArrayView() : stored;
    const qsizetype length = item.nativePath.size() + second.size();
    if (length <= ZipByteArena::ChunkSize) {
        made.position = m_arena.append(item.nativePath, second);
    } else {
        auto bytes = std::make_unique_for_overwrite<char[]>(size_t(length));
        std::memcpy(bytes.get(), item.nativePath.constData(), size_t(item.nativePath.size()));
        if (!second.isEmpty())
            std::memcpy(bytes.get() + item.nativePath.size(), second.data(), size_t(second.size()));
        // The index is taken before the push, so it names the element added next.
        made.position = LongPathBit | quint64(m_longPaths.size());
        m_longPaths.push_back(std::move(bytes));
    }
    // Bytes that are not valid UTF-8 do not decode back to the same text, and neither does a
    // stored name that was cut; such rows keep both strings.
    if (!readsAs(item.sourcePath, item.nativePath) || !readsAs(item.storedName, stored)) {
        made.flags |= OwnTextsFlag;
        m_texts.insert(row, {item.sourcePath, item.storedName});
    }
    ++m_count;
    return row;
}

const char *ZipItemTable::bytesAt(quint64 position) const
{
    if ((position & LongPathBit) != 0)
        return m_longPaths[size_t(position & ~LongPathBit)].get();
    return m_arena.at(position);
}

QByteArrayView ZipItemTable::nativePath(qint64 row) const
{
    const Record &found = record(row);
    // A view into the table's own bytes, not a copy.
    return {bytesAt(found.position), qsizetype(found.nativeLength)};
}

QByteArrayView ZipItemTable::storedBytes(qint64 row) const
{
    const Record &found = record(row);
    const char *native = bytesAt(found.position);
    if ((found.flags & StoredIsSuffixFlag) != 0)
        return {native + found.nativeLength - found.storedLength, qsizetype(found.storedLength)};
    // Otherwise the stored name was written directly behind the native path.
    return {native + found.nativeLength, qsizetype(found.storedLength)};
}

QString ZipItemTable::sourcePath(qint64 row) const
{
    if ((record(row).flags & OwnTextsFlag) != 0)
        return m_texts.value(row).sourcePath;
    return QString::fromUtf8(nativePath(row));
}

QString ZipItemTable::storedName(qint64 row) const
{
    if ((record(row).flags & OwnTextsFlag) != 0)
        return m_texts.value(row).storedName;
    return QString::fromUtf8(storedBytes(row));
}

void ZipItemTable::setHadEntry(qint64 row, bool hadEntry)
{
    Record &found = record(row);
    // Touches this one bit; the others describe how the row's bytes are laid out and must survive.
    found.flags = quint8(hadEntry ? found.flags | HadEntryFlag : found.flags & ~HadEntryFlag);
}

void ZipItemTable::fill(qint64 row, ZipSourceItem &item) const
{
    const Record &found = record(row);
    const QByteArrayView native = nativePath(row);
    const QByteArrayView stored = storedBytes(row);
    assignBytes(item.nativePath, native);
    assignBytes(item.storedBytes, stored);
    if ((found.flags & OwnTextsFlag) != 0) {
        // Needs no check for a missing row, because append() sets the flag and inserts the texts
        // together.
        const Texts &texts = *m_texts.constFind(row);
        item.sourcePath = texts.sourcePath;
        item.storedName = texts.storedName;
    } else {
        assignUtf8(item.sourcePath, native);
        assignUtf8(item.storedName, stored);
    }
    item.isFolder = (found.flags & FolderFlag) != 0;
    item.hadEntry = (found.flags & HadEntryFlag) != 0;
    item.size = found.size;
    item.mtime = found.mtime;
    item.mode = found.mode;
    // Ties the item to its row, so that a holder of the item can find the record again.
    item.table = this;
    item.record = row;
}
