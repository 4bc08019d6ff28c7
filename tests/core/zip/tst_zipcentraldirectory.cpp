#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    // A value marked as "in the zip64 field" whose field is missing is a damaged directory:
    // reading it as the marker itself would put sizes and offsets at 4 GiB.
    void emptyZip64FieldIsRefused_data()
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

    void emptyZip64FieldIsRefused()
    {
        QFETCH(bool, sizeMarked);
        QFETCH(bool, offsetMarked);
        QFETCH(bool, zip64End);
        QFETCH(QByteArray, comment);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        writeArchive(path, handMadeArchive(sizeMarked, offsetMarked, zip64End, comment));
        ZipCentralDirectory directory;
        QVERIFY(!readDirectory(path, directory));
    }

    void completeArchiveIsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        writeArchive(path, handMadeArchive(false, false, true, QByteArray("Notiz")));
        ZipCentralDirectory directory;
        QVERIFY(readDirectory(path, directory));
        QCOMPARE(directory.records().size(), size_t(1));
        const CentralRecord &record = directory.records().front();
        QCOMPARE(directory.rawName(record), Name);
        QCOMPARE(record.size, quint64(Data.size()));
        QCOMPARE(record.crc, DataCrc);
        QCOMPARE(directory.rawComment(), QByteArray("Notiz"));
    }

    // A signature inside the comment must not be taken for the end record: the reader finds the
    // record whose comment ends with the file.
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
