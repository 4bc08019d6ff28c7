/*
 * Drives ZipWriter through whole sessions on real files in temporary folders and judges it by the
 * archive left on disk and by what a RecordingObserver collected. A session opens the archive with
 * the run options, feeds name lists through a NameListFeeder that holds the source options, and
 * writes the data in commit(). writeArchive does these steps in one go; tests that must change the
 * sources between adding and writing take them one by one. Contents are read back with unzip and
 * Python, and the failure tests compare the old archive's bytes with those from before.
 */
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/util/FileDescriptor.h"
#include "core/zip/ZipPrecompressor.h"
#include "core/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace TestFiles;
using namespace ZipWriterTest;

namespace {

// The defaults of ZipOptions describe a run that replaces an old archive as a whole: entries whose
// sources are not stored again are gone afterwards. updating() differs from it in the update flag
// alone.
ZipOptions createNew()
{
    return ZipOptions{};
}

ZipOptions updating()
{
    ZipOptions options;
    options.update = true;
    return options;
}

// These options go to the feeder and not to open(): they decide which files a name list finds and
// under which names they are stored, not how the archive is written.
ZipOptions sourceOptions(bool recurse, bool hidden = false, bool junk = false)
{
    ZipOptions options;
    options.recurse = recurse;
    options.systemAndHidden = hidden;
    options.junkFolders = junk;
    return options;
}

// One session: open, one name list, commit.
ZipResult writeArchive(RecordingObserver &observer, const QString &zipPath, const ZipOptions &run,
                       const QStringList &names, const QString &base,
                       const ZipOptions &source = sourceOptions(true))
{
    // The writer is declared before the feeder that is built on it, so it is also destroyed after
    // it.
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    // A failed open ends the session here: the caller gets that result, and nothing is fed or
    // committed.
    if (ZipResult opened = writer.open(zipPath, run); !opened.ok())
        return opened;
    writerFeed.setOptions(source);
    writerFeed.archive(names, base);
    return writer.commit();
}

// Five files archived a day ago into zipPath, all of them changed since: returns the archive's
// bytes, which a session that does not complete must leave as they are.
QByteArray archiveThenChangeSources(const QString &src, const QString &zipPath)
{
    // The first version is dated a day back, so the second one, written without a date, is newer
    // and an update has to store it again. Length and letters differ as well: f0.txt goes from
    // 20,000 times "a" to 30,000 times "k".
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 5; ++i)
        writeFile(src + u"/f%1.txt"_s.arg(i), QByteArray(20000, char('a' + i)), old);
    RecordingObserver first;
    // An empty result means that the first session failed; callers check for it before they go on.
    if (!writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok())
        return {};
    const QByteArray before = readFile(zipPath);
    for (int i = 0; i < 5; ++i)
        writeFile(src + u"/f%1.txt"_s.arg(i), QByteArray(30000, char('k' + i)));
    return before;
}

// Hidden and System are asked for because a plain listing leaves out dot files and special files,
// and a leftover of the writer must not escape the comparison.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. makeTree is an ordinary member, since it only prepares the sources for
// two of the tests.
class TestZipWriter : public QObject
{
    Q_OBJECT

private slots:
    void resolvesNamesLikeTheEngineExpects_data();
    void resolvesNamesLikeTheEngineExpects();
    void storedContentsExtractAsTheSources();
    void everyKindOfDataExtractsByteForByte_data();
    void everyKindOfDataExtractsByteForByte();
    void updateStoresNewAndNewerFilesOnly();
    void updateKeepsUnchangedFilesAcrossTimeShift();
    void updateUsesDosTimeWithoutTimestampField();
    void updateRefusesAFileThatIsNoArchive();
    void updateWithoutChangesLeavesArchiveUntouched();
    void updateOverDamagedEntryKeepsOldArchive();
    void createNewWithoutMatchesKeepsOldArchive();
    void cancelLeavesOldArchiveAsItWas_data();
    void cancelLeavesOldArchiveAsItWas();
    void cancelInsideLargeFileIsQuick();
    void observerFailureIsNoCancel_data();
    void observerFailureIsNoCancel();
    void vanishedSourceIsLeftOutAndReported_data();
    void vanishedSourceIsLeftOutAndReported();
    void allSourcesVanishedKeepsOldArchive();
    void changedSizeIsStoredAsRead();
    void unreadableSourceIsLeftOut();
    void unwritableFolderFailsWithReason();
    void leftoverTemporaryFilesAreRemoved_data();
    void leftoverTemporaryFilesAreRemoved();
    void moreThan65535Entries();
    void fileGrowingPastPrecompressionLimit();
    void sameStoredNameReportsReplacedFile_data();
    void sameStoredNameReportsReplacedFile();
    void nonUtf8NameIsStoredAsItsBytes();
    void unlistableFoldersAreReported();
    void pathBeyondPathMaxIsReported();
    void folderInsideItselfEndsTheWalk();
    void timesOutsideTheZipRange_data();
    void timesOutsideTheZipRange();

private:
    void makeTree(const QString &base);
};

void TestZipWriter::makeTree(const QString &base)
{
    QDir dir(base);
    for (const char *folder : {"Sub/Deep", ".cfg"})
        QVERIFY(dir.mkpath(QString::fromLatin1(folder)));
    // a.txt and A.TXT are two files, so the temporary folder must lie on a file system that tells
    // case apart. The rest covers one special case each, such as a name without a dot, a hidden
    // file, a hidden folder and brackets in a name. No file is empty.
    const QList<QPair<const char *, QByteArray>> files = {{"a.txt", "alpha"},
                                                          {"A.TXT", "ALPHA"},
                                                          {"B.Txt", "beta"},
                                                          {"noext", "n"},
                                                          {".hid", "hidden"},
                                                          {"[x].txt", "x"},
                                                          {"Sub/c.txt", QByteArray(5000, 'c')},
                                                          {"Sub/d.doc", "doc"},
                                                          {"Sub/Deep/e.txt", "deep"},
                                                          {".cfg/f.txt", "config"}};
    for (const auto &[name, content] : files)
        writeFile(base + u'/' + QString::fromLatin1(name), content);
    // Opening a FIFO for reading normally blocks until somebody writes to it, so a writer that
    // took it for a file could hang here.
    QVERIFY(::mkfifo(QFile::encodeName(base + u"/fifo"_s).constData(), 0644) == 0);
    // One link leads to a folder and one to a file, because they are treated differently: the
    // linked file is stored with its contents, the linked folder only as an empty folder.
    QVERIFY(QFile::link(base + u"/Sub"_s, base + u"/link-dir"_s));
    QVERIFY(QFile::link(base + u"/Sub/c.txt"_s, base + u"/link-file.txt"_s));
}

