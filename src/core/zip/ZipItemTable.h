#pragma once

#include "core/zip/ZipByteArena.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>

#include <memory>
#include <vector>

struct ZipSourceItem;

// The files and folders of one archive write as the walk found them, kept compactly: the path
// bytes of all items side by side in one arena, sizes and times as integers, and no string
// object per item. A run of a million files holds a million of these from the walk to the end
// of the run: the writer refers to its items by their row, and the protocol to its file lines.
// The texts (source path, stored name) are made from the bytes only when asked for.
class ZipItemTable
{
public:
    ZipItemTable() = default;
    ZipItemTable(const ZipItemTable &) = delete;
    ZipItemTable &operator=(const ZipItemTable &) = delete;

    // Keeps the item and returns its row.
    qint64 append(const ZipSourceItem &item);
    qint64 count() const { return m_count; }

    QByteArrayView nativePath(qint64 row) const;
    QByteArrayView storedBytes(qint64 row) const;
    QString sourcePath(qint64 row) const;
    QString storedName(qint64 row) const;
    qint64 size(qint64 row) const { return record(row).size; }
    qint64 mtime(qint64 row) const { return record(row).mtime; }
    quint32 mode(qint64 row) const { return record(row).mode; }
    bool isFolder(qint64 row) const { return (record(row).flags & FolderFlag) != 0; }
    bool hadEntry(qint64 row) const { return (record(row).flags & HadEntryFlag) != 0; }
    void setHadEntry(qint64 row, bool hadEntry);

    // Makes item the row's item as it was appended, reusing the buffers item holds already: the
    // writer hands its observer one item after the other without an allocation per file.
    void fill(qint64 row, ZipSourceItem &item) const;

private:
    enum Flag : quint8
    {
        FolderFlag = 1,
        HadEntryFlag = 2,
        // The stored name is the end of the native path and not kept a second time.
        StoredIsSuffixFlag = 4,
        // The item's texts are not simply its bytes read as UTF-8: kept in m_texts.
        OwnTextsFlag = 8,
    };

    struct Record
    {
        quint64 position = 0; // of the native path (and the stored name, unless a suffix)
        qint64 size = 0;
        qint64 mtime = 0;
        quint32 nativeLength = 0;
        quint32 mode = 0;
        quint16 storedLength = 0;
        quint8 flags = 0;
    };
    struct Texts
    {
        QString sourcePath;
        QString storedName;
    };
    static constexpr qint64 RowsPerChunk = 16384;

    const Record &record(qint64 row) const
    {
        return m_chunks[size_t(row / RowsPerChunk)][size_t(row % RowsPerChunk)];
    }
    Record &record(qint64 row)
    {
        return m_chunks[size_t(row / RowsPerChunk)][size_t(row % RowsPerChunk)];
    }
    const char *bytesAt(quint64 position) const;

    ZipByteArena m_arena;
    // Paths too long for one chunk of the arena (the arena keeps none longer than a chunk).
    std::vector<std::unique_ptr<char[]>> m_longPaths;
    std::vector<std::unique_ptr<Record[]>> m_chunks;
    qint64 m_count = 0;
    QHash<qint64, Texts> m_texts;
};
