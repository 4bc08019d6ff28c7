/*
 * Runs ZipReader against archives made by other programs (zip, 7z, Python's zipfile) and against
 * damaged or hostile ones from MakeHostile(). A test makes its archive in a temporary folder and
 * opens it, checks the listing or a lookup, and in most cases extracts and compares the resulting
 * tree and contents with what it expects. ScriptedCallbacks plays the user: it holds the answers
 * to password and replace questions and records what was asked and served, so the answers have to
 * be filled in before extract() is called.
 */
#include "common/TestFiles.h"
#include "common/ZipFixture.h"
#include "core/util/FileDescriptor.h"
#include "core/zip/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;
using namespace ZipFixture;

using PasswordScript = QList<QPair<PasswordAnswer, QString>>;

namespace {

// One source file and what its entry must show once a peer has packed it. The CRC-32 is written
// out instead of computed, so a change to data needs a new crc as well.
struct FixtureFile
{
    QString name;
    QByteArray data;
    QDateTime modified; // even seconds, so that DOS times hold them exactly
    quint32 crc;
};

// Covers 1200 bytes that compress well, 5 bytes in a nested folder, and an empty file, whose
// CRC-32 is 0. The names are also written out in the peers' argument lists and in the expected
// listing, so a change here has to be made there too.
QList<FixtureFile> FixtureFiles()
{
    return {
        {QStringLiteral("docs/a.txt"), QByteArray("alpha ").repeated(200),
         QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)), 0x5c4c571c},
        {QStringLiteral("docs/sub/b.txt"), QByteArray("beta\n"),
         QDateTime(QDate(2019, 11, 12), QTime(13, 14, 16)), 0xe6e3a775},
        {QStringLiteral("empty.txt"), QByteArray(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6)),
         0},
    };
}

// The index of an ExtractedEntry counts in reader.entries(), so the reader passed in has to be the
// one that made the results.
QStringList Names(const ZipReader &reader, const QList<ExtractedEntry> &entries)
{
    QStringList names;
    for (const ExtractedEntry &entry : entries)
        names.append(reader.entries()[size_t(entry.index)].name);
    return names;
}

// Makes an archive with Python's zipfile from (name, data) pairs; "stored" picks ZIP_STORED.
bool PythonArchive(const QString &archive, const QStringList &namesAndData, bool stored = false)
{
    // The arguments after the method alternate between name and data; the two slices args[0::2]
    // and args[1::2] pair them up again, and a name left without data is dropped without an error.
    // Every entry carries 1 June 2022, 12:00, which existingFiles() relies on for its older and
    // newer files.
    const QString code = QStringLiteral(
        "import sys, zipfile\n"
        "method = zipfile.ZIP_STORED if sys.argv[2] == 'stored' else zipfile.ZIP_DEFLATED\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
        "    args = sys.argv[3:]\n"
        "    for name, data in zip(args[0::2], args[1::2]):\n"
        "        z.writestr(zipfile.ZipInfo(name, (2022, 6, 1, 12, 0, 0)), data)\n");
    return Python(
        code,
        QStringList{archive, stored ? QStringLiteral("stored") : QStringLiteral("deflated")} +
            namesAndData,
        QDir::tempPath());
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// the other slots once. A test slot and its _data slot share the column names, which QFETCH looks
// up at run time.
class TestZipReader : public QObject
{
    Q_OBJECT

private slots:
    void peerArchiveListsAndExtracts_data();
    void peerArchiveListsAndExtracts();
    void namesAsLibzipDecodesThem_data();
    void namesAsLibzipDecodesThem();
    void hostileArchive_data();
    void hostileArchive();
    void hostileNamesStayInsideTarget();
    void linkEntryIsNeverALink();
    void plantedLinksAreNotFollowed();
    void existingFiles_data();
    void existingFiles();
    void passwordAnswers_data();
    void passwordAnswers();
    void tamperedAesEntryFails();
    void aesEntriesMatchPeerExtraction_data();
    void aesEntriesMatchPeerExtraction();
    void controlCharacterNameKeepsTheOthersReachable();
    void leftoverTemporaryFilesAreRemoved();
    void patterns_data();
    void patterns();
    void withoutPathsFilesLandInTarget();
    void storedNameLookupPrefersExactCase();
    void rawNameLookupFindsBytesNoTextNames();
    void backslashByHost_data();
    void backslashByHost();
    void servCallBkCancels();
};

void TestZipReader::peerArchiveListsAndExtracts_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("hasFolders");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("crcStored"); // AE-2 entries keep 0 in place of the CRC
    QTest::addColumn<QString>("comment");

    const QStringList sources{QStringLiteral("docs"), QStringLiteral("empty.txt")};
    const QString zip = QStringLiteral("zip");
    // The option -z makes zip read the comment from standard input, which is what the input column
    // feeds. The bytes go in with plain LF line ends, while the expected text has CR LF between
    // its lines and none after the last.
    QTest::newRow("zip with folders and comment")
        << zip
        << QStringList{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-z"),
                       QStringLiteral("peer.zip")} +
               sources
        << QByteArray("Kommentar\nZeile 2\n") << QString() << true << false << true
        << QStringLiteral("Kommentar\r\nZeile 2");
    // -D leaves out entries for folders, so the reader has to make docs and docs/sub from the file
    // names alone.
    QTest::newRow("zip without folder entries")
        << zip
        << QStringList{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-D"),
                       QStringLiteral("peer.zip")} +
               sources
        << QByteArray() << QString() << false << false << true << QString();
    QTest::newRow("zip stored") << zip
                                << QStringList{QStringLiteral("-q"), QStringLiteral("-r"),
                                               QStringLiteral("-0"), QStringLiteral("peer.zip")} +
                                       sources
                                << QByteArray() << QString() << true << true << true << QString();
    QTest::newRow("zip traditional encryption")
        << zip
        << QStringList{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"),
                       QStringLiteral("SECRET"), QStringLiteral("peer.zip")} +
               sources
        << QByteArray() << QStringLiteral("SECRET") << true << false << true << QString();
    QTest::newRow("7z AES-256") << QStringLiteral("7z")
                                << QStringList{QStringLiteral("a"), QStringLiteral("-tzip"),
                                               QStringLiteral("-mem=AES256"),
                                               QStringLiteral("-pSECRET"),
                                               QStringLiteral("peer.zip")} +
                                       sources
                                << QByteArray() << QStringLiteral("SECRET") << true << false
                                << false << QString();
    QTest::newRow("python zipfile")
        << QStringLiteral("python3")
        << QStringList{QStringLiteral("-c"),
                       QStringLiteral(
                           "import zipfile\n"
                           "with zipfile.ZipFile('peer.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    for n in ['docs/a.txt', 'docs/sub/b.txt', 'empty.txt']:\n"
                           "        z.write(n)\n"
                           "    z.comment = b'von Python'\n")}
        << QByteArray() << QString() << false << false << true << QStringLiteral("von Python");
}