void TestZipWriter::resolvesNamesLikeTheEngineExpects_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("base"); // "tree", "missing" or empty
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("junk");
    QTest::addColumn<QStringList>(
        "expected"); // "{abs}" stands for the tree without its leading "/"

    // The order is that of the byte values, capitals before "[" and that before small letters, and
    // the contents of a folder follow directly after it. The hidden names and the FIFO are
    // missing, and nothing stands below link-dir/.
    const QStringList everything = {u"A.TXT"_s,     u"B.Txt"_s,          u"Sub/"_s,
                                    u"Sub/Deep/"_s, u"Sub/Deep/e.txt"_s, u"Sub/c.txt"_s,
                                    u"Sub/d.doc"_s, u"[x].txt"_s,        u"a.txt"_s,
                                    u"link-dir/"_s, u"link-file.txt"_s,  u"noext"_s};
    QTest::newRow("all files with subfolders")
        << QStringList{u"*.*"_s} << u"tree"_s << true << false << false << everything;
    // The dot sorts before the capitals, so the hidden names come before all others.
    QTest::newRow("hidden entries on request")
        << QStringList{u"*.*"_s} << u"tree"_s << true << true << false
        << (QStringList{u".cfg/"_s, u".cfg/f.txt"_s, u".hid"_s} + everything);
    // Without recursion the pattern is applied to the base folder alone, so Sub/c.txt is not
    // found. Unlike an exact name, a pattern takes both a.txt and A.TXT.
    QTest::newRow("pattern without regard to case")
        << QStringList{u"*.TXT"_s} << u"tree"_s << false << false << false
        << QStringList{u"A.TXT"_s, u"B.Txt"_s, u"[x].txt"_s, u"a.txt"_s, u"link-file.txt"_s};
    QTest::newRow("names in list order")
        << QStringList{u"Sub/*.doc"_s, u"Sub/*.txt"_s} << u"tree"_s << false << false << false
        << QStringList{u"Sub/d.doc"_s, u"Sub/c.txt"_s};
    QTest::newRow("x.* matches a name without dot")
        << QStringList{u"noext.*"_s} << u"tree"_s << false << false << false
        << QStringList{u"noext"_s};
    // Read as a character class, "[x].*" would look for names such as x.txt. The tree has none, so
    // the row would then store nothing.
    QTest::newRow("brackets are ordinary characters")
        << QStringList{u"[x].*"_s} << u"tree"_s << false << false << false
        << QStringList{u"[x].txt"_s};
    // A.TXT would match as well if case were ignored from the start. The lookup without regard to
    // case is only for names that have no exact match, as the next row shows.
    QTest::newRow("exact name wins over case variant")
        << QStringList{u"a.txt"_s} << u"tree"_s << false << false << false
        << QStringList{u"a.txt"_s};
    QTest::newRow("name differing in case only") << QStringList{u"b.txt"_s} << u"tree"_s << false
                                                 << false << false << QStringList{u"B.Txt"_s};
    QTest::newRow("folder without recursion")
        << QStringList{u"Sub"_s} << u"tree"_s << false << false << false << QStringList{u"Sub/"_s};
    QTest::newRow("folder with recursion")
        << QStringList{u"Sub"_s} << u"tree"_s << true << false << false
        << QStringList{u"Sub/"_s, u"Sub/Deep/"_s, u"Sub/Deep/e.txt"_s, u"Sub/c.txt"_s,
                       u"Sub/d.doc"_s};
    QTest::newRow("linked folder is not descended")
        << QStringList{u"link-dir"_s} << u"tree"_s << true << false << false
        << QStringList{u"link-dir/"_s};
    // The placeholders stand for the temporary path, which is known only when the test runs. The
    // stored name is the absolute path without its first slash, so the archive holds relative
    // names only.
    QTest::newRow("absolute name") << QStringList{u"{tree}/Sub/*.txt"_s} << QString() << false
                                   << false << false << QStringList{u"{abs}/Sub/c.txt"_s};
    QTest::newRow("junk folders") << QStringList{u"{tree}/Sub/Deep/e.txt"_s} << QString() << false
                                  << false << true << QStringList{u"e.txt"_s};
    // The parts are resolved first: Sub/.. leads back to the base and Sub/Deep/.. to Sub, which
    // leaves Sub/c.txt.
    QTest::newRow("dot-dot parts are not stored")
        << QStringList{u"Sub/../Sub/Deep/../c.txt"_s} << u"tree"_s << false << false << false
        << QStringList{u"Sub/c.txt"_s};
    // Both names would come back into the tree and find files there. Nothing is stored all the
    // same, because the way leads above the base folder; the test also expects one reported
    // problem for each of the two.
    QTest::newRow("dot-dot climbing out matches nothing")
        << QStringList{u"../tree/a.txt"_s, u"Sub/../../tree/*.*"_s} << u"tree"_s << true << false
        << false << QStringList{};
    QTest::newRow("missing base folder matches nothing")
        << QStringList{u"*.*"_s} << u"missing"_s << true << true << false << QStringList{};
    QTest::newRow("relative name without base folder")
        << QStringList{u"a.txt"_s} << QString() << false << false << false << QStringList{};
    QTest::newRow("hidden file by name needs the option")
        << QStringList{u".hid"_s} << u"tree"_s << false << false << false << QStringList{};
    QTest::newRow("hidden file by name with the option")
        << QStringList{u".hid"_s} << u"tree"_s << false << true << false << QStringList{u".hid"_s};
    // The FIFO is named once exactly and once by a pattern, since the two are looked up in
    // different ways and both must pass it over.
    QTest::newRow("FIFO is never stored")
        << QStringList{u"fifo"_s, u"fi*"_s} << u"tree"_s << false << true << false << QStringList{};
}

// The expected names are checked at several stations: their number when archive() returns, the
// list reported during commit(), and the listing that the tools read from the finished file. An
// empty expectation turns the test round: commit() must fail and no file may appear.
void TestZipWriter::resolvesNamesLikeTheEngineExpects()
{
    QFETCH(QStringList, names);
    QFETCH(QString, base);
    QFETCH(bool, recurse);
    QFETCH(bool, hidden);
    QFETCH(bool, junk);
    QFETCH(QStringList, expected);

    QTemporaryDir temp;
    const QString tree = temp.filePath(u"tree"_s);
    makeTree(tree);
    for (QString &name : names)
        name.replace(u"{tree}"_s, tree);
    for (QString &name : expected)
        name.replace(u"{abs}"_s, tree.mid(1));
    // An empty base has to stay empty, because filePath() would turn it into a path in the
    // temporary folder and the relative name would get a base after all.
    const QString baseFolder = base.isEmpty() ? QString() : temp.filePath(base);
    const QString zipPath = temp.filePath(u"out.zip"_s);

    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, createNew()).ok());
    writerFeed.setOptions(sourceOptions(recurse, hidden, junk));
    // archive() returns the number of entries it added, folders included. The data is not written
    // until commit(), which is why the observer has nothing stored yet.
    QCOMPARE(writerFeed.archive(names, baseFolder), expected.size());
    QVERIFY2(observer.stored.isEmpty(),
             "entries are reported while they are written, not when they are added");
    // A session that stores nothing fails and writes nothing.
    QCOMPARE(writer.commit().ok(), !expected.isEmpty());

    QCOMPARE(observer.stored, expected);
    QVERIFY(observer.failed.isEmpty());
    // Only a name that climbs out of its folder is a problem here; a missing one matches nothing.
    QCOMPARE(observer.problemPaths.size(), names.constFirst().startsWith(u"..") ? 2 : 0);
    if (expected.isEmpty()) {
        QVERIFY(!QFile::exists(zipPath));
        return;
    }
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(listing.names, expected);
    // Method 8 is deflate and 0 is stored. Folders have no data to compress, and the same would
    // hold for an empty file, so both are expected as stored.
    for (qsizetype i = 0; i < listing.names.size(); ++i)
        QCOMPARE(listing.methods.at(i),
                 (listing.names.at(i).endsWith(u'/') || listing.sizes.at(i) == 0) ? 0 : 8);
    // The root prefix plus the reported name is the source file.
    for (qsizetype i = 0; i < observer.stored.size(); ++i) {
        // A junked name has lost its folders, so no prefix leads back to its source. With an empty
        // base the prefix is just "/", which puts back the slash that the stored name left out.
        if (!junk && !observer.stored.at(i).endsWith(u'/'))
            QCOMPARE(observer.storedPaths.at(i),
                     QDir::cleanPath((baseFolder.isEmpty() ? QString() : baseFolder) + u'/' +
                                     observer.stored.at(i)));
    }
}

