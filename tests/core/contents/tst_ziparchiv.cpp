/*
 * Checks how an archive's listing becomes entries, folder groups, extensions and a comment. Some
 * tests hand single listed entries to SendApplicationMessage and need no file; others write a real
 * archive with a Python script and call Open, which fills the entries and the group list together.
 * The group list belongs to the caller and is passed to the archive's constructor, so a new
 * listing has to replace what an earlier one left there. The last test opens files whose end
 * records claim far more than they hold, under a memory limit.
 */
#include "common/AddressSpaceLimit.h"
#include "common/TestFiles.h"
#include "common/ZipFixture.h"
#include "core/contents/TZipArchiv.h"
#include "core/zip/ListedEntry.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;
using namespace ZipFixture;

namespace {

// The defaults describe 15 June 2021, 10:30, as the year counts from 1900 (121 + 1900). The sizes
// fit the factor: 300 of 1000 bytes remain, so 70 percent is saved.
ListedEntry Listed(const QString &name, int year = 121, int month = 6, int day = 15)
{
    ListedEntry entry;
    entry.name = name;
    entry.year = year;
    entry.month = month;
    entry.day = day;
    entry.hour = 10;
    entry.minute = 30;
    entry.size = 1000;
    entry.compressedSize = 300;
    entry.factor = 70;
    entry.crc = 0x12345678;
    return entry;
}

double Days(const QDate &date, int hour, int minute)
{
    // Whole days since 30 December 1899 plus the time as a fraction of a day: 10:30 is 630 / 1440
    // = 0.4375. The divisor has to be a floating point number, since an integer division would
    // drop the time.
    return double(QDate(1899, 12, 30).daysTo(date)) + (hour * 60 + minute) / 1440.0;
}

// An archive of empty entries under the given names (folders end with "/"), with a comment.
bool MakeArchive(const QString &archive, const QStringList &names, const QByteArray &comment = {})
{
    // The arguments are the archive, the comment and then the names. An empty comment is passed as
    // well, so the names start at index 3 in any case. Each file entry holds the 9 bytes of "some
    // data". The comment is set inside the with block because zipfile writes it when the archive
    // is closed.
    const QString code =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    for name in sys.argv[3:]:\n"
                       "        z.writestr(name, b'' if name.endswith('/') else b'some data')\n"
                       "    z.comment = sys.argv[2].encode()\n");
    return Python(code, QStringList{archive, QString::fromUtf8(comment)} + names, QDir::tempPath());
}

// Keeps the order of the list, so that the tests can check the sorting too.
QStringList GroupPaths(const TQuellInfosList &groups)
{
    QStringList paths;
    for (qsizetype i = 0; i < groups.count(); ++i)
        paths.append(groups.at(i)->Path);
    return paths;
}

} // namespace

// Each test creates its own group list and archive, so nothing carries over from one to the next
// and they can run singly.
class TestZipArchiv : public QObject
{
    Q_OBJECT

private slots:
    void yearDecoding_data();
    void yearDecoding();
    void entryFromListing();
    void fileTypeLookedUpOncePerExtension();
    void commentText_data();
    void commentText();
    void groupingAndExtensions();
    void folderOnlyArchive();
    void listingReplacesGroups();
    void getEntryBounds();
    void findEntry_data();
    void findEntry();
    void commentLifecycle();
    void unreadableArchive();
    void zip64EndRecordClaims_data();
    void zip64EndRecordClaims();
};

// The rows fit one rule: values below 50 get 2000 added, all others 1900. So 49 becomes 2049, 50
// becomes 1950 and 103 becomes 2003; both ways of delivering 2003 give the same year.
void TestZipArchiv::yearDecoding_data()
{
    QTest::addColumn<int>("delivered");
    QTest::addColumn<int>("year");
    QTest::newRow("two digits 3") << 3 << 2003;
    QTest::newRow("since 1900: 103") << 103 << 2003;
    QTest::newRow("49") << 49 << 2049;
    QTest::newRow("50") << 50 << 1950;
    QTest::newRow("since 1900: 80") << 80 << 1980;
    QTest::newRow("since 1900: 126") << 126 << 2026;
}

void TestZipArchiv::yearDecoding()
{
    QFETCH(int, delivered);
    QFETCH(int, year);
    // The groups are declared first so that they outlive the archive, which fills them.
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    archive.SendApplicationMessage(Listed(QStringLiteral("a.txt"), delivered));
    QCOMPARE(archive.EntryCount(), 1);
    QCOMPARE(archive.GetEntry(0)->DateTime, Days(QDate(year, 6, 15), 10, 30));
}