void TestZipReader::peerArchiveListsAndExtracts()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QFETCH(bool, hasFolders);
    QFETCH(bool, stored);
    QFETCH(bool, crcStored);
    QFETCH(QString, comment);

    QTemporaryDir dir;
    const QList<FixtureFile> files = FixtureFiles();
    for (const FixtureFile &file : files)
        writeFile(dir.filePath(QStringLiteral("src/") + file.name), file.data, file.modified);
    // The peer runs inside src, so the names it stores are relative to it and peer.zip lands
    // beside the sources. The arguments name docs and empty.txt one by one, which keeps the
    // growing archive from being packed into itself.
    QVERIFY(Run(program, arguments, dir.filePath(QStringLiteral("src")), input));

    ZipReader reader;
    QVERIFY2(reader.open(dir.filePath(QStringLiteral("src/peer.zip"))),
             qPrintable(reader.errorText()));
    QStringList fileNames;
    bool folderSeen = false;
    quint64 totalSize = 0, totalCompressed = 0;
    for (const ListedEntry &entry : reader.entries()) {
        totalSize += entry.size;
        totalCompressed += entry.compressedSize;
        // Folder entries count in the totals above but are skipped here, since they have no source
        // file to be compared with. They are only noted, for the check against hasFolders.
        if (entry.isFolder) {
            folderSeen = true;
            continue;
        }
        fileNames.append(entry.name);
        const auto source = std::find_if(files.cbegin(), files.cend(), [&](const FixtureFile &f) {
            return f.name == entry.name;
        });
        QVERIFY2(source != files.cend(), qPrintable(entry.name));
        QCOMPARE(entry.size, quint64(source->data.size()));
        QCOMPARE(entry.crc, crcStored ? source->crc : 0);
        QCOMPARE(entry.cryptMark, password.isEmpty() ? QLatin1Char(' ') : QLatin1Char('E'));
        if (stored)
            QCOMPARE(entry.compressedSize, entry.size);
        QCOMPARE(entry.factor, compressionFactor(entry.size, entry.compressedSize));
        const QDateTime local = source->modified;
        // The year counts from 1900 as in struct tm, so 2021 is held as 121, but the month runs
        // from 1 to 12 and not from 0: March is 3. The fields are local time, and
        // modificationTime() turns them back into seconds since 1970.
        QCOMPARE(entry.year + 1900, local.date().year());
        QCOMPARE(entry.month, local.date().month());
        QCOMPARE(entry.day, local.date().day());
        QCOMPARE(entry.hour, local.time().hour());
        QCOMPARE(entry.minute, local.time().minute());
        QCOMPARE(modificationTime(entry), local.toSecsSinceEpoch());
    }
    fileNames.sort();
    QCOMPARE(fileNames, QStringList({QStringLiteral("docs/a.txt"), QStringLiteral("docs/sub/b.txt"),
                                     QStringLiteral("empty.txt")}));
    QCOMPARE(folderSeen, hasFolders);
    QCOMPARE(reader.TotalSize(), totalSize);
    QCOMPARE(reader.TotalSizeComp(), totalCompressed);
    QCOMPARE(reader.CompFactor(), compressionFactor(totalSize, totalCompressed));
    QCOMPARE(reader.comment(), comment);
    QCOMPARE(reader.cchComment(), comment.toUtf8().size());

    ScriptedCallbacks callbacks;
    // One answer for each file, since the reader asks anew for every encrypted entry and the right
    // password ends the asking at the first try.
    for (int i = 0; i < files.size(); ++i)
        callbacks.passwordAnswers.append({PasswordAnswer::Given, password});
    // An empty name list selects every entry. The options in braces are the target folder, whether
    // to overwrite existing files, whether to skip entries older than the file on disk, and
    // whether to restore the stored folders. The same order holds in the calls below; the last
    // three are all bools, so the compiler does not notice a swap.
    const ExtractResult result =
        reader.extract({}, {dir.filePath(QStringLiteral("out")), false, false, true}, callbacks);
    QVERIFY(result.ok);
    QCOMPARE(result.count(EntryOutcome::Extracted), files.size());
    // Folder entries are neither counted as extracted nor reported as served, so both numbers are
    // 3 with or without them.
    QCOMPARE(callbacks.served.size(), files.size());
    for (const FixtureFile &file : files) {
        const QString extracted = dir.filePath(QStringLiteral("out/") + file.name);
        QCOMPARE(readFile(extracted), file.data);
        QCOMPARE(QFileInfo(extracted).lastModified(), file.modified);
    }
}

void TestZipReader::namesAsLibzipDecodesThem_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("restoredName"); // the file's name on disk, as bytes

    const QString umlauts = QStringLiteral("Grüße.txt");
    // zip stores the local bytes without the UTF-8 flag and adds its Unicode path field.
    QTest::newRow("zip") << QStringLiteral("zip")
                         << QStringList{QStringLiteral("-q"), QStringLiteral("n.zip"), umlauts}
                         << umlauts << umlauts.toUtf8();
    QTest::newRow("python, UTF-8 flag")
        << QStringLiteral("python3")
        << QStringList{QStringLiteral("-c"),
                       QStringLiteral("import zipfile\n"
                                      "with zipfile.ZipFile('n.zip', 'w') as z:\n"
                                      "    z.write('Grüße.txt')\n"
                                      "    z.comment = 'Grüße'.encode('cp437')\n")}
        << umlauts << umlauts.toUtf8();
    // A name byte 0x81 without the flag is no UTF-8: code page 437 makes it "ü". Made on a
    // system whose names are bytes, the file gets those bytes back; made on DOS/Windows, the
    // name as code page 437 reads it.
    const QString cp437 =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile('n.zip', 'w') as z:\n"
                       "    info = zipfile.ZipInfo('X.txt')\n"
                       "    info.create_system = int(sys.argv[1])\n"
                       "    z.writestr(info, b'data')\n"
                       "data = bytearray(open('n.zip', 'rb').read())\n"
                       "open('n.zip', 'wb').write(data.replace(b'X.txt', b'\\x81.txt'))\n");
    // The script first stores X.txt and then replaces those bytes in the finished file, which hits
    // the local header as well as the central directory. Both names are 5 bytes long, so no offset
    // or length field has to be corrected.
    QTest::newRow("code page 437, unix")
        << QStringLiteral("python3")
        << QStringList{QStringLiteral("-c"), cp437, QStringLiteral("3")} << QStringLiteral("ü.txt")
        << QByteArray("\x81.txt");
    QTest::newRow("code page 437, DOS")
        << QStringLiteral("python3")
        << QStringList{QStringLiteral("-c"), cp437, QStringLiteral("0")} << QStringLiteral("ü.txt")
        << QStringLiteral("ü.txt").toUtf8();
}