void TestZipWriter::storedContentsExtractAsTheSources()
{
    QTemporaryDir temp;
    const QString tree = temp.filePath(u"tree"_s);
    makeTree(tree);
    const QString umlaut = u"Ärger über Größe 日本.txt"_s;
    writeFile(tree + u'/' + umlaut, "Umlaute");
    QByteArray random(300000, Qt::Uninitialized);
    // A fixed formula gives the same bytes in every run. The product alone would repeat every 256
    // bytes; the second term adds 31 after each 128 bytes, so byte 0 is 0 but byte 256 is 62, and
    // a block written in the wrong place shows.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + (i >> 7) * 31) & 0xff);
    writeFile(tree + u"/Sub/mixed.bin"_s, random);
    const QString zipPath = temp.filePath(u"out.zip"_s);

    RecordingObserver observer;
    QVERIFY(writeArchive(observer, zipPath, createNew(), {u"*.*"_s}, tree).ok());
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const qsizetype umlautIndex = listing.names.indexOf(umlaut);
    QVERIFY(umlautIndex >= 0);
    // Without the UTF-8 flag a reader may take the name bytes for an old code page and extract the
    // file under a different name.
    QCOMPARE(listing.utf8Flag.at(umlautIndex), 1);

    const QString out = temp.filePath(u"out"_s);
    QCOMPARE(QProcess::execute(u"unzip"_s, {u"-qq"_s, zipPath, u"-d"_s, out}), 0);
    QCOMPARE(readFile(out + u'/' + umlaut), QByteArray("Umlaute"));
    QCOMPARE(readFile(out + u"/Sub/mixed.bin"_s), random);
    QCOMPARE(readFile(out + u"/link-file.txt"_s), QByteArray(5000, 'c'));
    // isFile() follows links and would also be true for a link to a file. Only the second check
    // proves that the contents were stored and not the link.
    QVERIFY(QFileInfo(out + u"/link-file.txt"_s).isFile() &&
            !QFileInfo(out + u"/link-file.txt"_s).isSymLink());
    QCOMPARE(readFile(out + u"/Sub/Deep/e.txt"_s), QByteArray("deep"));
    QVERIFY(QFileInfo(out + u"/link-dir"_s).isDir());
    QVERIFY(folderEntries(out + u"/link-dir"_s).isEmpty());
    // The progress must end exactly at the announced total, or a display fed from it would stop
    // short of the end or run past it.
    QCOMPARE(observer.lastDone, observer.lastTotal);
}

void TestZipWriter::everyKindOfDataExtractsByteForByte_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("level 9") << 9;
    QTest::newRow("level 5") << 5;
    QTest::newRow("level 1") << 1;
}

void TestZipWriter::everyKindOfDataExtractsByteForByte()
{
    // Text, structured binary and random data each take their own compressor setting; a file
    // larger than the archive's write buffer and many small headers cross its boundaries; an
    // update then reads the directory back and rewrites entries among unchanged ones.
    QFETCH(int, level);
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    // The level is also the seed, so each row has data of its own that is the same in every run,
    // and a failure can be repeated.
    QRandomGenerator random(level);
    QHash<QString, QByteArray> contents;
    QByteArray text;
    static const char *const words[] = {"Sicherung ", "Archiv ", "Datei ", "Ordner\n", "und "};
    while (text.size() < 3 * 1024 * 1024)
        text += words[random.bounded(5)];
    contents[u"text.txt"_s] = text;
    QByteArray binary(400000, Qt::Uninitialized);
    // Each group of eight bytes starts with four copies of a counter and ends with four random
    // values from 0 to 15. In group 3, bytes 24 to 27 hold 3 and bytes 28 to 31 are random, so the
    // data is neither text nor pure noise.
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = i % 8 < 4 ? char(i / 8) : char(random.bounded(256) >> 4);
    contents[u"binary.dat"_s] = binary;
    QByteArray noise(300000, Qt::Uninitialized);
    // The generator fills whole 32-bit words; 300,000 is divisible by four, so no byte at the end
    // stays uninitialized.
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    contents[u"noise.bin"_s] = noise;
    // The small files are slices of the text that start 97 bytes apart and grow from 50 bytes for
    // f0 to 2,143 bytes for f299.
    for (int i = 0; i < 300; ++i)
        contents[u"small/f%1.txt"_s.arg(i)] = text.mid(i * 97, 50 + i * 7);
    // The sources are dated an hour back, so that the two files rewritten later are clearly newer
    // and the others count as unchanged.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        writeFile(src + u'/' + it.key(), it.value(), before);

    const QString zipPath = temp.filePath(u"out.zip"_s);
    ZipOptions run = createNew();
    run.level = level;
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, run, {u"*.*"_s}, src).ok());
    // The text has to shrink to less than half even if the other two large files do not shrink at
    // all. The small files are not in the sum, so their cost must be covered by the savings too.
    QVERIFY(QFileInfo(zipPath).size() < text.size() / 2 + binary.size() + noise.size());

    // Both the map and the files are changed, since the loops at the end compare the archive with
    // the map. The two new contents are shorter than the old ones, so copying entries at their old
    // places and sizes would be noticed.
    contents[u"small/f7.txt"_s] = "changed";
    contents[u"binary.dat"_s] = binary.left(123456);
    writeFile(src + u"/small/f7.txt"_s, contents[u"small/f7.txt"_s]);
    writeFile(src + u"/binary.dat"_s, contents[u"binary.dat"_s]);
    run.update = true;
    RecordingObserver second;
    QVERIFY(writeArchive(second, zipPath, run, {u"*.*"_s}, src).ok());
    // The folder "small/" is not among them: writing to a file that is already there leaves the
    // time of its folder alone.
    QCOMPARE(second.stored.size(), 2);

    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(listing.names.size(), contents.size() + 1); // and the folder "small/"
    // Python reads a sample of each kind of data, with the two rewritten entries among them; unzip
    // then goes over all the files as a second, independent reader.
    for (const QString &name : {u"text.txt"_s, u"binary.dat"_s, u"noise.bin"_s, u"small/f0.txt"_s,
                                u"small/f7.txt"_s, u"small/f299.txt"_s})
        QVERIFY2(pythonExtract(zipPath, name) == contents.value(name), qPrintable(name));
    const QString out = temp.filePath(u"out"_s);
    QCOMPARE(QProcess::execute(u"unzip"_s, {u"-qq"_s, zipPath, u"-d"_s, out}), 0);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        QVERIFY2(readFile(out + u'/' + it.key()) == it.value(), qPrintable(it.key()));
}

void TestZipWriter::updateStoresNewAndNewerFilesOnly()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    writeFile(src + u"/same.txt"_s, "same", old);
    writeFile(src + u"/changed.txt"_s, "before", old);
    writeFile(src + u"/gone.txt"_s, "gone", old);
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok());

    // The new time is only compared with the archived one: an hour after "old" is enough, although
    // it still lies almost two days in the past.
    writeFile(src + u"/changed.txt"_s, "after, longer", old.addSecs(3600));
    writeFile(src + u"/new.txt"_s, "new", old.addSecs(-3600)); // new, even though older
    QFile::remove(src + u"/gone.txt"_s);
    RecordingObserver second;
    QVERIFY(writeArchive(second, zipPath, updating(), {u"*.*"_s}, src).ok());

    QCOMPARE(second.stored, (QStringList{u"changed.txt"_s, u"new.txt"_s}));
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A replaced entry keeps its place in the archive and a new one goes to the end. gone.txt
    // stays although its source was removed, because an update does not delete entries.
    QCOMPARE(listing.names,
             (QStringList{u"changed.txt"_s, u"gone.txt"_s, u"same.txt"_s, u"new.txt"_s}));
    QCOMPARE(pythonExtract(zipPath, u"changed.txt"_s), QByteArray("after, longer"));
    QCOMPARE(pythonExtract(zipPath, u"gone.txt"_s), QByteArray("gone"));
}

