/*
 * Packs small source trees with zip, 7z and Python, restores them through ArchiveExtractor::run
 * and compares the target with the source, together with the counts in the outcome and the calls
 * made on the way. ScriptedDecisions answers questions about existing files and passwords from
 * lists and records what it was asked and told. Its beforeEntry hook lets a test change the target
 * or throw in the middle of a restore. Two tests near the end run the extractor on a worker thread
 * behind QueuedExtractionDecisions, which passes questions and progress to the test's thread. The
 * tools zip, 7z and python3 have to be installed.
 */
#include "common/HeapUse.h"
#include "common/TestFiles.h"
#include "common/ZipFixture.h"
#include "common/ZipWriterTest.h"
#include "core/contents/ArchiveExtractor.h"
#include "core/contents/QueuedExtractionDecisions.h"
#include "core/util/WorkerThread.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace TestFiles;
using namespace ZipFixture;

namespace {

// Answers a restore's questions from scripts and records what it was told.
class ScriptedDecisions : public ExtractionDecisions
{
public:
    QList<ReplaceAnswer> replaceAnswers;  // taken in order; Skip when used up
    QList<PasswordReply> passwordReplies; // taken in order; Skip when used up
    // With 10, polls 1 to 10 answer no and the 11th answers yes. The default of -1 leaves
    // cancelling off.
    int cancelAfterPolls = -1;            // cancelRequested turns true after that many polls
    std::function<void(int)> beforeEntry; // called with each entry's number as it starts

    QList<QThread *> askedOn;    // the thread of every question and progress call
    QThread *polledOn = nullptr; // the thread that asked for a cancel last

    QList<ReplaceQuestion> replaceQuestions;
    QStringList passwordAsked; // entry name, "!" appended after a wrong password
    int startedTotal = -1;
    QList<int> numbers;
    QStringList statusTexts;
    int polls = 0;

    // The question is recorded before the answer is taken, so a test can check it even when its
    // list of answers is empty. With no answers left the file on disk is kept, which means a
    // surprise question shows up as a skipped file.
    ReplaceAnswer replace(const ReplaceQuestion &question) override
    {
        askedOn.append(QThread::currentThread());
        replaceQuestions.append(question);
        return replaceAnswers.isEmpty() ? ReplaceAnswer::Skip : replaceAnswers.takeFirst();
    }
    PasswordReply password(const QString &entryName, bool wrongBefore, int) override
    {
        // The entry name goes in as it is at the first prompt and with "!" once a password has
        // been wrong, so one list shows both the order of the prompts and the reason for each.
        passwordAsked.append(entryName + (wrongBefore ? QStringLiteral("!") : QString()));
        return passwordReplies.isEmpty() ? PasswordReply{} : passwordReplies.takeFirst();
    }
    void started(int total) override
    {
        askedOn.append(QThread::currentThread());
        startedTotal = total;
    }
    void entryStarted(int number, const QString &statusText) override
    {
        askedOn.append(QThread::currentThread());
        numbers.append(number);
        statusTexts.append(statusText);
        // Runs after the number and the text have been recorded and before the extractor goes on
        // with the entry. A hook may therefore alter the target folder at a known point, or throw.
        if (beforeEntry)
            beforeEntry(number);
    }
    bool cancelRequested() override
    {
        // The thread is noted on each poll, even when cancelling is off; the counter moves only
        // when it is on.
        polledOn = QThread::currentThread();
        return cancelAfterPolls >= 0 && ++polls > cancelAfterPolls;
    }
    QStringList notRestored; // name, tab, reason
    void entryNotRestored(const NotRestoredEntry &entry) override
    {
        notRestored.append(entry.name + u'\t' + entry.reason);
    }
};

// The seconds are even because the basic time field of a zip entry counts in steps of two seconds.
// An odd second could not come back exactly, and the comparison of the times would fail.
const QDateTime SourceTime(QDate(2021, 3, 4), QTime(5, 6, 8));

// A source tree with text, binary and empty files and an empty folder.
QStringList WriteSourceTree(const QString &root)
{
    // The bytes follow a formula, so the file is the same in each run: i = 1 gives 7919 >> 3 =
    // 989, which is 221 as a byte, and i = 2 gives 1979, which is 187. The largest product, 299999
    // * 7919, still fits in 32 bits.
    QByteArray binary;
    for (quint32 i = 0; i < 300000; ++i)
        binary.append(char((i * 7919) >> 3));
    writeFile(root + QStringLiteral("/docs/a.txt"), QByteArray("alpha\n").repeated(500),
              SourceTime);
    writeFile(root + QStringLiteral("/docs/deep/b.txt"), QByteArray("beta"), SourceTime);
    writeFile(root + QStringLiteral("/bin.dat"), binary, SourceTime);
    writeFile(root + QStringLiteral("/empty.txt"), QByteArray(), SourceTime);
    QDir(root).mkpath(QStringLiteral("hollow"));
    // Lists the four files alone. The folder "hollow" is missing on purpose: callers compare the
    // length of this list with counts that leave folders out.
    return {QStringLiteral("bin.dat"), QStringLiteral("docs/a.txt"),
            QStringLiteral("docs/deep/b.txt"), QStringLiteral("empty.txt")};
}

// Sets just the two paths. The other fields keep their defaults, under which the whole archive is
// selected and a file that is already there leads to a question.
ExtractionRequest Request(const QString &archive, const QString &target)
{
    ExtractionRequest request;
    request.archivePath = archive;
    request.targetFolder = target;
    return request;
}

// With forAll the password also serves the entries that follow, as the button "Alle" does; without
// it the next encrypted entry asks again.
PasswordReply Given(const QString &password, bool forAll)
{
    return {PasswordAnswer::Given, password, forAll};
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QtTest then runs
// once per row.
class TestArchiveExtractor : public QObject
{
    Q_OBJECT

private slots:
    void peerArchivesRestoreByteForByte_data();
    void peerArchivesRestoreByteForByte();
    void sevenZipStreamWithZip64Headers();
    void existingFiles_data();
    void existingFiles();
    void passwords_data();
    void passwords();
    void damagedEntryLeavesNoFileAndIsReported();
    void cancelInsideAnEntryLeavesNothing();
    void nameThatIsNotUtf8KeepsItsBytes();
    void selections_data();
    void selections();
    void nothingOutsideTheTarget();
    void unwritableTargetIsReported();
    void entriesGoingBackAndForthBetweenFolders();
    void linkPlantedAfterTheFirstFile_data();
    void linkPlantedAfterTheFirstFile();
    void methodsUnpackedOrNamed_data();
    void methodsUnpackedOrNamed();
    void foldersMadeForUnwrittenFilesAreRemoved();
    void reportNamesTheFirstFew();
    void restoreKeepsLittlePerEntry_data();
    void restoreKeepsLittlePerEntry();
    void restoreOnAWorkerThreadAsksTheWindowThread();
    void failureWhileShowingProgressEndsTheRestore();
};

// The same tree is packed by different programs, since they differ in folder entries, encryption
// and header form, and a restore has to come out the same for all of them.
void TestArchiveExtractor::peerArchivesRestoreByteForByte_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // run in the source folder, archive "../a.zip"
    QTest::addColumn<bool>("encrypted");

    const QString zip = QStringLiteral("zip"), sevenZip = QStringLiteral("7z");
    const QString archive = QStringLiteral("../a.zip"), all = QStringLiteral(".");
    // The option -X keeps zip from storing extra file attributes, so the times have to come from
    // the basic field with its two-second steps.
    QTest::newRow("zip") << zip << QStringList{u"-qrX"_s, archive, all} << false;
    // With -D the archive holds no folder entries, and the restore has to derive docs and
    // docs/deep from the paths of the files.
    QTest::newRow("zip without folder entries")
        << zip << QStringList{u"-qrDX"_s, archive, all} << false;
    // The option -P gives zip's traditional encryption; the 7z row after it covers AES with a
    // 256-bit key.
    QTest::newRow("zip -e") << zip << QStringList{u"-qrX"_s, u"-P"_s, u"SECRET"_s, archive, all}
                            << true;
    QTest::newRow("7z AES-256") << sevenZip
                                << QStringList{u"a"_s,        u"-tzip"_s, u"-mem=AES256"_s,
                                               u"-pSECRET"_s, archive,    all}
                                << true;
    // Python writes zip64 records on request, also for small entries.
    const QString python = QStringLiteral(
        "import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for base, dirs, files in os.walk('.'):\n"
        "        for f in files:\n"
        "            p = os.path.join(base, f)[2:]\n"
        "            with open(p, 'rb') as i, z.open(zipfile.ZipInfo.from_file(p), 'w',"
        " force_zip64=sys.argv[2] == '64') as o:\n"
        "                o.write(i.read())\n");
    // The script walks the files alone, so there are no folder entries here either. Cutting two
    // characters turns "./docs/a.txt" into "docs/a.txt".
    QTest::newRow("python zipfile")
        << u"python3"_s << QStringList{u"-c"_s, python, archive, u"32"_s} << false;
    // Forced zip64 moves the sizes in the local header into an extra field, even for a file of
    // four bytes. A reader that trusted the 32-bit fields would get a wrong length.
    QTest::newRow("python zipfile, zip64")
        << u"python3"_s << QStringList{u"-c"_s, python, archive, u"64"_s} << false;
}

void TestArchiveExtractor::peerArchivesRestoreByteForByte()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, encrypted);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    const QStringList files = WriteSourceTree(source);
    QVERIFY(Run(program, arguments, source));

    ScriptedDecisions decisions;
    // One reply is enough because it is given for all entries. For archives without encryption it
    // stays unused, which the check on passwordAsked confirms.
    decisions.passwordReplies = {Given(QStringLiteral("SECRET"), true)};
    // Neither "restored" nor "here" exists yet; the restore has to make both levels itself.
    const QString target = dir.filePath(QStringLiteral("restored/here"));
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(QStringLiteral("a.zip")), target), decisions);

    QCOMPARE(outcome.status, ExtractionOutcome::Status::Done);
    // Folder entries do not count. The archive of the first row also holds entries for folders,
    // but total, started and restored all have to be 4.
    QCOMPARE(outcome.total, int(files.size()));
    QCOMPARE(decisions.startedTotal, int(files.size()));
    QCOMPARE(outcome.restored, int(files.size()));
    QCOMPARE(outcome.failed, 0);
    // "Alle" at the first prompt: the password is asked for once for the whole restore.
    QCOMPARE(decisions.passwordAsked.size(), encrypted ? 1 : 0);
    for (const QString &file : files) {
        const QString restored = target + QLatin1Char('/') + file;
        QCOMPARE(readFile(restored), readFile(source + QLatin1Char('/') + file));
        QCOMPARE(QFileInfo(restored).lastModified(), SourceTime);
    }
    // Looks the other way round: whatever lies below the target is a folder or one of the source
    // files, so a forgotten temporary file would be noticed.
    for (const QString &entry : TreeBelow(target))
        QVERIFY2(entry.endsWith(QLatin1Char('/')) || files.contains(entry), qPrintable(entry));
}