void TestZipReader::namesAsLibzipDecodesThem()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QByteArray, restoredName);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Grüße.txt")), "data");
    QVERIFY(Run(program, arguments, dir.path()));
    ZipReader reader;
    QVERIFY(reader.open(dir.filePath(QStringLiteral("n.zip"))));
    QCOMPARE(reader.entries().size(), size_t(1));
    QCOMPARE(reader.entries()[0].name, name);
    // Only the Python row for the UTF-8 flag sets a comment; the others skip this check.
    if (reader.cchComment() > 0)
        QCOMPARE(reader.comment(), QStringLiteral("Grüße")); // no UTF-8: code page 437 as well
    ScriptedCallbacks callbacks;
    const QString target = dir.filePath(QStringLiteral("t"));
    QVERIFY(reader.extract({name}, {target, false, false, true}, callbacks).ok);
    // The path is put together from bytes and opened with fopen(), because a name that begins with
    // the byte 0x81 is not valid UTF-8 and would not come back unchanged from a QString. QFile
    // takes the open handle over and closes it.
    const QByteArray restored = QFile::encodeName(target) + '/' + restoredName;
    QFile file;
    FILE *raw = ::fopen(restored.constData(), "rb");
    QVERIFY(raw);
    QVERIFY(file.open(raw, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(file.readAll(), QByteArray("data"));
    file.close();
    ::unlink(restored.constData()); // QTemporaryDir cannot remove a name that is not UTF-8
}

// Rows that do not open must fail in open(). The others open, and the damage shows only when the
// entry is read: the entry in failingName has to fail, while those in extracted must still be
// served, so one bad entry does not end the run.
void TestZipReader::hostileArchive_data()
{
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("failingName"); // a good file of this name must survive
    QTest::addColumn<QStringList>("extracted");

    const QStringList none;
    QTest::newRow("zero bytes") << QStringLiteral("empty") << false << QString() << none;
    QTest::newRow("garbage") << QStringLiteral("garbage") << false << QString() << none;
    QTest::newRow("truncated") << QStringLiteral("truncated") << false << QString() << none;
    QTest::newRow("damaged central directory")
        << QStringLiteral("damaged_directory") << false << QString() << none;
    QTest::newRow("directory beyond the end")
        << QStringLiteral("directory_beyond_end") << false << QString() << none;
    QTest::newRow("entry count too large")
        << QStringLiteral("entry_count_too_large") << false << QString() << none;
    QTest::newRow("overlapping entries")
        << QStringLiteral("overlapping_entries") << false << QString() << none;
    QTest::newRow("data longer than declared") << QStringLiteral("data_longer_than_declared")
                                               << true << QStringLiteral("long.txt") << none;
    QTest::newRow("CRC mismatch") << QStringLiteral("crc_mismatch") << true
                                  << QStringLiteral("a.txt") << none;
    QTest::newRow("CRC mismatch, deflated")
        << QStringLiteral("deflated_crc_mismatch") << true << QStringLiteral("a.txt")
        << QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    QTest::newRow("data shorter than declared") << QStringLiteral("data_shorter_than_declared")
                                                << true << QStringLiteral("short.txt") << none;
    QTest::newRow("local header runs into the next entry")
        << QStringLiteral("local_extra_overrun") << true << QStringLiteral("a.txt")
        << QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    QTest::newRow("encryption method unknown")
        << QStringLiteral("strong_encryption") << true << QStringLiteral("a.txt")
        << QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")};
}

void TestZipReader::hostileArchive()
{
    QFETCH(QString, caseName);
    QFETCH(bool, opens);
    QFETCH(QString, failingName);
    QFETCH(QStringList, extracted);

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("hostile.zip"));
    QVERIFY(MakeHostile(caseName, archive, dir.path()));
    ZipReader reader;
    QCOMPARE(reader.open(archive), opens);
    if (!opens) {
        // A refused archive must leave no entries behind that a caller could go on to list or
        // extract.
        QVERIFY(reader.entries().empty());
        return;
    }
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray good("a good file that must survive");
    // A good file is placed under the very name whose entry will fail, and overwrite is on. A
    // reader that wrote straight into the target would have destroyed this file by the time the
    // CRC or the length turns out wrong; it may be replaced only once the new data is complete and
    // checked.
    writeFile(target + QLatin1Char('/') + failingName, good);

    ScriptedCallbacks callbacks;
    // Encrypted entries are read, not skipped: the sanitizer build sees what reading leaves.
    callbacks.passwordAnswers = {{PasswordAnswer::Given, QStringLiteral("geheim")}};
    const ExtractResult result = reader.extract({}, {target, true, false, true}, callbacks);
    QVERIFY(!result.ok);
    QCOMPARE(callbacks.served, extracted);
    QCOMPARE(readFile(target + QLatin1Char('/') + failingName), good);
    // No temporary file is left behind, and nothing else appears.
    QStringList expectedTree = QStringList(extracted) << failingName;
    expectedTree.sort();
    QCOMPARE(TreeBelow(target), expectedTree);
}

void TestZipReader::hostileNamesStayInsideTarget()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString archive = dir.filePath(QStringLiteral("names.zip"));
    // The folder outside is passed in so that the archive can hold an absolute name that points
    // into it.
    QVERIFY(MakeHostile(QStringLiteral("hostile_names"), archive, outside));

    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    const ExtractResult result =
        reader.extract({}, {dir.filePath(QStringLiteral("target")), true, false, true}, callbacks);
    // The names are changed to fit below the target rather than refused, so the run as a whole
    // succeeds.
    QVERIFY(result.ok);

    QStringList expected{QStringLiteral("archive"),        QStringLiteral("evil.txt"),
                         QStringLiteral("evil2.txt"),      QStringLiteral("evil3.txt"),
                         QStringLiteral("ctl_näme__.txt"), QStringLiteral("sub/evil4.txt"),
                         QStringLiteral("..\\evil5.txt")};
    // The absolute name lands below the target with its folders.
    const QString absolute = outside.mid(1) + QStringLiteral("/absolute.txt");
    // The first item is filled in here, as its path depends on the temporary folder. mid(1) drops
    // the leading slash: /tmp/abc/outside becomes tmp/abc/outside, and the file is expected at
    // target/tmp/abc/outside/absolute.txt.
    expected[0] = absolute;
    for (const QString &name : expected)
        QVERIFY2(QFileInfo(dir.filePath(QStringLiteral("target/") + name)).isFile(),
                 qPrintable(name));
    QCOMPARE(TreeBelow(outside), QStringList());
    // A name with .. that climbed out of the target would turn up here, beside the archive, and
    // not in outside, so this level is checked as well.
    const QStringList top = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(top, QStringList({QStringLiteral("names.zip"), QStringLiteral("outside"),
                               QStringLiteral("target")}));
}

