/*
 * Writes archives with ZipStreamWriter into files and pipes, then reads them back with other zip
 * programs, with Python and with ZipCentralDirectory. Most entries pass through addEntry, which
 * turns plain content and a Way into either one whole call or the sequence beginEntry, writeData,
 * finishEntry; dropEntry can end that sequence instead. Tests of file output mostly hand a
 * callback to writeAtomically, and a false return from it gives up the archive. Tests that build a
 * writer on a bare descriptor call finish() themselves. Expected entries are compared by position,
 * so the order of writing matters throughout.
 */
#include "common/FileWriteLimit.h"
#include "common/TestFiles.h"
#include "common/ZipReadBack.h"
#include "core/util/FileDescriptor.h"
#include "core/zip/ZipBlockStream.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipStreamWriter.h"
#include "zipstream_helper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace TestFiles;
using namespace ZipStreamFixture;

namespace {

using Method = ZipStreamWriter::Method;
using Outcome = ZipStreamWriter::Outcome;

// DOS times count in steps of two seconds, so an even value would not show which way the writer
// rounds. 1700000001 has to come back as 1700000002 in the DOS fields and unchanged in the Unix
// time.
constexpr qint64 SomeTime = 1700000001; // odd seconds: the DOS time rounds them up

// Makes a raw deflate stream, without a zlib or gzip wrapper, because that is what the zip method
// Deflated holds.
QByteArray deflated(const QByteArray &data)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(6);
    // The bound is the worst case for this length. With less room libdeflate could return 0, and
    // the data would silently become empty.
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(compressor, size_t(data.size()))),
                   Qt::Uninitialized);
    // The call returns the real compressed length, so the resize cuts off the unused rest of the
    // bound.
    out.resize(qsizetype(libdeflate_deflate_compress(
        compressor, data.constData(), size_t(data.size()), out.data(), size_t(out.size()))));
    libdeflate_free_compressor(compressor);
    return out;
}

// Zip records the CRC of the plain content even for deflated entries, so callers pass the content
// here and not the compressed data.
quint32 crcOf(const QByteArray &data)
{
    return quint32(libdeflate_crc32(0, data.constData(), size_t(data.size())));
}

// A fixed seed gives the same bytes in every run. Such bytes hardly compress, which keeps the
// amount of output predictable.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : data)
        c = char(generator.bounded(256));
    return data;
}

// The numbered lines compress well without being identical. The last line is cut wherever size
// falls, and size 0 gives an empty array.
QByteArray textBytes(qsizetype size)
{
    QByteArray text;
    for (int line = 0; text.size() < size; ++line)
        text += "Zeile " + QByteArray::number(line) + " der Sicherung mit etwas Text\n";
    return text.left(size);
}

// Adds an entry of content whole or in pieces, stored or deflated.
enum class Way
{
    WholeStored,
    WholeDeflated,
    StreamedStored,
    StreamedDeflated
};

// Only the data handed over is compressed here; the CRC and the size given to the writer always
// describe the plain content. A false return can leave a begun entry open, so callers give up the
// whole archive then.
bool addEntry(ZipStreamWriter &writer, const ZipStreamWriter::Entry &entry,
              const QByteArray &content, Way way)
{
    const bool deflate = way == Way::WholeDeflated || way == Way::StreamedDeflated;
    const QByteArray data = deflate ? deflated(content) : content;
    const Method method = deflate ? Method::Deflated : Method::Stored;
    if (way == Way::WholeStored || way == Way::WholeDeflated)
        return writer.addEntry(entry, method, data, crcOf(content), content.size());
    // The size announced up front is that of the plain content, even when the pieces that follow
    // are deflated and therefore shorter.
    if (!writer.beginEntry(entry, method, content.size()))
        return false;
    // Pieces of uneven sizes, so that some end inside the output's buffer and some beyond it.
    for (qsizetype at = 0, piece = 1000; at < data.size(); at += piece, piece *= 7) {
        // at advances by the old piece before piece grows, so pieces start at 0, 1000, 8000, 57000
        // and 400000. qMin shortens the last one: of 1572864 bytes, the fifth piece would be
        // 2401000 long but takes the remaining 1172864. Empty data skips the loop, leaving just
        // begin and finish.
        if (!writer.writeData(QByteArrayView(data).sliced(at, qMin(piece, data.size() - at))))
            return false;
    }
    return writer.finishEntry(crcOf(content), content.size());
}

