/*
 * Tests how a ZipWriter stores a file too large to be compressed whole, by writing real archives
 * into temporary folders and reading them back with other tools. Generators build test data from
 * fixed seeds, and a shared helper lists one large and one small file, then commits. A hook
 * between listing and commit lets a test change the large file after its size has been listed. The
 * results are checked through the recording observer, the extracted bytes and the compressed size.
 * The cancel test drives its own writers, since it needs an existing archive that must survive.
 */
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <zip.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace TestFiles;
using namespace ZipWriterTest;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Appends exactly length bytes of compressible text; zero or a negative length appends nothing.
// The last word is cut by left(): with 3 bytes remaining, "Datei " adds "Dat", length drops to -3
// and the loop ends.
void appendText(QByteArray &data, QRandomGenerator &random, qint64 length)
{
    static const char *const words[] = {"Sicherung ", "Archiv ",   "Datei ",     "Ordner ",
                                        "Protokoll ", "geprueft ", "erneuert\n", "42 "};
    while (length > 0) {
        const QByteArray word(words[random.bounded(int(std::size(words)))]);
        data.append(word.left(length));
        length -= word.size();
    }
}

void appendRandom(QByteArray &data, QRandomGenerator &random, qint64 length)
{
    const qsizetype start = data.size();
    data.resize(start + length);
    for (qsizetype i = start; i < data.size(); ++i)
        data[i] = char(random.bounded(256));
}

// A random unit shorter than deflate's window, repeated: every block can only be deflated well
// by referring back into the block before it.
void appendRepeats(QByteArray &data, QRandomGenerator &random, qint64 length)
{
    // The unit is 24583 bytes, below deflate's 32768-byte window, so the previous copy is always
    // within reach. The odd 7 keeps copies from lining up with block sizes that are powers of two.
    QByteArray unit;
    appendRandom(unit, random, 24 * 1024 + 7);
    while (length > 0) {
        data.append(unit.left(length));
        length -= unit.size();
    }
}

QByteArray largeContent(const QString &kind)
{
    // The fixed seed yields the same bytes on every run, so a failing row can be reproduced.
    QRandomGenerator random(1607);
    QByteArray data;
    if (kind == u"repeats"_s) {
        appendRepeats(data, random, 17 * MiB + 12345);
    } else if (kind == u"mixed"_s) {
        // The extra 333 bytes move the later changes of data type off whole MiB offsets: random
        // data starts at 6 MiB + 333, text again at 12 MiB + 333 and repeats at 17 MiB + 333.
        appendText(data, random, 6 * MiB + 333);
        appendRandom(data, random, 6 * MiB);
        appendText(data, random, 5 * MiB);
        appendRepeats(data, random, 2 * MiB + 1);
    } else {
        appendText(data, random, 20 * MiB + 1);
    }
    return data;
}

// The whole content deflated as one stream at level 9: the size a joined stream should reach.
qint64 deflatedInOneStream(const QByteArray &data)
{
    z_stream stream{};
    // Negative window bits select raw deflate with a 32 KiB window and no zlib header or trailer.
    // That is the form ZIP entries hold, so the result compares directly with an entry's
    // compressed size.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    // A buffer of deflateBound() size lets a single deflate() call with Z_FINISH reach
    // Z_STREAM_END; any other status is reported as -1.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const qint64 size = status == Z_STREAM_END ? qint64(stream.total_out) : -1;
    deflateEnd(&stream);
    return size;
}

qint64 compressedSize(const QString &zipPath, const char *name)
{
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, nullptr);
    if (zip == nullptr)
        return -1;
    zip_stat_t st;
    const qint64 size = zip_stat(zip, name, 0, &st) == 0 ? qint64(st.comp_size) : -1;
    // Closes the archive without writing anything back.
    zip_discard(zip);
    return size;
}

ZipOptions runOptions(bool update)
{
    ZipOptions options;
    options.update = update;
    return options;
}

