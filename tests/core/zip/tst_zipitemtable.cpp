#include "core/zip/ZipByteArena.h"
#include "core/zip/ZipItemTable.h"
#include "core/zip/ZipNameIndex.h"
#include "core/zip/ZipSourceItem.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The compact keeping of a run's items: what goes in comes out the same, and names are found.
class TestZipItemTable : public QObject
{
    Q_OBJECT

private slots:
    void itemsComeBackAsTheyWent_data();
    void itemsComeBackAsTheyWent();
    void namesAreFoundByTheirBytes();
    void arenaKeepsEveryString();
};

namespace {

ZipSourceItem itemOf(const QByteArray &native, const QByteArray &stored, bool folder = false)
{
    ZipSourceItem item;
    item.nativePath = native;
    item.storedBytes = stored;
    item.sourcePath = QString::fromUtf8(native);
    item.storedName = QString::fromUtf8(stored);
    item.isFolder = folder;
    item.size = 123456789012;
    item.mtime = -86400;
    item.mode = 0750;
    item.hadEntry = true;
    return item;
}

void compareItems(const ZipSourceItem &actual, const ZipSourceItem &expected)
{
    QCOMPARE(actual.nativePath, expected.nativePath);
    QCOMPARE(actual.storedBytes, expected.storedBytes);
    QCOMPARE(actual.sourcePath, expected.sourcePath);
    QCOMPARE(actual.storedName, expected.storedName);
    QCOMPARE(actual.isFolder, expected.isFolder);
    QCOMPARE(actual.size, expected.size);
    QCOMPARE(actual.mtime, expected.mtime);
    QCOMPARE(actual.mode, expected.mode);
    QCOMPARE(actual.hadEntry, expected.hadEntry);
}

} // namespace

void TestZipItemTable::itemsComeBackAsTheyWent_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("ownSourcePath"); // empty: the bytes read as UTF-8

    QTest::newRow("stored name ends the path") << "/home/a/Briefe/b.txt"_ba
                                               << "Briefe/b.txt"_ba << false << QString();
    QTest::newRow("folder") << "/home/a/Briefe"_ba
                            << "Briefe/"_ba << true << QString();
    QTest::newRow("stored name elsewhere") << "/home/a/b.txt"_ba
                                           << "x/b.txt"_ba << false << QString();
    QTest::newRow("umlauts") << "/home/ä/Übersicht.txt"_ba
                             << "Übersicht.txt"_ba << false << QString();
    QTest::newRow("not UTF-8") << "/home/a/caf\xe9.txt"_ba
                               << "caf\xe9.txt"_ba << false << QString();
    QTest::newRow("source path as the user wrote it")
        << "/home/a/b.txt"_ba
        << "b.txt"_ba << false << u"/home/a/./b.txt"_s;
    QTest::newRow("path longer than a chunk of the arena")
        << QByteArray("/" + QByteArray(ZipByteArena::ChunkSize + 10, 'd') + "/e.txt") << "e.txt"_ba
        << false << QString();
}

void TestZipItemTable::itemsComeBackAsTheyWent()
{
    QFETCH(QByteArray, native);
    QFETCH(QByteArray, stored);
    QFETCH(bool, folder);
    QFETCH(QString, ownSourcePath);

    ZipItemTable table;
    // Rows before and after, so that a wrong position or length shows.
    const ZipSourceItem before = itemOf("/v/vorher.txt"_ba, "vorher.txt"_ba);
    ZipSourceItem item = itemOf(native, stored, folder);
    if (!ownSourcePath.isEmpty())
        item.sourcePath = ownSourcePath;
    const ZipSourceItem after = itemOf("/n/nachher"_ba, "nachher/"_ba, true);
    QCOMPARE(table.append(before), 0);
    QCOMPARE(table.append(item), 1);
    QCOMPARE(table.append(after), 2);
    QCOMPARE(table.count(), 3);

    QCOMPARE(table.nativePath(1), QByteArrayView(native));
    QCOMPARE(table.storedBytes(1), QByteArrayView(stored));
    QCOMPARE(table.sourcePath(1), item.sourcePath);
    QCOMPARE(table.storedName(1), item.storedName);

    // One buffer for all rows: each fill leaves nothing of the row before.
    ZipSourceItem filled =
        itemOf("/ein/viel/laengerer/pfad/als/die/anderen.txt"_ba, "anderen.txt"_ba);
    for (const auto &[row, expected] :
         {std::pair{0, &before}, {1, &item}, {2, &after}, {1, &item}}) {
        table.fill(row, filled);
        compareItems(filled, *expected);
        QCOMPARE(filled.record, row);
        QCOMPARE(filled.table, &table);
    }
    table.setHadEntry(1, false);
    QVERIFY(!table.hadEntry(1));
    QVERIFY(table.hadEntry(0));
}

void TestZipItemTable::namesAreFoundByTheirBytes()
{
    // Names that differ in one byte only, a prefix of another, empty, and more than the first
    // buckets hold, so that the index grows while names are added.
    QByteArrayList names{""_ba, "a"_ba, "a/"_ba, "A"_ba, "caf\xe9"_ba, "caf\xc3\xa9"_ba};
    for (int i = 0; i < 20000; ++i)
        names.append("Ordner/datei" + QByteArray::number(i) + ".txt");
    ZipNameIndex index([&names](quint32 value) { return QByteArrayView(names[value]); });
    for (qsizetype i = 0; i < names.size(); ++i)
        index.insert(names[i], quint32(i));
    QCOMPARE(index.count(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(index.find(names[i]), qint64(i));
    QCOMPARE(index.find("Ordner/datei20000.txt"_ba), qint64(-1));
    QCOMPARE(index.find("b"_ba), qint64(-1));

    // A later value of a name stands for it in place of the earlier one.
    names.append("a"_ba);
    index.insert(names.last(), quint32(names.size() - 1));
    QCOMPARE(index.find("a"_ba), qint64(names.size() - 1));
    QCOMPARE(index.count(), names.size() - 1);
    index.clear();
    QCOMPARE(index.find("a"_ba), qint64(-1));
}

// Strings of every length a chunk allows, the empty one first (an entry without a name or extra
// field copied from a damaged archive), each read back where the arena put it.
void TestZipItemTable::arenaKeepsEveryString()
{
    ZipByteArena arena;
    const QList<QByteArray> strings{QByteArray(),
                                    "a"_ba,
                                    QByteArray(ZipByteArena::ChunkSize - 1, 'x'),
                                    QByteArray(),
                                    QByteArray(ZipByteArena::ChunkSize, 'y'),
                                    "zz"_ba,
                                    QByteArray()};
    QList<quint64> positions;
    for (const QByteArray &text : strings)
        positions.append(arena.append(text.first(text.size() / 2), text.sliced(text.size() / 2)));
    for (qsizetype i = 0; i < strings.size(); ++i)
        QCOMPARE(QByteArrayView(arena.at(positions[i]), strings[i].size()),
                 QByteArrayView(strings[i]));
}

QTEST_GUILESS_MAIN(TestZipItemTable)
#include "tst_zipitemtable.moc"
