// Every archive the program lists is outside input: a zip file in a target folder can be
// damaged, cut short or made to harm. The central directory reader and the archive directory
// built on it must neither crash nor allocate in proportion to what the end records claim.

#include "FuzzWorkspace.h"
#include "core/contents/TQuellInfosList.h"
#include "core/contents/TZipArchiv.h"
#include "core/util/FileDescriptor.h"
#include "core/util/ReadAheadFile.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipDirectoryCodec.h"
#include "core/zip/ZipStreamWriter.h"

#include <QFile>

#include <fcntl.h>

namespace {

struct Written
{
    QByteArray name;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
};

// Copies every entry of the input that the reader accepted, then adds entries named by pieces
// of the input (any bytes, UTF-8 or not) with the input as their data; reads the result back
// and compares it with what was written.
void writeAndReadBack(const QString &input, const ZipCentralDirectory *directory,
                      QByteArrayView bytes)
{
    const QString output = FuzzWorkspace::folder() + QStringLiteral("/output.zip");
    QList<Written> written;
    {
        const FileDescriptor in(::open(QFile::encodeName(input).constData(), O_RDONLY | O_CLOEXEC));
        const FileDescriptor out(::open(QFile::encodeName(output).constData(),
                                        O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!in.isValid() || !out.isValid())
            FuzzWorkspace::fail("workspace files not usable");
        ZipStreamWriter writer(out.get());
        // Through a small window, as an update copies its unchanged entries: entries that lie
        // across its edges, behind it and beyond the file's end all occur.
        ReadAheadFile archive(in.get(), 4096);
        for (qsizetype i = 0; directory && i < qsizetype(directory->records().size()); ++i) {
            const CentralRecord &record = directory->records()[size_t(i)];
            if (writer.copyEntry(*directory, i, archive) == ZipStreamWriter::Outcome::Written)
                written.append(
                    {QByteArray(directory->rawName(record).constData(), record.nameLength),
                     record.crc, record.compressedSize, record.size});
        }
        for (qsizetype at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 2 + 1) {
            const QByteArrayView name = bytes.sliced(at, qMin(piece, bytes.size() - at));
            const auto entry = ZipStreamWriter::Entry{name, qint64(at) * 1000003, 0644, false};
            if (!writer.addEntry(entry, ZipStreamWriter::Method::Stored, bytes, quint32(at),
                                 bytes.size()))
                FuzzWorkspace::fail("an entry could not be written");
            written.append(
                {name.toByteArray(), quint32(at), quint64(bytes.size()), quint64(bytes.size())});
        }
        if (!writer.finish())
            FuzzWorkspace::fail("the archive could not be finished");
    }
    QFile file(output);
    ZipCentralDirectory readBack;
    if (!file.open(QIODevice::ReadOnly) || !readBack.read(file))
        FuzzWorkspace::fail("the written archive does not read back");
    if (readBack.records().size() != size_t(written.size()) || readBack.hasOverlappingEntries())
        FuzzWorkspace::fail("the written archive lists other entries than were written");
    for (qsizetype i = 0; i < written.size(); ++i) {
        const CentralRecord &record = readBack.records()[size_t(i)];
        if (readBack.rawName(record) != written[i].name || record.crc != written[i].crc ||
            record.compressedSize != written[i].compressedSize || record.size != written[i].size)
            FuzzWorkspace::fail("an entry reads back other than it was written");
    }
}

// The listing reads the directory in pieces and keeps only its names: it must accept and refuse
// exactly what the whole read does, and find the same records.
void compareNamesOnlyRead(QFile &file, const ZipCentralDirectory &whole, bool wholeRead)
{
    ZipCentralDirectory namesOnly;
    if (namesOnly.read(file, ZipCentralDirectory::KeptBytes::NamesOnly) != wholeRead)
        FuzzWorkspace::fail("reading only the names accepts other archives");
    if (!wholeRead)
        return;
    if (namesOnly.records().size() != whole.records().size() ||
        namesOnly.hasOverlappingEntries() != whole.hasOverlappingEntries() ||
        namesOnly.rawComment() != whole.rawComment())
        FuzzWorkspace::fail("reading only the names finds another directory");
    for (size_t i = 0; i < whole.records().size(); ++i) {
        const CentralRecord &a = whole.records()[i];
        const CentralRecord &b = namesOnly.records()[i];
        if (namesOnly.rawName(b) != whole.rawName(a) ||
            a.localHeaderOffset != b.localHeaderOffset || a.compressedSize != b.compressedSize ||
            a.size != b.size || a.crc != b.crc || a.flags != b.flags || a.method != b.method ||
            a.recordOffset != b.recordOffset || a.unixTime != b.unixTime ||
            a.externalAttributes != b.externalAttributes ||
            namesOnly.dataLimit(qsizetype(i)) != whole.dataLimit(qsizetype(i)))
            FuzzWorkspace::fail("reading only the names gives another record");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzWorkspace::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = FuzzWorkspace::writeInput(QStringLiteral("input.zip"), data, size);

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        FuzzWorkspace::fail("input not readable");
    ZipCentralDirectory directory;
    qsizetype records = 0;
    const bool wholeRead = directory.read(file);
    compareNamesOnlyRead(file, directory, wholeRead);
    if (wholeRead) {
        records = qsizetype(directory.records().size());
        const bool overlapping = directory.hasOverlappingEntries();
        for (qsizetype i = 0; i < records; ++i) {
            const CentralRecord &record = directory.records()[size_t(i)];
            if (directory.rawName(record).size() != record.nameLength)
                FuzzWorkspace::fail("a name reaches beyond the directory");
            // Where no entries overlap, each one's header, name and data fit into its room,
            // and the room ends at the next entry or the directory, never behind it.
            const quint64 limit = directory.dataLimit(i);
            const quint64 minimal = quint64(ZipDirectoryCodec::LocalHeaderSize) + record.nameLength;
            if (!overlapping &&
                (limit > directory.directoryOffset() || limit < record.localHeaderOffset ||
                 limit - record.localHeaderOffset < minimal ||
                 record.compressedSize > limit - record.localHeaderOffset - minimal))
                FuzzWorkspace::fail("an entry reaches beyond its room");
        }
    }
    file.close();
    writeAndReadBack(input,
                     records > 0 && !directory.hasOverlappingEntries() ? &directory : nullptr,
                     QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));

    TQuellInfosList groups;
    TZipArchiv archive(groups);
    if (!archive.Open(input))
        return 0;
    if (archive.EntryCount() > records)
        FuzzWorkspace::fail("the archive directory lists more entries than the archive holds");
    for (qsizetype i = 0; i < archive.EntryCount(); ++i) {
        const TZipEntry *entry = archive.GetEntry(i);
        (void)archive.FindEntry(u'/' + entry->storedName());
        (void)entry->extension();
    }
    for (qsizetype i = 0; i < groups.count(); ++i)
        (void)groups.find(groups.at(i)->Path);
    (void)archive.ReadComment();
    return 0;
}