// mode carries permission bits only; the writer adds the file type itself. The final false marks
// the entry as a file and not a folder.
ZipStreamWriter::Entry fileEntry(QByteArrayView name, qint64 mtime = SomeTime, quint32 mode = 0644)
{
    return ZipStreamWriter::Entry{name, mtime, mode, false};
}

// An error is only logged here. The tests notice it through the number and content of the entries
// they get, so they must compare these.
QList<ZipReadBack::Entry> readBack(const QString &zipPath, const QByteArray &password = {})
{
    QString error;
    const QList<ZipReadBack::Entry> entries = ZipReadBack::withPython(zipPath, &error, password);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return entries;
}

// The file is closed again on return. A raw copy therefore needs a descriptor of its own besides
// the directory read here.
bool readDirectory(const QString &zipPath, ZipCentralDirectory &directory)
{
    QFile file(zipPath);
    return file.open(QIODevice::ReadOnly) && directory.read(file);
}

// Reads all of a pipe while a writer writes into it.
class PipeReader
{
public:
    // The reading has to run in a thread of its own: a pipe holds only a limited amount, and a
    // writer with megabytes to send would block forever if nobody emptied it.
    PipeReader()
    {
        int fds[2];
        if (::pipe(fds) == 0) {
            m_read = FileDescriptor(fds[0]);
            m_write = FileDescriptor(fds[1]);
        }
        // Started last, because the thread uses m_read at once.
        m_thread = std::thread([this] {
            char buffer[65536];
            ssize_t n;
            // read() returns 0 when the last write end is closed and -1 on an error; both end the
            // loop.
            while ((n = ::read(m_read.get(), buffer, sizeof buffer)) > 0)
                m_data.append(buffer, n);
        });
    }
    // The descriptor stays owned by this object, which closes it in finish().
    int writeEnd() const { return m_write.get(); }
    // The order matters: closing the write end gives the thread its end of file, so joining first
    // would wait forever. m_data may be read only after the join, since until then the thread
    // appends to it.
    QByteArray finish()
    {
        m_write = FileDescriptor();
        m_thread.join();
        return m_data;
    }

private:
    FileDescriptor m_read;
    FileDescriptor m_write;
    std::thread m_thread;
    QByteArray m_data;
};

} // namespace

// Makes Way known to Qt's meta-type system, which the test data columns use. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Way)

class TestZipStreamWriter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration and calls a slot with the suffix _data
    // first to get the rows for the test of the same name.
    void readersAgreeOnEveryEntry_data();
    void readersAgreeOnEveryEntry();
    void pipeOutputNeedsDescriptorsOnlyForFlushedHeaders();
    void droppedEntryLeavesNoTrace_data();
    void droppedEntryLeavesNoTrace();
    void rawCopiesKeepEntriesOfOtherTools_data();
    void rawCopiesKeepEntriesOfOtherTools();
    void rawCopyRefusesDataBeyondItsRoom();
    void precompressedFilesAndBlocksPlugIn();
    void failedWriteKeepsTheOldArchive_data();
    void failedWriteKeepsTheOldArchive();
    void generatedArchivesReadBack();
};

// The rows vary name, content, way and mode. utf8Flag is the expected result: true only for the
// name that is valid UTF-8, goes beyond ASCII and has no control characters.
void TestZipStreamWriter::readersAgreeOnEveryEntry_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<quint32>("mode");
    QTest::addColumn<bool>("utf8Flag");

    const QByteArray text = textBytes(100000);
    QTest::newRow("ascii stored") << "Daten/a.txt"_ba
                                  << "Hallo"_ba << Way::WholeStored << false << 0644u << false;
    QTest::newRow("utf-8 deflated")
        << "Grüße/Übersicht.txt"_ba << text << Way::WholeDeflated << false << 0600u << true;
    // The byte e9 followed by a space and the lone 81 are both invalid in UTF-8, so the name must
    // come back byte for byte without the flag.
    QTest::newRow("not utf-8") << "caf\xe9 \x81.txt"_ba << text << Way::WholeDeflated << false
                               << 0644u << false;
    // The umlauts are valid UTF-8, yet the tab and the byte 01 make the expected flag false. The
    // escape ends before G, which is no hex digit.
    QTest::newRow("control characters") << "Zeile\tmit\x01Grüßen.txt"_ba
                                        << "x"_ba << Way::WholeStored << false << 0644u << false;
    // 0444 lacks the owner's write bit, which must show up as the DOS read-only attribute.
    QTest::newRow("read-only") << "nur-lesen.txt"_ba
                               << "fest"_ba << Way::WholeStored << false << 0444u << false;
    QTest::newRow("empty file") << "leer"_ba << QByteArray() << Way::WholeStored << false << 0644u
                                << false;
    // The name ends in a slash, the way zip marks a folder.
    QTest::newRow("folder") << "Ordner/Unterordner/"_ba << QByteArray() << Way::WholeStored << true
                            << 0755u << false;
    QTest::newRow("streamed deflated")
        << "strom.txt"_ba << text << Way::StreamedDeflated << false << 0644u << false;
    QTest::newRow("streamed stored") << "zufall.bin"_ba << randomBytes(1536 * 1024, 7)
                                     << Way::StreamedStored << false << 0644u << false;
}

