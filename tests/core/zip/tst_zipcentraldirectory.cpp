#include "core/util/FileDescriptor.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipCentralDirectoryFix.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

using namespace ZipDirectoryCodec;

namespace {

const QByteArray Name("a.txt");
const QByteArray Data("hello");
constexpr quint32 DataCrc = 0x3610a686;

template <typename T> void append(QByteArray &bytes, T value)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + qsizetype(sizeof(T)));
    setValueAt<T>(bytes, at, value);
}

// One stored entry as libzip 1.7 writes it when the entry's size or offset is exactly
// 0xFFFFFFFF: the field holds the marker and the zip64 extra field is empty.
// The fields the local header and the central record share: version needed, flags, method
// (stored), time, date, CRC, compressed size, size and name length.
void appendEntryFields(QByteArray &file, quint32 size)
{
    for (const quint16 value :
         {quint16(20), quint16(0), quint16(0), quint16(0x6000), quint16(0x54c1)})
        append<quint16>(file, value);
    append<quint32>(file, DataCrc);
    append<quint32>(file, quint32(Data.size()));
    append<quint32>(file, size);
    append<quint16>(file, quint16(Name.size()));
}

QByteArray handMadeArchive(bool sizeMarked, bool offsetMarked, bool zip64End,
                           const QByteArray &comment)
{
    QByteArray file;
    append<quint32>(file, LocalHeaderSignature);
    appendEntryFields(file, quint32(Data.size()));
    append<quint16>(file, 0);
    file += Name + Data;

    const quint64 directoryOffset = quint64(file.size());
    append<quint32>(file, CentralRecordSignature);
    append<quint16>(file, 0x031e);
    appendEntryFields(file, sizeMarked ? Zip64Marker : quint32(Data.size()));
    const bool marked = sizeMarked || offsetMarked;
    append<quint16>(file, marked ? 4 : 0);
    append<quint16>(file, 0);
    append<quint16>(file, 0);
    append<quint16>(file, 0);
    append<quint32>(file, 0100644u << 16);
    append<quint32>(file, offsetMarked ? Zip64Marker : 0);
    file += Name;
    if (marked) {
        append<quint16>(file, Zip64ExtraId);
        append<quint16>(file, 0);
    }
    const quint64 directorySize = quint64(file.size()) - directoryOffset;

    if (zip64End) {
        const quint64 zip64EndOffset = quint64(file.size());
        append<quint32>(file, Zip64EndRecordSignature);
        append<quint64>(file, Zip64EndRecordSize - 12);
        append<quint16>(file, 45);
        append<quint16>(file, 45);
        append<quint32>(file, 0);
        append<quint32>(file, 0);
        append<quint64>(file, 1);
        append<quint64>(file, 1);
        append<quint64>(file, directorySize);
        append<quint64>(file, directoryOffset);
        append<quint32>(file, Zip64LocatorSignature);
        append<quint32>(file, 0);
        append<quint64>(file, zip64EndOffset);
        append<quint32>(file, 1);
    }
    append<quint32>(file, EndRecordSignature);
    append<quint16>(file, 0);
    append<quint16>(file, 0);
    append<quint16>(file, zip64End ? 0xFFFF : 1);
    append<quint16>(file, zip64End ? 0xFFFF : 1);
    append<quint32>(file, zip64End ? Zip64Marker : quint32(directorySize));
    append<quint32>(file, zip64End ? Zip64Marker : quint32(directoryOffset));
    append<quint16>(file, quint16(comment.size()));
    file += comment;
    return file;
}

void writeArchive(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool readDirectory(const QString &path, ZipCentralDirectory &directory)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && directory.read(file);
}

} // namespace

class TestZipCentralDirectory : public QObject
{
    Q_OBJECT

private slots:
    void repairFillsTheEmptyZip64Field_data()
    {
        QTest::addColumn<bool>("sizeMarked");
        QTest::addColumn<bool>("offsetMarked");
        QTest::addColumn<bool>("zip64End");
        QTest::addColumn<QByteArray>("comment");
        QTest::newRow("size") << true << false << false << QByteArray();
        QTest::newRow("offset") << false << true << false << QByteArray();
        QTest::newRow("both, with a comment") << true << true << false << QByteArray("Notiz");
        QTest::newRow("zip64 end records") << true << false << true << QByteArray("PK\x05\x06");
    }

    void repairFillsTheEmptyZip64Field()
    {
        QFETCH(bool, sizeMarked);
        QFETCH(bool, offsetMarked);
        QFETCH(bool, zip64End);
        QFETCH(QByteArray, comment);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        const QByteArray broken = handMadeArchive(sizeMarked, offsetMarked, zip64End, comment);
        writeArchive(path, broken);

        ZipCentralDirectory directory;
        QVERIFY(!readDirectory(path, directory)); // no reader accepts the empty field

        const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
        QVERIFY(fd.isValid());
        QVERIFY(ZipCentralDirectoryFix::apply(fd.get()));

        QVERIFY(readDirectory(path, directory));
        QCOMPARE(directory.records().size(), size_t(1));
        const CentralRecord &record = directory.records().front();
        QCOMPARE(directory.rawName(record), Name);
        QCOMPARE(record.size, sizeMarked ? quint64(Zip64Marker) : quint64(Data.size()));
        QCOMPARE(record.compressedSize, quint64(Data.size()));
        QCOMPARE(record.localHeaderOffset, offsetMarked ? quint64(Zip64Marker) : 0u);
        QCOMPARE(record.crc, DataCrc);
        QCOMPARE(directory.rawComment(), comment);
        // The directory grew by one value per marker, the end records moved behind it.
        const int added = 8 * (int(sizeMarked) + int(offsetMarked));
        QCOMPARE(QFileInfo(path).size(), qint64(broken.size() + added));
    }

    void completeArchiveIsLeftUntouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        const QByteArray good = handMadeArchive(false, false, true, QByteArray("Notiz"));
        writeArchive(path, good);
        const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
        QVERIFY(ZipCentralDirectoryFix::apply(fd.get()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), good);
        ZipCentralDirectory directory;
        QVERIFY(readDirectory(path, directory));
        QCOMPARE(directory.records().front().size, quint64(Data.size()));
    }

    // A signature inside the comment must not be taken for the end record, by the reader or
    // the repair: both find the record whose comment ends with the file.
    void endRecordSignatureInTheComment()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        QByteArray fake;
        append<quint32>(fake, EndRecordSignature);
        fake += QByteArray(16, '\0');
        append<quint16>(fake, 0);
        const QByteArray archive = handMadeArchive(false, false, false, "x" + fake + "y");
        writeArchive(path, archive);
        ZipCentralDirectory directory;
        QVERIFY(readDirectory(path, directory));
        QCOMPARE(directory.records().size(), size_t(1));
        QCOMPARE(directory.rawComment(), "x" + fake + "y");
    }
};

QTEST_GUILESS_MAIN(TestZipCentralDirectory)
#include "tst_zipcentraldirectory.moc"