void TestZipArchiv::entryFromListing()
{
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    ListedEntry listed = Listed(QStringLiteral("Docs/Sub/a.TXT"));
    // 0x10046 cut to 16 bits is 0x46, which is 70.
    listed.factor = 0x10046; // only the low 16 bits count
    listed.cryptMark = QLatin1Char('E');
    archive.SendApplicationMessage(listed);
    archive.SendApplicationMessage(Listed(QStringLiteral("Win\\b.doc")));
    archive.SendApplicationMessage(Listed(QStringLiteral("Docs/"))); // a folder makes no entry
    // Month 0 and day 0 form no date; the entry must be kept all the same.
    archive.SendApplicationMessage(Listed(QStringLiteral("bad-date"), 121, 0, 0));

    // Four messages, three entries, since "Docs/" adds none. The indexes below therefore skip it.
    QCOMPARE(archive.EntryCount(), 3);
    const TZipEntry *a = archive.GetEntry(0);
    QCOMPARE(a->Name, QStringLiteral("a.TXT"));
    QCOMPARE(a->Path, QStringLiteral("Docs/Sub/"));
    QCOMPARE(a->Size, quint64(1000));
    QCOMPARE(a->CompressedSize, quint64(300));
    QCOMPARE(a->Factor, quint16(0x46));
    QCOMPARE(a->Crc, quint32(0x12345678));
    QCOMPARE(a->Encrypted, QLatin1Char('E'));
    // No file type lookup is set here, so the type name is built from the extension.
    QCOMPARE(a->TypeName, QStringLiteral("Datei TXT"));
    const TZipEntry *b = archive.GetEntry(1);
    // The reader turns the "\" of entries made on DOS/Windows hosts into "/"; any "\" that
    // reaches the directory is part of a Linux file name, not a folder.
    QCOMPARE(b->Path, QString());
    QCOMPARE(b->Name, QStringLiteral("Win\\b.doc"));
    QCOMPARE(b->Encrypted, QLatin1Char(' '));
    // No calendar date: the day count starts at 0, the time of day stays.
    QCOMPARE(archive.GetEntry(2)->DateTime, Days(QDate(1899, 12, 30), 10, 30));
    // The extensions are sorted and in lower case, while the entry keeps "a.TXT". The empty one
    // comes from "bad-date", which has no dot.
    QCOMPARE(archive.Extensions().size(), 3);
    QCOMPARE(archive.Extensions().at(0).Ext, QString());
    QCOMPARE(archive.Extensions().at(1).Ext, QStringLiteral(".doc"));
    QCOMPARE(archive.Extensions().at(2).Ext, QStringLiteral(".txt"));
}

// The lookup returns the number of calls so far as the icon index. "d.txt" must therefore get 1,
// the result of the first .txt call; a repeated lookup would give it a higher number and lengthen
// the list of questions.
void TestZipArchiv::fileTypeLookedUpOncePerExtension()
{
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    QStringList asked;
    archive.setFileTypeLookup([&asked](const QString &extension, QString &description) {
        asked.append(extension);
        description = QStringLiteral("Typ ") + extension;
        return int(asked.size());
    });
    for (const char *name : {"a.txt", "b.txt", "c.doc", "d.txt"})
        archive.SendApplicationMessage(Listed(QString::fromLatin1(name)));
    QCOMPARE(asked, QStringList({QStringLiteral(".txt"), QStringLiteral(".doc")}));
    QCOMPARE(archive.GetEntry(3)->TypeName, QStringLiteral("Typ .txt"));
    QCOMPARE(archive.GetEntry(3)->IconIndex, 1);
    QCOMPARE(archive.GetEntry(2)->IconIndex, 2);
}

// Every line feed gets a CR in front of it, without a look at the character before. A text that
// already has CR LF thus ends up with two CRs, and this result is fixed here on purpose of the
// test.
void TestZipArchiv::commentText_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("text");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("CR LF doubles the CR") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\r\nb");
    QTest::newRow("no line") << QStringLiteral("abc") << QStringLiteral("abc");
}

void TestZipArchiv::commentText()
{
    QFETCH(QString, comment);
    QFETCH(QString, text);
    QCOMPARE(TZipArchiv::commentText(comment), text);
}