// Writes the row's entry and a second one, then asks three readers in turn: the peers for
// validity, Python for names and contents, and the program's own directory reader for the raw
// fields.
void TestZipStreamWriter::readersAgreeOnEveryEntry()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(Way, way);
    QFETCH(bool, folder);
    QFETCH(quint32, mode);
    QFETCH(bool, utf8Flag);

    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    // A second entry behind the first shows that the first one's length is right.
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        return addEntry(writer, ZipStreamWriter::Entry{name, SomeTime, mode, folder}, content,
                        way) &&
               addEntry(writer, fileEntry("danach.txt"), "zuletzt"_ba, Way::WholeDeflated);
    }));

    const QString problem = peersProblem(zipPath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ZipReadBack::Entry> entries = readBack(zipPath);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].name, name);
    QCOMPARE(entries[0].utf8Flag, utf8Flag);
    QVERIFY(entries[0].content == content);
    QVERIFY(!entries[0].dataDescriptor); // a file can seek: the header holds the values
    QCOMPARE(entries[1].content, "zuletzt"_ba);

    // The fields the program's reader and the update compare, as the archive writer stores them.
    ZipCentralDirectory directory;
    QVERIFY(readDirectory(zipPath, directory));
    const CentralRecord &record = directory.records()[0];
    // Host 3 means Unix. It tells readers that the upper half of the external attributes holds a
    // Unix mode.
    QCOMPARE(record.madeByHost, quint8(3));
    QVERIFY(record.hasUnixTime);
    // Unlike the DOS time, this field keeps the odd second.
    QCOMPARE(record.unixTime, SomeTime);
    const quint32 type = folder ? S_IFDIR : S_IFREG;
    // The upper 16 bits hold type and permissions together, so a file with 0644 gives 0100644.
    QCOMPARE(record.externalAttributes >> 16, type | mode);
    // The low byte repeats the facts for DOS: 0x10 for a folder, 0x01 for read-only. A file with
    // 0444 gives 0x01, a folder with 0755 gives 0x10, a file with 0644 gives 0.
    QCOMPARE(record.externalAttributes & 0x11, (folder ? 0x10u : 0u) | (mode & 0200 ? 0u : 1u));
    const time_t rounded = SomeTime + 1;
    tm local{};
    // DOS times are local times without a zone, so the expected values depend on the zone the test
    // runs in and are computed here, not written down.
    localtime_r(&rounded, &local);
    // The date packs years since 1980 into the upper 7 bits, then 4 bits of month and 5 of day.
    // tm_year counts from 1900, so 2023 is 123 there and 43 in the record; tm_mon counts from 0
    // and needs the 1 added.
    QCOMPARE(record.dosDate >> 9, local.tm_year - 80);
    QCOMPARE((record.dosDate >> 5) & 0xF, local.tm_mon + 1);
    QCOMPARE(record.dosDate & 0x1F, local.tm_mday);
    // The time packs 5 bits of hour, 6 of minute and 5 of halved seconds. The rounded time ends in
    // second 22, stored as 11.
    QCOMPARE(record.dosTime >> 11, local.tm_hour);
    QCOMPARE((record.dosTime >> 5) & 0x3F, local.tm_min);
    QCOMPARE((record.dosTime & 0x1F) * 2, local.tm_sec);
}

