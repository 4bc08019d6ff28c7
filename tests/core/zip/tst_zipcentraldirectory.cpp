/*
 * Tests how ZipCentralDirectory reads the directory of a ZIP file, on archives made for each case.
 * Small ones are put together in memory by handMadeArchive(), which can plant an empty zip64
 * field; big ones come from a Python script that can damage the last record. Both are on disk
 * before they are read, since readDirectory() opens a path and hands the open file to the reader.
 * The tests check that damage is refused, that names-only reading agrees with the whole read, and
 * that the right end record is found.
 */
#include "common/ZipFixture.h"
#include "core/zip/ZipCentralDirectory.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ZipDirectoryCodec;

namespace {

const QByteArray Name("a.txt");
const QByteArray Data("hello");
// CRC-32 of Data, written out by hand, so the two have to be changed together.
constexpr quint32 DataCrc = 0x3610a686;

// Grows the array by the size of T and writes the value at the old end. Callers name T because a
// bare literal is an int: append(file, 0) would write four bytes where a 16-bit field is due and
// shift everything after it.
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
    // Time and date are in DOS form: 0x6000 has 12 in the hour bits, and 0x54c1 is year 42 after
    // 1980, month 6, day 1, so noon on 1 June 2022.
    for (const quint16 value :
         {quint16(20), quint16(0), quint16(0), quint16(0x6000), quint16(0x54c1)})
        append<quint16>(file, value);
    append<quint32>(file, DataCrc);
    // The compressed size keeps its true value even where size is the marker, so that only one
    // field of the pair points to the zip64 field.
    append<quint32>(file, quint32(Data.size()));
    append<quint32>(file, size);
    append<quint16>(file, quint16(Name.size()));
}

// Lays out a local header with its data, one central record, the zip64 end records if asked for,
// and the end record with the comment. Offsets and sizes are taken from the growing array, so the
// order of the appends is the file format and cannot be changed.
QByteArray handMadeArchive(bool sizeMarked, bool offsetMarked, bool zip64End,
                           const QByteArray &comment)
{
    QByteArray file;
    append<quint32>(file, LocalHeaderSignature);
    appendEntryFields(file, quint32(Data.size()));
    append<quint16>(file, 0);
    file += Name + Data;

    // 30 bytes of local header, 5 of name and 5 of data put the directory at 40.
    const quint64 directoryOffset = quint64(file.size());
    append<quint32>(file, CentralRecordSignature);
    append<quint16>(file, 0x031e);
    appendEntryFields(file, sizeMarked ? Zip64Marker : quint32(Data.size()));
    const bool marked = sizeMarked || offsetMarked;
    // The 4 bytes of extra field are the id and length written after the name; the length there is
    // 0, so a marked value has nothing to be read from.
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
        // The field counts what follows it, so the 4 bytes of signature and its own 8 bytes are
        // taken off.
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
    // With zip64 end records present, the counts, size and offset here are all markers, so the
    // true values stand in the zip64 end record alone.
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

// False means that the file did not open or that its directory was refused. The file is closed
// again on return, so names and comment have to come from bytes the directory object kept.
bool readDirectory(
    const QString &path, ZipCentralDirectory &directory,
    ZipCentralDirectory::KeptBytes kept = ZipCentralDirectory::KeptBytes::WholeRecords)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && directory.read(file, kept);
}