void TestZipWriter::updateKeepsUnchangedFilesAcrossTimeShift()
{
    // A change of daylight saving time moves every local DOS time by an hour; the UTC time of
    // the extended timestamp field does not move.
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    writeFile(src + u"/a.txt"_s, "a", QDateTime::currentDateTime().addDays(-1));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    RecordingObserver first;
    // The results are kept in variables until the time zone is back. A QVERIFY here would leave
    // the function on failure and hand the changed zone to the tests that follow.
    const bool written = writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok();
    // The sign in TZ is turned round: "UTC-1" is one hour ahead of UTC. The same file time now
    // gives a local time an hour later than the one archived, and a comparison of local DOS times
    // would store the file again.
    qputenv("TZ", "UTC-1");
    tzset();
    RecordingObserver second;
    const bool updated = writeArchive(second, zipPath, updating(), {u"*.*"_s}, src).ok();
    // An empty TZ means UTC and not the zone of the system, so a variable that was not set before
    // has to be removed again.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    QVERIFY(written && updated);
    QCOMPARE(first.stored, QStringList{u"a.txt"_s});
    QCOMPARE(second.stored, QStringList{});
}

void TestZipWriter::updateUsesDosTimeWithoutTimestampField()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    // The term adds one second to an even second and nothing to an odd one: 10 becomes 11, and 11
    // stays. DOS time has two-second steps and cannot hold such a time, so an update has to allow
    // for the difference.
    writeFile(src + u"/same.txt"_s, "same", old.addSecs(1 - old.time().second() % 2)); // odd second
    writeFile(src + u"/newer.txt"_s, "newer", old);
    const QString zipPath = temp.filePath(u"other.zip"_s);
    QProcess zip;
    zip.setWorkingDirectory(src);
    zip.start(u"zip"_s, {u"-qX"_s, zipPath, u"same.txt"_s, u"newer.txt"_s}); // -X: no extra fields
    QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
    // Ten seconds are well beyond the two-second step, so this change must be noticed.
    writeFile(src + u"/newer.txt"_s, "newer!", old.addSecs(10));

    RecordingObserver observer;
    QVERIFY(writeArchive(observer, zipPath, updating(), {u"*.*"_s}, src).ok());
    QCOMPARE(observer.stored, QStringList{u"newer.txt"_s});
    const QString error = checkWithTools(zipPath);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pythonExtract(zipPath, u"newer.txt"_s), QByteArray("newer!"));
}

void TestZipWriter::updateRefusesAFileThatIsNoArchive()
{
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    writeFile(zipPath, "this is no zip archive");
    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    const ZipResult result = writer.open(zipPath, updating());
    // The refusal has to come from open() itself, before any name is fed, and it names the archive
    // so that the user knows which file is meant.
    QCOMPARE(result.status, ZipResult::Status::Failed);
    QVERIFY2(result.message.contains(zipPath), qPrintable(result.message));
    QCOMPARE(readFile(zipPath), QByteArray("this is no zip archive"));
}

void TestZipWriter::updateWithoutChangesLeavesArchiveUntouched()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    writeFile(src + u"/a.txt"_s, "a", QDateTime::currentDateTime().addDays(-1));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok());
    const QByteArray before = readFile(zipPath);
    // A rewritten archive, even with the same bytes, is a new file with another inode.
    const quint64 inode = inodeOf(zipPath);
    // If the lookup gave 0 both times, the comparisons below would hold without proving anything.
    QVERIFY(inode != 0);

    // There are three ways to have nothing to do: all files are up to date, no name matches, or
    // the list is empty. An update succeeds in each of them, while a create-new session without
    // anything to store fails.
    for (const QStringList &names :
         {QStringList{u"*.*"_s}, QStringList{u"nothing*"_s}, QStringList{}}) {
        RecordingObserver observer;
        QVERIFY(writeArchive(observer, zipPath, updating(), names, src).ok());
        QVERIFY(observer.stored.isEmpty());
        QCOMPARE(readFile(zipPath), before);
        QCOMPARE(inodeOf(zipPath), inode);
    }
}

void TestZipWriter::updateOverDamagedEntryKeepsOldArchive()
{
    // An entry that the old archive lists but cannot give (its local header is gone) would be
    // lost by an update that wrote on without it: the update fails and the archive stays.
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    writeFile(src + u"/a.txt"_s, "a", QDateTime::currentDateTime().addDays(-1));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok());
    QByteArray damaged = readFile(zipPath);
    QVERIFY(damaged.startsWith("PK\x03\x04"));
    // This breaks only the signature of the first local header. The directory at the end of the
    // archive is untouched and still lists a.txt.
    damaged[2] = 'X';
    writeFile(zipPath, damaged);
    // The new file gives the update something to write. Without it the archive would not be
    // rewritten, and the damaged entry would not have to be copied.
    writeFile(src + u"/b.txt"_s, "b");

    RecordingObserver observer;
    const ZipResult result = writeArchive(observer, zipPath, updating(), {u"*.*"_s}, src);
    QCOMPARE(result.status, ZipResult::Status::Failed);
    QVERIFY2(result.message.contains(zipPath), qPrintable(result.message));
    QCOMPARE(readFile(zipPath), damaged);
    // The failed update must not leave a temporary file beside the archive either.
    QCOMPARE(folderEntries(temp.path()), (QStringList{u"out.zip"_s, u"src"_s}));
}

void TestZipWriter::createNewWithoutMatchesKeepsOldArchive()
{
    // A create-new session without anything to store fails: an empty mount point must not
    // cost the archive of the last backup.
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    writeFile(temp.filePath(u"a.txt"_s), "a");
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"a.txt"_s}, temp.path()).ok());
    QVERIFY(QFile::exists(zipPath));
    const QByteArray before = readFile(zipPath);
    RecordingObserver second;
    const ZipResult result =
        writeArchive(second, zipPath, createNew(), {u"nothing*"_s}, temp.path());
    QCOMPARE(result.status, ZipResult::Status::Failed);
    // The message has to tell the user that the old archive is unchanged; the word is part of the
    // program's German texts.
    QVERIFY(result.message.contains(u"unverändert"_s));
    QCOMPARE(readFile(zipPath), before);
}

void TestZipWriter::cancelLeavesOldArchiveAsItWas_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("create new") << false;
    QTest::newRow("update") << true;
}

void TestZipWriter::cancelLeavesOldArchiveAsItWas()
{
    QFETCH(bool, update);
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    const QString zipPath = temp.filePath(u"out.zip"_s);
    const QByteArray before = archiveThenChangeSources(src, zipPath);
    QVERIFY(!before.isEmpty());
    RecordingObserver observer;
    // Entries are reported as stored only while commit() runs, so the cancel falls into the middle
    // of the writing, with two of the five files done. The condition stays true once it is
    // reached, so later polls give the same answer.
    observer.cancelWhen = [&observer] { return observer.stored.size() >= 2; };
    const ZipResult result =
        writeArchive(observer, zipPath, update ? updating() : createNew(), {u"*.*"_s}, src);
    QCOMPARE(result.status, ZipResult::Status::Cancelled);
    QCOMPARE(readFile(zipPath), before);
    QCOMPARE(folderEntries(temp.path()), (QStringList{u"out.zip"_s, u"src"_s}));
}

