// Every archive the program lists is outside input: a zip file in a target folder can be
// damaged, cut short or made to harm. The central directory reader and the archive directory
// built on it must neither crash nor allocate in proportion to what the end records claim.

#include "FuzzWorkspace.h"
#include "core/contents/TQuellInfosList.h"
#include "core/contents/TZipArchiv.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QFile>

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
    if (directory.read(file)) {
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

    TQuellInfosList groups;
    TZipArchiv archive(groups);
    if (!archive.Open(input))
        return 0;
    if (archive.EntryCount() > records)
        FuzzWorkspace::fail("the archive directory lists more entries than the archive holds");
    for (qsizetype i = 0; i < archive.EntryCount(); ++i) {
        const TZipEntry *entry = archive.GetEntry(i);
        (void)archive.FindEntry(u'/' + entry->StoredName());
        (void)entry->Extension();
    }
    for (qsizetype i = 0; i < groups.Count(); ++i)
        (void)groups.Find(groups.At(i)->Path);
    (void)archive.ReadComment();
    return 0;
}