// link.zip holds an entry that is marked as a symbolic link and then a file below the same name.
// Had the first been restored as a link, link/file.txt would have been written wherever it points.
// So the link entry has to fail, and link becomes an ordinary folder for the file.
void TestZipReader::linkEntryIsNeverALink()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString archive = dir.filePath(QStringLiteral("link.zip"));
    QVERIFY(MakeHostile(QStringLiteral("link_entry"), archive, outside));

    ZipReader reader;
    QVERIFY(reader.open(archive));
    QVERIFY(reader.entries()[0].isLink);
    ScriptedCallbacks callbacks;
    const QString target = dir.filePath(QStringLiteral("target"));
    const ExtractResult result = reader.extract({}, {target, true, false, true}, callbacks);
    QVERIFY(!result.ok); // the link entry itself is refused
    QCOMPARE(result.entries.at(0).outcome, EntryOutcome::Failed);
    QCOMPARE(TreeBelow(target),
             QStringList({QStringLiteral("link/"), QStringLiteral("link/file.txt")}));
    QCOMPARE(TreeBelow(outside), QStringList());
}

void TestZipReader::plantedLinksAreNotFollowed()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString victim = outside + QStringLiteral("/victim.txt");
    writeFile(victim, "precious");
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    // The two links test different places on the path. sub is a folder link, and the entries below
    // it have to fail, because writing sub/new.txt would create a file in outside. x.txt is a link
    // at the final name, where putting a new file in place of the link leaves victim.txt as it is,
    // so this entry succeeds.
    QVERIFY(QFile::link(outside, target + QStringLiteral("/sub")));
    QVERIFY(QFile::link(victim, target + QStringLiteral("/x.txt")));
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(PythonArchive(archive, {QStringLiteral("sub/victim.txt"), QStringLiteral("overwritten"),
                                    QStringLiteral("sub/new.txt"), QStringLiteral("created"),
                                    QStringLiteral("x.txt"), QStringLiteral("replaced")}));

    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    const ExtractResult result = reader.extract({}, {target, true, false, true}, callbacks);
    // sub/victim.txt and sub/new.txt fail, so the run is not ok although x.txt was served.
    QVERIFY(!result.ok);
    QCOMPARE(callbacks.served, QStringList{QStringLiteral("x.txt")});
    QCOMPARE(readFile(victim), QByteArray("precious"));
    QCOMPARE(TreeBelow(outside), QStringList{QStringLiteral("victim.txt")});
    // The link in the target folder was replaced by the file, not written through.
    QVERIFY(!QFileInfo(target + QStringLiteral("/x.txt")).isSymLink());
    QCOMPARE(readFile(target + QStringLiteral("/x.txt")), QByteArray("replaced"));
}

void TestZipReader::existingFiles_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("skipOlder");
    QTest::addColumn<QList<ReplaceAnswer>>("answers");
    QTest::addColumn<QStringList>("replaced"); // besides four.txt, which never existed
    QTest::addColumn<int>("asked");

    using A = ReplaceAnswer;
    const QString one = QStringLiteral("one.txt"), two = QStringLiteral("two.txt"),
                  three = QStringLiteral("three.txt");
    QTest::newRow("overwrite") << true << false << QList<A>{} << QStringList{one, two, three} << 0;
    QTest::newRow("overwrite wins over skip older")
        << true << true << QList<A>{} << QStringList{one, two, three} << 0;
    // The entries are from 2022. one.txt and three.txt on disk date from 2020 and are replaced;
    // two.txt dates from 2024, so its entry is the older one and is skipped. No question is asked
    // in this mode.
    QTest::newRow("skip older") << false << true << QList<A>{} << QStringList{one, three} << 0;
    // Answers are used up in the order of the entries, one, two, three, so the no falls on
    // two.txt.
    QTest::newRow("ask: yes, no, yes")
        << false << false << QList<A>{A::Replace, A::Skip, A::Replace} << QStringList{one, three}
        << 3;
    QTest::newRow("ask: replace all")
        << false << false << QList<A>{A::ReplaceAll} << QStringList{one, two, three} << 1;
    QTest::newRow("ask: skip all") << false << false << QList<A>{A::SkipAll} << QStringList{} << 1;
    // Skip settles one.txt alone, and ReplaceAll answers for two.txt and for everything after it,
    // so three.txt brings no third question.
    QTest::newRow("ask: no, then replace all")
        << false << false << QList<A>{A::Skip, A::ReplaceAll} << QStringList{two, three} << 2;
}

void TestZipReader::existingFiles()
{
    QFETCH(bool, overwrite);
    QFETCH(bool, skipOlder);
    QFETCH(QList<ReplaceAnswer>, answers);
    QFETCH(QStringList, replaced);
    QFETCH(int, asked);

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip")); // entries of 1 June 2022
    QVERIFY(PythonArchive(archive, {QStringLiteral("one.txt"), QStringLiteral("new"),
                                    QStringLiteral("two.txt"), QStringLiteral("new"),
                                    QStringLiteral("three.txt"), QStringLiteral("new"),
                                    QStringLiteral("four.txt"), QStringLiteral("new")}));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QDateTime older(QDate(2020, 1, 1), QTime(0, 0));
    const QDateTime newer(QDate(2024, 1, 1), QTime(0, 0));
    writeFile(target + QStringLiteral("/one.txt"), "old", older);
    writeFile(target + QStringLiteral("/two.txt"), "old", newer);
    writeFile(target + QStringLiteral("/three.txt"), "old", older);

    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    callbacks.replaceAnswers = answers;
    const ExtractResult result =
        reader.extract({}, {target, overwrite, skipOlder, true}, callbacks);
    QVERIFY(result.ok);
    QCOMPARE(callbacks.replaceAsked.size(), asked);
    if (asked > 0)
        QCOMPARE(callbacks.replaceAsked.first(), target + QStringLiteral("/one.txt"));
    for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("two.txt"),
                                QStringLiteral("three.txt"), QStringLiteral("four.txt")}) {
        // four.txt has no file on disk in its way, so it is written in every row without being
        // asked about, even after SkipAll.
        const bool isNew = replaced.contains(name) || name == QLatin1String("four.txt");
        QCOMPARE(readFile(target + QLatin1Char('/') + name), QByteArray(isNew ? "new" : "old"));
    }
    // Skipping an existing file is no failure: ok is true above even when all three are skipped.
    QCOMPARE(result.count(EntryOutcome::Skipped), 3 - replaced.size());
}