void TestZipStreamWriter::pipeOutputNeedsDescriptorsOnlyForFlushedHeaders()
{
    // A pipe cannot seek: a streamed entry whose header has left the buffer before its data
    // ended needs a data descriptor; a small one gets its header patched in the buffer.
    QTemporaryDir temp;
    // More than the writer buffers, so the header of this entry is gone before its data ends,
    // while the 5000 bytes of the next one still fit.
    const QByteArray large = randomBytes(3 * 1024 * 1024, 3);
    const QByteArray small = textBytes(5000);
    PipeReader pipe;
    {
        // The block ends the writer's life before pipe.finish() closes the descriptor it writes
        // to.
        ZipStreamWriter writer(pipe.writeEnd());
        QVERIFY(addEntry(writer, fileEntry("gross.bin"), large, Way::StreamedStored));
        QVERIFY(addEntry(writer, fileEntry("klein.txt"), small, Way::StreamedDeflated));
        QVERIFY(writer.finish());
    }
    const QString zipPath = temp.filePath(u"pipe.zip"_s);
    // The readers open archives by path, so what came through the pipe is saved to a file first.
    writeFile(zipPath, pipe.finish());

    const QString problem = peersProblem(zipPath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ZipReadBack::Entry> entries = readBack(zipPath);
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0].dataDescriptor);
    QVERIFY(entries[0].content == large);
    QVERIFY(!entries[1].dataDescriptor);
    QCOMPARE(entries[1].content, small);
}

// The two sizes lie on either side of the writer's buffer: 1000 bytes are still in it when the
// entry is dropped, of 2 MiB a part has already been written out.
void TestZipStreamWriter::droppedEntryLeavesNoTrace_data()
{
    QTest::addColumn<bool>("toPipe");
    QTest::addColumn<int>("droppedBytes");
    QTest::newRow("file, dropped inside the buffer") << false << 1000;
    QTest::newRow("file, dropped after flushes") << false << 2 * 1024 * 1024;
    QTest::newRow("pipe, dropped inside the buffer") << true << 1000;
    QTest::newRow("pipe, dropped after flushes") << true << 2 * 1024 * 1024;
}

// Writes the same archive twice, with and without a dropped entry between two good ones, and uses
// the second as the reference for the first.
void TestZipStreamWriter::droppedEntryLeavesNoTrace()
{
    QFETCH(bool, toPipe);
    QFETCH(int, droppedBytes);
    QTemporaryDir temp;
    const QByteArray first = textBytes(4000);
    const QByteArray last = randomBytes(70000, 5);
    const auto write = [&](int fd, bool withDropped) {
        ZipStreamWriter writer(fd);
        if (!addEntry(writer, fileEntry("erste.txt"), first, Way::WholeDeflated))
            return false;
        if (withDropped) {
            // The file failed while it was read: its entry goes, the archive goes on.
            if (!writer.beginEntry(fileEntry("kaputt.bin"), Method::Stored, droppedBytes) ||
                !writer.writeData(randomBytes(droppedBytes, 9)))
                return false;
            // Takes the place of finishEntry. The writer must be ready for the next entry straight
            // afterwards.
            writer.dropEntry();
        }
        return addEntry(writer, fileEntry("letzte.bin"), last, Way::StreamedStored) &&
               writer.finish();
    };
    // Returns the finished archive as bytes, or an empty array if writing failed. The two runs use
    // different file names, so neither overwrites the other.
    const auto archiveBytes = [&](bool withDropped) {
        if (toPipe) {
            PipeReader pipe;
            return write(pipe.writeEnd(), withDropped) ? pipe.finish() : QByteArray();
        }
        const QString path = temp.filePath(withDropped ? u"with.zip"_s : u"without.zip"_s);
        const FileDescriptor fd(
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644));
        return write(fd.get(), withDropped) ? readFile(path) : QByteArray();
    };
    const QByteArray with = archiveBytes(true);
    const QByteArray without = archiveBytes(false);
    // Empty is the sign of failure from archiveBytes, so the reference has to be real before
    // anything is compared with it.
    QVERIFY(!without.isEmpty());
    const QString zipPath = temp.filePath(u"out.zip"_s);
    writeFile(zipPath, with);

    const QString problem = peersProblem(zipPath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ZipReadBack::Entry> entries = readBack(zipPath);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].content, first);
    QVERIFY(entries[1].content == last);
    // A file is cut back: the archive is the one written without the entry. On a pipe, what had
    // left the buffer stays as space no entry lists.
    const bool avoided = !toPipe || droppedBytes < 1024 * 1024;
    // Only the pipe row with 2 MiB reaches the else branch: 2097152 is not below 1048576, and a
    // pipe cannot be cut back. There the growth exceeds droppedBytes because the entry's local
    // header was sent as well.
    if (avoided)
        QVERIFY(with == without);
    else
        QVERIFY(with.size() > without.size() + droppedBytes);
}

