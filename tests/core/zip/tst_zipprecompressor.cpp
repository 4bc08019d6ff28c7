/*
 * Tests two services of ZipPrecompressor: choosing a deflate level from the data, and working
 * through planned files ahead of the one who takes them. Three generators supply the kinds of data
 * that the level choice must tell apart: repetitive text, random bytes and binary records. The
 * second test writes 400 small files, hands them out through a planner callback and takes the
 * results by ticket, where ticket i must bring the size and CRC of file i.
 */
#include "core/zip/ZipPrecompressor.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

namespace {

QByteArray text(qsizetype size)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "Die Sicherung von Ordner " + QByteArray::number(i % 97) + " lief am Abend. ";
    return bytes.left(size);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so the expected level cannot change from run
    // to run.
    QRandomGenerator generator(17);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Records of a database or program file: a type, a counter and a payload of skewed bytes.
QByteArray records(qsizetype size)
{
    QByteArray bytes;
    QRandomGenerator generator(23);
    for (quint32 i = 0; bytes.size() < size; ++i) {
        const quint32 header[2] = {0x5a5a0000u + i % 6, i};
        bytes.append(reinterpret_cast<const char *>(header), sizeof header);
        for (int k = 0; k < 24; ++k) {
            const double v = generator.bounded(1.0);
            // The cube pushes values towards zero: 0.5 becomes 32 where an even spread would give
            // 128.
            bytes += char(int(v * v * v * 256));
        }
    }
    return bytes.left(size);
}

} // namespace

class TestZipPrecompressor : public QObject
{
    Q_OBJECT

private slots:
    void levelIsChosenWithoutCompressing_data();
    void levelIsChosenWithoutCompressing();
    void plannedFilesComeInTicketOrder();
};

void TestZipPrecompressor::levelIsChosenWithoutCompressing_data()
{
    QTest::addColumn<int>("zipLevel");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");

    const qsizetype large = 200 * 1024;
    const qsizetype small = ZipPrecompressor::SmallFileBytes;
    QTest::newRow("a lower zip level stays") << 6 << records(large) << 6;
    QTest::newRow("small text") << 9 << text(small) << 9;
    QTest::newRow("small records") << 9 << records(small) << 9;
    QTest::newRow("small random") << 9 << randomBytes(small) << 9;
    QTest::newRow("text") << 9 << text(large) << 9;
    QTest::newRow("records") << 9 << records(large) << ZipPrecompressor::MixedLevel;
    // One byte more than the small records above, and the expected level changes from 9 to
    // MixedLevel, so a file of exactly SmallFileBytes still counts as small.
    QTest::newRow("records just above small")
        << 9 << records(small + 1) << ZipPrecompressor::MixedLevel;
    QTest::newRow("random") << 9 << randomBytes(large) << 9;
}

void TestZipPrecompressor::levelIsChosenWithoutCompressing()
{
    QFETCH(int, zipLevel);
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QCOMPARE(ZipPrecompressor::deflateLevelFor(zipLevel, data.constData(), data.size()), level);
}

void TestZipPrecompressor::plannedFilesComeInTicketOrder()
{
    // The writer asks for each ticket at once, long before the workers have planned most files:
    // every result must be its own file's, in the planner's order.
    QTemporaryDir dir;
    QByteArrayList paths;
    QByteArrayList contents;
    for (int i = 0; i < 400; ++i) {
        paths.append(QFile::encodeName(dir.filePath(QStringLiteral("datei%1.txt").arg(i))));
        // The appended number makes each content unique, so the CRC gives away a result that
        // belongs to another file.
        contents.append(text(100 + (i * 37) % 3000) + QByteArray::number(i));
        QFile file(QFile::decodeName(paths.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents.last()), contents.last().size());
    }
    ZipPrecompressor precompressor(9);
    qsizetype planned = 0;
    // Hands out one path and size for each call and returns false once all are given; the order of
    // the calls fixes which ticket belongs to which file.
    precompressor.startPlanned([&](ZipPrecompressor::PlannedFile *next) {
        if (planned == paths.size())
            return false;
        *next = {paths[planned], contents[planned].size()};
        ++planned;
        return true;
    });
    for (int ticket = 0; ticket < paths.size(); ++ticket) {
        ZipPrecompressor::Result result;
        QVERIFY(precompressor.take(
            ticket, [] { return false; }, &result));
        QCOMPARE(int(result.state), int(ZipPrecompressor::Result::State::Ready));
        const QByteArray &content = contents[ticket];
        QCOMPARE(result.size, content.size());
        QCOMPARE(result.crc, quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()),
                                           uInt(content.size()))));
    }
}

QTEST_GUILESS_MAIN(TestZipPrecompressor)
#include "tst_zipprecompressor.moc"