void TestZipWriter::cancelInsideLargeFileIsQuick()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    QFile random(u"/dev/urandom"_s);
    QVERIFY(random.open(QIODevice::ReadOnly));
    // Random data does not compress, so the compressor has to work through all of it and there is
    // enough time for a cancel within the file.
    writeFile(src + u"/big.bin"_s, random.read(96 * 1024 * 1024)); // several seconds of level 9
    const QString zipPath = temp.filePath(u"out.zip"_s);

    RecordingObserver observer;
    // Cancelled as soon as the file is being read: a writer that honours the cancel only
    // between files would go on to report the whole file as done.
    qint64 doneAtCancel = -1;
    // The poll answers no until the file has been reported and some of its bytes are counted. The
    // first yes records the progress at that moment; later polls must not overwrite it, or the
    // distance measured below would shrink.
    observer.cancelWhen = [&] {
        if (observer.stored.isEmpty() || observer.lastDone <= 0)
            return false;
        if (doneAtCancel < 0)
            doneAtCancel = observer.lastDone;
        return true;
    };
    const ZipResult result = writeArchive(observer, zipPath, createNew(), {u"big.bin"_s}, src);
    QCOMPARE(result.status, ZipResult::Status::Cancelled);
    QVERIFY(doneAtCancel > 0);
    // Stopped at the next block it read: a writer that went on until the file ends would have
    // reported many more megabytes first.
    QVERIFY2(observer.lastDone - doneAtCancel < (1 << 20),
             qPrintable(u"%1 bytes after the cancel"_s.arg(observer.lastDone - doneAtCancel)));
    // No old archive existed in this test, so neither an archive nor a temporary file may be left
    // beside the sources.
    QVERIFY(observer.lastDone < observer.lastTotal);
    QCOMPARE(folderEntries(temp.path()), QStringList{u"src"_s});
}

void TestZipWriter::observerFailureIsNoCancel_data()
{
    QTest::addColumn<bool>("inCancelPoll"); // else in the store notification
    QTest::addColumn<bool>("update");
    QTest::newRow("cancel poll, create new") << true << false;
    QTest::newRow("cancel poll, update") << true << true;
    QTest::newRow("store notification, create new") << false << false;
}

// An observer that fails inside libzip's callbacks ends the write, leaves the archive as it
// was, and its own exception leaves commit(): neither a cancel nor "internal error".
void TestZipWriter::observerFailureIsNoCancel()
{
    QFETCH(bool, inCancelPoll);
    QFETCH(bool, update);
    // Throws from one of the two callbacks once two entries are recorded, which puts the failure
    // in the middle of commit(). The notification is passed to the base class first, as the count
    // comes from there; so it is the second notification that throws.
    class FailingObserver : public RecordingObserver
    {
    public:
        bool inCancelPoll = false;
        void storeNotification(const ZipSourceItem &item) override
        {
            RecordingObserver::storeNotification(item);
            if (!inCancelPoll && stored.size() == 2)
                throw std::runtime_error("Fortschrittsanzeige gestört");
        }
        bool isCancelRequested() override
        {
            if (inCancelPoll && stored.size() == 2)
                throw std::runtime_error("Fortschrittsanzeige gestört");
            return false;
        }
    };

    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    const QString zipPath = temp.filePath(u"out.zip"_s);
    const QByteArray before = archiveThenChangeSources(src, zipPath);
    QVERIFY(!before.isEmpty());
    FailingObserver observer;
    observer.inCancelPoll = inCancelPoll;
    QString caught;
    try {
        const ZipResult result =
            writeArchive(observer, zipPath, update ? updating() : createNew(), {u"*.*"_s}, src);
        // Reached only if the exception did not come out of the session. The text then differs
        // from the expected one, and the failed comparison shows which status and message came
        // back instead.
        caught = u"result %1: %2"_s.arg(int(result.status)).arg(result.message);
    } catch (const std::runtime_error &error) {
        caught = QString::fromUtf8(error.what());
    }
    QCOMPARE(caught, u"Fortschrittsanzeige gestört"_s);
    QCOMPARE(readFile(zipPath), before);
    QCOMPARE(folderEntries(temp.path()), (QStringList{u"out.zip"_s, u"src"_s}));
}

void TestZipWriter::vanishedSourceIsLeftOutAndReported_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("create new") << false;
    QTest::newRow("update") << true;
}

void TestZipWriter::vanishedSourceIsLeftOutAndReported()
{
    QFETCH(bool, update);
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(src + u'/' + QLatin1String(name), QByteArray("old ") + name, old);
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok());
    // The three archived files get newer contents, and d.txt is one the archive has never held.
    // This separates the two outcomes for a lost source: an old entry to fall back on, or none.
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(src + u'/' + QLatin1String(name), QByteArray("new ") + name);
    writeFile(src + u"/d.txt"_s, "new d.txt");

    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, update ? updating() : createNew()).ok());
    QCOMPARE(writerFeed.archive({u"*.*"_s}, src), 4);
    // The files disappear after archive() has counted them and before commit() reads them.
    // writeArchive leaves no room for this, so the session is run step by step.
    QVERIFY(QFile::remove(src + u"/b.txt"_s));
    QVERIFY(QFile::remove(src + u"/d.txt"_s));
    // Sources that cannot be read do not fail the session as long as others are stored; they are
    // known only from the observer's list.
    QVERIFY(writer.commit().ok());

    QCOMPARE(observer.failed, (QStringList{u"b.txt"_s, u"d.txt"_s}));
    QVERIFY(!observer.stored.contains(u"b.txt"_s));
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pythonExtract(zipPath, u"a.txt"_s), QByteArray("new a.txt"));
    QCOMPARE(pythonExtract(zipPath, u"c.txt"_s), QByteArray("new c.txt"));
    if (update) {
        // The entry of a file that could not be read again keeps its old data.
        QCOMPARE(listing.names, (QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
        QCOMPARE(pythonExtract(zipPath, u"b.txt"_s), QByteArray("old b.txt"));
    } else {
        // A new archive has no older data for b.txt, so the entry is missing here. d.txt is
        // missing in both cases, since no earlier version of it was archived.
        QCOMPARE(listing.names, (QStringList{u"a.txt"_s, u"c.txt"_s}));
    }
    QCOMPARE(folderEntries(temp.path()), (QStringList{u"out.zip"_s, u"src"_s}));
}

void TestZipWriter::allSourcesVanishedKeepsOldArchive()
{
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(u"out.zip"_s);
    writeFile(temp.filePath(u"a.txt"_s), "a");
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"a.txt"_s}, temp.path()).ok());
    const QByteArray before = readFile(zipPath);

    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, createNew()).ok());
    QCOMPARE(writerFeed.archive({u"a.txt"_s}, temp.path()), 1);
    QVERIFY(QFile::remove(temp.filePath(u"a.txt"_s)));
    // The only source is gone, so nothing is left to store and the session fails as a whole. Had
    // it succeeded, an empty archive would have taken the place of the good one.
    const ZipResult result = writer.commit();
    QCOMPARE(result.status, ZipResult::Status::Failed);
    QVERIFY(!result.message.isEmpty());
    QCOMPARE(observer.failed, QStringList{u"a.txt"_s});
    QCOMPARE(readFile(zipPath), before);
    QCOMPARE(folderEntries(temp.path()), QStringList{u"out.zip"_s});
}

void TestZipWriter::changedSizeIsStoredAsRead()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    writeFile(src + u"/grow.txt"_s, "short");
    writeFile(src + u"/shrink.txt"_s, QByteArray(100000, 's'));
    writeFile(src + u"/same.txt"_s, "same");
    const QString zipPath = temp.filePath(u"out.zip"_s);

    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, createNew()).ok());
    writerFeed.archive({u"*.*"_s}, src);
    // One file grows from 5 bytes to 200,003 and the other shrinks from 100,000 to 4 after they
    // were listed. A writer that kept to the listed sizes would cut off the first, whose "end"
    // marks its last bytes, and wait in vain for the rest of the second.
    const QByteArray grown = QByteArray(200000, 'g') + "end";
    writeFile(src + u"/grow.txt"_s, grown);
    writeFile(src + u"/shrink.txt"_s, "tiny");
    QVERIFY(writer.commit().ok());

    QCOMPARE(observer.changed, (QStringList{u"grow.txt"_s, u"shrink.txt"_s}));
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The order is grow.txt, same.txt, shrink.txt: 200,003 bytes, then 4 for "same" and 4 for
    // "tiny".
    QCOMPARE(listing.sizes, (QList<qint64>{grown.size(), 4, 4}));
    QCOMPARE(pythonExtract(zipPath, u"grow.txt"_s), grown);
    QCOMPARE(pythonExtract(zipPath, u"shrink.txt"_s), QByteArray("tiny"));
}