void TestArchiveExtractor::sevenZipStreamWithZip64Headers()
{
    // 7z writes a stream of unknown length with zip64 sizes in its local header.
    QTemporaryDir dir;
    QByteArray data;
    for (quint32 i = 0; i < 200000; ++i)
        data.append(char((i * 31) >> 4));
    // The data goes in through standard input, which is why 7z cannot know the length when it
    // writes the header. The name stream.bin comes from the switch -si.
    QVERIFY(Run(u"7z"_s, {u"a"_s, u"-tzip"_s, u"-sistream.bin"_s, u"s.zip"_s}, dir.path(), data));
    ScriptedDecisions decisions;
    const QString target = dir.filePath(u"t"_s);
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(u"s.zip"_s), target), decisions);
    QCOMPARE(outcome.restored, 1);
    QCOMPARE(readFile(target + u"/stream.bin"_s), data);
}

// Covers the two switches of the request and the answers to the replace question. The number of
// questions is part of the expectation, because an answer for all files has to silence the ones
// that follow.
void TestArchiveExtractor::existingFiles_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("skipOlder");
    QTest::addColumn<QList<ReplaceAnswer>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("replaced");

    // The archive holds new.txt (newer than the file on disk), then old.txt (older).
    const QString n = QStringLiteral("new.txt"), o = QStringLiteral("old.txt");
    using A = ReplaceAnswer;
    QTest::newRow("overwrite") << true << false << QList<A>{} << 0 << QStringList{n, o};
    // If the age were tested first, old.txt would be kept. Both files being replaced shows that
    // overwrite is decided before it.
    QTest::newRow("overwrite wins over skip older")
        << true << true << QList<A>{} << 0 << QStringList{n, o};
    // Only new.txt is newer than the file on disk, so it is replaced and old.txt stays, without a
    // question for either.
    QTest::newRow("skip older") << false << true << QList<A>{} << 0 << QStringList{n};
    QTest::newRow("Ja, Nein") << false << false << QList<A>{A::Replace, A::Skip} << 2
                              << QStringList{n};
    QTest::newRow("Nein, Ja") << false << false << QList<A>{A::Skip, A::Replace} << 2
                              << QStringList{o};
    QTest::newRow("Alle ersetzen")
        << false << false << QList<A>{A::ReplaceAll} << 1 << QStringList{n, o};
    // SkipAll answers for the remaining files too: one question, nothing replaced, and the restore
    // still ends normally with two files skipped.
    QTest::newRow("Abbrechen") << false << false << QList<A>{A::SkipAll} << 1 << QStringList{};
}