void TestZipReader::passwordAnswers_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<PasswordScript>("answers");
    QTest::addColumn<QStringList>("extracted");
    QTest::addColumn<QStringList>("prompts"); // E: first request, W: after a wrong password

    using P = QPair<PasswordAnswer, QString>;
    const P right{PasswordAnswer::Given, QStringLiteral("SECRET")};
    const P wrong{PasswordAnswer::Given, QStringLiteral("falsch")};
    const P skip{PasswordAnswer::Skip, QString()};
    const P skipAll{PasswordAnswer::SkipAll, QString()};
    const QString p1 = QStringLiteral("p1.txt"), p2 = QStringLiteral("p2.txt");
    const QString E = QStringLiteral("E"), W = QStringLiteral("W");
    const QString longSecret(ZipReader::PasswordBufferSize - 1, QLatin1Char('k'));

    // The prompts for an entry whose password is never right: one first request and then a repeat
    // for each further attempt, MaxPasswordAttempts in all.
    const QStringList allWrong =
        QStringList{E} + QStringList(ZipReader::MaxPasswordAttempts - 1, W);
    // Both tools run the same script, since zip's -P uses the traditional cipher and 7z is told to
    // use AES-256, two separate ways of noticing a wrong password.
    for (const QString &tool : {QStringLiteral("zip"), QStringLiteral("7z")}) {
        const QString prefix = tool + QStringLiteral(": ");
        QTest::newRow(qPrintable(prefix + QStringLiteral("right")))
            << tool << QStringLiteral("SECRET") << QList<P>{right, right} << QStringList{p1, p2}
            << QStringList{E, E};
        // The third prompt is an E again: p2.txt starts with a fresh request, although the right
        // password was just given for p1.txt.
        QTest::newRow(qPrintable(prefix + QStringLiteral("wrong, then right")))
            << tool << QStringLiteral("SECRET") << QList<P>{wrong, right, right}
            << QStringList{p1, p2} << QStringList{E, W, E};
        QTest::newRow(qPrintable(prefix + QStringLiteral("skip the first")))
            << tool << QStringLiteral("SECRET") << QList<P>{skip, right} << QStringList{p2}
            << QStringList{E, E};
        // SkipAll ends the asking for the whole run, so p2.txt is passed over without a prompt of
        // its own.
        QTest::newRow(qPrintable(prefix + QStringLiteral("skip all")))
            << tool << QStringLiteral("SECRET") << QList<P>{skipAll} << QStringList{}
            << QStringList{E};
        // After the last attempt the reader gives up on the entry, not on the run, so the second
        // entry goes through the whole sequence again. The 20 answers are a supply that has to
        // cover twice MaxPasswordAttempts.
        QTest::newRow(qPrintable(prefix + QStringLiteral("always wrong ends")))
            << tool << QStringLiteral("SECRET") << QList<P>(20, wrong) << QStringList{}
            << allWrong + allWrong;
    }
    // The archive is locked with PasswordBufferSize - 1 characters and the answer has five more.
    // The answer is cut to what the buffer holds, so what is left is the right password and no W
    // prompt follows.
    QTest::newRow("zip: cut at the buffer size")
        << QStringLiteral("zip") << longSecret
        << QList<P>(2, P{PasswordAnswer::Given, longSecret + QStringLiteral("EXTRA")})
        << QStringList{p1, p2} << QStringList{E, E};
}

void TestZipReader::passwordAnswers()
{
    QFETCH(QString, tool);
    QFETCH(QString, secret);
    QFETCH(PasswordScript, answers);
    QFETCH(QStringList, extracted);
    QFETCH(QStringList, prompts);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("src/p1.txt")), QByteArray("first ").repeated(50));
    writeFile(dir.filePath(QStringLiteral("src/p2.txt")), QByteArray("second ").repeated(50));
    const QStringList files{QStringLiteral("p1.txt"), QStringLiteral("p2.txt")};
    const QStringList arguments =
        tool == QLatin1String("zip")
            ? QStringList{QStringLiteral("-q"), QStringLiteral("-P"), secret,
                          QStringLiteral("../e.zip")}
            : QStringList{QStringLiteral("a"), QStringLiteral("-tzip"),
                          QStringLiteral("-mem=AES256"), QStringLiteral("-p") + secret,
                          QStringLiteral("../e.zip")};
    QVERIFY(Run(tool, arguments + files, dir.filePath(QStringLiteral("src"))));

    ZipReader reader;
    QVERIFY(reader.open(dir.filePath(QStringLiteral("e.zip"))));
    ScriptedCallbacks callbacks;
    callbacks.passwordAnswers = answers;
    const QString target = dir.filePath(QStringLiteral("target"));
    const ExtractResult result = reader.extract({}, {target, true, false, true}, callbacks);

    // An entry skipped at the password prompt makes the run not ok, unlike a file that is kept in
    // existingFiles().
    QCOMPARE(result.ok, extracted.size() == 2);
    QCOMPARE(callbacks.served, extracted);
    QCOMPARE(TreeBelow(target), extracted); // no half-written file of a refused entry
    for (const QString &name : extracted)
        QCOMPARE(readFile(target + QLatin1Char('/') + name),
                 readFile(dir.filePath(QStringLiteral("src/") + name)));
    QStringList kinds;
    // Only the opening word of a prompt is checked, which tells the first request from the one
    // after a wrong password.
    for (const QString &prompt : std::as_const(callbacks.passwordPrompts))
        kinds.append(prompt.startsWith(QLatin1String("Enter")) ? QStringLiteral("E")
                                                               : QStringLiteral("W"));
    QCOMPARE(kinds, prompts);
    QCOMPARE(callbacks.passwordEntries.value(0), QStringLiteral("p1.txt"));
    QVERIFY(std::all_of(callbacks.passwordBufferSizes.cbegin(),
                        callbacks.passwordBufferSizes.cend(),
                        [](int size) { return size == ZipReader::PasswordBufferSize; }));
}