// Every field of two records, for a failure message that names the first that differs.
QString recordDifference(const CentralRecord &a, const CentralRecord &b)
{
    // A field added to CentralRecord needs a line here, or the comparison of the two reads will
    // not see it.
    const QList<QPair<const char *, bool>> fields{
        {"localHeaderOffset", a.localHeaderOffset == b.localHeaderOffset},
        {"compressedSize", a.compressedSize == b.compressedSize},
        {"size", a.size == b.size},
        {"recordOffset", a.recordOffset == b.recordOffset},
        {"unixTime", a.unixTime == b.unixTime},
        {"crc", a.crc == b.crc},
        {"externalAttributes", a.externalAttributes == b.externalAttributes},
        {"flags", a.flags == b.flags},
        {"method", a.method == b.method},
        {"nameLength", a.nameLength == b.nameLength},
        {"dosTime", a.dosTime == b.dosTime},
        {"dosDate", a.dosDate == b.dosDate},
        {"aesVendorVersion", a.aesVendorVersion == b.aesVendorVersion},
        {"madeByHost", a.madeByHost == b.madeByHost},
        {"hasUnixTime", a.hasUnixTime == b.hasUnixTime},
        {"aesStrength", a.aesStrength == b.aesStrength},
        {"hasUnicodePathExtra", a.hasUnicodePathExtra == b.hasUnicodePathExtra},
    };
    for (const auto &[name, equal] : fields) {
        if (!equal)
            return QString::fromLatin1(name);
    }
    return {};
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
        // These four bytes are the signature of an end record, so a search from the end of the
        // file meets them before the real one.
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

    // The counterpart to the refusals: the same builder with zip64 end records but no marked field
    // must be read, which shows that the empty field is what the other test trips over.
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

    // Reading only the names takes the directory in pieces of a megabyte: records cut at a
    // piece's end, names of every length and damage behind the first piece must come out as
    // the whole read has them.
    void namesOnlyReadMatchesWholeRead_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("readable");
        // Each record takes 46 fixed bytes, 40 of name and 9 of extra field, so 30000 of them make
        // 2.85 million bytes and reach into a third piece.
        QTest::newRow("short names over several pieces") << 30000 << 40 << QString() << true;
        QTest::newRow("names near the length limit") << 40 << 60000 << QString() << true;
        // The script's names have at least 7 characters, so padding to 5 changes nothing and the
        // name is n000000.
        QTest::newRow("one entry") << 1 << 5 << QString() << true;
        QTest::newRow("broken record in a later piece")
            << 30000 << 40 << QStringLiteral("signature") << false;
        QTest::newRow("more entries announced than stored")
            << 30000 << 40 << QStringLiteral("count") << false;
        // The script writes 50 into the length of the timestamp field, where only 5 bytes follow,
        // so the field would run past its record.
        QTest::newRow("extra field longer than announced")
            << 30000 << 40 << QStringLiteral("extra") << false;
    }

    void namesOnlyReadMatchesWholeRead()
    {
        QFETCH(int, count);
        QFETCH(int, nameLength);
        QFETCH(QString, damage);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.zip"));
        // Entries with a timestamp extra field, so that the records hold more than names;
        // the damage lands in the last record, far behind the first piece.
        const QString code = QStringLiteral(
            "import sys, struct, zipfile\n"
            "path, count, length, damage = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), "
            "sys.argv[4]\n"
            "with zipfile.ZipFile(path, 'w') as z:\n"
            "    for i in range(count):\n"
            "        name = ('n%06d' % i).ljust(length, 'x')\n"
            "        info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))\n"
            "        info.extra = struct.pack('<HHBI', 0x5455, 5, 1, 1600000000 + i)\n"
            "        info.external_attr = (0o100644 << 16) | i\n"
            "        z.writestr(info, b'%d' % i)\n"
            "data = bytearray(open(path, 'rb').read())\n"
            "end = data.rindex(b'PK\\x05\\x06')\n"
            "last = data.rindex(b'PK\\x01\\x02')\n"
            "if damage == 'signature': data[last] = 0\n"
            "if damage == 'count':\n"
            "    for at in (end + 8, end + 10):\n"
            "        data[at:at + 2] = struct.pack('<H', count + 1)\n"
            "if damage == 'extra':\n"
            "    data[last + 48 + length:last + 50 + length] = struct.pack('<H', 50)\n"
            "open(path, 'wb').write(data)\n");
        QVERIFY(ZipFixture::Python(code,
                                   {path, QString::number(count), QString::number(nameLength),
                                    damage.isEmpty() ? QStringLiteral("-") : damage},
                                   dir.path()));
        ZipCentralDirectory whole;
        ZipCentralDirectory namesOnly;
        QCOMPARE(readDirectory(path, whole), readable);
        QCOMPARE(readDirectory(path, namesOnly, ZipCentralDirectory::KeptBytes::NamesOnly),
                 readable);
        if (!readable)
            return;
        QCOMPARE(namesOnly.records().size(), size_t(count));
        QCOMPARE(whole.records().size(), size_t(count));
        for (size_t i = 0; i < size_t(count); ++i) {
            const CentralRecord &a = whole.records()[i];
            const CentralRecord &b = namesOnly.records()[i];
            QVERIFY2(recordDifference(a, b).isEmpty(), qPrintable(recordDifference(a, b)));
            QCOMPARE(namesOnly.rawName(b), whole.rawName(a));
            QCOMPARE(namesOnly.dataLimit(qsizetype(i)), whole.dataLimit(qsizetype(i)));
            // An empty raw record shows that this read kept no whole records, so the two reads
            // really took different ways.
            QVERIFY(namesOnly.rawRecord(b).isEmpty());
        }
        const CentralRecord &last = namesOnly.records().back();
        // The name is rebuilt as the script made it: for 30000 entries, n029999 filled up with x
        // to 40 characters.
        QCOMPARE(namesOnly.rawName(last),
                 QByteArray("n%1")
                     .replace("%1", QByteArray::number(count - 1).rightJustified(6, '0'))
                     .leftJustified(nameLength, 'x'));
        QVERIFY(last.hasUnixTime);
        QCOMPARE(last.unixTime, qint64(1600000000 + count - 1));
        QCOMPARE(last.externalAttributes, (0100644u << 16) | quint32(count - 1));
        QVERIFY(!namesOnly.hasOverlappingEntries());
    }

    // A signature inside the comment must not be taken for the end record: the reader finds the
    // record whose comment ends with the file.
    void endRecordSignatureInTheComment()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        // 4 + 16 + 2 bytes make a full 22-byte end record with a comment length of 0. The y after
        // it means that this record would end one byte before the file does, which tells it from
        // the real one.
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