void TestArchiveExtractor::existingFiles()
{
    QFETCH(bool, overwrite);
    QFETCH(bool, skipOlder);
    QFETCH(QList<ReplaceAnswer>, answers);
    QFETCH(int, questions);
    QFETCH(QStringList, replaced);

    QTemporaryDir dir;
    // The three ages are in order: old.txt from 2000, the files on disk from 2010, new.txt from
    // 2022. The seconds are even, so the times read back from the archive can be compared exactly.
    const QDateTime onDisk(QDate(2010, 1, 1), QTime(12, 0));
    const QDateTime newer(QDate(2022, 6, 1), QTime(12, 0, 2));
    const QString source = dir.filePath(QStringLiteral("src"));
    writeFile(source + QStringLiteral("/new.txt"), QByteArray("new content"), newer);
    writeFile(source + QStringLiteral("/old.txt"), QByteArray("old"),
              QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    QVERIFY(
        Run(QStringLiteral("zip"), {u"-qX"_s, u"../a.zip"_s, u"new.txt"_s, u"old.txt"_s}, source));
    // Both files are put into the target beforehand with the content "mine", which tells a kept
    // file from a replaced one.
    const QString target = dir.filePath(QStringLiteral("t"));
    for (const QString &name : {QStringLiteral("new.txt"), QStringLiteral("old.txt")})
        writeFile(target + QLatin1Char('/') + name, QByteArray("mine"), onDisk);

    ScriptedDecisions decisions;
    decisions.replaceAnswers = answers;
    ExtractionRequest request = Request(dir.filePath(QStringLiteral("a.zip")), target);
    request.overwrite = overwrite;
    request.skipOlder = skipOlder;
    const ExtractionOutcome outcome = ArchiveExtractor::run(request, decisions);

    QCOMPARE(decisions.replaceQuestions.size(), questions);
    if (questions > 0) {
        const ReplaceQuestion &first = decisions.replaceQuestions.constFirst();
        // The archive keeps the order of the names on zip's command line, so the first question is
        // about new.txt. Its sizes are 4 bytes for "mine" on disk and 11 for "new content" in the
        // archive.
        QCOMPARE(first.targetPath, target + QStringLiteral("/new.txt"));
        QCOMPARE(first.existingSize, quint64(4));
        QCOMPARE(first.existingModified, onDisk);
        QCOMPARE(first.newSize, quint64(11));
        QCOMPARE(first.newModified, newer);
    }
    for (const QString &name : {QStringLiteral("new.txt"), QStringLiteral("old.txt")}) {
        const QString path = target + QLatin1Char('/') + name;
        // Checks both directions at once: a file in the list must have changed, and one that is
        // not in it must not.
        QCOMPARE(readFile(path) != "mine", replaced.contains(name));
        if (replaced.contains(name))
            QCOMPARE(readFile(path), readFile(source + QLatin1Char('/') + name));
    }
    QCOMPARE(outcome.restored, int(replaced.size()));
    QCOMPARE(outcome.skipped, 2 - int(replaced.size())); // kept files are the user's choice...
    QCOMPARE(outcome.failed, 0);
    QVERIFY(outcome.failureMessage().isEmpty()); // ...and no failure
    // Nothing besides the two names is left, so neither a replaced nor a kept file leaves a
    // temporary one behind.
    QCOMPARE(TreeBelow(target), (QStringList{u"new.txt"_s, u"old.txt"_s}));
}

// The asked column is the exact sequence of prompts in the notation of ScriptedDecisions, with "!"
// after a wrong password. The same six cases run against both forms of encryption.
void TestArchiveExtractor::passwords_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QList<PasswordReply>>("replies");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("failed");

    const PasswordReply wrongAll = Given(u"falsch"_s, true), rightAll = Given(u"SECRET"_s, true);
    const PasswordReply right = Given(u"SECRET"_s, false);
    const PasswordReply none{PasswordAnswer::SkipAll, {}, false};
    const QString p1 = u"p1.txt"_s, p2 = u"p2.txt"_s;
    for (const QString &tool : {u"zip"_s, u"7z"_s}) {
        QTest::addRow("%s: Alle carries the password", qPrintable(tool))
            << tool << QList<PasswordReply>{rightAll} << QStringList{p1} << 2 << 0;
        // Without "Alle" the password is forgotten after p1.txt although it was right, so p2.txt
        // prompts again, and without the "!" because nothing was wrong.
        QTest::addRow("%s: OK asks again for the next entry", qPrintable(tool))
            << tool << QList<PasswordReply>{right, right} << QStringList{p1, p2} << 2 << 0;
        // The wrong password was given for all entries and still has to be dropped once it fails:
        // the right one replaces it and then serves p2.txt without a prompt.
        QTest::addRow("%s: a wrong password is asked again", qPrintable(tool))
            << tool << QList<PasswordReply>{wrongAll, rightAll} << QStringList{p1, p1 + u'!'} << 2
            << 0;
        // Refusing a password is a choice and not an error, so both entries count as skipped and
        // the failed column stays 0.
        QTest::addRow("%s: Keine skips every entry, no failure", qPrintable(tool))
            << tool << QList<PasswordReply>{none} << QStringList{p1} << 0 << 0;
        // An entry gets five prompts. The first asks for p1.txt, four more carry the "!", and
        // after the fifth wrong password the entry has failed. By then the script is used up, so
        // the prompt for p2.txt is answered with a skip: 0 restored, 1 failed, 1 skipped.
        QTest::addRow("%s: wrong to the end fails", qPrintable(tool))
            << tool
            << QList<PasswordReply>(5, wrongAll)
            // The remembered password is tried on the next entry, and the prompt after it
            // says it was wrong.
            << QStringList{p1} + QStringList(4, p1 + u'!') + QStringList{p2 + u'!'} << 0 << 1;
    }
}