// Lists src/large.bin with content and src/small.txt after it in the folder, and commits after
// beforeCommit.
ZipResult storeLargeThenSmall(RecordingObserver &observer, const QString &folder,
                              const QByteArray &content,
                              const std::function<void()> &beforeCommit = {})
{
    const QString src = folder + u"/src"_s;
    writeFile(src + u"/large.bin"_s, content);
    writeFile(src + u"/small.txt"_s, "after the large file");
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    // A failed open is returned as the result, so callers see its message and neither the hook nor
    // the commit runs.
    if (ZipResult opened = writer.open(folder + u"/out.zip"_s, runOptions(false)); !opened.ok())
        return opened;
    writerFeed.archive({u"large.bin"_s}, src);
    writerFeed.archive({u"small.txt"_s}, src);
    if (beforeCommit)
        beforeCommit();
    return writer.commit();
}

// Hidden entries are included so that a leftover temporary file shows up, and sorting by name
// gives a fixed order to compare with.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

// Files above the whole-file limit, deflated in blocks by the workers and joined into one stream.
class TestZipWriterBlocks : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name ending in _data and runs it once per
    // row, which is why these must stay private slots with matching names.
    void largeFileExtractsByteForByte_data();
    void largeFileExtractsByteForByte();
    void sizeChangedBeforeReadingIsStoredAsRead_data();
    void sizeChangedBeforeReadingIsStoredAsRead();
    void cancelInsideLargeFileLeavesOldArchive_data();
    void cancelInsideLargeFileLeavesOldArchive();
};

void TestZipWriterBlocks::largeFileExtractsByteForByte_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("repeats across every block boundary") << u"repeats"_s;
    QTest::newRow("text, incompressible, text, repeats") << u"mixed"_s;
    QTest::newRow("text") << u"text"_s;
}

void TestZipWriterBlocks::largeFileExtractsByteForByte()
{
    QFETCH(QString, kind);
    const QByteArray content = largeContent(kind);
    // These two checks guard the test data itself: the file must be above the whole-file limit and
    // must end in a partial block. If the constants change, the test fails here instead of quietly
    // covering less.
    QVERIFY(content.size() > ZipPrecompressor::MaxFileSize);
    QVERIFY(content.size() % ZipPrecompressor::BlockSize != 0);
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver observer;
    const ZipResult result = storeLargeThenSmall(observer, temp.path(), content);
    QVERIFY2(result.ok(), qPrintable(result.message));
    QCOMPARE(observer.stored, (QStringList{u"large.bin"_s, u"small.txt"_s}));
    QVERIFY(observer.changed.isEmpty());
    // 20 is the length of the text in small.txt, so the progress must end at the sum of both
    // files.
    QCOMPARE(observer.lastDone, content.size() + 20);

    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Method 8 is deflate, expected for both entries.
    QCOMPARE(listing.methods, (QList<int>{8, 8}));
    QVERIFY(pythonExtract(zipPath, u"large.bin"_s) == content);
    QCOMPARE(pythonExtract(zipPath, u"small.txt"_s), QByteArray("after the large file"));
    // Blocks deflated without the data before them as dictionary would still extract, but
    // repeats across a boundary would cost them a copy of the repeated data per block.
    const qint64 joined = compressedSize(zipPath, "large.bin");
    const qint64 oneStream = deflatedInOneStream(content);
    QVERIFY(oneStream > 0);
    // Allows 2% plus 1024 bytes over the single stream: a reference of 1000000 bytes accepts up to
    // 1021024.
    QVERIFY2(joined <= oneStream + oneStream / 50 + 1024,
             qPrintable(u"%1 bytes in blocks, %2 in one stream"_s.arg(joined).arg(oneStream)));
}

void TestZipWriterBlocks::sizeChangedBeforeReadingIsStoredAsRead_data()
{
    // Row values must be exactly qint64 to match the column type, hence the casts on the plain
    // numbers below; MiB already makes the other expressions qint64.
    QTest::addColumn<qint64>("newSize"); // -1: the file is gone
    const qint64 listed = 20 * MiB + 5;
    QTest::newRow("shrunk inside a block") << 18 * MiB + 100;
    QTest::newRow("shrunk to a block boundary") << 18 * MiB;
    QTest::newRow("shrunk below the whole-file limit") << qint64(1000);
    QTest::newRow("emptied") << qint64(0);
    QTest::newRow("grown past its blocks") << listed + 3 * 65535 + 17;
    QTest::newRow("gone") << qint64(-1);
}