void TestZipWriter::unreadableSourceIsLeftOut()
{
    // Root reads files whatever their permission bits say, so the test runs again in a process
    // without those rights and passes on its result. The name is given as text and has to follow
    // if the slot is renamed.
    if (isRoot()) {
        QCOMPARE(rerunUnprivileged("unreadableSourceIsLeftOut"), 0);
        return;
    }
    QTemporaryDir temp;
    writeFile(temp.filePath(u"a.txt"_s), "a");
    writeFile(temp.filePath(u"secret.txt"_s), "secret");
    // Empty permissions take away the owner's right to read as well. The name is still found in
    // the folder, so the failure comes only when the file is to be read.
    QVERIFY(QFile::setPermissions(temp.filePath(u"secret.txt"_s), QFileDevice::Permissions()));
    const QString zipPath = temp.filePath(u"out.zip"_s);

    RecordingObserver observer;
    QVERIFY(writeArchive(observer, zipPath, createNew(), {u"*.txt"_s}, temp.path()).ok());
    QCOMPARE(observer.failed, QStringList{u"secret.txt"_s});
    // value(0) gives an empty text if no reason was recorded, so the check fails with a message
    // and does not stop the program.
    QVERIFY2(observer.failReasons.value(0).contains(u"Keine Berechtigung"_s),
             qPrintable(observer.failReasons.value(0)));
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(listing.names, QStringList{u"a.txt"_s});
}

void TestZipWriter::unwritableFolderFailsWithReason()
{
    if (isRoot()) {
        QCOMPARE(rerunUnprivileged("unwritableFolderFailsWithReason"), 0);
        return;
    }
    QTemporaryDir temp;
    const QString target = temp.filePath(u"target"_s);
    QDir().mkpath(target);
    const QString zipPath = target + u"/out.zip"_s;
    writeFile(temp.filePath(u"a.txt"_s), "a");
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"a.txt"_s}, temp.path()).ok());
    const QByteArray before = readFile(zipPath);
    writeFile(temp.filePath(u"b.txt"_s), "b");
    // The folder can still be listed and entered, and the archive in it can be read, but no file
    // can be created there. Writing needs a temporary file beside the archive, so both kinds of
    // run must fail.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    for (const ZipOptions &run : {createNew(), updating()}) {
        RecordingObserver observer;
        const ZipResult result = writeArchive(observer, zipPath, run, {u"*.txt"_s}, temp.path());
        QCOMPARE(result.status, ZipResult::Status::Failed);
        QVERIFY2(result.message.contains(zipPath) &&
                     result.message.contains(u"Keine Berechtigung"_s),
                 qPrintable(result.message));
        QCOMPARE(readFile(zipPath), before);
    }
    // The write permission comes back because the temporary folder could not be emptied and
    // removed without it.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner));
}

void TestZipWriter::leftoverTemporaryFilesAreRemoved_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("otherArchive"); // an archive whose name the first one could match
    QTest::newRow("plain name") << u"out.zip"_s << u"other.zip"_s;
    // As a pattern, "Sicherung[1].zip" matches Sicherung1.zip but not the name itself. A clean-up
    // that used the archive name as a pattern would remove the leftover of the other archive and
    // keep its own.
    QTest::newRow("brackets are no pattern") << u"Sicherung[1].zip"_s << u"Sicherung1.zip"_s;
    // Here the pattern would match both names, as "?" stands for any one character, so the file
    // that belongs to out1.zip would be lost too.
    QTest::newRow("question mark is no pattern") << u"out?.zip"_s << u"out1.zip"_s;
}

void TestZipWriter::leftoverTemporaryFilesAreRemoved()
{
    QFETCH(QString, archive);
    QFETCH(QString, otherArchive);
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(archive);
    // Four files must survive: a backup with another ending, a temporary file that is locked
    // below, one whose last part has seven characters and not six, and one that belongs to the
    // other archive. Only the file ending in abc123 may go.
    const QStringList kept = {archive + u".bak"_s, archive + u".pwtmp-def456"_s,
                              archive + u".pwtmp-toolong"_s, otherArchive + u".pwtmp-abc123"_s};
    for (const QString &name : kept + QStringList{archive + u".pwtmp-abc123"_s})
        writeFile(temp.filePath(name), "x");
    // A temporary file that a running writer holds stays.
    QFile held(temp.filePath(archive + u".pwtmp-def456"_s));
    QVERIFY(held.open(QIODevice::ReadOnly));
    // The lock belongs to this opening of the file. A second opening conflicts with it even in the
    // same process, so the test can play the part of another running writer. It lasts as long as
    // "held" is open.
    QVERIFY(::flock(held.handle(), LOCK_EX) == 0);

    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, createNew()).ok());
    // The leftovers are cleared without a commit. Discarding the session also removes what it
    // created itself, so no out.zip is expected in the listing.
    writer.discard();
    QStringList expected = kept;
    // Both lists are sorted in the same way, because the name order of QDir need not be that of
    // QStringList::sort().
    expected.sort();
    QStringList remaining = folderEntries(temp.path());
    remaining.sort();
    QCOMPARE(remaining, expected);
}

void TestZipWriter::moreThan65535Entries()
{
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    // 66 folders with 1,000 files each make 66,000 files and 66 folder entries: 66,066 in all,
    // more than the 65,535 that a 16-bit count can express.
    constexpr int Folders = 66;
    constexpr int FilesPerFolder = 1000;
    for (int f = 0; f < Folders; ++f) {
        // The numbers are padded with zeros, d00 to d65 and f0000 to f0999, so the order by name
        // is also the order by number.
        const QString folder = src + u"/d%1"_s.arg(f, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < FilesPerFolder; ++i)
            writeFile(folder + u"/f%1"_s.arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i),
                      QDateTime::currentDateTime().addDays(-1));
    }
    // The folder must look older than its new file below, also on a fast machine.
    const timespec yesterday[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(src + u"/d00"_s).constData(), yesterday, 0) ==
            0);
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"*.*"_s}, src).ok());
    const qsizetype total = Folders + Folders * FilesPerFolder;
    QCOMPARE(first.stored.size(), total);

    // Creating a file sets the time of its folder to now, so the update finds two things to store:
    // the folder entry and the file.
    writeFile(src + u"/d00/new"_s, "new");
    RecordingObserver second;
    QVERIFY(writeArchive(second, zipPath, updating(), {u"*.*"_s}, src).ok());
    QCOMPARE(second.stored,
             (QStringList{u"d00/"_s, u"d00/new"_s})); // the folder changed with its new file

    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // d00/ replaces its old entry and does not add to the count; only d00/new does, and as a new
    // entry it stands at the very end.
    QCOMPARE(listing.names.size(), total + 1);
    QCOMPARE(listing.names.constLast(), u"d00/new"_s);
}

void TestZipWriter::fileGrowingPastPrecompressionLimit()
{
    // Listed small enough to be compressed ahead, grown past that limit before it is written:
    // it is stored whole from the file as it is then, and reported as changed.
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    writeFile(src + u"/grow.bin"_s, "small");
    writeFile(src + u"/other.txt"_s, "other");
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, createNew()).ok());
    QCOMPARE(writerFeed.archive({u"*.*"_s}, src), 2);
    // The size is derived from the limit itself, so the test still goes past it if the limit is
    // changed.
    QByteArray grown(ZipPrecompressor::MaxFileSize + 4096, Qt::Uninitialized);
    // The pattern repeats every 251 bytes. No power of two is a multiple of that, so blocks that
    // were swapped or written twice would not fit together unnoticed.
    for (qsizetype i = 0; i < grown.size(); ++i)
        grown[i] = char((i * 7) % 251);
    writeFile(src + u"/grow.bin"_s, grown);
    QVERIFY(writer.commit().ok());
    QCOMPARE(observer.changed, QStringList{u"grow.bin"_s});
    QVERIFY(observer.failed.isEmpty());
    ToolListing listing;
    const QString error = checkWithTools(zipPath, &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // grow.bin is listed first with its new size, and then other.txt with its 5 bytes.
    QCOMPARE(listing.sizes, (QList<qint64>{grown.size(), 5}));
    QVERIFY(pythonExtract(zipPath, u"grow.bin"_s) == grown);
}