void TestArchiveExtractor::passwords()
{
    QFETCH(QString, tool);
    QFETCH(QList<PasswordReply>, replies);
    QFETCH(QStringList, asked);
    QFETCH(int, restored);
    QFETCH(int, failed);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    writeFile(source + QStringLiteral("/p1.txt"), QByteArray("first ").repeated(50));
    writeFile(source + QStringLiteral("/p2.txt"), QByteArray("second ").repeated(50));
    const QStringList files{u"p1.txt"_s, u"p2.txt"_s};
    // Only the options differ between the tools; the archive name comes last so that the two file
    // names can be appended behind it.
    const QStringList arguments =
        tool == QLatin1String("zip")
            ? QStringList{u"-q"_s, u"-P"_s, u"SECRET"_s, u"../e.zip"_s}
            : QStringList{u"a"_s, u"-tzip"_s, u"-mem=AES256"_s, u"-pSECRET"_s, u"../e.zip"_s};
    QVERIFY(Run(tool, arguments + files, source));

    ScriptedDecisions decisions;
    decisions.passwordReplies = replies;
    const QString target = dir.filePath(QStringLiteral("t"));
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(QStringLiteral("e.zip")), target), decisions);

    QCOMPARE(decisions.passwordAsked, asked);
    QCOMPARE(outcome.restored, restored);
    QCOMPARE(outcome.failed, failed);
    // The three counts have to add up to the two entries of the archive.
    QCOMPARE(outcome.skipped, 2 - restored - failed);
    // A wrong password must not leave an empty or half-written file, so the target holds exactly
    // as many files as were restored.
    QCOMPARE(int(TreeBelow(target).size()), restored); // nothing of a refused or wrong entry
    if (failed > 0)
        QVERIFY(outcome.failureMessage().contains(u"\"p1.txt\": falsches Kennwort"_s));
    for (const QString &file : TreeBelow(target))
        QCOMPARE(readFile(target + u'/' + file), readFile(source + u'/' + file));
}

void TestArchiveExtractor::damagedEntryLeavesNoFileAndIsReported()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("bad.zip"));
    QVERIFY(MakeHostile(QStringLiteral("crc_mismatch"), archive, dir.path()));
    const QString target = dir.filePath(QStringLiteral("t"));
    writeFile(target + QStringLiteral("/a.txt"), QByteArray("the good backup"));
    // The inode identifies the file itself. If the extractor had put a new file in its place, the
    // number would change even with the same content.
    const quint64 inode = inodeOf(target + QStringLiteral("/a.txt"));

    ScriptedDecisions decisions;
    ExtractionRequest request = Request(archive, target);
    // Replacing is allowed from the start, so no question gets in the way. The good file must
    // survive because the new data fails its checksum, not because someone chose to keep it.
    request.overwrite = true;
    const ExtractionOutcome outcome = ArchiveExtractor::run(request, decisions);

    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.restored, 0);
    QCOMPARE(inodeOf(target + QStringLiteral("/a.txt")), inode);
    QCOMPARE(readFile(target + QStringLiteral("/a.txt")), QByteArray("the good backup"));
    QCOMPARE(TreeBelow(target), QStringList{u"a.txt"_s}); // no temporary file left
    QCOMPARE(outcome.failureMessage(),
             u"1 Datei konnte nicht extrahiert werden:\r\n\"a.txt\": die Daten im Zip-Archiv "
             "sind beschädigt (CRC-Fehler)"_s);
}

void TestArchiveExtractor::cancelInsideAnEntryLeavesNothing()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    // The size is 8 << 20, or 8388608 bytes, large enough for the extractor to ask many times for
    // a cancel while it writes this one entry.
    writeFile(source + QStringLiteral("/big.bin"), QByteArray(8 << 20, 'x'));
    writeFile(source + QStringLiteral("/small.txt"), QByteArray("small"));
    // The option -0 stores the data as it is. Deflated, eight megabytes of one letter would shrink
    // to a few kilobytes.
    QVERIFY(Run(QStringLiteral("zip"), {u"-q0"_s, u"../c.zip"_s, u"big.bin"_s, u"small.txt"_s},
                source));
    const QString target = dir.filePath(QStringLiteral("t"));

    ScriptedDecisions decisions;
    decisions.cancelAfterPolls = 10; // well inside the first entry's data
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(QStringLiteral("c.zip")), target), decisions);

    QCOMPARE(outcome.status, ExtractionOutcome::Status::Cancelled);
    // The cancelled entry is not counted, and the last check of this test makes sure that its
    // partial file is gone as well.
    QCOMPARE(outcome.restored, 0);
    QCOMPARE(decisions.numbers, QList<int>{1}); // the second entry never started
    QCOMPARE(TreeBelow(target), QStringList());
}

void TestArchiveExtractor::nameThatIsNotUtf8KeepsItsBytes()
{
    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(dir.filePath(QStringLiteral("src")));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src/sub"))));
    // The bytes 0xE9 and 0x81 are not valid UTF-8 where they stand, so the name cannot be turned
    // into a QString and back without loss. The paths in this test are therefore put together as
    // bytes.
    const QByteArray rawName("caf\xe9 \x81.txt"); // Latin-1, as an older system wrote it
    {
        QFile file;
        const QByteArray path = source + "/sub/" + rawName;
        // Opened with the raw bytes through fopen, since a QFile would want the name as a QString.
        // AutoCloseHandle closes the handle when the QFile goes at the end of the block, so the
        // content is on disk before zip reads it.
        FILE *raw = ::fopen(path.constData(), "wb");
        QVERIFY(raw);
        QVERIFY(file.open(raw, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write("bytes of a name");
    }
    QVERIFY(
        Run(QStringLiteral("zip"), {u"-qr"_s, u"../n.zip"_s, u"sub"_s}, QFile::decodeName(source)));

    ScriptedDecisions decisions;
    const QString target = dir.filePath(QStringLiteral("t"));
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(QStringLiteral("n.zip")), target), decisions);

    QCOMPARE(outcome.restored, 1);
    // The word struct is needed because the system header also declares a function called stat.
    struct stat status
    {
    };
    const QByteArray restored = QFile::encodeName(target) + "/sub/" + rawName;
    const int found = ::lstat(restored.constData(), &status);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    ::unlink(restored.constData());
    ::unlink(QByteArray(source + "/sub/" + rawName).constData());
    // Compared only after both files have been unlinked: a failed QCOMPARE returns at once and
    // would leave them in the temporary folder.
    QCOMPARE(found, 0);
    // The text "bytes of a name" has 15 characters.
    QCOMPARE(qint64(status.st_size), qint64(15));
    // Not under the name a guess at its code page gives.
    QVERIFY(!QFileInfo::exists(target + u"/sub/cafΘ ü.txt"_s));
}