void TestZipWriterBlocks::sizeChangedBeforeReadingIsStoredAsRead()
{
    QFETCH(qint64, newSize);
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    QRandomGenerator random(99);
    QByteArray listed;
    appendText(listed, random, 20 * MiB + 5);
    QByteArray changed;
    // The generator carries on from where the listed text stopped, so the bytes differ. For a
    // missing file qMax turns -1 into 0 and the content stays empty.
    appendText(changed, random, qMax(newSize, 0)); // other bytes: nothing listed may remain
    RecordingObserver observer;
    const ZipResult result = storeLargeThenSmall(observer, temp.path(), listed, [&] {
        const QString large = temp.filePath(u"src/large.bin"_s);
        if (newSize < 0)
            QFile::remove(large);
        else
            writeFile(large, changed);
    });
    QVERIFY2(result.ok(), qPrintable(result.message));

    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pythonExtract(zipPath, u"small.txt"_s), QByteArray("after the large file"));
    // A vanished file is reported as failed, yet the commit succeeds and the archive holds just
    // the small file.
    if (newSize < 0) {
        QCOMPARE(observer.failed, QStringList{u"large.bin"_s});
        QCOMPARE(listing.names, QStringList{u"small.txt"_s});
        return;
    }
    QVERIFY(observer.failed.isEmpty());
    QCOMPARE(observer.changed, QStringList{u"large.bin"_s});
    // Checked before the size, because value(0) on an empty list also gives 0 and would match the
    // emptied row.
    QCOMPARE(listing.names, (QStringList{u"large.bin"_s, u"small.txt"_s}));
    QCOMPARE(listing.sizes.value(0), newSize);
    QVERIFY(pythonExtract(zipPath, u"large.bin"_s) == changed);
}

void TestZipWriterBlocks::cancelInsideLargeFileLeavesOldArchive_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("create new") << false;
    QTest::newRow("update") << true;
}

void TestZipWriterBlocks::cancelInsideLargeFileLeavesOldArchive()
{
    QFETCH(bool, update);
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    // Dated a day back to keep this modification time apart from that of the rewrite further down,
    // which matters to the update row.
    writeFile(src + u"/large.bin"_s, "small at first", QDateTime::currentDateTime().addDays(-1));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    ZipWriter firstWriter(first);
    ZipWriterTest::NameListFeeder firstWriterFeed(firstWriter, first);
    QVERIFY(firstWriter.open(zipPath, runOptions(false)).ok());
    firstWriterFeed.archive({u"large.bin"_s}, src);
    QVERIFY(firstWriter.commit().ok());
    const QByteArray before = readFile(zipPath);

    QRandomGenerator random(5);
    QByteArray content;
    // Text all through: each block takes level 9 long enough that the writer reports
    // progress (and asks about the cancel) many times inside the file.
    appendText(content, random, 48 * MiB);
    writeFile(src + u"/large.bin"_s, content);
    RecordingObserver observer;
    qint64 doneAtCancel = -1;
    // Turns true once half of the total is done and records the progress at that first moment
    // only; later calls must not move the mark. With a total of 50331648 bytes it stays false
    // below 25165824.
    observer.cancelWhen = [&] {
        if (observer.lastDone < observer.lastTotal / 2)
            return false;
        if (doneAtCancel < 0)
            doneAtCancel = observer.lastDone;
        return true;
    };
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, runOptions(update)).ok());
    writerFeed.archive({u"large.bin"_s}, src);
    const ZipResult result = writer.commit();

    QCOMPARE(result.status, ZipResult::Status::Cancelled);
    QVERIFY(doneAtCancel >= content.size() / 2);
    // Answered within the block being written: no further block was reported as done.
    QVERIFY2(observer.lastDone - doneAtCancel <= ZipPrecompressor::BlockSize,
             qPrintable(u"%1 bytes after the cancel"_s.arg(observer.lastDone - doneAtCancel)));
    QVERIFY(observer.lastDone < content.size());
    // The old archive must be unchanged byte for byte in both modes, and the folder may hold
    // nothing besides it and the source folder.
    QCOMPARE(readFile(zipPath), before);
    QCOMPARE(folderEntries(temp.path()), (QStringList{u"out.zip"_s, u"src"_s}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestZipWriterBlocks)
#include "tst_zipwriter_blocks.moc"