// Each tool runs inside the source folder and packs ".". Its archive goes to the parent folder or
// to standard output, so it cannot end up packing itself.
void TestZipStreamWriter::rawCopiesKeepEntriesOfOtherTools_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("toStdout");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("zip") << u"zip"_s << QStringList{u"-qr"_s, u"-9"_s, u"../peer.zip"_s, u"."_s}
                         << false << QByteArray();
    // To a pipe zip writes every entry with a data descriptor.
    QTest::newRow("zip streamed") << u"zip"_s << QStringList{u"-qr"_s, u"-"_s, u"."_s} << true
                                  << QByteArray();
    // The password is needed only for reading back. The copy itself moves the encrypted bytes
    // without knowing it.
    QTest::newRow("zip encrypted streamed")
        << u"zip"_s << QStringList{u"-qr"_s, u"-P"_s, u"geheim"_s, u"-"_s, u"."_s} << true
        << "geheim"_ba;
    QTest::newRow("7z") << u"7z"_s
                        << QStringList{u"a"_s, u"-tzip"_s, u"-bd"_s, u"../peer.zip"_s, u"."_s}
                        << false << QByteArray();
}

// Lets another tool pack a small tree, copies its entries raw into a new archive, and compares
// both archives entry by entry.
void TestZipStreamWriter::rawCopiesKeepEntriesOfOtherTools()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, toStdout);
    QFETCH(QByteArray, password);

    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    // The four files cover compressible text, random bytes, a non-ASCII name in a subfolder and
    // empty content.
    writeFile(src + u"/text.txt"_s, textBytes(200000));
    writeFile(src + u"/zufall.bin"_s, randomBytes(100000, 11));
    writeFile(src + u"/Ordner/Grüße.txt"_s, "klein"_ba);
    writeFile(src + u"/leer"_s, QByteArray());
    const QString peerPath = temp.filePath(u"peer.zip"_s);
    QProcess tool;
    tool.setWorkingDirectory(src);
    if (toStdout)
        tool.setStandardOutputFile(peerPath);
    tool.start(program, arguments);
    // This also fails if the program could not be started. The -1 waits without a time limit.
    QVERIFY(tool.waitForFinished(-1));
    QCOMPARE(tool.exitCode(), 0);

    ZipCentralDirectory peer;
    QVERIFY(readDirectory(peerPath, peer));
    // The directory tells where the entries lie, this descriptor supplies their bytes; it has to
    // stay open until the last copy is done.
    const FileDescriptor peerFd(::open(QFile::encodeName(peerPath).constData(), O_RDONLY));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        // Copying in directory order is what lets the comparisons below use the same index for
        // both archives.
        for (qsizetype i = 0; i < qsizetype(peer.records().size()); ++i) {
            if (writer.copyEntry(peer, i, peerFd.get()) != Outcome::Written)
                return false;
        }
        // A new entry after the copies shows that the writer's offsets are still right behind data
        // it did not compress itself.
        return addEntry(writer, fileEntry("neu.txt"), "neu"_ba, Way::WholeDeflated);
    }));

    const QString problem = peersProblem(zipPath, password);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ZipReadBack::Entry> before = readBack(peerPath, password);
    const QList<ZipReadBack::Entry> after = readBack(zipPath, password);
    QCOMPARE(after.size(), before.size() + 1);
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].name, before[i].name);
        QVERIFY(after[i].content == before[i].content);
        // Streamed entries keep their data descriptors even though this output could seek and do
        // without them.
        QCOMPARE(after[i].dataDescriptor, before[i].dataDescriptor);
        // Copied, not compressed again: the same method, CRC and compressed size.
        QCOMPARE(after[i].method, before[i].method);
        QCOMPARE(after[i].crc, before[i].crc);
        QCOMPARE(after[i].compressedSize, before[i].compressedSize);
    }
    QCOMPARE(after.constLast().content, "neu"_ba);
    // The Unix modes and times of the copied entries stay.
    ZipCentralDirectory copied;
    QVERIFY(readDirectory(zipPath, copied));
    // The loop runs over the source's records only; the copied directory has one more, the new
    // entry at its end.
    for (size_t i = 0; i < peer.records().size(); ++i) {
        QCOMPARE(copied.records()[i].externalAttributes, peer.records()[i].externalAttributes);
        QCOMPARE(copied.records()[i].unixTime, peer.records()[i].unixTime);
        QCOMPARE(copied.records()[i].dosTime, peer.records()[i].dosTime);
    }
}