// The names in the last column are both the files expected on disk and, behind "Extrahiere ", the
// status texts. Their order does not matter because the test sorts the texts before it compares
// them.
void TestArchiveExtractor::selections_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("patternText");
    QTest::addColumn<QStringList>("restored");

    using S = ExtractionRequest::Selection;
    const QString a = u"docs/a.txt"_s, b = u"docs/deep/b.txt"_s, bin = u"bin.dat"_s,
                  empty = u"empty.txt"_s;
    QTest::newRow("all") << int(S::All) << QStringList{} << QString()
                         << QStringList{bin, a, b, empty};
    QTest::newRow("marked") << int(S::Marked) << QStringList{b, bin} << QString()
                            << QStringList{bin, b};
    // Blanks and tabs separate the patterns, and those at the ends are ignored. *.TXT also finds
    // lower-case names and files in subfolders, such as docs/deep/b.txt.
    QTest::newRow("patterns, blanks around")
        << int(S::Patterns) << QStringList{} << u"  *.TXT \t bin.dat "_s
        << QStringList{a, b, empty, bin};
    // The star runs across a slash: docs/d* takes in docs/deep/b.txt, while docs/a.txt does not
    // begin with docs/d.
    QTest::newRow("pattern of a folder")
        << int(S::Patterns) << QStringList{} << u"docs/d*"_s << QStringList{b};
    // A text of blanks gives no pattern to match, and that means the whole archive and not
    // nothing.
    QTest::newRow("empty pattern text is every entry")
        << int(S::Patterns) << QStringList{} << u"   "_s << QStringList{bin, a, b, empty};
    // The opposite of the row before: there is a pattern, but no entry fits it, so the outcome is
    // NothingMatched and not Done.
    QTest::newRow("pattern matching nothing")
        << int(S::Patterns) << QStringList{} << u"*.doc"_s << QStringList{};
}

void TestArchiveExtractor::selections()
{
    QFETCH(int, selection);
    QFETCH(QStringList, marked);
    QFETCH(QString, patternText);
    QFETCH(QStringList, restored);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    WriteSourceTree(source);
    // With -D there are no folder entries, so what gets restored are the listed files and nothing
    // else.
    QVERIFY(Run(QStringLiteral("zip"),
                {u"-qrD"_s, u"../a.zip"_s, u"bin.dat"_s, u"docs"_s, u"empty.txt"_s}, source));
    ScriptedDecisions decisions;
    const QString target = dir.filePath(QStringLiteral("t"));
    ExtractionRequest request = Request(dir.filePath(QStringLiteral("a.zip")), target);
    request.selection = ExtractionRequest::Selection(selection);
    request.markedNames = marked;
    // The pattern text passes through splitPatterns in each row, also where the selection is All
    // or Marked and the text is empty.
    request.patterns = ArchiveExtractor::splitPatterns(patternText);
    const ExtractionOutcome outcome = ArchiveExtractor::run(request, decisions);

    QCOMPARE(outcome.status, restored.isEmpty() ? ExtractionOutcome::Status::NothingMatched
                                                : ExtractionOutcome::Status::Done);
    QCOMPARE(outcome.restored, int(restored.size()));
    // The total is known before the first entry and each entry is counted once.
    QCOMPARE(decisions.startedTotal, restored.isEmpty() ? -1 : int(restored.size()));
    // The numbers have to run from 1 up to the number of files without a gap, so folders and
    // entries left out do not use one up.
    QList<int> numbers;
    QStringList texts;
    for (int i = 0; i < int(restored.size()); ++i) {
        numbers.append(i + 1);
        texts.append(u"Extrahiere "_s + restored.at(i));
    }
    QCOMPARE(decisions.numbers, numbers);
    decisions.statusTexts.sort(); // in the order of the archive, which the file system chose
    texts.sort();
    QCOMPARE(decisions.statusTexts, texts);
    for (const QString &file : restored)
        QCOMPARE(readFile(target + u'/' + file), readFile(source + u'/' + file));
}

// Two ways out of the target are tried: entry names that lead elsewhere, and a link lying in the
// target where the archive has a folder. The folder outside has to stay empty in both cases.
void TestArchiveExtractor::nothingOutsideTheTarget()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString hostile = dir.filePath(QStringLiteral("hostile.zip"));
    QVERIFY(MakeHostile(QStringLiteral("hostile_names"), hostile, outside));
    const QString source = dir.filePath(QStringLiteral("src"));
    writeFile(source + QStringLiteral("/docs/a.txt"), QByteArray("through the link?"));
    QVERIFY(Run(QStringLiteral("zip"), {u"-qr"_s, u"../docs.zip"_s, u"docs"_s}, source));

    const QString target = dir.filePath(QStringLiteral("t"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QFile::link(outside, target + QStringLiteral("/docs"))); // planted by someone
    ScriptedDecisions decisions;
    ExtractionRequest request = Request(hostile, target);
    // Without this a file already in the target would lead to a question, and the scripted skip
    // would keep the extractor from writing.
    request.overwrite = true;
    const ExtractionOutcome fromHostile = ArchiveExtractor::run(request, decisions);
    request.archivePath = dir.filePath(QStringLiteral("docs.zip"));
    const ExtractionOutcome throughLink = ArchiveExtractor::run(request, decisions);

    // Read after both restores, so it covers the entry names as well as the link.
    QCOMPARE(TreeBelow(outside), QStringList());
    QVERIFY(fromHostile.restored > 0); // made harmless, not refused wholesale
    // The archive has one file, and it is reported with its reason. The link is neither followed
    // nor replaced by a folder.
    QCOMPARE(throughLink.failed, 1);
    QVERIFY(throughLink.failureMessage().contains(u"\"docs/a.txt\": im Zielordner steht"_s));
    QVERIFY(QFileInfo(target + QStringLiteral("/docs")).isSymLink()); // left as it was
}

void TestArchiveExtractor::unwritableTargetIsReported()
{
    // Permission bits do not stop root from writing, so the test would prove nothing. It is run
    // again without those rights, and a result of 0 means that the second run passed.
    if (ZipWriterTest::isRoot()) {
        QCOMPARE(ZipWriterTest::rerunUnprivileged("unwritableTargetIsReported"), 0);
        return;
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    writeFile(source + QStringLiteral("/a.txt"), QByteArray("a"));
    QVERIFY(Run(QStringLiteral("zip"), {u"-q"_s, u"../a.zip"_s, u"a.txt"_s}, source));
    const QString target = dir.filePath(QStringLiteral("t"));
    QVERIFY(QDir().mkpath(target));
    // The folder can still be read and entered but not written to, so the error comes when the
    // file is to be created and not when the target is looked up.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    ScriptedDecisions decisions;
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(QStringLiteral("a.zip")), target), decisions);
    // The right to write comes back before the first check, because a failed check returns at once
    // and the temporary folder has to be able to clear whatever lies in the target.
    QFile::setPermissions(target,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(outcome.failed, 1);
    QVERIFY(outcome.failureMessage().startsWith(
        u"1 Datei konnte nicht extrahiert werden:\r\n\"a.txt\": die Datei kann nicht geschrieben "
        "werden: "_s));
    QCOMPARE(TreeBelow(target), QStringList());
}