void TestZipReader::tamperedAesEntryFails()
{
    // AE-2 entries store no CRC; only the authentication code can tell damaged data. Stored
    // (-mx0), so that the damage cannot show as broken compressed data instead.
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("src/a.txt")), QByteArray("alpha ").repeated(200));
    QVERIFY(Run(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"),
                 QStringLiteral("-mem=AES256"), QStringLiteral("-pSECRET"),
                 QStringLiteral("../e.zip"), QStringLiteral("a.txt")},
                dir.filePath(QStringLiteral("src"))));
    const QString archive = dir.filePath(QStringLiteral("e.zip"));
    // Bytes 26 to 29 of the local header hold the lengths of the name and extra field, so the
    // entry's data begins at 30 + n + e. An AES-256 entry starts with 16 bytes of salt and 2 bytes
    // that check the password. Offset 20 is past both and hits the third byte of the encrypted
    // data, so the password still passes and only the authentication code can show the damage.
    QVERIFY(Python(QStringLiteral("import sys, struct\n"
                                  "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                                  "n, e = struct.unpack('<HH', data[26:30])\n"
                                  "data[30 + n + e + 20] ^= 0xFF\n"
                                  "open(sys.argv[1], 'wb').write(data)\n"),
                   {archive}, dir.path()));
    ZipReader reader;
    QVERIFY(reader.open(archive));
    // Makes sure that 7z did leave out the CRC; with one stored, the test would prove nothing
    // about the authentication code.
    QVERIFY(reader.entries()[0].crcOmitted);
    ScriptedCallbacks callbacks;
    // The right password is there for as many tries as the reader allows, so the entry fails for
    // its data and not because the answers ran out.
    callbacks.passwordAnswers = PasswordScript(ZipReader::MaxPasswordAttempts,
                                               {PasswordAnswer::Given, QStringLiteral("SECRET")});
    const QString target = dir.filePath(QStringLiteral("target"));
    const ExtractResult result = reader.extract({}, {target, true, false, true}, callbacks);
    QVERIFY(!result.ok);
    QCOMPARE(callbacks.served, QStringList());
    QCOMPARE(TreeBelow(target), QStringList());
}

void TestZipReader::aesEntriesMatchPeerExtraction_data()
{
    QTest::addColumn<QString>("strength");
    QTest::addColumn<bool>("stored");
    for (const char *strength : {"AES128", "AES192", "AES256"}) {
        // Stored (-mx0) as 7z stores incompressible files, and deflated.
        QTest::addRow("%s stored", strength) << QString::fromLatin1(strength) << true;
        QTest::addRow("%s deflated", strength) << QString::fromLatin1(strength) << false;
    }
}

void TestZipReader::aesEntriesMatchPeerExtraction()
{
    QFETCH(QString, strength);
    QFETCH(bool, stored);

    // Sizes around the 20 bytes from which 7z writes AE-2 entries without a CRC, around the
    // cipher's 16-byte blocks and around the reader's 64 KiB chunks.
    const QList<int> sizes{1,  15,   16,   17,   19,    20,    21,    31,    32,
                           33, 4095, 4096, 4097, 65535, 65536, 65537, 200003};
    QTemporaryDir dir;
    QStringList names;
    for (const int size : sizes) {
        QByteArray data(size, Qt::Uninitialized);
        // Random bytes stand for incompressible files in the stored rows. The deflated rows get a
        // nine-character text over and over, so that inflating has real work to do after
        // decryption.
        for (int i = 0; i < size; ++i)
            data[i] = stored ? char(QRandomGenerator::global()->generate()) : "Packwart "[i % 9];
        const QString name = QStringLiteral("f%1.bin").arg(size);
        writeFile(dir.filePath(QStringLiteral("src/") + name), data);
        names.append(name);
    }
    const QString archive = dir.filePath(QStringLiteral("aes.zip"));
    QVERIFY(
        Run(QStringLiteral("7z"),
            QStringList{QStringLiteral("a"), QStringLiteral("-tzip"),
                        stored ? QStringLiteral("-mx0") : QStringLiteral("-mx5"),
                        QStringLiteral("-mem=") + strength, QStringLiteral("-pGeheim"), archive} +
                names,
            dir.filePath(QStringLiteral("src"))));
    // 7z unpacks its own archive as well, to have a second opinion besides the source files.
    QVERIFY(Run(QStringLiteral("7z"),
                {QStringLiteral("x"), QStringLiteral("-pGeheim"),
                 QStringLiteral("-o") + dir.filePath(QStringLiteral("peer")), archive},
                dir.path()));

    ZipReader reader;
    QVERIFY(reader.open(archive));
    // Guards the test's own premise: without an entry that lacks the CRC, the check by
    // authentication code alone would go untested.
    QVERIFY(std::any_of(reader.entries().cbegin(), reader.entries().cend(),
                        [](const ListedEntry &entry) { return entry.crcOmitted; }));
    ScriptedCallbacks callbacks;
    callbacks.passwordAnswers =
        PasswordScript(sizes.size(), {PasswordAnswer::Given, QStringLiteral("Geheim")});
    const QString target = dir.filePath(QStringLiteral("ours"));
    const ExtractResult result = reader.extract({}, {target, false, false, true}, callbacks);
    QVERIFY2(result.ok, qPrintable(reader.errorText()));
    for (const QString &name : names) {
        const QByteArray peer = readFile(dir.filePath(QStringLiteral("peer/") + name));
        // The peer's file is compared with the source first, so a failure here points at 7z or the
        // archive, and a failure in the next comparison at the reader.
        QCOMPARE(peer, readFile(dir.filePath(QStringLiteral("src/") + name)));
        QCOMPARE(readFile(target + QLatin1Char('/') + name), peer);
    }
}

void TestZipReader::controlCharacterNameKeepsTheOthersReachable()
{
    // Python sets the UTF-8 flag for names that are not ASCII; the second one also holds \x01.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("c.zip"));
    QVERIFY(PythonArchive(archive, {QStringLiteral("gut.txt"), QStringLiteral("gut"),
                                    QStringLiteral("b\u00f6se\x01.txt"), QStringLiteral("b"),
                                    QStringLiteral("ordner/\u00e4.txt"), QStringLiteral("a")}));
    ZipReader reader;
    QVERIFY2(reader.open(archive), qPrintable(reader.errorText()));
    QStringList names;
    for (const ListedEntry &entry : reader.entries())
        names.append(entry.name);
    // The listing keeps the control character as stored; only the name on disk is changed, as the
    // tree below shows.
    QCOMPARE(names, (QStringList{QStringLiteral("gut.txt"), QStringLiteral("b\u00f6se\x01.txt"),
                                 QStringLiteral("ordner/\u00e4.txt")}));
    ScriptedCallbacks callbacks;
    const QString target = dir.filePath(QStringLiteral("t"));
    const ExtractResult result = reader.extract({}, {target, false, false, true}, callbacks);
    QVERIFY2(result.ok, qPrintable(reader.errorText()));
    // The control character gives way to "_"; every entry is restored.
    QCOMPARE(TreeBelow(target),
             (QStringList{QStringLiteral("b\u00f6se_.txt"), QStringLiteral("gut.txt"),
                          QStringLiteral("ordner/"), QStringLiteral("ordner/\u00e4.txt")}));
    QCOMPARE(readFile(target + QStringLiteral("/gut.txt")), QByteArray("gut"));
}