void TestZipStreamWriter::rawCopyRefusesDataBeyondItsRoom()
{
    // A damaged archive whose entry claims more data than lies before the next entry: copying
    // it would take the next entry's bytes as its own. It is refused, the archive goes on.
    QTemporaryDir temp;
    // Enough behind the first entry that its false size lies within the file.
    const QByteArray second(1000, 'b');
    const QString oldPath = temp.filePath(u"old.zip"_s);
    QVERIFY(writeAtomically(oldPath, [&](ZipStreamWriter &writer) {
        return addEntry(writer, fileEntry("a.txt"), "aaaa"_ba, Way::WholeStored) &&
               addEntry(writer, fileEntry("b.txt"), second, Way::WholeStored);
    }));
    QByteArray bytes = readFile(oldPath);
    // The compressed size of a.txt in its central record: 4 bytes become 400.
    const qsizetype record = bytes.indexOf("PK\x01\x02"_ba);
    QVERIFY(record > 0);
    // The compressed size sits 20 bytes into the record, after the signature, six two-byte fields
    // and the CRC. 400 reaches past the start of b.txt but not past the end of the file, so
    // reading alone would succeed and only a check against the next entry can refuse it.
    qToLittleEndian<quint32>(400, bytes.data() + record + 20);
    writeFile(oldPath, bytes);

    ZipCentralDirectory damaged;
    QVERIFY(readDirectory(oldPath, damaged));
    const FileDescriptor fd(::open(QFile::encodeName(oldPath).constData(), O_RDONLY));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        // The refusal must be reported as a failure of the source, not of the output, and must
        // leave the writer able to copy the next entry.
        return writer.copyEntry(damaged, 0, fd.get()) == Outcome::SourceFailed &&
               writer.copyEntry(damaged, 1, fd.get()) == Outcome::Written;
    }));
    const QList<ZipReadBack::Entry> entries = readBack(zipPath);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].name, "b.txt"_ba);
    QCOMPARE(entries[0].content, second);
}

void TestZipStreamWriter::precompressedFilesAndBlocksPlugIn()
{
    // The data comes from the precompressor as the archive writer gets it: small files deflated
    // whole, a large one in blocks joined into one stream; a file gone before it was read is
    // left out.
    QTemporaryDir temp;
    const QByteArray small = textBytes(20000);
    // Larger than MaxFileSize, so it takes the way through blocks, and with an uneven tail of 17
    // bytes.
    const QByteArray large = textBytes(ZipPrecompressor::MaxFileSize + 3 * 1024 * 1024 + 17);
    writeFile(temp.filePath(u"klein.txt"_s), small);
    writeFile(temp.filePath(u"gross.txt"_s), large);
    writeFile(temp.filePath(u"weg.txt"_s), small);
    writeFile(temp.filePath(u"auch-weg.txt"_s), large);

    ZipPrecompressor precompressor(1);
    const auto path = [&](const QString &name) { return QFile::encodeName(temp.filePath(name)); };
    // Every file is planned before start(), and the ticket is the key for fetching its result
    // later.
    const int smallTicket = precompressor.plan(path(u"klein.txt"_s), small.size());
    const int goneTicket = precompressor.plan(path(u"weg.txt"_s), small.size());
    const int largeTicket = precompressor.planBlocks(path(u"gross.txt"_s), large.size());
    const int goneLargeTicket = precompressor.planBlocks(path(u"auch-weg.txt"_s), large.size());
    // Removed after planning but before start(), so the precompressor knows the size yet finds no
    // file when it comes to read.
    QVERIFY(QFile::remove(temp.filePath(u"weg.txt"_s)));
    QVERIFY(QFile::remove(temp.filePath(u"auch-weg.txt"_s)));
    precompressor.start();

    // The cancel check for the calls below; it never asks to stop.
    const auto never = [] { return false; };
    const QString zipPath = temp.filePath(u"out.zip"_s);
    // Collected instead of returned, because a missing source is an expected outcome here and must
    // not give up the archive.
    QList<int> outcomes;
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        ZipPrecompressor::Result result;
        if (!precompressor.take(smallTicket, never, &result) ||
            result.state != ZipPrecompressor::Result::State::Ready ||
            !writer.addEntry(fileEntry("klein.txt"), Method::Deflated, result.deflated, result.crc,
                             result.size))
            return false;
        // take() also succeeds for a file that could not be read; only the state tells the
        // difference. Nothing is added for it.
        if (!precompressor.take(goneTicket, never, &result) ||
            result.state != ZipPrecompressor::Result::State::Failed)
            return false;
        // Both large files were planned with the same size, so one count serves both streams.
        const int blocks = ZipPrecompressor::blockCount(large.size());
        ZipBlockStream stream(precompressor, largeTicket, blocks, ZipStreamWriter::PlainSizeLimit);
        outcomes.append(
            int(writer.addBlockStream(fileEntry("gross.txt"), stream, large.size(), never)));
        ZipBlockStream gone(precompressor, goneLargeTicket, blocks,
                            ZipStreamWriter::PlainSizeLimit);
        outcomes.append(
            int(writer.addBlockStream(fileEntry("auch-weg.txt"), gone, large.size(), never)));
        return true;
    }));
    QCOMPARE(outcomes, (QList<int>{int(Outcome::Written), int(Outcome::SourceFailed)}));
    const QString problem = peersProblem(zipPath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<ZipReadBack::Entry> entries = readBack(zipPath);
    // Neither of the vanished files may leave an entry, not even the one whose block stream was
    // already handed to the writer.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].content, small);
    QCOMPARE(entries[1].name, "gross.txt"_ba);
    QVERIFY(entries[1].content == large);
}