// The extractor has to find the right folder for each entry although neighbouring entries jump
// between a, b and their subfolders. One that held on to the last folder for too long would put
// files in the wrong place.
void TestArchiveExtractor::entriesGoingBackAndForthBetweenFolders()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src"));
    // In this order in the archive: folders left and entered again, deeper and back up.
    const QStringList files{u"a/1.txt"_s,   u"b/1.txt"_s, u"a/2.txt"_s,   u"a/x/3.txt"_s,
                            u"a/y/4.txt"_s, u"top.txt"_s, u"a/x/5.txt"_s, u"b/x/6.txt"_s};
    // The content is made from the file's own path, so a/1.txt and b/1.txt differ and a mix-up
    // cannot pass unnoticed.
    for (const QString &file : files)
        writeFile(source + u'/' + file, file.toUtf8().repeated(40), SourceTime);
    // Files named one by one on the command line are stored in that order, and without -r zip adds
    // no entries for their folders.
    QVERIFY(Run(QStringLiteral("zip"), QStringList{u"-q"_s, u"../order.zip"_s} + files, source));
    const QString target = dir.filePath(QStringLiteral("t"));

    ScriptedDecisions decisions;
    const ExtractionOutcome outcome = ArchiveExtractor::run(
        Request(dir.filePath(QStringLiteral("order.zip")), target), decisions);

    QCOMPARE(outcome.restored, int(files.size()));
    QCOMPARE(decisions.statusTexts.first(), u"Extrahiere a/1.txt"_s); // stored order kept
    QCOMPARE(decisions.statusTexts.last(), u"Extrahiere b/x/6.txt"_s);
    QStringList expected = TreeBelow(source);
    // The whole listing is compared, so a missing folder or one too many fails here even if the
    // files are right.
    QCOMPARE(TreeBelow(target), expected);
    for (const QString &file : files)
        QCOMPARE(readFile(target + u'/' + file), readFile(source + u'/' + file));
}

// A folder that was moved still exists under another name, while a removed one is gone; the
// extractor has to cope with either. Both cases run deflated and stored because the two kinds of
// data are read differently.
void TestArchiveExtractor::linkPlantedAfterTheFirstFile_data()
{
    QTest::addColumn<bool>("folderKept"); // moved aside inside the target, or removed
    QTest::addColumn<bool>("stored");     // zip -0: read whole without inflating
    QTest::newRow("folder moved aside, deflated") << true << false;
    QTest::newRow("folder moved aside, stored") << true << true;
    QTest::newRow("folder removed, deflated") << false << false;
    QTest::newRow("folder removed, stored") << false << true;
}

// Someone swaps a folder of the target for a link to elsewhere while the restore writes into it.
void TestArchiveExtractor::linkPlantedAfterTheFirstFile()
{
    QFETCH(bool, folderKept);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QString source = dir.filePath(QStringLiteral("src"));
    const QStringList files{u"docs/1.txt"_s, u"docs/2.txt"_s, u"docs/sub/3.txt"_s};
    for (const QString &file : files)
        writeFile(source + u'/' + file, file.toUtf8().repeated(30), SourceTime);
    QVERIFY(Run(QStringLiteral("zip"),
                QStringList{stored ? u"-q0"_s : u"-q"_s, u"../docs.zip"_s} + files, source));
    const QString target = dir.filePath(QStringLiteral("t"));

    ScriptedDecisions decisions;
    bool planted = false;
    // The swap happens as entry 2 starts. By then docs/1.txt is written and the extractor has
    // already worked in the folder docs, so a check made once at the beginning would not notice
    // the link.
    decisions.beforeEntry = [&](int number) {
        if (number != 2)
            return;
        const QString folder = target + QStringLiteral("/docs");
        // The link is made only if the folder is out of the way first. planted records whether
        // both steps worked; without that check the test could pass although nothing had been
        // swapped.
        planted = (folderKept ? QDir().rename(folder, target + QStringLiteral("/aside"))
                              : QDir(folder).removeRecursively()) &&
                  QFile::link(outside, folder);
    };
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(QStringLiteral("docs.zip")), target), decisions);

    QVERIFY(planted);
    QCOMPARE(TreeBelow(outside), QStringList());
    QVERIFY(QFileInfo(target + QStringLiteral("/docs")).isSymLink()); // left as it was
    // No file may vanish silently: what was not restored has to be counted as failed, 3 in total.
    QCOMPARE(outcome.restored + outcome.failed, int(files.size()));
    // Every file is either where the folder went, or reported.
    if (folderKept) {
        // All three files count as restored, and 2.txt lies in "aside". Writing follows the folder
        // itself to its new name and not the path, which now leads through the link.
        QCOMPARE(outcome.failed, 0);
        QCOMPARE(readFile(target + QStringLiteral("/aside/2.txt")),
                 readFile(source + QStringLiteral("/docs/2.txt")));
    } else {
        // The file 1.txt was restored before the folder went and stays in the count. The other two
        // have no folder left to go to, which gives 1 restored and 2 failed.
        QCOMPARE(outcome.restored, 1);
        QVERIFY(outcome.failureMessage().contains(u"\"docs/2.txt\""_s));
        QVERIFY(outcome.failureMessage().contains(u"\"docs/sub/3.txt\""_s));
    }
}

// Methods the extractor cannot unpack must be called by name in the reason, so that the user can
// tell an unsupported archive from a damaged one.
void TestArchiveExtractor::methodsUnpackedOrNamed_data()
{
    QTest::addColumn<QString>("method"); // 7z's name of the method
    QTest::addColumn<QString>("reason"); // empty: unpacked
    QTest::newRow("BZip2") << u"BZip2"_s << QString();
    QTest::newRow("Deflate64") << u"Deflate64"_s
                               << u"die Kompressionsmethode \"Deflate64\" wird nicht unterstützt"_s;
    QTest::newRow("LZMA") << u"LZMA"_s
                          << u"die Kompressionsmethode \"LZMA\" wird nicht unterstützt"_s;
    QTest::newRow("PPMd") << u"PPMd"_s
                          << u"die Kompressionsmethode \"PPMd\" wird nicht unterstützt"_s;
}