void TestZipArchiv::groupingAndExtensions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.zip"));
    // Seven names, six entries: "Docs/" is a folder. "DOCS/c.doc" and "a.TXT" next to "b.txt" test
    // that folders and extensions are merged without regard to case.
    QVERIFY(MakeArchive(path, {QStringLiteral("Docs/"), QStringLiteral("Docs/a.TXT"),
                               QStringLiteral("Zeta/x.txt"), QStringLiteral("Docs/b.txt"),
                               QStringLiteral("readme"), QStringLiteral("DOCS/c.doc"),
                               QStringLiteral("alpha/y.txt")}));
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    QVERIFY(archive.Open(path));
    QCOMPARE(archive.EntryCount(), 6);
    QCOMPARE(archive.TotalUncompressed(), quint64(6 * 9));

    // Sorted without regard to case; by character code "alpha/" would come after "Zeta/". The
    // empty path of "readme" comes first.
    QCOMPARE(GroupPaths(groups), QStringList({QString(), QStringLiteral("alpha/"),
                                              QStringLiteral("Docs/"), QStringLiteral("Zeta/")}));
    const TQuellInfos *docs = groups.find(QStringLiteral("docs/"));
    QVERIFY(docs);
    // The spelling met first stays: "Docs/" and not "DOCS/", and likewise "*.TXT" for both text
    // files. The first name also follows the listing order.
    QCOMPARE(docs->Path, QStringLiteral("Docs/"));
    QCOMPARE(docs->FirstName, QStringLiteral("a.TXT"));
    QCOMPARE(docs->Wildcards, QStringList({QStringLiteral("*.doc"), QStringLiteral("*.TXT")}));
    const TQuellInfos *root = groups.find(QString());
    QVERIFY(root);
    // A file without an extension can be covered by "*" alone, as there is no ending to build a
    // wildcard from.
    QCOMPARE(root->Wildcards, QStringList{QStringLiteral("*")});
    QCOMPARE(root->FirstName, QStringLiteral("readme"));
    QVERIFY(!groups.find(QStringLiteral("missing/")));

    QStringList extensions;
    for (const Extension &extension : archive.Extensions()) {
        extensions.append(extension.Ext);
        QVERIFY(!extension.Ticked);
    }
    // Unlike the wildcards of a group, this list holds the extensions in lower case and covers the
    // whole archive.
    QCOMPARE(extensions, QStringList({QString(), QStringLiteral(".doc"), QStringLiteral(".txt")}));
}

// Folder entries alone are a valid archive: Open succeeds, yet there is nothing to group.
void TestZipArchiv::folderOnlyArchive()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.zip"));
    QVERIFY(MakeArchive(path, {QStringLiteral("one/"), QStringLiteral("one/two/")}));
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    QVERIFY(archive.Open(path));
    QCOMPARE(archive.EntryCount(), 0);
    QVERIFY(archive.Extensions().isEmpty());
    QCOMPARE(groups.count(), 0);
}

void TestZipArchiv::listingReplacesGroups()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.zip")),
                  b = dir.filePath(QStringLiteral("b.zip"));
    QVERIFY(MakeArchive(a, {QStringLiteral("x/1.txt"), QStringLiteral("y/2.txt")}));
    QVERIFY(MakeArchive(b, {QStringLiteral("z/3.txt")}));
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    QVERIFY(archive.Open(a));
    QCOMPARE(groups.count(), 2);
    // Opened without a Reset in between, so Open itself has to drop the entries and groups of the
    // first archive.
    QVERIFY(archive.Open(b));
    QCOMPARE(GroupPaths(groups), QStringList{QStringLiteral("z/")});
    QCOMPARE(archive.EntryCount(), 1);
    QVERIFY(!archive.FindEntry(QStringLiteral("/x/1.txt"))); // the index follows the listing
}

void TestZipArchiv::getEntryBounds()
{
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    archive.SendApplicationMessage(Listed(QStringLiteral("a.txt")));
    QVERIFY(archive.GetEntry(0));
    QVERIFY(!archive.GetEntry(-1));
    // The count is one past the last valid index.
    QVERIFY(!archive.GetEntry(archive.EntryCount()));
    QVERIFY(!groups.at(-1));
}

// The rows show the order of preference. An entry whose whole stored path is the tail of the
// file's path wins, the longest one first; failing that, an entry with the same name in exact
// case; and then the first in list order whose name fits without regard to case.
void TestZipArchiv::findEntry_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index"); // -1: none

    // entries: 0 Docs/a.txt, 1 Data/Docs/a.txt, 2 B.TXT, 3 other/b.txt
    QTest::newRow("longer match wins over list order") << QStringLiteral("/Data/Docs/a.txt") << 1;
    // "Data/Docs/a.txt" is no tail of this path because "anna" stands where "Data" would have to
    // be, so the shorter entry is taken.
    QTest::newRow("folder tail") << QStringLiteral("/home/anna/Docs/a.txt") << 0;
    QTest::newRow("any entry of the name") << QStringLiteral("/home/z/a.txt") << 0;
    QTest::newRow("path without regard to case") << QStringLiteral("/data/docs/A.TXT") << 1;
    // Entry 2, "B.TXT", comes earlier in the list but differs in case, so entry 3 is preferred.
    QTest::newRow("exact case wins") << QStringLiteral("/q/b.txt") << 3;
    QTest::newRow("else first in list order") << QStringLiteral("/q/B.txt") << 2;
    QTest::newRow("relative path") << QStringLiteral("Docs/a.txt") << 0;
    QTest::newRow("no such name") << QStringLiteral("/none/zzz.txt") << -1;
}