void TestZipWriter::sameStoredNameReportsReplacedFile_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("archivedBefore"); // the archive holds projA's file up to date
    QTest::newRow("create new") << false << false;
    QTest::newRow("update") << true << false;
    QTest::newRow("update, earlier file up to date") << true << true;
}

void TestZipWriter::sameStoredNameReportsReplacedFile()
{
    QFETCH(bool, update);
    QFETCH(bool, archivedBefore);
    QTemporaryDir temp;
    // The later file is the older one: within one run a later name list still replaces.
    QDir().mkpath(temp.filePath(u"projA"_s));
    QDir().mkpath(temp.filePath(u"projB"_s));
    writeFile(temp.filePath(u"projA/README.txt"_s), "A");
    writeFile(temp.filePath(u"projB/README.txt"_s), "B", QDateTime::currentDateTime().addDays(-1));
    const QString zipPath = temp.filePath(u"out.zip"_s);
    if (archivedBefore) {
        RecordingObserver first;
        QVERIFY(
            writeArchive(first, zipPath, createNew(), {u"README.txt"_s}, temp.filePath(u"projA"_s))
                .ok());
    }
    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, update ? updating() : createNew()).ok());
    // With the folders junked, both files are stored as README.txt and compete for a single entry.
    writerFeed.setOptions(sourceOptions(false, false, true));
    // Each project is a name list of its own, fed one after the other into the same session, so
    // the second replaces what the first has added.
    for (const char *project : {"projA", "projB"})
        writerFeed.archive({temp.filePath(QLatin1String(project)) + u"/README.txt"_s},
                           temp.filePath(QLatin1String(project)));
    QVERIFY(writer.commit().ok());
    // The replaced file is reported by its full path, as the stored name is the same for both.
    // This also holds if the archive already had projA's file up to date: its contents are lost
    // there as well, and the user has to learn of it.
    QCOMPARE(observer.replacedPaths, QStringList{temp.filePath(u"projA/README.txt"_s)});
    // projA's file is not reported as stored: it was replaced before commit() began to write.
    QCOMPARE(observer.storedPaths, QStringList{temp.filePath(u"projB/README.txt"_s)});
    QCOMPARE(pythonExtract(zipPath, u"README.txt"_s), QByteArray("B"));
}

void TestZipWriter::nonUtf8NameIsStoredAsItsBytes()
{
    QTemporaryDir temp;
    // Paths are handled as bytes throughout, since names that are not valid UTF-8 would not
    // survive the way through a QString.
    const QByteArray src = QFile::encodeName(temp.filePath(u"src"_s));
    QVERIFY(::mkdir(src.constData(), 0755) == 0);
    // QTemporaryDir cannot name these files to remove them.
    auto removeAll = qScopeGuard([&] { QProcess::execute(u"rm"_s, {u"-rf"_s, temp.path()}); });
    QVERIFY(::mkdir(QByteArray(src + "/\xc4mter").constData(), 0755) == 0);
    const QList<QByteArray> names = {"\xe4rger.txt", "\xc4mter/\xfc.txt", "plain.txt"};
    for (const QByteArray &name : names) {
        const FileDescriptor fd(
            ::open(QByteArray(src + '/' + name).constData(), O_WRONLY | O_CREAT, 0644));
        QVERIFY(fd.isValid());
        // Each file contains its own name, so after extraction the content shows whether the right
        // file came out under that name.
        QCOMPARE(::write(fd.get(), name.constData(), size_t(name.size())), ssize_t(name.size()));
    }
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver observer;
    ZipWriter writer(observer);
    ZipWriterTest::NameListFeeder writerFeed(writer, observer);
    QVERIFY(writer.open(zipPath, createNew()).ok());
    writerFeed.setOptions(sourceOptions(true));
    // The names go in as bytes here, which writeArchive does not offer. The four entries are the
    // folder, the file in it and the two files beside it.
    QCOMPARE(writerFeed.archive(QByteArrayList{"*.*"}, src), 4);
    QVERIFY(writer.commit().ok());
    QVERIFY(observer.problemPaths.isEmpty());
    // Reports show U+FFFD for a byte that cannot be decoded, while the order still follows the
    // original bytes: "p" is 0x70 and so comes before 0xc4 and 0xe4.
    QCOMPARE(observer.stored, (QStringList{u"plain.txt"_s, u"\ufffdmter/"_s,
                                           u"\ufffdmter/\ufffd.txt"_s, u"\ufffdrger.txt"_s}));

    // unzip restores the very bytes; the names carry no UTF-8 flag, the plain one may.
    const QByteArray out = QFile::encodeName(temp.filePath(u"out"_s));
    QCOMPARE(QProcess::execute(u"unzip"_s, {u"-qq"_s, zipPath, u"-d"_s, QFile::decodeName(out)}),
             0);
    for (const QByteArray &name : names) {
        const FileDescriptor fd(::open(QByteArray(out + '/' + name).constData(), O_RDONLY));
        QVERIFY2(fd.isValid(), name.toHex().constData());
        char buffer[64] = {};
        QCOMPARE(QByteArray(buffer, ::read(fd.get(), buffer, sizeof buffer)), name);
    }
    QProcess python;
    // Bit 0x800 marks a UTF-8 name. For names without it zipfile decodes the bytes as code page
    // 437, so encoding them the same way gives the stored bytes back. The file name that starts
    // with 0xe4 is printed as "0 e4726765722e747874".
    python.start(u"python3"_s,
                 {u"-c"_s,
                  u"import sys, zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():"
                  "\n  print(i.flag_bits & 0x800, i.filename.encode('cp437', 'replace').hex()"
                  " if not i.flag_bits & 0x800 else '')"_s,
                  zipPath});
    QVERIFY(python.waitForFinished(60000));
    const QByteArray flags = python.readAllStandardOutput();
    for (const QByteArray &name : {QByteArray("\xe4rger.txt"), QByteArray("\xc4mter/\xfc.txt")})
        QVERIFY2(flags.contains(QByteArray("0 " + name.toHex())), flags.constData());
}

void TestZipWriter::unlistableFoldersAreReported()
{
    // Root would pass through both folders in spite of their permissions, so the test is run again
    // without its rights.
    if (isRoot()) {
        QCOMPARE(rerunUnprivileged("unlistableFoldersAreReported"), 0);
        return;
    }
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src + u"/NoRead"_s);
    QDir().mkpath(src + u"/NoSearch"_s);
    writeFile(src + u"/a.txt"_s, "a");
    writeFile(src + u"/NoRead/b.txt"_s, "b");
    writeFile(src + u"/NoSearch/c.txt"_s, "c");
    // The two rights fail at different points. Without read permission the folder cannot be
    // listed, so the folder itself is the problem. With read but no search permission its names
    // can be listed, but the files behind them cannot be reached, so c.txt is the problem.
    QVERIFY(QFile::setPermissions(src + u"/NoRead"_s, QFileDevice::ExeOwner));
    QVERIFY(QFile::setPermissions(src + u"/NoSearch"_s, QFileDevice::ReadOwner));
    RecordingObserver observer;
    const ZipResult result =
        writeArchive(observer, temp.filePath(u"out.zip"_s), createNew(), {u"*.*"_s}, src);
    // The permissions are restored before the first check: a failed QVERIFY leaves the function,
    // and the temporary folder could then not be removed.
    for (const char *folder : {"/NoRead", "/NoSearch"})
        QFile::setPermissions(src + QLatin1String(folder), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
    // Folders that cannot be read do not fail the session, since a.txt can still be stored.
    QVERIFY(result.ok());
    QCOMPARE(observer.problemPaths,
             (QByteArrayList{QFile::encodeName(src + u"/NoRead"_s),
                             QFile::encodeName(src + u"/NoSearch/c.txt"_s)}));
}