void TestArchiveExtractor::methodsUnpackedOrNamed()
{
    QFETCH(QString, method);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString source = dir.filePath(u"src"_s);
    // The sentence has 16 bytes, 64000 in all. Text that repeats like this shrinks well, so 7z has
    // no cause to store it uncompressed instead of using the method asked for.
    const QByteArray data = QByteArray("Packwart packt. ").repeated(4000);
    writeFile(source + u"/a.txt"_s, data, SourceTime);
    QVERIFY(
        Run(u"7z"_s, {u"a"_s, u"-tzip"_s, u"-mm="_s + method, u"../m.zip"_s, u"a.txt"_s}, source));
    ScriptedDecisions decisions;
    const QString target = dir.filePath(u"t"_s);
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(u"m.zip"_s), target), decisions);

    // Done says that the restore reached its end, not that the files were unpacked: the status is
    // the same when the single entry fails.
    QCOMPARE(outcome.status, ExtractionOutcome::Status::Done);
    if (reason.isEmpty()) {
        QCOMPARE(outcome.restored, 1);
        QCOMPARE(readFile(target + u"/a.txt"_s), data);
        return;
    }
    QCOMPARE(outcome.failed, 1);
    // value(0) gives an empty entry if nothing was noted, so the comparison fails with a message
    // instead of reading outside the list.
    QCOMPARE(outcome.notRestored.value(0).reason, reason);
    QCOMPARE(TreeBelow(target), QStringList());
}

void TestArchiveExtractor::foldersMadeForUnwrittenFilesAreRemoved()
{
    // "Keine" at the password prompt: the folders made for the encrypted files go again; the
    // folder the archive holds as an entry of its own stays.
    QTemporaryDir dir;
    const QString source = dir.filePath(u"src"_s);
    writeFile(source + u"/sub/deep/p1.txt"_s, QByteArray("first"));
    writeFile(source + u"/sub/p2.txt"_s, QByteArray("second"));
    QVERIFY(QDir(source).mkpath(u"kept"_s));
    // The option -D leaves out entries for sub and sub/deep, so these folders appear in the target
    // only as places for the two files.
    QVERIFY(Run(u"zip"_s, {u"-qrD"_s, u"-P"_s, u"SECRET"_s, u"../e.zip"_s, u"sub"_s}, source));
    // A second call without -D adds the empty folder as an entry of its own. It is not encrypted
    // and does not depend on a password.
    QVERIFY(Run(u"zip"_s, {u"-q"_s, u"../e.zip"_s, u"kept"_s}, source));
    ScriptedDecisions decisions;
    // A single reply covers both files; the folders sub and sub/deep are then empty and have to
    // go, the deeper one first.
    decisions.passwordReplies = {{PasswordAnswer::SkipAll, {}, false}};
    const QString target = dir.filePath(u"t"_s);
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(u"e.zip"_s), target), decisions);

    QCOMPARE(outcome.skipped, 2);
    QCOMPARE(TreeBelow(target), QStringList{u"kept/"_s});
}

// Seven files kept back: each is handed on as it happens, the report names the first five.
void TestArchiveExtractor::reportNamesTheFirstFew()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"src"_s);
    const QString target = dir.filePath(u"t"_s);
    QStringList names;
    for (int i = 1; i <= 7; ++i) {
        names.append(u"f%1.txt"_s.arg(i));
        writeFile(source + u'/' + names.last(), QByteArray("neu"), SourceTime);
        // Each file is in the target already with different content, so each of the seven entries
        // leads to a question.
        writeFile(target + u'/' + names.last(), QByteArray("alt"), SourceTime);
    }
    QVERIFY(Run(u"zip"_s, QStringList{u"-q"_s, u"../s.zip"_s} + names, source));
    ScriptedDecisions decisions; // "Nein" to every replace question
    const ExtractionOutcome outcome =
        ArchiveExtractor::run(Request(dir.filePath(u"s.zip"_s), target), decisions);

    QCOMPARE(outcome.skipped, 7);
    QStringList expected;
    for (const QString &name : std::as_const(names))
        expected.append(name + u"\tdie vorhandene Datei wurde behalten"_s);
    // All seven names arrive here in the order of the archive, although the outcome keeps fewer.
    // Whoever needs the full list has to collect it from these calls.
    QCOMPARE(decisions.notRestored, expected);
    // The outcome stops collecting at this limit, which is 5 in the report below, so its size does
    // not grow with the number of files kept back.
    QCOMPARE(outcome.notRestored.size(), ExtractionOutcome::ShownNames);
    QString report = u"7 Dateien wurden übersprungen:"_s;
    for (int i = 1; i <= 5; ++i)
        report += u"\r\n\"f%1.txt\": die vorhandene Datei wurde behalten"_s.arg(i);
    // The dots stand for files 6 and 7, and the closing line still gives the full counts.
    report += u"\r\n...\r\n0 von 7 Dateien extrahiert, 7 übersprungen, 0 nicht extrahiert"_s;
    QCOMPARE(outcome.reportText(dir.filePath(u"s.zip"_s), target), report);
    // Keeping one's own files is no problem, not even when nothing at all was restored.
    QVERIFY(!outcome.hasProblem());
}

// A restore of a million files must fit in a few hundred megabytes: beyond what a restore of
// two files needs (its buffers, in use from the first file on), it keeps the compact directory
// records, and no record of each file, whether restored or kept back. Every file kept back is
// still handed on as it happens.
void TestArchiveExtractor::restoreKeepsLittlePerEntry_data()
{
    // In the second case the restore also passes a reason for each file to entryNotRestored, so it
    // shows whether those reasons pile up inside the extractor.
    QTest::addColumn<bool>("existing"); // every file is there already and is kept
    QTest::newRow("restored") << false;
    QTest::newRow("every file kept") << true;
}

