/*
 * Pins down the byte encoding of single integers, strings and booleans, on which the job file is
 * built. Values go through JobStreamWriter and are compared with fixed bytes, and the same bytes
 * go through JobStreamReader and must give the value back. Further rows cover encodings that are
 * only read, and malformed input that must raise JobStreamReadError. The tests work in memory and
 * share no state.
 */
#include "core/model/JobStreamReader.h"
#include "core/model/JobStreamWriter.h"

#include <QBuffer>
#include <QTest>

#include <stdexcept>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Runs the reader over the bytes; fails the test unless every byte was consumed.
template <typename Read> auto readAll(const QByteArray &bytes, Read read)
{
    // The reader takes a device, so the bytes are wrapped in an opened buffer; its position
    // afterwards shows how much was consumed.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    JobStreamReader in(buffer);
    auto value = read(in);
    // QVERIFY cannot be used here because it returns without a value, so an exception reports the
    // failure.
    if (!buffer.atEnd())
        throw std::runtime_error("bytes left over");
    return value;
}

} // namespace

class TestJobStream : public QObject
{
    Q_OBJECT

private slots:
    void integers_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << 0 << hex("0200");
        // The writer picks the smallest form that holds the signed value: 02 with one byte up to
        // 127, 03 with two bytes up to 32767, 04 with four bytes beyond. The bytes are
        // little-endian, so 128 is 80 00.
        QTest::newRow("127") << 127 << hex("027f");
        QTest::newRow("128") << 128 << hex("038000");
        QTest::newRow("-1") << -1 << hex("02ff");
        QTest::newRow("-128") << -128 << hex("0280");
        // -129 no longer fits into one signed byte; as 16 bits it is 0xff7f, stored as 7f ff.
        QTest::newRow("-129") << -129 << hex("037fff");
        QTest::newRow("32767") << 32767 << hex("03ff7f");
        QTest::newRow("32768") << 32768 << hex("0400800000");
        QTest::newRow("-32769") << -32769 << hex("04ff7fffff");
        QTest::newRow("min") << int(INT32_MIN) << hex("0400000080");
    }
    void integers()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        JobStreamWriter out;
        out.writeInteger(value);
        QCOMPARE(out.bytes().toHex(), bytes.toHex());
        QCOMPARE(readAll(bytes, [](JobStreamReader &in) { return in.readInteger(); }), value);
    }

    void strings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << hex("0600");
        QTest::newRow("ascii") << QStringLiteral("_") << hex("06015f");
        // 255 is the most a single length byte can express; one character more switches to tag 0c
        // with a 32-bit length.
        QTest::newRow("255 characters")
            << QString(255, QLatin1Char('a')) << hex("06ff") + QByteArray(255, 'a');
        QTest::newRow("256 characters")
            << QString(256, QLatin1Char('a')) << hex("0c00010000") + QByteArray(256, 'a');
        // Text outside ASCII is written as UTF-8 under tag 14. The length counts bytes, not
        // characters: nine characters give 0a = 10, because Ü takes two.
        QTest::newRow("umlaut as UTF-8")
            << QStringLiteral("Übersicht") << hex("140a000000c39c6265727369636874");
        QTest::newRow("outside code page 1252")
            << QStringLiteral("/home/\u4E2D") << hex("1409000000") + "/home/\xE4\xB8\xAD";
    }
    void strings()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        JobStreamWriter out;
        out.writeString(text);
        QCOMPARE(out.bytes().toHex(), bytes.toHex());
        QCOMPARE(readAll(bytes, [](JobStreamReader &in) { return in.readString(); }), text);
    }

    // Tags written by other versions of the format, read but never written.
    void foreignStrings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The same word as in strings_data, here with Ü as the single byte dc.
        QTest::newRow("short, code page 1252")
            << hex("0609dc6265727369636874") << QStringLiteral("Übersicht");
        // In code page 1252 the byte 80 is the euro sign; read as Latin-1 it would be a control
        // character.
        QTest::newRow("long, code page 1252") << hex("0c0200000080e4") << QStringLiteral("€ä");
        QTest::newRow("UTF-8") << hex("1402000000c39c") << QStringLiteral("Ü");
        // The length after tag 12 counts 16-bit units, not bytes: 2 means the four bytes 41 00 2d
        // 4e.
        QTest::newRow("UTF-16") << hex("120200000041002d4e") << QStringLiteral("A\u4E2D");
        QTest::newRow("UTF-16, empty") << hex("1200000000") << QString();
    }
    void foreignStrings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(readAll(bytes, [](JobStreamReader &in) { return in.readString(); }), text);
    }

    void booleans_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("value");
        QTest::newRow("true") << hex("09") << true;
        QTest::newRow("false") << hex("08") << false;
        // A boolean has no separate value byte, the tag is the value. Anything but 09 reads as
        // false and is no error.
        QTest::newRow("any other byte") << hex("01") << false;
    }
    void booleans()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, value);
        QCOMPARE(readAll(bytes, [](JobStreamReader &in) { return in.readBoolean(); }), value);
    }

    void writeBooleans()
    {
        JobStreamWriter out;
        out.writeBoolean(true);
        out.writeBoolean(false);
        QCOMPARE(out.bytes(), hex("0908"));
    }

    void otherByteAsBooleanGoesOn()
    {
        // The odd byte 01 is consumed as the boolean, so the following 02 7f is still read as the
        // integer 127. If it were left in place, the integer would fail on it.
        const auto values = readAll(hex("01027f"), [](JobStreamReader &in) {
            const bool flag = in.readBoolean();
            return std::make_pair(flag, in.readInteger());
        });
        QCOMPARE(values.first, false);
        QCOMPARE(values.second, 127);
    }

    void readErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asString");
        QTest::newRow("empty, string") << QByteArray() << true;
        QTest::newRow("empty, integer") << QByteArray() << false;
        QTest::newRow("integer tag for string") << hex("0201") << true;
        QTest::newRow("string tag for integer") << hex("0600") << false;
        QTest::newRow("boolean tag for integer") << hex("09") << false;
        QTest::newRow("unknown tag") << hex("07") << true;
        // Tag 04 promises four bytes and one is there.
        QTest::newRow("integer cut short") << hex("0400") << false;
        QTest::newRow("short string beyond end") << hex("060561") << true;
        // The length is 0x80000000, which is negative as a signed 32-bit number and more than two
        // billion as an unsigned one; both must fail.
        QTest::newRow("long string beyond end") << hex("0c0000008061") << true;
        QTest::newRow("long string, negative length") << hex("0cffffffff61") << true;
        QTest::newRow("UTF-8, absurd length") << hex("14ffffff7f61") << true;
        QTest::newRow("UTF-8, length cut short") << hex("1401") << true;
        // One unit needs two bytes, but only one follows.
        QTest::newRow("UTF-16, odd bytes left") << hex("1201000000ff") << true;
        QTest::newRow("UTF-16, negative count") << hex("12feffffff") << true;
        // Twice 0x80000000 is 2^32, which becomes 0 in 32 bits. A size calculated that way would
        // pass for an empty string, so the sixteen bytes that follow must not hide the error.
        QTest::newRow("UTF-16, count doubling past 32 bits")
            << hex("1200000080") + QByteArray(16, 'a') << true;
    }
    void readErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asString);
        // readAll is not used because a failed read may leave bytes behind, and its own exception
        // would blur the one expected here.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        JobStreamReader in(buffer);
        if (asString)
            QVERIFY_THROWS_EXCEPTION(JobStreamReadError, in.readString());
        else
            QVERIFY_THROWS_EXCEPTION(JobStreamReadError, in.readInteger());
    }
};

QTEST_GUILESS_MAIN(TestJobStream)
#include "tst_jobstream.moc"