void TestZipArchiv::findEntry()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    QVERIFY(!archive.FindEntry(file)); // no entries, nothing found
    for (const char *name : {"Docs/a.txt", "Data/Docs/a.txt", "B.TXT", "other/b.txt"})
        archive.SendApplicationMessage(Listed(QString::fromLatin1(name)));
    // Compares pointers: the result must be the archive's own entry and not merely one with equal
    // values.
    QCOMPARE(archive.FindEntry(file), index < 0 ? nullptr : archive.GetEntry(index));
}

// The comment text and HasComment are separate. Reset and an Open of an archive without a comment
// leave the old text in place, so a caller has to ask HasComment before showing it. Only the
// successful ReadComment at the end empties the text here.
void TestZipArchiv::commentLifecycle()
{
    QTemporaryDir dir;
    const QString with = dir.filePath(QStringLiteral("c.zip"));
    const QString without = dir.filePath(QStringLiteral("n.zip"));
    QVERIFY(MakeArchive(with, {QStringLiteral("a.txt")}, "Zeile 1\nZeile 2"));
    QVERIFY(MakeArchive(without, {QStringLiteral("a.txt")}));
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    QVERIFY(archive.Open(with));
    QVERIFY(archive.HasComment());
    QCOMPARE(archive.Comment(), QStringLiteral("Zeile 1\r\nZeile 2"));

    archive.Reset();
    QCOMPARE(archive.EntryCount(), 0);
    QVERIFY(archive.ArchivePath().isEmpty());
    QVERIFY(archive.Extensions().isEmpty());
    QCOMPARE(archive.Comment(), QStringLiteral("Zeile 1\r\nZeile 2"));
    // A failed read must not change the text either.
    QVERIFY(!archive.ReadComment()); // no archive path
    QCOMPARE(archive.Comment(), QStringLiteral("Zeile 1\r\nZeile 2"));

    QVERIFY(archive.Open(without));
    QVERIFY(!archive.HasComment());
    QCOMPARE(archive.Comment(), QStringLiteral("Zeile 1\r\nZeile 2")); // only shown with HasComment
    QVERIFY(archive.ReadComment());
    QCOMPARE(archive.Comment(), QString());
}

void TestZipArchiv::unreadableArchive()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("g.zip"));
    const QString bad = dir.filePath(QStringLiteral("bad.zip"));
    QVERIFY(MakeArchive(good, {QStringLiteral("x/1.txt")}));
    writeFile(bad, "no zip archive");
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    // The good archive is opened first so that there are entries and groups which the failed Open
    // has to clear.
    QVERIFY(archive.Open(good));
    QVERIFY(!archive.Open(bad));
    QCOMPARE(archive.EntryCount(), 0);
    QCOMPARE(groups.count(), 0);
    // The path is taken over even when the archive can't be read.
    QCOMPARE(archive.ArchivePath(), bad);
}

void TestZipArchiv::zip64EndRecordClaims_data()
{
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<bool>("listed");
    // The first row shows that the fixture's zip64 end records are sound: the others are refused
    // for what their zip64 end record claims, not for the way it is written.
    QTest::newRow("true zip64 end records") << QStringLiteral("zip64_end") << true;
    QTest::newRow("four billion entries") << QStringLiteral("zip64_billions_of_entries") << false;
    QTest::newRow("entry count of 64 bits")
        << QStringLiteral("zip64_entry_count_beyond_64_bits") << false;
    QTest::newRow("directory of 4 EiB") << QStringLiteral("zip64_huge_directory") << false;
    QTest::newRow("directory beyond the end")
        << QStringLiteral("zip64_directory_far_beyond_end") << false;
}

// A small file whose zip64 end record claims billions of entries or a directory far larger than
// the file lists what it really holds or nothing, without taking memory for what it claims.
void TestZipArchiv::zip64EndRecordClaims()
{
    QFETCH(QString, caseName);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("claims.zip"));
    // The file is built before the limit object exists, so the limit concerns the reading alone.
    QVERIFY(MakeHostile(caseName, path, dir.path()));
    TQuellInfosList groups;
    TZipArchiv archive(groups);
    // Declared outside the block, so the limit object is already gone when the results are
    // compared.
    bool opened = false;
    {
        // 256 MiB is plenty for a small file but far too little for tables sized after the claimed
        // counts.
        const AddressSpaceLimit limit(256 * 1024 * 1024);
        opened = archive.Open(path);
    }
    QCOMPARE(opened, listed);
    QCOMPARE(archive.EntryCount(), listed ? 3 : 0);
    // Both branches become quint64, the type the comparison needs. A refused archive must leave
    // neither entries nor a total behind.
    QCOMPARE(archive.TotalUncompressed(), listed ? quint64(1870) : 0u);
}

QTEST_GUILESS_MAIN(TestZipArchiv)
#include "tst_ziparchiv.moc"
