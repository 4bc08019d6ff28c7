/*
 * Pins down the registry-style readers and writers and the text file behind them. Values go in
 * either as raw file text or through the typed writers, then come out through the typed readers or
 * are compared as file bytes. A reader hands back its default when the stored type does not fit;
 * strings, dwords and bytes are not converted into each other. The store is shared by the whole
 * process, so its path has to be redirected before the first call.
 */
#include "core/settings/Registry.h"
#include "core/settings/SettingsStore.h"
#include "settings_helper.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // One stored value, read by every reader. The defaults are "dflt", 77 and true.
    void readRules_data()
    {
        // data is the raw text after "V"=, and a null array leaves the line out. A size of -1
        // means no readable value, whereas 0 is a real, empty one.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("readsTwoBytes");
        const QString d = u"dflt"_s;
        QTest::newRow("missing") << QByteArray() << d << 77 << true << -1 << false;
        // String sizes count a closing zero: ab gives 2 + 1 = 3.
        QTest::newRow("string") << QByteArray("\"ab\"") << u"ab"_s << 77 << true << 3 << false;
        // An empty string reads as the default, yet its size of 1 shows that it exists.
        QTest::newRow("empty string") << QByteArray("\"\"") << d << 77 << true << 1 << false;
        QTest::newRow("string 1 is no bool")
            << QByteArray("\"1\"") << u"1"_s << 77 << true << 2 << false;
        // The size is taken in UTF-8, where Ü has two bytes, plus the closing zero.
        QTest::newRow("umlaut string")
            << QByteArray("\"\xC3\x9C\"") << u"Ü"_s << 77 << true << 3 << false;
        QTest::newRow("dword 0") << QByteArray("dword:00000000") << d << 0 << false << 4 << false;
        QTest::newRow("dword 2") << QByteArray("dword:00000002") << d << 2 << true << 4 << false;
        QTest::newRow("dword negative")
            << QByteArray("dword:ffffffff") << d << -1 << true << 4 << false;
        QTest::newRow("dword short form")
            << QByteArray("dword:1f") << d << 31 << true << 4 << false;
        QTest::newRow("bytes") << QByteArray("hex:01,ff") << d << 77 << true << 2 << true;
        QTest::newRow("bytes of other size")
            << QByteArray("hex:01,02,03") << d << 77 << true << 3 << false;
        QTest::newRow("empty bytes") << QByteArray("hex:") << d << 77 << true << 0 << false;
        // The bytes are UTF-16, low byte first: 25 00 is %, 54 00 is T, then a zero. The size is
        // again 2 + 1, and %T is not expanded.
        QTest::newRow("expandable string")
            << QByteArray("hex(2):25,00,54,00,00,00") << u"%T"_s << 77 << true << 3 << false;
        QTest::newRow("other type")
            << QByteArray("hex(7):61,00,00,00,00,00") << d << 77 << true << -1 << false;
        QTest::newRow("qword") << QByteArray("hex(b):01,00,00,00,00,00,00,00") << d << 77 << true
                               << -1 << false;
        QTest::newRow("dword too long")
            << QByteArray("dword:000000001") << d << 77 << true << -1 << false;
        QTest::newRow("dword not hex")
            << QByteArray("dword:0000000g") << d << 77 << true << -1 << false;
        QTest::newRow("bad byte") << QByteArray("hex:01,100") << d << 77 << true << -1 << false;
        QTest::newRow("unterminated string")
            << QByteArray("\"ab") << d << 77 << true << -1 << false;
        QTest::newRow("text after string")
            << QByteArray("\"ab\" x") << d << 77 << true << -1 << false;
        QTest::newRow("deleted value") << QByteArray("-") << d << 77 << true << -1 << false;
    }
    void readRules()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, asString);
        QFETCH(int, asInteger);
        QFETCH(bool, asBool);
        QFETCH(int, size);
        QFETCH(bool, readsTwoBytes);
        TempSettingsFile file(SectionLine("T") +
                              (data.isNull() ? QByteArray() : "\"V\"=" + data + "\n"));
        const QString key = u"T"_s;
        const QString name = u"V"_s;
        QCOMPARE(RegReadString(key, name, u"dflt"_s), asString);
        QCOMPARE(RegReadInteger(key, name, 77), asInteger);
        QCOMPARE(RegReadBool(key, name, true), asBool);
        QCOMPARE(RegDataSize(key, name), size);
        // A failed binary read must leave the caller's buffer as it was, which this marker text
        // shows.
        QByteArray buffer("untouched");
        QCOMPARE(RegReadBinary(key, name, buffer, 2), readsTwoBytes);
        QCOMPARE(buffer, readsTwoBytes ? QByteArray("\x01\xff") : QByteArray("untouched"));
    }

    void writesKeepTheirType()
    {
        TempSettingsFile file;
        RegWriteString(u"Optionen"_s, u"S"_s, u"Zeile 1\r\nZeile \"2\" \\ \x01"_s);
        RegWriteBool(u"Optionen"_s, u"B"_s, true);
        RegWriteInteger(u"Optionen"_s, u"I"_s, -2);
        // The explicit length is needed because the literal begins with a zero byte, at which a
        // plain conversion would stop.
        regWriteBinary(u"Status\\LV"_s, u"Überschreiben"_s, QByteArray("\x00\x10\xff", 3));
        // Values come out sorted by name, not in the order written, and each parent key gets its
        // own section. The literal is split after \xC3\x9C because the hex escape would otherwise
        // take in the letters b and e.
        const QByteArray expected =
            "Windows Registry Editor Version 5.00\n"
            "\n[Software\\Vandrel Software\\Vandrel's Packwart\\1.xx]\n"
            "\n[Software\\Vandrel Software\\Vandrel's Packwart\\1.xx\\Optionen]\n"
            "\"B\"=dword:00000001\n"
            "\"I\"=dword:fffffffe\n"
            "\"S\"=\"Zeile 1\\r\\nZeile \\\"2\\\" \\\\ \\x01\"\n"
            "\n[Software\\Vandrel Software\\Vandrel's Packwart\\1.xx\\Status]\n"
            "\n[Software\\Vandrel Software\\Vandrel's Packwart\\1.xx\\Status\\LV]\n"
            "\"\xC3\x9C"
            "berschreiben\"=hex:00,10,ff\n";
        QCOMPARE(file.contents(), expected);

        file.reopen();
        QCOMPARE(RegReadString(u"Optionen"_s, u"S"_s, QString()),
                 u"Zeile 1\r\nZeile \"2\" \\ \x01"_s);
        QCOMPARE(RegReadInteger(u"Optionen"_s, u"B"_s, 7), 1);
        QCOMPARE(RegReadInteger(u"Optionen"_s, u"I"_s, 7), -2);
        QCOMPARE(RegReadString(u"Optionen"_s, u"I"_s, u"dflt"_s), u"dflt"_s);
        QByteArray bytes;
        // Written under Status\LV and read as Status/LV: both separators name the same key.
        QVERIFY(RegReadBinary(u"Status/LV"_s, u"Überschreiben"_s, bytes, 3));
        QCOMPARE(bytes, QByteArray("\x00\x10\xff", 3));
    }

    void overwritingChangesType()
    {
        TempSettingsFile file;
        RegWriteString(u"Optionen"_s, u"RemoteDirs"_s, u"1"_s);
        QCOMPARE(RegReadBool(u"Optionen"_s, u"RemoteDirs"_s, false), false);
        RegWriteBool(u"Optionen"_s, u"RemoteDirs"_s, true);
        QCOMPARE(RegReadBool(u"Optionen"_s, u"RemoteDirs"_s, false), true);
        QCOMPARE(RegReadString(u"Optionen"_s, u"RemoteDirs"_s, u"dflt"_s), u"dflt"_s);
    }

    void readingCreatesTheKey()
    {
        TempSettingsFile file;
        QVERIFY(!regKeyExists(u"Status\\DlgKommentar"_s));
        // This read finds nothing and returns its default, but as a side effect creates the key
        // and its parent, in the file too.
        QCOMPARE(RegReadInteger(u"Status\\DlgKommentar"_s, u"WinLeft"_s, -1), -1);
        QVERIFY(regKeyExists(u"Status\\DlgKommentar"_s));
        QVERIFY(regKeyExists(u"Status"_s));
        QVERIFY(file.contents().contains(SectionLine("Status\\DlgKommentar")));
    }

    void missingConfigFolderIsCreated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"config/packwart/settings.reg"_s);
        // Set directly, since TempSettingsFile uses a folder that already exists and here two
        // levels are missing.
        SettingsStore::instance().setFilePath(path);
        RegWriteInteger(u"Vorgaben"_s, u"Format"_s, 2);
        // No check comes before this line, so a failing one cannot leave the store pointing into
        // the deleted folder.
        SettingsStore::instance().setFilePath(QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("\"Format\"=dword:00000002"));
    }

    void namesTheStoreCannotHold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("slash") << u"a/b"_s;
        QTest::newRow("backslash") << u"a\\b"_s;
        QTest::newRow("key marker") << u"@"_s;
    }
    // Were a/b treated as a path, the value b would land in a subkey a. Such writes are dropped
    // silently, and reads give the default.
    void namesTheStoreCannotHold()
    {
        QFETCH(QString, name);
        TempSettingsFile file;
        RegWriteString(u"Optionen"_s, name, u"x"_s);
        RegWriteInteger(u"Optionen"_s, name, 5);
        QCOMPARE(RegReadString(u"Optionen"_s, name, u"dflt"_s), u"dflt"_s);
        QCOMPARE(RegReadInteger(u"Optionen"_s, name, 7), 7);
        QCOMPARE(RegDataSize(u"Optionen"_s, name), -1);
        // Nothing landed in another key either.
        QVERIFY(!regKeyExists(u"Optionen\\a"_s));
        QVERIFY(!file.contents().contains("\"x\""));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
