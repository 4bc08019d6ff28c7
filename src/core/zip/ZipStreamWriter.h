#pragma once

#include "core/zip/ZipByteArena.h"
#include "core/zip/ZipOutput.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <vector>

class ZipBlockStream;
class ReadAheadFile;
class ZipCentralDirectory;

// Writes a zip archive front to back onto a file descriptor: each entry as its local header and
// data, in the order they come, then the central directory and, where sizes, offsets or the
// number of entries need them, the zip64 records. Per entry it keeps only a fixed-size record
// and the entry's name and central extra fields in one arena, so a million entries cost about
// a hundred bytes each. The data comes deflated from the caller (whole, or streamed with its CRC
// at the end) or raw from an entry of another archive, which is never inflated.
//
// The entries carry what the rest of the program reads: Unix modes and the extended timestamp
// (UTC modification time) in the local and central headers, the local DOS time, and the UTF-8
// flag for names that are UTF-8 beyond ASCII; other names are stored as their bytes. A
// streamed entry gets its sizes and CRC patched into its local header where the output can
// seek, otherwise a data descriptor. An entry whose source fails while it is written is dropped:
// its bytes are overwritten by the next entry (or cut off at the end) where the output can seek,
// and stay as unlisted space otherwise.
//
// The writer neither syncs nor renames: AtomicArchiveFile gives the descriptor and commits it.
class ZipStreamWriter
{
public:
    enum class Method : quint16
    {
        Stored = 0,
        Deflated = 8
    };

    struct Entry
    {
        QByteArrayView name; // the stored bytes; a folder's end in "/"
        qint64 mtime = 0;    // seconds since 1970, UTC
        quint32 mode = 0644; // permission bits
        bool isFolder = false;
    };

    enum class Outcome
    {
        Written,
        SourceFailed, // the entry is dropped; the archive goes on
        Cancelled,    // the entry is dropped; error() is ECANCELED
        WriteFailed   // the output failed; error() says why
    };

    // A streamed entry expected up to this size gets plain 32-bit headers: its deflated data
    // stays below 4 GiB even where deflate grows it. A larger one gets zip64 headers at once.
    static constexpr qint64 PlainSizeLimit = 4293656963;

    // fd: open for writing and empty; not owned.
    explicit ZipStreamWriter(int fd);
    ZipStreamWriter(const ZipStreamWriter &) = delete;
    ZipStreamWriter &operator=(const ZipStreamWriter &) = delete;

    // Asked between the pieces of a raw copy; a copy of gigabytes must stay cancellable.
    void setCancelCheck(std::function<bool()> cancelRequested);
    void setComment(const QByteArray &comment) { m_comment = comment.left(0xFFFF); }

    // An entry whose data, CRC and size are known: data is the stored or deflated bytes.
    [[nodiscard]] bool addEntry(const Entry &entry, Method method, QByteArrayView data, quint32 crc,
                                qint64 size);
    // An entry whose data follows in pieces; finishEntry() or dropEntry() ends it.
    [[nodiscard]] bool beginEntry(const Entry &entry, Method method, qint64 expectedSize);
    [[nodiscard]] bool writeData(QByteArrayView data);
    // False when the output failed or the data outgrew the headers chosen for expectedSize (the
    // entry is dropped then).
    [[nodiscard]] bool finishEntry(quint32 crc, qint64 size);
    void dropEntry();
    // The deflate stream of a large file as the precompressor's blocks make it. pieceWritten
    // hears how many bytes of the file each written piece holds; false from it cancels.
    [[nodiscard]] Outcome addBlockStream(const Entry &entry, ZipBlockStream &stream,
                                         qint64 plannedSize,
                                         const std::function<bool()> &progressOrCancel,
                                         const std::function<bool(qint64)> &pieceWritten = {});
    // Copies an entry of another archive as it is stored (its headers made anew from its central
    // record, its data byte for byte). archive is that archive; entries copied in the order of
    // their data are read in large windows.
    [[nodiscard]] Outcome copyEntry(const ZipCentralDirectory &directory, qsizetype index,
                                    ReadAheadFile &archive);
    // The same read with pread, entry by entry.
    [[nodiscard]] Outcome copyEntry(const ZipCentralDirectory &directory, qsizetype index,
                                    int archiveFd);
    // Writes the central directory and the end records.
    [[nodiscard]] bool finish();

    qint64 entryCount() const { return m_count; }
    quint64 position() const { return m_output.position(); }
    // errno of the failure; ECANCELED after a cancel.
    int error() const { return m_output.error(); }

private:
    // What the central directory needs of one entry; the name and the central extra fields
    // (zip64 aside, which is made when the directory is written) lie in the arena.
    struct Record
    {
        quint64 localHeaderOffset = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint64 arenaPosition = 0;
        quint32 crc = 0;
        quint32 externalAttributes = 0;
        quint16 versionMadeBy = 0;
        quint16 versionNeeded = 0;
        quint16 flags = 0;
        quint16 method = 0;
        quint16 dosTime = 0;
        quint16 dosDate = 0;
        quint16 internalAttributes = 0;
        quint16 nameLength = 0;
        quint16 extraLength = 0;
    };
    static constexpr qsizetype RecordsPerChunk = 16384;

    // What is known of the entry being streamed.
    struct OpenEntry
    {
        Record record;
        bool zip64 = false;      // its local header has a zip64 field
        bool descriptor = false; // announced with a data descriptor
        quint64 written = 0;
    };

    Record newRecord(const Entry &entry, Method method) const;
    bool writeLocalHeader(Record &record, QByteArrayView name, QByteArrayView extra, bool zip64,
                          bool descriptor);
    QByteArray localHeaderFields(const Record &record, bool zip64, bool descriptor) const;
    bool writeDescriptor(const Record &record, bool zip64);
    void keep(const Record &record, QByteArrayView name, QByteArrayView centralExtra);
    void pushRecord(Record record);
    Outcome copyData(ReadAheadFile &archive, quint64 offset, quint64 length);
    bool cancelRequested();
    bool writeDirectory(quint64 *directoryOffset);

    ZipOutput m_output;
    ZipByteArena m_arena;
    std::vector<std::vector<Record>> m_records;
    qint64 m_count = 0;
    QByteArray m_comment;
    std::function<bool()> m_cancelRequested;
    OpenEntry m_open;
    bool m_isOpen = false;
};