void TestZipStreamWriter::failedWriteKeepsTheOldArchive_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("disk full") << true << false;
    QTest::newRow("cancel during a copy") << false << true;
}

// Replaces an existing archive with one that copies from it, makes that fail, and checks that the
// old file is untouched.
void TestZipStreamWriter::failedWriteKeepsTheOldArchive()
{
    QFETCH(bool, diskFull);
    QFETCH(bool, cancel);
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    // Three times the 1 MiB limit below, so the write has to run into it.
    const QByteArray content = randomBytes(3 * 1024 * 1024, 13);
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        return addEntry(writer, fileEntry("alt.bin"), content, Way::WholeStored);
    }));
    const QByteArray old = readFile(zipPath);
    // The same inode afterwards proves that the file was not even replaced by an identical one.
    const quint64 inode = inodeOf(zipPath);

    ZipCentralDirectory directory;
    QVERIFY(readDirectory(zipPath, directory));
    const FileDescriptor oldFd(::open(QFile::encodeName(zipPath).constData(), O_RDONLY));
    int error = 0;
    bool written = false;
    {
        // A limit on the file size stands in for the full disk, hence EFBIG below. It lasts only
        // for this block, so it does not hinder the checks that follow.
        const FileWriteLimit limit(diskFull ? 1024 * 1024 : RLIM_INFINITY);
        written = writeAtomically(
            zipPath,
            [&](ZipStreamWriter &writer) {
                // In the cancel row this answers true from the first question on; in the other row
                // it never does.
                writer.setCancelCheck([&] { return cancel; });
                return writer.copyEntry(directory, 0, oldFd.get()) == Outcome::Written &&
                       addEntry(writer, fileEntry("neu.bin"), content, Way::StreamedStored);
            },
            &error);
    }
    QVERIFY(!written);
    QCOMPARE(error, diskFull ? EFBIG : ECANCELED);
    QCOMPARE(inodeOf(zipPath), inode);
    QVERIFY(readFile(zipPath) == old);
    // No other visible file may remain in the folder, such as a half-written archive.
    QCOMPARE(QDir(temp.path()).entryList(QDir::Files), QStringList{u"out.zip"_s});
}