void TestZipReader::leftoverTemporaryFilesAreRemoved()
{
    // What a killed extraction left in the folders it wrote to goes on the next restore there;
    // names not of our pattern, and one an extraction still holds, stay.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("l.zip"));
    QVERIFY(PythonArchive(archive, {QStringLiteral("sub/x.txt"), QStringLiteral("x")}));
    const QString target = dir.filePath(QStringLiteral("t"));
    // Only a name that begins with .pwk-, ends in .part and has something in between may go, here
    // .pwk-1x2y.part and .pwk-abc.part. Three others miss the pattern by one point each:
    // .pwk-x.partial by its ending, keep.part by its beginning, and .pwk-.part by having nothing
    // in the middle. One leftover lies in the target folder itself, though the archive's only file
    // goes into sub.
    for (const char *name : {".pwk-1x2y.part", "sub/.pwk-abc.part", "sub/.pwk-held.part",
                             "sub/.pwk-x.partial", "sub/keep.part", "sub/.pwk-.part"})
        writeFile(target + QLatin1Char('/') + QLatin1String(name), QByteArray("rest"));
    // The lock stands for another extraction that is still writing. flock() locks belong to the
    // open file description, so a second open() of the file, even in this same process, finds it
    // locked. held has to stay open until extract() has returned, since closing it would release
    // the lock and let the file be removed.
    const FileDescriptor held(::open(
        QFile::encodeName(target + QStringLiteral("/sub/.pwk-held.part")), O_RDONLY | O_CLOEXEC));
    QVERIFY(held.isValid() && ::flock(held.get(), LOCK_EX) == 0);

    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    QVERIFY(reader.extract({}, {target, false, false, true}, callbacks).ok);
    QCOMPARE(
        TreeBelow(target),
        (QStringList{QStringLiteral("sub/"), QStringLiteral("sub/.pwk-.part"),
                     QStringLiteral("sub/.pwk-held.part"), QStringLiteral("sub/.pwk-x.partial"),
                     QStringLiteral("sub/keep.part"), QStringLiteral("sub/x.txt")}));
}

void TestZipReader::patterns_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("ok");

    const QString readme = QStringLiteral("Readme.TXT"), a = QStringLiteral("docs/a.txt"),
                  b = QStringLiteral("docs/b.doc"), c = QStringLiteral("docs/sub/c.txt"),
                  abc = QStringLiteral("abc.txt"), x = QStringLiteral("x[1].txt");
    QTest::newRow("star crosses folders")
        << QStringList{QStringLiteral("*.txt")} << QStringList{readme, a, c, abc, x} << true;
    QTest::newRow("without regard to case")
        << QStringList{QStringLiteral("*.TXT")} << QStringList{readme, a, c, abc, x} << true;
    QTest::newRow("folder") << QStringList{QStringLiteral("docs/*")} << QStringList{a, b, c}
                            << true;
    QTest::newRow("stored name, other case")
        << QStringList{QStringLiteral("DOCS/A.TXT")} << QStringList{a} << true;
    QTest::newRow("backslash separator")
        << QStringList{QStringLiteral("docs\\sub\\c.txt")} << QStringList{c} << true;
    QTest::newRow("question mark")
        << QStringList{QStringLiteral("?bc.txt")} << QStringList{abc} << true;
    // The pattern has to match the whole path from its start, so [ab]* takes abc.txt but not
    // docs/a.txt, whose last part begins with a.
    QTest::newRow("set") << QStringList{QStringLiteral("[ab]*")} << QStringList{abc} << true;
    QTest::newRow("negated set") << QStringList{QStringLiteral("[!d]*.txt")}
                                 << QStringList{readme, abc, x} << true;
    // Patterns add up: the plain name brings abc.txt and the wildcard brings docs/b.doc.
    QTest::newRow("name and wildcard")
        << QStringList{QStringLiteral("abc.txt"), QStringLiteral("*.doc")} << QStringList{b, abc}
        << true;
    // A list that matches nothing makes the run fail, whereas an empty list selects every entry.
    QTest::newRow("nothing matches")
        << QStringList{QStringLiteral("missing.txt")} << QStringList{} << false;
}

void TestZipReader::patterns()
{
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, selected);
    QFETCH(bool, ok);

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("p.zip"));
    QStringList content;
    for (const char *name :
         {"Readme.TXT", "docs/a.txt", "docs/b.doc", "docs/sub/c.txt", "abc.txt", "x[1].txt"})
        content << QString::fromLatin1(name) << QStringLiteral("data");
    QVERIFY(PythonArchive(archive, content));
    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    const ExtractResult result = reader.extract(
        patterns, {dir.filePath(QStringLiteral("t")), false, false, true}, callbacks);
    QCOMPARE(result.ok, ok);
    QStringList names = Names(reader, result.entries);
    names.sort();
    selected.sort();
    QCOMPARE(names, selected);
}

void TestZipReader::withoutPathsFilesLandInTarget()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("p.zip"));
    QVERIFY(PythonArchive(archive, {QStringLiteral("docs/sub/c.txt"), QStringLiteral("c"),
                                    QStringLiteral("top.txt"), QStringLiteral("t")}));
    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    const QString target = dir.filePath(QStringLiteral("t"));
    // The last option is off, so c.txt lands in the target itself and neither docs nor sub is
    // made.
    QVERIFY(reader.extract({}, {target, false, false, false}, callbacks).ok);
    QCOMPARE(TreeBelow(target), QStringList({QStringLiteral("c.txt"), QStringLiteral("top.txt")}));
}

void TestZipReader::storedNameLookupPrefersExactCase()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("c.zip"));
    QVERIFY(PythonArchive(archive, {QStringLiteral("Data/File.txt"), QStringLiteral("upper"),
                                    QStringLiteral("data/file.txt"), QStringLiteral("lower")}));
    ZipReader reader;
    QVERIFY(reader.open(archive));
    // Both stored names are equal but for case. An exact match wins wherever it stands, so
    // data/file.txt gives 1 although entry 0 would fit without regard to case. DATA/FILE.TXT has
    // no exact match and falls back to the first that fits, entry 0.
    QCOMPARE(reader.indexOf(QStringLiteral("Data/File.txt")), 0);
    QCOMPARE(reader.indexOf(QStringLiteral("data/file.txt")), 1);
    QCOMPARE(reader.indexOf(QStringLiteral("DATA/FILE.TXT")), 0);
    QCOMPARE(reader.indexOf(QStringLiteral("data/other.txt")), -1);

    ScriptedCallbacks callbacks;
    const QString target = dir.filePath(QStringLiteral("t"));
    // Extraction by name follows the same rule: the exact name takes one entry, and the one that
    // differs in case is not restored along with it.
    const ExtractResult result =
        reader.extract({QStringLiteral("data/file.txt")}, {target, true, false, true}, callbacks);
    QVERIFY(result.ok);
    QCOMPARE(result.entries.size(), 1);
    QCOMPARE(result.entries.first().targetPath, target + QStringLiteral("/data/file.txt"));
    QCOMPARE(readFile(result.entries.first().targetPath), QByteArray("lower"));
}