void TestArchiveExtractor::restoreKeepsLittlePerEntry()
{
    QFETCH(bool, existing);
    constexpr int Files = 3000;
    constexpr quint64 MaxBytesPerEntry = 200;
    // Records nothing itself, so that all the heap it sees is the restore's.
    class PeakWatch : public ExtractionDecisions
    {
    public:
        // Taken when the object is made, so the first value is the level before the restore and
        // the later ones can only raise it.
        quint64 peak = heapInUse();
        int notRestored = 0;
        ReplaceAnswer replace(const ReplaceQuestion &) override { return ReplaceAnswer::Skip; }
        PasswordReply password(const QString &, bool, int) override { return {}; }
        // The heap is looked at whenever an entry starts, which catches memory that grows along
        // the way and is released before the end.
        void entryStarted(int, const QString &) override { peak = std::max(peak, heapInUse()); }
        void entryNotRestored(const NotRestoredEntry &) override { ++notRestored; }
    };
    QTemporaryDir dir;
    // The growth of the restore's heap over its first entries: what it needs per entry.
    const auto growth = [&dir, existing](int files) {
        // The largest value of the type marks an archive that could not be made or a restore with
        // wrong counts; no real growth comes near it.
        constexpr quint64 Failed = std::numeric_limits<quint64>::max();
        const QString archive = dir.filePath(QStringLiteral("%1.zip").arg(files));
        if (!MakeManyEntries(archive, files))
            return Failed;
        const QString target = dir.filePath(QStringLiteral("t%1").arg(files));
        // A first restore fills the target, so the measured one finds each file in place. It has
        // its own watch and does not enter into the measurement.
        if (existing) {
            PeakWatch first;
            if (ArchiveExtractor::run(Request(archive, target), first).restored != files)
                return Failed;
        }
        PeakWatch decisions;
        // Read from the fresh watch after the preparations, so that building the archive and
        // filling the target are not charged to the restore.
        const quint64 before = decisions.peak;
        const ExtractionOutcome outcome =
            ArchiveExtractor::run(Request(archive, target), decisions);
        decisions.peak = std::max(decisions.peak, heapInUse()); // with what the outcome keeps
        const bool allThere = existing ? outcome.skipped == files && decisions.notRestored == files
                                       : outcome.restored == files;
        // The counts are checked together with the memory: a restore that did little work would
        // otherwise look thrifty.
        return allThere ? decisions.peak - before : Failed;
    };
    // Two files already use the buffers and whatever else is needed once. Comparing with them
    // leaves the part that grows with the number of entries.
    const quint64 two = growth(2);
    const quint64 many = growth(Files);
    // Both results are checked before the arithmetic below, where adding to the largest value
    // would wrap around to a small limit.
    QVERIFY(two < std::numeric_limits<quint64>::max());
    QVERIFY(many < std::numeric_limits<quint64>::max());
    // Looks at the last file as a sample: number 2999 lies in folder 2999 / 100 = 29, hence d029.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("t3000/d029/f002999.txt"))),
             QByteArray("entry 2999 ").repeated(3));
    // Every hundred files have a folder, so 3000 files make 3030 entries. At 200 bytes each, the
    // large restore may use 606000 bytes more than the small one.
    const quint64 entries = Files + Files / 100;
    // The message subtracts the smaller of the two values, so it gives 0 instead of a huge
    // unsigned number if the large restore needed less.
    QVERIFY2(
        many < two + MaxBytesPerEntry * entries,
        qPrintable(QStringLiteral("%1 bytes per entry").arg((many - qMin(many, two)) / entries)));
}

// The windows' restore runs on a thread of its own: its questions and its progress reach the
// window's thread, the answers come back, and the newest position is what is shown last.
void TestArchiveExtractor::restoreOnAWorkerThreadAsksTheWindowThread()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"src"_s);
    const QStringList files = WriteSourceTree(source);
    QVERIFY(Run(u"zip"_s, {u"-qrX"_s, u"../a.zip"_s, u"."_s}, source));
    const QString target = dir.filePath(u"t"_s);
    // One file is there already and five years older, so exactly one question has to cross from
    // the worker to this thread and its answer has to travel back.
    writeFile(target + u"/docs/a.txt"_s, QByteArray("mine"), SourceTime.addYears(-5));

    ScriptedDecisions decisions;
    decisions.replaceAnswers = {ReplaceAnswer::Replace};
    // This object belongs to the test's thread and tells the queue where the calls are to be
    // carried out. It is declared before the queue and so outlives it.
    QObject windowSide;
    QueuedExtractionDecisions queued(decisions, &windowSide);
    ExtractionOutcome outcome;
    // The lambda uses local variables by reference, and outcome is read right after the call. That
    // is sound because the call comes back when the restore has ended.
    runOnWorkerThread([&] {
        outcome = ArchiveExtractor::run(Request(dir.filePath(u"a.zip"_s), target), queued);
    });

    QCOMPARE(outcome.restored, int(files.size()));
    QCOMPARE(decisions.replaceQuestions.size(), 1);
    QCOMPARE(readFile(target + u"/docs/a.txt"_s), readFile(source + u"/docs/a.txt"_s));
    QVERIFY(!decisions.askedOn.isEmpty());
    // Replace questions and progress must all have been carried out on the thread that owns the
    // windows.
    for (QThread *thread : std::as_const(decisions.askedOn))
        QCOMPARE(thread, QThread::currentThread());
    QVERIFY(decisions.polledOn != nullptr);
    // Polling for a cancel is different: it is asked on the worker itself and does not wait for
    // the window's thread.
    QVERIFY(decisions.polledOn != QThread::currentThread());
    QCOMPARE(decisions.startedTotal, int(files.size()));
    // Only the last number is compared with the total, not the whole sequence: what counts is that
    // the display ends on the newest position.
    QCOMPARE(decisions.numbers.constLast(), int(files.size()));
}

// What the windows throw while they show the progress ends the restore and reaches the caller;
// no file of the entry being restored is left behind.
void TestArchiveExtractor::failureWhileShowingProgressEndsTheRestore()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(u"src"_s);
    WriteSourceTree(source);
    QVERIFY(Run(u"zip"_s, {u"-qrX"_s, u"../a.zip"_s, u"."_s}, source));
    const QString target = dir.filePath(u"t"_s);

    ScriptedDecisions decisions;
    // Throws on the test's thread as soon as the first entry is shown, while the extractor is at
    // work on the other thread. The exception therefore has to be carried across and cannot simply
    // unwind into run.
    decisions.beforeEntry = [](int) { throw std::runtime_error("Fenster weg"); };
    QObject windowSide;
    QueuedExtractionDecisions queued(decisions, &windowSide);
    QString thrown;
    try {
        runOnWorkerThread(
            [&] { ArchiveExtractor::run(Request(dir.filePath(u"a.zip"_s), target), queued); });
        // Hands on what was thrown while a call was carried out. The worker call stands in the
        // same try block, so the test accepts the exception from either of the two.
        queued.rethrowFailure();
    } catch (const std::runtime_error &error) {
        thrown = QString::fromUtf8(error.what());
    }
    QCOMPARE(thrown, u"Fenster weg"_s);
    // Files that were finished before the failure may stay, but each has to match its source in
    // full. A half-written one would differ.
    for (const QString &file : TreeBelow(target))
        QVERIFY2(readFile(target + u'/' + file) == readFile(source + u'/' + file),
                 qPrintable(file));
}

// Runs the class under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestArchiveExtractor)
#include "tst_archiveextractor.moc"