void TestZipStreamWriter::generatedArchivesReadBack()
{
    // Archives of random entries, written every way the writer knows, read back by zipfile. The
    // seed is printed with every failure; PACKWART_SEED repeats a run.
    const quint32 seed = qEnvironmentVariableIsSet("PACKWART_SEED")
                             ? quint32(qEnvironmentVariableIntValue("PACKWART_SEED"))
                             : QRandomGenerator::global()->generate();
    // Every choice below is drawn from this generator in a fixed order, so an added or removed
    // draw changes what a given seed produces.
    QRandomGenerator random(seed);
    const QByteArray seedText = "seed " + QByteArray::number(seed);
    QTemporaryDir temp;
    QString previous; // every archive copies some entries of the one before
    for (int round = 0; round < 5; ++round) {
        struct Expected
        {
            QByteArray name;
            QByteArray content;
        };
        // Holds the entries in the order of the archive. The check goes by position, so a name
        // that occurs twice through copying does no harm.
        QList<Expected> expected;
        const QString zipPath = temp.filePath(u"gen%1.zip"_s.arg(round));
        ZipCentralDirectory previousDirectory;
        FileDescriptor previousFd;
        QList<ZipReadBack::Entry> previousEntries;
        // The first round has nothing to copy from; the empty previousEntries then turns kind 5
        // into an ordinary entry.
        if (!previous.isEmpty()) {
            QVERIFY2(readDirectory(previous, previousDirectory), seedText.constData());
            previousFd = FileDescriptor(::open(QFile::encodeName(previous).constData(), O_RDONLY));
            previousEntries = readBack(previous);
        }
        const bool written = writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
            const int count = int(random.bounded(1, 30));
            for (int i = 0; i < count; ++i) {
                // 5 copies an entry of the previous archive, 4 begins one and drops it, 0 to 3 add
                // an ordinary one.
                const int kind = int(random.bounded(6));
                if (kind == 5 && !previousEntries.isEmpty()) {
                    const qsizetype index = random.bounded(previousEntries.size());
                    // The same index addresses the directory and the entries read by Python, which
                    // works because both list them in the same order.
                    if (writer.copyEntry(previousDirectory, index, previousFd.get()) !=
                        Outcome::Written)
                        return false;
                    expected.append({previousEntries[index].name, previousEntries[index].content});
                    continue;
                }
                // Names of any bytes but "/" and NUL, unique by their number.
                QByteArray name = QByteArray::number(i) + '-';
                for (int c = int(random.bounded(12)); c > 0; --c) {
                    // The upper bound is exclusive: 1 to 255, so NUL cannot occur. A slash is
                    // replaced because it would separate folders.
                    const char byte = char(random.bounded(1, 256));
                    name += byte == '/' ? '_' : byte;
                }
                // The shift by 0 to 11 bits favours small sizes: 150000 shifted by 11 leaves 73,
                // and 1000 shifted by 10 leaves an empty entry.
                const qsizetype size = qsizetype(random.bounded(200000)) >> random.bounded(12);
                const QByteArray content =
                    random.bounded(2) ? textBytes(size) : randomBytes(size, random.generate());
                // The bound matches the four values of Way and has to grow with them.
                const Way way = Way(random.bounded(4));
                if (kind == 4) {
                    if (!writer.beginEntry(fileEntry(name), Method::Stored, size) ||
                        !writer.writeData(content))
                        return false;
                    // The entry is not added to expected, so any trace of it in the archive would
                    // shift the positions compared below.
                    writer.dropEntry();
                    continue;
                }
                // Reaches up to 2315532799, beyond a signed 32-bit number, hence the sum in 64
                // bits.
                const qint64 mtime = 315532800 + qint64(random.bounded(2000000000));
                // The draw gives 0 to 0177, so the owner's read and write bits are always set
                // while the other permission bits vary.
                if (!addEntry(writer, fileEntry(name, mtime, 0600 | random.bounded(0200)), content,
                              way))
                    return false;
                expected.append({name, content});
            }
            return true;
        });
        QVERIFY2(written, seedText.constData());
        // unzip calls an archive without entries a warning: it is checked by zipfile alone.
        const QString problem = expected.isEmpty() ? QString() : peersProblem(zipPath);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u' ' + QString::fromLatin1(seedText)));
        const QList<ZipReadBack::Entry> entries = readBack(zipPath);
        QVERIFY2(entries.size() == expected.size(), seedText.constData());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QVERIFY2(entries[i].name == expected[i].name, seedText.constData());
            QVERIFY2(entries[i].content == expected[i].content, seedText.constData());
        }
        // Set only once the archive has passed every check, so the next round copies from a good
        // one.
        previous = zipPath;
    }
}

// Runs the tests with an event-driven core application but without a display. The moc output is
// included below because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestZipStreamWriter)
#include "tst_zipstreamwriter.moc"