void TestZipWriter::pathBeyondPathMaxIsReported()
{
    // A chain of folders deeper than PATH_MAX, made relative to open folders.
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src);
    writeFile(src + u"/top.txt"_s, "top");
    const QByteArray part(200, 'd');
    // The system refuses a single path longer than PATH_MAX, so each level is created and opened
    // from the folder above it, with a name of only 200 bytes.
    FileDescriptor folder(::open(QFile::encodeName(src).constData(), O_RDONLY | O_DIRECTORY));
    QVERIFY(folder.isValid());
    // With a PATH_MAX of 4,096 this gives 4,096 / 201 + 2 = 22 levels, or 4,422 bytes for the
    // chain alone, whatever the length of the path to src.
    const int depth = PATH_MAX / (part.size() + 1) + 2;
    for (int level = 0; level < depth; ++level) {
        QVERIFY(::mkdirat(folder.get(), part.constData(), 0755) == 0);
        // The next folder is opened through the old descriptor before the assignment replaces it;
        // the other way round there would be nothing left to start from.
        folder = FileDescriptor(::openat(folder.get(), part.constData(), O_RDONLY | O_DIRECTORY));
        QVERIFY(folder.isValid());
    }
    const FileDescriptor deep(::openat(folder.get(), "deep.txt", O_WRONLY | O_CREAT, 0644));
    QVERIFY(deep.isValid());
    // rm is used because a removal by full path names would meet the same length limit. The guard
    // is declared after the temporary folder and so runs before that is cleaned up.
    auto removeDeepTree = qScopeGuard([&] {
        QProcess::execute(u"rm"_s, {u"-rf"_s, src + u'/' + QString::fromLatin1(part)});
    });

    RecordingObserver observer;
    QVERIFY(writeArchive(observer, temp.filePath(u"out.zip"_s), createNew(), {u"*.*"_s}, src).ok());
    QVERIFY(observer.stored.contains(u"top.txt"_s));
    QVERIFY(!observer.problemPaths.isEmpty());
    // The walk may stop at the last folder it can name or at the first it cannot, hence the margin
    // of one level: 4,096 - 200 - 1 = 3,895 bytes. A shorter path in the list would mean that it
    // gave up too early.
    for (const QByteArray &path : std::as_const(observer.problemPaths))
        QVERIFY(path.size() >= PATH_MAX - part.size() - 1);
}

void TestZipWriter::folderInsideItselfEndsTheWalk()
{
    if (!isRoot())
        QSKIP("a bind mount needs root");
    QTemporaryDir temp;
    const QString src = temp.filePath(u"src"_s);
    QDir().mkpath(src + u"/Sub/loop"_s);
    writeFile(src + u"/Sub/a.txt"_s, "a");
    const QByteArray loop = QFile::encodeName(src + u"/Sub/loop"_s);
    // The mount makes "loop" show src itself, so the folder lies within its own tree. Even root
    // may be refused this, for instance in a container, and the test is then skipped.
    if (::mount(QFile::encodeName(src).constData(), loop.constData(), nullptr, MS_BIND | MS_REC,
                nullptr) != 0)
        QSKIP("bind mounts are not possible here");
    // The mount must be gone before the temporary folder is removed, or the removal would enter
    // the sources through it. MNT_DETACH takes it out of the tree even if it is still in use.
    auto unmount = qScopeGuard([&] { ::umount2(loop.constData(), MNT_DETACH); });
    RecordingObserver observer;
    QVERIFY(writeArchive(observer, temp.filePath(u"out.zip"_s), createNew(), {u"*.*"_s}, src).ok());
    // The folder is stored as an entry but not entered; otherwise the same files would follow once
    // more under Sub/loop/Sub/. The problem list names it, so the user learns why the walk ended
    // there.
    QCOMPARE(observer.stored, (QStringList{u"Sub/"_s, u"Sub/a.txt"_s, u"Sub/loop/"_s}));
    QCOMPARE(observer.problemPaths, QByteArrayList{loop});
}

void TestZipWriter::timesOutsideTheZipRange_data()
{
    QTest::addColumn<QDateTime>("mtime");
    QTest::addColumn<QDateTime>("stored"); // the time both time fields hold, in local time
    // The DOS time begins in 1980, so an older file gets the first moment it can express. The
    // timestamp field could hold 1966 but is given the same time, so the two fields do not
    // contradict each other.
    QTest::newRow("before 1980") << QDateTime(QDate(1966, 6, 15), QTime(12, 0))
                                 << QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    // The timestamp field holds seconds as a signed 32-bit number, which ends at 0x7FFFFFFF in
    // January 2038. DOS time reaches the year 2107, but it follows the lower limit here for the
    // same reason.
    QTest::newRow("after 2038") << QDateTime(QDate(2103, 3, 4), QTime(5, 6))
                                << QDateTime::fromSecsSinceEpoch(0x7FFFFFFF);
}

void TestZipWriter::timesOutsideTheZipRange()
{
    QFETCH(QDateTime, mtime);
    QFETCH(QDateTime, stored);
    QTemporaryDir temp;
    writeFile(temp.filePath(u"a.txt"_s), "a", mtime);
    const QString zipPath = temp.filePath(u"out.zip"_s);
    RecordingObserver first;
    QVERIFY(writeArchive(first, zipPath, createNew(), {u"a.txt"_s}, temp.path()).ok());

    QProcess python;
    // The script prints the DOS time and then walks through the extra fields, each with a two-byte
    // id, a two-byte length and its data. In the field 0x5455 the data starts with a flag byte, so
    // the modification time is at bytes 5 to 8.
    python.start(u"python3"_s,
                 {u"-c"_s,
                  u"import sys, struct, zipfile\ni = zipfile.ZipFile(sys.argv[1])"
                  ".infolist()[0]\nprint('%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time)"
                  "\nx = i.extra\nwhile x:\n  k, n = struct.unpack('<HH', x[:4])"
                  "\n  if k == 0x5455: print(struct.unpack('<i', x[5:9])[0])"
                  "\n  x = x[4 + n:]"_s,
                  zipPath});
    QVERIFY(python.waitForFinished(60000));
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QDateTime dosTime = stored.toLocalTime();
    // The DOS time keeps two-second steps: an odd second is stored one lower.
    const QDateTime dosStep = dosTime.addSecs(-(dosTime.time().second() % 2));
    // The latest time ends in second 7, so the DOS field reads 6 while the timestamp field keeps
    // the exact value.
    QCOMPARE(lines.value(0), dosStep.toString(u"yyyy-MM-ddTHH:mm:ss"_s));
    QCOMPARE(lines.value(1), QString::number(stored.toSecsSinceEpoch()));

    // An update finds the file unchanged.
    const QByteArray before = readFile(zipPath);
    RecordingObserver second;
    // The file itself still has its time outside the range. The update has to limit it in the same
    // way before comparing, or the file from 2103 would look newer than its entry in each run and
    // be stored again.
    QVERIFY(writeArchive(second, zipPath, updating(), {u"a.txt"_s}, temp.path()).ok());
    QVERIFY(second.stored.isEmpty());
    QCOMPARE(readFile(zipPath), before);
}

// No window system is needed to run the tests. The class with Q_OBJECT is defined in this source
// file and not in a header, so the code that moc generates for it has to be included below.
QTEST_GUILESS_MAIN(TestZipWriter)
#include "tst_zipwriter.moc"