// Names that are not UTF-8, as Info-ZIP's zip stores them from an older system's disk: found by
// their bytes, each at its own index, and nothing else matches.
void TestZipReader::rawNameLookupFindsBytesNoTextNames()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("src")));
    // The bytes 0xe4 and 0xfc are ä and ü in Latin-1 and no valid UTF-8 here. The last literal is
    // split because a hex escape runs on as long as hex digits follow, and the b of bung would be
    // read as part of it.
    const QList<QByteArray> names = {"src/\xe4rger.txt", "src/plain.txt",
                                     "src/\xfc"
                                     "bung.txt"};
    // Byte names cannot pass through QString: made and zipped without naming them.
    for (const QByteArray &name : names) {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        const FileDescriptor fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        QVERIFY(fd.isValid());
    }
    const QString archive = dir.filePath(QStringLiteral("bytes.zip"));
    QVERIFY(Run(QStringLiteral("zip"),
                {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral("src")},
                dir.path()));

    ZipReader reader;
    QVERIFY(reader.open(archive));
    // The set holds the indexes found, so two names that led to the same entry would make it
    // smaller than the list. The indexes themselves are not fixed here, since zip -r also stores
    // an entry for src and picks the order of the files.
    QSet<qsizetype> found;
    for (const QByteArray &name : names) {
        const qsizetype index = reader.indexOfRawName(name);
        QVERIFY2(index >= 0, name.constData());
        found.insert(index);
    }
    QCOMPARE(found.size(), names.size());
    // Raw names are compared byte for byte. Another case does not match, unlike in indexOf(), and
    // a name that merely lacks the byte 0xe4 does not match either, as it would if undecodable
    // bytes were dropped.
    QCOMPARE(reader.indexOfRawName("src/\xe4RGER.txt"), -1);
    QCOMPARE(reader.indexOfRawName("src/rger.txt"), -1);
}

void TestZipReader::backslashByHost_data()
{
    QTest::addColumn<int>("host"); // "version made by" host of the entries
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QStringList>("tree");
    const QString weird = QStringLiteral("we\\ird.txt");
    // Hosts 0, 11 and 14 split the names at the backslash and give this tree of folders; hosts 3
    // and 19 leave it in the name and give two files in the target.
    const QStringList folders{QStringLiteral("we/"), QStringLiteral("we/ird.txt"),
                              QStringLiteral("we/x/"), QStringLiteral("we/x/y.txt")};
    QTest::newRow("unix: a name character")
        << 3 << weird << QStringList{QStringLiteral("we\\ird.txt"), QStringLiteral("we\\x\\y.txt")};
    QTest::newRow("MS-DOS: a separator") << 0 << QStringLiteral("we/ird.txt") << folders;
    QTest::newRow("NTFS: a separator") << 11 << QStringLiteral("we/ird.txt") << folders;
    QTest::newRow("VFAT: a separator") << 14 << QStringLiteral("we/ird.txt") << folders;
    QTest::newRow("Macintosh: a name character")
        << 19 << weird
        << QStringList{QStringLiteral("we\\ird.txt"), QStringLiteral("we\\x\\y.txt")};
}

// A correctly stored "we\ird.txt" of a Linux file must list, verify and restore as that name,
// while the same bytes from a DOS/Windows zip program name a file in a folder.
void TestZipReader::backslashByHost()
{
    QFETCH(int, host);
    QFETCH(QString, listed);
    QFETCH(QStringList, tree);

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("b.zip"));
    // The backslashes are escaped twice, once for C++ and once for Python, so the four of them in
    // a row here are a single one in the archive. create_system becomes the host that the reader
    // goes by.
    const QString code =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    for name in ('we\\\\ird.txt', 'we\\\\x\\\\y.txt', 'dir\\\\'):\n"
                       "        info = zipfile.ZipInfo(name, (2022, 6, 1, 12, 0, 0))\n"
                       "        info.create_system = int(sys.argv[2])\n"
                       "        z.writestr(info, 'data')\n");
    QVERIFY(Python(code, {archive, QString::number(host)}, dir.path()));
    ZipReader reader;
    QVERIFY(reader.open(archive));
    QCOMPARE(reader.entries().size(), size_t(3));
    QCOMPARE(reader.entries()[0].name, listed);
    QVERIFY(!reader.entries()[0].isFolder);
    // The third entry is stored as dir with a trailing backslash, so it is a folder where the
    // backslash separates and a file with an odd name where it does not.
    QCOMPARE(reader.entries()[2].isFolder, host != 3 && host != 19);
    QCOMPARE(reader.indexOf(listed), 0);

    ScriptedCallbacks callbacks;
    const QString target = dir.filePath(QStringLiteral("t"));
    // Only the first two entries are asked for, by the names the reader itself lists, so the third
    // does not show in the tree. On hosts that keep the backslash, the listed name goes in with
    // the backslash and must still select its entry.
    QVERIFY(
        reader.extract({listed, reader.entries()[1].name}, {target, true, false, true}, callbacks)
            .ok);
    QCOMPARE(TreeBelow(target), tree);
    QCOMPARE(readFile(target + QLatin1Char('/') + listed), QByteArray("data"));
}

void TestZipReader::servCallBkCancels()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("c.zip"));
    QVERIFY(PythonArchive(archive,
                          {QStringLiteral("1.txt"), QStringLiteral("1"), QStringLiteral("2.txt"),
                           QStringLiteral("2"), QStringLiteral("3.txt"), QStringLiteral("3")}));
    ZipReader reader;
    QVERIFY(reader.open(archive));
    ScriptedCallbacks callbacks;
    // The callback cancels after the first file was served. That file stays on disk, 2.txt and
    // 3.txt are not written, and the result is marked as cancelled as well as not ok, so ok alone
    // does not tell a cancelled run from a failed one.
    callbacks.cancelAfterFiles = 1;
    const QString target = dir.filePath(QStringLiteral("t"));
    const ExtractResult result = reader.extract({}, {target, false, false, true}, callbacks);
    QVERIFY(result.cancelled);
    QVERIFY(!result.ok);
    QCOMPARE(TreeBelow(target), QStringList{QStringLiteral("1.txt")});
}

QTEST_GUILESS_MAIN(TestZipReader)
#include "tst_zipreader.moc"
