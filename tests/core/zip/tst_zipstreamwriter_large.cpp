/*
 * Takes ZipStreamWriter past the limits of the classic zip fields: the 16-bit entry count, then
 * the 32-bit sizes and offsets. Both tests write inside writeAtomically, whose callback returns
 * false as soon as a writer call fails, and then pass the finished path to peersProblem, where an
 * empty text means no problem. Python's zipfile reads the same archive after that, and its printed
 * output is compared with values known from the writing loop.
 */
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipStreamWriter.h"
#include "zipstream_helper.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace ZipStreamFixture;

namespace {

using Method = ZipStreamWriter::Method;

// All entries share one fixed time and the mode 0644, so they differ only in name and content.
ZipStreamWriter::Entry entry(QByteArrayView name)
{
    return ZipStreamWriter::Entry{name, 1700000000, 0644, false};
}

} // namespace

class TestZipStreamWriterLarge : public QObject
{
    Q_OBJECT

private slots:
    void manyEntries_data();
    void manyEntries();
    void entryAndOffsetsBeyond4GiB();
};

void TestZipStreamWriterLarge::manyEntries_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("65,534: the last count the end record holds") << 65534;
    QTest::newRow("65,535: the count that is the end record's zip64 mark") << 65535;
    // 70,000 does not fit into 16 bits at all; cut down to them it would read as 4,464.
    QTest::newRow("70,000") << 70000;
}

void TestZipStreamWriterLarge::manyEntries()
{
    QFETCH(int, count);
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"many.zip"_s);
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        for (int i = 0; i < count; ++i) {
            // Names stay unique through i, and the division spreads them over folders of 1,000:
            // entry 69,999 is d69/f69999. The content is the index too, so the last entry tells
            // its own number.
            const QByteArray name =
                "d" + QByteArray::number(i / 1000) + "/f" + QByteArray::number(i);
            const QByteArray content = QByteArray::number(i);
            if (!writer.addEntry(entry(name), Method::Stored, content,
                                 quint32(crc32(0, reinterpret_cast<const Bytef *>(content.data()),
                                               uInt(content.size()))),
                                 content.size()))
                return false;
        }
        return true;
    }));
    const QString problem = peersProblem(zipPath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // zipfile counts the entries and reads the last one.
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s,
                                u"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                "print(len(z.infolist()), z.read(z.infolist()[-1]).decode())"_s,
                                zipPath});
    QVERIFY(python.waitForFinished(-1));
    // With 65,534 entries this is "65534 65533": the count, then the content of the last entry,
    // whose index is one less.
    QCOMPARE(python.readAllStandardOutput().trimmed(),
             QByteArray::number(count) + ' ' + QByteArray::number(count - 1));

    QFile file(zipPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ZipCentralDirectory directory;
    QVERIFY(directory.read(file));
    QCOMPARE(qsizetype(directory.records().size()), qsizetype(count));
}

void TestZipStreamWriterLarge::entryAndOffsetsBeyond4GiB()
{
    // A stored entry of more than 4 GiB (zip64 sizes, announced in its local header) and
    // entries behind it (zip64 offsets), the last one streamed.
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"large.zip"_s);
    const qint64 largeSize = (qint64(4) << 30) + 65536 + 7;
    const QByteArray piece(1024 * 1024, 'z');
    uLong largeCrc = crc32(0, nullptr, 0);
    const QByteArray after = "hinter der Grenze";
    const auto crcOf = [](const QByteArray &data) {
        return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
    };
    QVERIFY(writeAtomically(zipPath, [&](ZipStreamWriter &writer) {
        if (!writer.addEntry(entry("vorher.txt"), Method::Stored, after, crcOf(after),
                             after.size()) ||
            !writer.beginEntry(entry("gross.bin"), Method::Stored, largeSize))
            return false;
        // One piece is reused to keep memory use small. The size of 4,295,032,839 bytes makes
        // 4,096 full pieces and a last one of 65,543 bytes, which first() cuts to length.
        for (qint64 done = 0; done < largeSize; done += piece.size()) {
            const QByteArrayView part =
                QByteArrayView(piece).first(qMin(piece.size(), largeSize - done));
            // The checksum grows with the pieces and is handed over only by finishEntry, once the
            // data is written.
            largeCrc =
                crc32(largeCrc, reinterpret_cast<const Bytef *>(part.data()), uInt(part.size()));
            if (!writer.writeData(part))
                return false;
        }
        return writer.finishEntry(quint32(largeCrc), largeSize) &&
               writer.addEntry(entry("danach.txt"), Method::Stored, after, crcOf(after),
                               after.size()) &&
               writer.beginEntry(entry("gestreamt.txt"), Method::Stored, after.size()) &&
               writer.writeData(after) && writer.finishEntry(crcOf(after), after.size());
    }));
    const QString problem = peersProblem(zipPath);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    QProcess python;
    python.start(u"python3"_s,
                 {u"-c"_s,
                  u"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                  "print([(i.filename, i.file_size, i.header_offset > 0xFFFFFFFF) for i in "
                  "z.infolist()])\n"
                  "print(z.read('danach.txt').decode(), z.read('gestreamt.txt').decode())"_s,
                  zipPath});
    QVERIFY(python.waitForFinished(-1));
    const QByteArray output = python.readAllStandardOutput();
    // gross.bin starts behind one small entry, so its own offset still fits into 32 bits; the two
    // entries after its data lie beyond 0xFFFFFFFF. The text in "after" has 17 bytes.
    QCOMPARE(output.split('\n').value(0),
             "[('vorher.txt', 17, False), ('gross.bin', " + QByteArray::number(largeSize) +
                 ", False), ('danach.txt', 17, True), ('gestreamt.txt', 17, True)]");
    QCOMPARE(output.split('\n').value(1), after + ' ' + after);
}

QTEST_GUILESS_MAIN(TestZipStreamWriterLarge)
#include "tst_zipstreamwriter_large.moc"
