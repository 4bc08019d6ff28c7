/*
 * Runs whole archive jobs through BackupEngine and checks what they leave behind: protocol rows,
 * the archive as outside tools read it, the job's LastDir and the register of last backups. init
 * gives each test function and data row a new temporary folder, protocol and engine, with the tree
 * D as the usual source and Ziel/Sich.zip as the usual archive. A test fills a job, starts it with
 * run, which empties the protocol first, and compares rows with the expected text. Changes in the
 * middle of a run come in through the observer's hooks, so those tests depend on when the engine
 * calls them.
 */
#include "common/TestFiles.h"
#include "common/ZipWriterTest.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/BackupEngine.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTexts.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TArchiveJob.h"
#include "core/settings/TSettings.h"
#include "core/util/FileDescriptor.h"
#include "core/util/PackwartError.h"
#include "enginerun_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace EngineTest;

namespace {

// Standard output and error are joined, so a Python traceback appears in the failed comparison in
// place of the expected text. A script that has not ended after 60 seconds yields only what it has
// printed by then.
QString pythonResult(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(u"python3"_s, QStringList{u"-c"_s, script} + arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .trimmed();
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once for each row, with init before every run. The private members are the fixture that these
// runs work on.
class TestArchiveRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createNewThenUpdate();
    void storedNamesAndSourcePaths_data();
    void storedNamesAndSourcePaths();
    void verifyCodes_data();
    void verifyCodes();
    void verificationLeavesTemporaryFolderAlone();
    void verificationKeepsTheProtocolOrder();
    void updateOfAFileThatIsNoArchiveRaises();
    void sameFileThroughTwoSources();
    void verificationComparesTheEntryOfItsOwnName();
    void cancelAfterFolderSourceRecordsNothing();
    void cancelDuringWriteKeepsArchive();
    void nothingToStoreKeepsArchive_data();
    void nothingToStoreKeepsArchive();
    void specialFilesArePassedOver();
    void vanishedSourceIsAProblem_data();
    void vanishedSourceIsAProblem();
    void unreadableSourceIsAProblem_data();
    void unreadableSourceIsAProblem();
    void readOnlyTargetRaisesAndKeepsArchive();
    void fullDiskRaisesAndKeepsArchive();
    void missingSourceIsAProblem_data();
    void missingSourceIsAProblem();
    void unreadableSubfolderIsAProblem_data();
    void unreadableSubfolderIsAProblem();
    void sameStoredNameIsAProblem_data();
    void sameStoredNameIsAProblem();
    void twoPatternsOfOneListStoreOnce();
    void changedWhileStoredIsAProblem();
    void archiveOutsideTargetFolderRaises_data();
    void archiveOutsideTargetFolderRaises();
    void targetFolderThatCannotBeMadeRaises();
    void nonUtf8NameIsStoredAndVerified();
    void nulInSourcePathEndsTheWalk();
    void controlCharacterNamesAreStoredAndVerified();
    void updateStoresChangedNamesThatAreNotUtf8();
    void hiddenFileSourceIsAlwaysStored_data();
    void hiddenFileSourceIsAlwaysStored();
    void hiddenFoldersAreEnteredInBothModes_data();
    void hiddenFoldersAreEnteredInBothModes();
    void deadLinksAreCountedInTheSummary();
    void recordsTheFolderItWroteInto();

private:
    bool run(TArchiveJob &job);
    // Protocol rows as "source|action|verify text", the temporary folder written as "T".
    QStringList rows() const;
    // Done to a.txt (size bytes of "a") or the archive between zipping and verifying.
    void applyTamper(const QString &tamper, const QString &source, int size);
    QString tree() const { return m_temp->filePath(u"D"_s); }
    QString target() const { return m_temp->filePath(u"Ziel"_s); }
    QString zipPath() const { return target() + u"/Sich.zip"_s; }
    // Makes a file under its name's bytes below the tree, with its name as content.
    void makeNativeFile(const QByteArray &relative);
    // The archive's files as Python's zipfile reads them: name bytes -> data (folders left out).
    QHash<QByteArray, QByteArray> archivedFiles();

    // Holds the source tree, the target folder and the engine's temporary folder. Destroying the
    // object deletes them all, which is why tests that take permissions away give them back before
    // they end.
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<ProtocolList> m_protocol;
    std::unique_ptr<BackupEngine> m_engine;
    // Its hooks often capture a test's local variables by reference, so they may only be called
    // while that test runs. init replaces the whole observer before the next one.
    ScriptedObserver m_observer;
};

// Qt Test calls this before each test function and each data row, so no test finds files, rows or
// hooks of the one before it.
void TestArchiveRun::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // Each file holds its own relative path as content: a.txt holds the five bytes "a.txt",
    // Sub/c.txt the nine bytes "Sub/c.txt". The entries of these files therefore differ from each
    // other, and a mix-up shows.
    makeTree(tree(), {u"a.txt"_s, u"b.txt"_s, u"Sub/c.txt"_s});
    m_protocol = std::make_unique<ProtocolList>();
    // The engine writes into the same list that run clears and rows reads. Settings and register
    // are not made anew here, so a test that expects the register unchanged compares it with a
    // copy taken earlier in that test.
    m_engine = std::make_unique<BackupEngine>(*m_protocol, settings(), lastBackupRegister());
    // The assignment drops the hooks, lists, counters and the cancel flag of the last test.
    // Without it a cancel flag once set would stop the next run as well.
    m_observer = ScriptedObserver();
    m_engine->setObserver(&m_observer);
    // Where the verification once wrote its copies; it must stay as it is.
    settings().ZipTempDir = m_temp->filePath(u"tmp/"_s);
    QVERIFY(QDir().mkpath(settings().ZipTempDir));
}

// Clearing rows and counters first makes every check after a run speak of that run alone, also
// when a test runs several jobs. The result is false for a cancelled run; a PackwartError passes
// through to the test.
bool TestArchiveRun::run(TArchiveJob &job)
{
    m_protocol->clear();
    m_protocol->resetCounters();
    return m_engine->runArchiveJob(job);
}

QStringList TestArchiveRun::rows() const
{
    QStringList result;
    for (qsizetype row = 0; row < m_protocol->count(); ++row) {
        const ProtocolLine entry = m_protocol->at(row);
        // With the temporary folder cut down to "T" the expected rows can be fixed text: the file
        // D/a.txt in it, stored but not verified, reads "T/D/a.txt|hinzugefügt|nein".
        result.append(QString(entry->SourceFile).replace(m_temp->path(), u"T"_s) + u'|' +
                      actionText(entry->Action) + u'|' + verifyText(entry->Verified));
        // The archive's path is added only where it is not the usual one, so a row that names a
        // wrong archive fails the comparison while normal rows stay short.
        if (entry->ZipFile != zipPath())
            result.last() += u"|in "_s + entry->ZipFile;
    }
    return result;
}

// Takes one job through its life: two create-new runs with the same result, an update that stores
// only what is new or changed, and an update with nothing to do. Verification is off, so the
// verify text is "nein" throughout.
void TestArchiveRun::createNewThenUpdate()
{
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree());
    for (int pass = 0; pass < 2; ++pass) { // a second create-new run makes the archive anew
        QVERIFY(run(*job));
        QCOMPARE(rows(),
                 (QStringList{u"T/D/a.txt|hinzugefügt|nein"_s, u"T/D/b.txt|hinzugefügt|nein"_s,
                              u"T/D/Sub/c.txt|hinzugefügt|nein"_s}));
        QCOMPARE(protocolSummary(m_protocol->PackedFiles, m_protocol->VerifiedFiles,
                                 m_protocol->Problems),
                 u"Dateien gepackt: 3"_s);
    }
    ZipWriterTest::ToolListing listing;
    const QString error = ZipWriterTest::checkWithTools(zipPath(), &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // In this listing "Sub/" comes first, since a capital "S" sorts before "a" by character code.
    // It also holds the subfolder's own entry, for which the protocol has no row.
    QCOMPARE(listing.names, (QStringList{u"Sub/"_s, u"Sub/c.txt"_s, u"a.txt"_s, u"b.txt"_s}));
    QCOMPARE(job->LastDir, target() + u'/');
    QVERIFY(job->LastTime.isValid());
    QVERIFY(lastBackupRegister().lines().join(u'\n').contains(u"Sich.zip="_s + target() + u'/'));

    job->CreateNew = false;
    // Ten seconds ahead puts the new time clearly past the stored one. The basic time field of the
    // ZIP format counts in steps of two seconds, so a change made right after the first run could
    // otherwise look as old as the entry.
    TestFiles::writeFile(tree() + u"/b.txt"_s, "changed b",
                         QDateTime::currentDateTime().addSecs(10));
    // Sub/a.txt is new, although the archive holds another a.txt.
    makeTree(tree(), {u"Sub/d.txt"_s, u"Sub/a.txt"_s});
    QVERIFY(run(*job));
    QCOMPARE(rows(),
             (QStringList{u"T/D/b.txt|aktualisiert|nein"_s, u"T/D/Sub/a.txt|hinzugefügt|nein"_s,
                          u"T/D/Sub/d.txt|hinzugefügt|nein"_s}));
    QVERIFY(ZipWriterTest::checkWithTools(zipPath()).isEmpty());

    // Taken before a run that finds every file up to date. Equal bytes afterwards show that such
    // an update does not touch the archive's content, not even to write the same entries again.
    const QByteArray before = TestFiles::readFile(zipPath());
    QVERIFY(run(*job));
    QCOMPARE(rows(), QStringList());
    QCOMPARE(TestFiles::readFile(zipPath()), before);
}

// Crosses the three kinds of source with short and full stored names. A folder source without
// wildcards also stores an entry for the subfolder, "Sub/"; a wildcard walk stores just the files
// it matches, so that name is missing from its rows. A file source with a short name loses its
// folders: Sub/c.txt becomes "c.txt".
void TestArchiveRun::storedNamesAndSourcePaths_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fullPaths");
    QTest::addColumn<QStringList>("names"); // "D/" stands for the tree's full path without "/"
    QTest::addColumn<QStringList>("sources");
    const QStringList allSources{u"T/D/a.txt"_s, u"T/D/b.txt"_s, u"T/D/Sub/c.txt"_s};
    QTest::newRow("folder") << u"folder"_s << false
                            << QStringList{u"a.txt"_s, u"b.txt"_s, u"Sub/"_s, u"Sub/c.txt"_s}
                            << allSources;
    QTest::newRow("folder, full paths")
        << u"folder"_s << true
        << QStringList{u"D/a.txt"_s, u"D/b.txt"_s, u"D/Sub/"_s, u"D/Sub/c.txt"_s} << allSources;
    QTest::newRow("wildcard walk")
        << u"walk"_s << false << QStringList{u"a.txt"_s, u"b.txt"_s, u"Sub/c.txt"_s} << allSources;
    QTest::newRow("wildcard walk, full paths")
        << u"walk"_s << true << QStringList{u"D/a.txt"_s, u"D/b.txt"_s, u"D/Sub/c.txt"_s}
        << allSources;
    QTest::newRow("file") << u"file"_s << false << QStringList{u"c.txt"_s}
                          << QStringList{u"T/D/Sub/c.txt"_s};
    QTest::newRow("file, full paths")
        << u"file"_s << true << QStringList{u"D/Sub/c.txt"_s} << QStringList{u"T/D/Sub/c.txt"_s};
}

void TestArchiveRun::storedNamesAndSourcePaths()
{
    QFETCH(QString, kind);
    QFETCH(bool, fullPaths);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sources);
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    if (kind == u"folder")
        addFolder(*job, tree(), fullPaths);
    else if (kind == u"walk")
        addFolder(*job, tree(), fullPaths, u"*.txt"_s);
    else
        addFile(*job, tree() + u"/Sub/c.txt"_s, fullPaths);
    QVERIFY(run(*job));

    ZipWriterTest::ToolListing listing;
    const QString error = ZipWriterTest::checkWithTools(zipPath(), &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList stored = listing.names;
    // Full stored names have no leading slash, hence mid(1). For a tree at /x/D the entry
    // "x/D/Sub/c.txt" becomes "D/Sub/c.txt", as the data rows write it; short names do not contain
    // that prefix and stay as they are.
    stored.replaceInStrings(tree().mid(1) + u'/', u"D/"_s);
    // Both lists are sorted because only the set of stored names counts here. The protocol rows
    // below are compared in their order.
    stored.sort();
    names.sort();
    QCOMPARE(stored, names);
    QStringList expectedRows;
    for (const QString &source : sources)
        expectedRows.append(source + u"|hinzugefügt|OK"_s);
    QCOMPARE(rows(), expectedRows);
}

// Each row names a change, the verify text it must give for a.txt, and the counters. Two files,
// a.txt and b.txt, are in the job. A bad source still counts as verified, with a problem: 2
// verified, 1 of them a problem. A missing or damaged entry counts as a problem but not as
// verified, so only b.txt is left: 1 verified, 0 of them a problem.
void TestArchiveRun::verifyCodes_data()
{
    // Done to a.txt or the archive right before verifying; "large:" makes a.txt 3 MiB.
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("code"); // verify text of a.txt
    QTest::addColumn<int>("problems");
    QTest::addColumn<int>("verified");
    QTest::addColumn<int>("verifiedProblems"); // the problems among the verified files
    QTest::newRow("unchanged") << QString() << u"OK"_s << 0 << 2 << 0;
    QTest::newRow("read-only source") << u"readonly"_s << u"OK"_s << 0 << 2 << 0;
    QTest::newRow("changed after zipping") << u"change"_s << u"FEHLER!"_s << 1 << 2 << 1;
    QTest::newRow("grown after zipping") << u"grow"_s << u"FEHLER!"_s << 1 << 2 << 1;
    QTest::newRow("shrunk after zipping") << u"shrink"_s << u"FEHLER!"_s << 1 << 2 << 1;
    // The entry is compared piece by piece as it is read: a difference in the first piece and
    // one right behind its end (the row above changes the short last piece).
    QTest::newRow("changed in the first byte") << u"change@0"_s << u"FEHLER!"_s << 1 << 2 << 1;
    // Offset 32768 is the first byte of the second piece. The 100000 bytes of a.txt make three
    // full pieces, 98304 bytes, and a last one of 1696 bytes, where the plain "change" row puts
    // its difference.
    QTest::newRow("changed behind the first piece")
        << u"change@32768"_s << u"FEHLER!"_s << 1 << 2 << 1;
    QTest::newRow("source gone") << u"remove"_s << u"Original: Lesefehler!"_s << 1 << 2 << 1;
    // Opening a FIFO for reading normally waits until someone opens it for writing. That the run
    // ends at all shows that the verification does not get stuck on one.
    QTest::newRow("source now a FIFO") << u"fifo"_s << u"Original: Lesefehler!"_s << 1 << 2 << 1;
    QTest::newRow("entry gone") << u"deleteEntry"_s << u"nicht gefunden!"_s << 1 << 1 << 0;
    QTest::newRow("entry damaged")
        << u"corruptEntry"_s << u"Zip-Datei: Lesesfehler!"_s << 1 << 1 << 0;
    // A damaged entry is what counts, whatever the source holds.
    QTest::newRow("entry damaged, source changed")
        << u"corruptEntry+change@0"_s << u"Zip-Datei: Lesesfehler!"_s << 1 << 1 << 0;
    QTest::newRow("entry damaged, source gone")
        << u"corruptEntry+remove"_s << u"Zip-Datei: Lesesfehler!"_s << 1 << 1 << 0;
    // An entry of more than a mebibyte is inflated as a stream, not in one go.
    QTest::newRow("large, unchanged") << u"large:"_s << u"OK"_s << 0 << 2 << 0;
    QTest::newRow("large, changed in the last byte")
        << u"large:change"_s << u"FEHLER!"_s << 1 << 2 << 1;
    QTest::newRow("large, grown") << u"large:grow"_s << u"FEHLER!"_s << 1 << 2 << 1;
    QTest::newRow("large, entry damaged")
        << u"large:corruptEntry"_s << u"Zip-Datei: Lesesfehler!"_s << 1 << 1 << 0;
    // An archive that cannot be listed: no file could be checked, every one is a problem.
    QTest::newRow("archive unreadable")
        << u"garbage"_s << u"Zip-Archiv: Lesefehler!"_s << 2 << 0 << 0;
}

// Carries out a single step; verifyCodes calls it once for each part of a data row. A step it does
// not know changes nothing, which is how "readonly" passes through: those permissions are set
// before the run.
void TestArchiveRun::applyTamper(const QString &tamper, const QString &source, int size)
{
    // The size stays the same and only the last byte differs, so comparing sizes would not be
    // enough to notice it.
    if (tamper == u"change")
        TestFiles::writeFile(source, QByteArray(size - 1, 'a') + 'b');
    else if (tamper.startsWith(u"change@")) {
        QByteArray changed(size, 'a');
        // mid(7) skips "change@" and leaves the offset: "change@32768" sets byte 32768. The offset
        // must be below size.
        changed[tamper.mid(7).toInt()] = 'b';
        TestFiles::writeFile(source, changed);
    } else if (tamper == u"shrink")
        TestFiles::writeFile(source, QByteArray(size - 1, 'a'));
    else if (tamper == u"grow")
        TestFiles::writeFile(source, QByteArray(size + 1, 'a'));
    else if (tamper == u"remove")
        QVERIFY(QFile::remove(source));
    else if (tamper == u"fifo")
        QVERIFY(QFile::remove(source) &&
                ::mkfifo(QFile::encodeName(source).constData(), 0644) == 0);
    else if (tamper == u"deleteEntry")
        QCOMPARE(QProcess::execute(u"zip"_s, {u"-qd"_s, zipPath(), u"a.txt"_s}), 0);
    else if (tamper == u"garbage")
        TestFiles::writeFile(zipPath(), "no archive");
    else if (tamper == u"corruptEntry") {
        // Flip a byte inside the entry's compressed data, so that its CRC cannot match.
        const QString script =
            u"import sys, zipfile\n"
            u"z = zipfile.ZipFile(sys.argv[1]); i = z.getinfo('a.txt'); z.close()\n"
            u"f = open(sys.argv[1], 'r+b'); f.seek(i.header_offset + 26)\n"
            u"n, e = int.from_bytes(f.read(2), 'little'), int.from_bytes(f.read(2), 'little')\n"
            u"p = i.header_offset + 30 + n + e + i.compress_size // 2; f.seek(p); b = "
            u"f.read(1)\n"
            u"f.seek(p); f.write(bytes([b[0] ^ 0xFF])); f.close(); print('ok')"_s;
        // The script finds the data through the entry's local header: 30 fixed bytes, then the
        // name and the extra field, whose lengths stand at offset 26. It takes them from there
        // because the extra field in the central directory may have another length. With the
        // header at 0, a 5 byte name, no extra field and 200 compressed bytes, it flips the byte
        // at 30 + 5 + 0 + 100 = 135.
        QCOMPARE(pythonResult(script, {zipPath()}), u"ok"_s);
    }
}

// Writes a.txt in the wanted size, runs a verifying job and lets the observer's hook make the
// change between writing and comparing. The archive thus holds the old state and the verification
// meets the new one.
void TestArchiveRun::verifyCodes()
{
    QFETCH(QString, tamper);
    QFETCH(QString, code);
    QFETCH(int, problems);
    QFETCH(int, verified);
    QFETCH(int, verifiedProblems);
    const QString source = tree() + u"/a.txt"_s;
    // 3 MiB is above the mebibyte from which entries are inflated as a stream, and 100000 bytes
    // are below it, so the data rows reach both ways of reading.
    const int size = tamper.startsWith(u"large:") ? 3 * 1024 * 1024 : 100000;
    TestFiles::writeFile(source, QByteArray(size, 'a'));
    if (tamper == u"readonly")
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ReadOther));
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    // Wildcards without recursion leave Sub/c.txt out, so exactly a.txt and b.txt are stored. The
    // counters in the data rows rest on that.
    addFolder(*job, tree(), false, u"*.txt"_s, false);

    // Called when the overall bar is paused: the archive is complete, and the two files waiting
    // for verification are already listed. A failing check in here leaves only the hook, not the
    // test function.
    m_observer.beforeVerification = [&] {
        QCOMPARE(m_engine->verificationList().size(), size_t(2));
        // "corruptEntry+change@0" gives two steps, and "large:corruptEntry" gives one. "large:"
        // alone leaves an empty string, which yields no step, so the file is verified unchanged.
        for (const QString &step :
             QString(tamper).remove(u"large:"_s).split(u'+', Qt::SkipEmptyParts))
            applyTamper(step, source, size);
    };
    QVERIFY(run(*job));
    // b.txt is never changed and must stay "OK" whatever happens to a.txt. Only an archive that
    // cannot be listed gives both files the same error.
    QCOMPARE(rows(),
             (QStringList{u"T/D/a.txt|hinzugefügt|"_s + code,
                          u"T/D/b.txt|hinzugefügt|"_s + (tamper == u"garbage" ? code : u"OK"_s)}));
    QCOMPARE(m_protocol->Problems, problems);
    QCOMPARE(m_protocol->ProblemFlag, problems > 0);
    QCOMPARE(m_protocol->VerifiedFiles, verified);
    QCOMPARE(m_protocol->VerifiedProblems, verifiedProblems);
    // The bar is paused for the verification and set back to normal after it, with no other state
    // in between. The hook above hangs on the first of these two.
    QCOMPARE(m_observer.states, (QList<TProgressBarState>{TProgressBarState::pbsPaused,
                                                          TProgressBarState::pbsNormal}));
    // value(0) gives an empty string for an empty list, so a missing status text fails the
    // comparison instead of reading past the end.
    QCOMPARE(m_observer.statusTexts.value(0), u"Erstelles Zip-Archiv verifizieren ..."_s);
    QVERIFY(m_observer.statusHides > 0);
    QVERIFY(!m_engine->verifyFlag());
    // Nothing was left in the temporary folder, which stays.
    QVERIFY(QFileInfo(m_temp->filePath(u"tmp"_s)).isDir());
    QCOMPARE(QDir(m_temp->filePath(u"tmp"_s))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestArchiveRun::verificationLeavesTemporaryFolderAlone()
{
    // Entries are compared as they are read: no copy and no folder appears while the files
    // are verified, and folders someone else made there stay untouched.
    const QString tempRoot = m_temp->filePath(u"tmp"_s);
    const QDateTime now = QDateTime::currentDateTime();
    QStringList foreign;
    for (int second = 0; second < 3; ++second) {
        // Names folders after this second and the next two, each with a file in it, so that
        // folders with a time in their name already stand there while the run goes on.
        foreign.append(u"Tmp-"_s + now.addSecs(second).toString(u"yyMMddhhmmss"_s));
        makeTree(tempRoot, {foreign.last() + u"/fremd.txt"_s});
    }
    // entryList returns names in sorted order by default, so the expected list needs the same
    // order for the comparison further down.
    std::sort(foreign.begin(), foreign.end());
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree());
    QStringList seen;
    // Looks into the temporary folder at every status text and collects each unknown name once.
    // Something that existed only for a while during the verification is caught this way, where a
    // look after the run would find nothing.
    m_observer.onStatusText = [&](const QString &) {
        const QStringList present =
            QDir(tempRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &name : present) {
            if (!foreign.contains(name) && !seen.contains(name))
                seen.append(name);
        }
    };
    QVERIFY(run(*job));
    // Makes the empty list below meaningful: if no file had been verified, hardly any look into
    // the folder would have taken place.
    QCOMPARE(m_protocol->VerifiedFiles, 3);
    QCOMPARE(seen, QStringList());
    QStringList left = QDir(tempRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(left, foreign);
    for (const QString &name : std::as_const(foreign))
        QVERIFY(QFile::exists(tempRoot + u'/' + name + u"/fremd.txt"_s));
}

void TestArchiveRun::verificationKeepsTheProtocolOrder()
{
    // Enough files of mixed sizes for the worker threads to finish out of order; every result
    // and every file's status line still arrive in the protocol's order.
    const QString folder = m_temp->filePath(u"V"_s);
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        names.append(u"f%1.dat"_s.arg(i, 3, 10, QLatin1Char('0')));
        // Neighbouring sizes differ widely: f000.dat is empty, f001.dat has 9001 bytes, f009.dat
        // has 81009 and f010.dat only 10. A small file can therefore be finished long before a big
        // one that comes earlier in the list.
        TestFiles::writeFile(folder + u'/' + names.last(),
                             QByteArray((i % 10) * 9000 + i, char('a' + i % 26)));
    }
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, folder);
    m_observer.beforeVerification = [&] {
        for (int i = 0; i < names.size(); ++i) {
            const QString path = folder + u'/' + names[i];
            // Removes files 3, 10, 17 and so on, and changes one byte in 1, 6, 11 and so on. File
            // 31 meets both conditions and is removed, since this one is asked first. The changed
            // files have at least 9001 bytes, so position i / 2, at most 148, lies within them,
            // and "#" differs from the letters they are filled with.
            if (i % 7 == 3)
                QVERIFY(QFile::remove(path));
            else if (i % 5 == 1)
                TestFiles::writeFile(path, TestFiles::readFile(path).replace(i / 2, 1, "#"));
        }
    };
    QVERIFY(run(*job));
    QStringList expectedRows;
    QStringList expectedTexts{u"Erstelles Zip-Archiv verifizieren ..."_s};
    // Asks the two conditions in the same order as the hook above; swapped, file 31 would be
    // expected as changed although it is gone.
    for (int i = 0; i < names.size(); ++i) {
        const QString code = i % 7 == 3   ? u"Original: Lesefehler!"_s
                             : i % 5 == 1 ? u"FEHLER!"_s
                                          : u"OK"_s;
        expectedRows.append(u"T/V/"_s + names[i] + u"|hinzugefügt|"_s + code);
        expectedTexts.append(u"Verifiziere "_s + names[i]);
    }
    QCOMPARE(rows(), expectedRows);
    // The general line comes first and then one line for each file, 301 texts in all. The
    // comparison fails on a missing text as well as on one out of turn.
    QCOMPARE(m_observer.statusTexts, expectedTexts);
    QCOMPARE(m_observer.lineSteps, int(names.size()));
    QCOMPARE(m_protocol->VerifiedFiles, int(names.size()));
    // No entry is missing or damaged here, only sources are, so each problem belongs to a file
    // that counts as verified.
    QCOMPARE(m_protocol->Problems, m_protocol->VerifiedProblems);
    // That makes 95 problems: 43 removed files and 60 chosen for a change, less the 8 that are in
    // both groups.
    QCOMPARE(m_protocol->Problems,
             int(std::count_if(expectedRows.cbegin(), expectedRows.cend(),
                               [](const QString &row) { return !row.endsWith(u"|OK"); })));
}

// An update has to read the old archive first. When that fails, the error must come before
// anything is written: the file keeps its bytes, the protocol stays empty and no backup is
// recorded in the job.
void TestArchiveRun::updateOfAFileThatIsNoArchiveRaises()
{
    QVERIFY(QDir().mkpath(target()));
    TestFiles::writeFile(zipPath(), "keine Zip-Datei");
    auto job = archiveJob(target(), u"Sich.zip"_s, false, true);
    addFolder(*job, tree());
    QVERIFY_THROWS_EXCEPTION(PackwartError, run(*job));
    QCOMPARE(TestFiles::readFile(zipPath()), QByteArray("keine Zip-Datei"));
    QCOMPARE(rows(), QStringList());
    QVERIFY(job->LastDir.isEmpty());
}

// The first part reaches Sub/c.txt through two folder sources under two stored names, "Sub/c.txt"
// and "c.txt". Both entries belong in the archive, and the two protocol rows look the same because
// they show the source path.
void TestArchiveRun::sameFileThroughTwoSources()
{
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree());
    addFolder(*job, tree() + u"/Sub"_s);
    QVERIFY(run(*job));
    QCOMPARE(rows(),
             (QStringList{u"T/D/a.txt|hinzugefügt|OK"_s, u"T/D/b.txt|hinzugefügt|OK"_s,
                          u"T/D/Sub/c.txt|hinzugefügt|OK"_s, u"T/D/Sub/c.txt|hinzugefügt|OK"_s}));
    // Three files from the tree and one more from its subfolder as a source of its own.
    QCOMPARE(m_protocol->PackedFiles, 4);
    QCOMPARE(m_protocol->VerifiedFiles, 4);
    QVERIFY(ZipWriterTest::checkWithTools(zipPath()).isEmpty());

    // Under the same stored name the archive holds the file once; the protocol still shows
    // both sources. An update run stores it once, as the second source finds it up to date.
    for (const bool createNew : {true, false}) {
        // The job is used again, so the sources of the pass before must go. The order of the
        // passes matters too: the update works on the archive that the create-new pass has just
        // written.
        job->Folders.clear();
        job->CreateNew = createNew;
        addFolder(*job, tree(), false, u"a.txt"_s, false);
        addFile(*job, tree() + u"/a.txt"_s);
        // Only the time changes, not the content. It is enough for the update to store the file
        // again; without it both sources would be up to date and no row would appear.
        if (!createNew)
            touch(tree() + u"/a.txt"_s, QDateTime::currentDateTime().addSecs(10));
        QVERIFY(run(*job));
        // Takes away this pass's file source, as the next pass adds its own. Left in, a.txt would
        // be listed by two file sources.
        job->Files.clear();
        QStringList expected{u"T/D/a.txt|hinzugefügt|OK"_s, u"T/D/a.txt|hinzugefügt|OK"_s};
        if (!createNew)
            expected = QStringList{u"T/D/a.txt|aktualisiert|OK"_s};
        QCOMPARE(rows(), expected);
        ZipWriterTest::ToolListing listing;
        QVERIFY(ZipWriterTest::checkWithTools(zipPath(), &listing).isEmpty());
        QCOMPARE(listing.names, QStringList{u"a.txt"_s});
    }
}

void TestArchiveRun::verificationComparesTheEntryOfItsOwnName()
{
    // E/Sub/c.txt is stored as "Sub/c.txt", D/Sub/c.txt as "c.txt": the stored path of the
    // first also ends the path of the second, yet each file is compared with its own entry.
    const QString other = m_temp->filePath(u"E"_s);
    // The path ends in "/", so only the folder is made. The file follows separately because its
    // content must differ from that of D/Sub/c.txt; with equal content, comparing against the
    // wrong entry would go unnoticed.
    makeTree(other, {u"Sub/"_s});
    TestFiles::writeFile(other + u"/Sub/c.txt"_s, "other content");
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, other);
    addFile(*job, tree() + u"/Sub/c.txt"_s);
    QVERIFY(run(*job));
    // E is the first source in the job, yet the row of D comes first: the rows here follow the
    // source paths and not the order in which sources were added.
    QCOMPARE(rows(),
             (QStringList{u"T/D/Sub/c.txt|hinzugefügt|OK"_s, u"T/E/Sub/c.txt|hinzugefügt|OK"_s}));
    QCOMPARE(m_protocol->Problems, 0);
}

// Cancels between collecting the files and writing. Afterwards nothing may show that the job ran:
// archive, protocol, status texts, job and register are all as before.
void TestArchiveRun::cancelAfterFolderSourceRecordsNothing()
{
    auto first = archiveJob(target(), u"Abbruch.zip"_s, true, false);
    addFolder(*first, tree() + u"/Sub"_s);
    QVERIFY(m_engine->runArchiveJob(*first));
    const QString archive = target() + u"/Abbruch.zip"_s;
    const QByteArray before = TestFiles::readFile(archive);
    // The first job has already put its own line into the register, so the later check needs this
    // copy and cannot expect an empty register.
    const QStringList registerBefore = lastBackupRegister().lines();

    auto job = archiveJob(target(), u"Abbruch.zip"_s, true, true);
    addFolder(*job, tree());
    addFile(*job, tree() + u"/a.txt"_s);
    // The first job used the same observer. Without the reset its polls would count too, and poll
    // 1 would never come in the run that is meant to be cancelled.
    m_observer.cancelPolls = 0;
    m_observer.storedFiles.clear();
    m_observer.cancelWhen = [](int poll) { return poll == 1; }; // the check after the folder source
    QVERIFY(!run(*job));
    QCOMPARE(TestFiles::readFile(archive), before);
    QCOMPARE(rows(), QStringList());
    QVERIFY(m_observer.storedFiles.isEmpty());
    QVERIFY(m_observer.statusTexts.isEmpty()); // nothing verified
    QVERIFY(job->LastDir.isEmpty());
    QVERIFY(!job->LastTime.isValid());
    QCOMPARE(lastBackupRegister().lines(), registerBefore);
    QVERIFY(!m_engine->verifyFlag());
}

void TestArchiveRun::cancelDuringWriteKeepsArchive()
{
    // An update job whose archive does not exist yet makes it. The second run then has an old
    // archive to lose.
    auto job = archiveJob(target(), u"Sich.zip"_s, false, true);
    addFolder(*job, tree());
    QVERIFY(run(*job));
    const QByteArray before = TestFiles::readFile(zipPath());

    // Enough incompressible data that the write lasts beyond a cancel poll.
    QByteArray data(2 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (int i = 0; i < 12; ++i) {
        // fillRange counts in 32-bit words, hence the division by 4. The generator goes on from
        // file to file, so the twelve files differ, and the fixed start value gives the same data
        // in every test run.
        random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        TestFiles::writeFile(tree() + u"/big%1.bin"_s.arg(i), data);
    }
    m_observer.statusTexts.clear();
    m_observer.storedFiles.clear();
    // Cancels at the first poll after a file was reported as stored, that is in the middle of
    // writing and not before it. The list has to be empty at the start, or the names from the
    // first run would cancel this one too early.
    m_observer.cancelWhen = [this](int) { return !m_observer.storedFiles.isEmpty(); };
    QVERIFY(!run(*job));
    QVERIFY(!m_observer.storedFiles.isEmpty());
    QCOMPARE(TestFiles::readFile(zipPath()), before);
    QCOMPARE(rows(), QStringList());
    // The count is back at 0 although files had already been stored when the cancel came: rows and
    // counters only speak of an archive that was completed.
    QCOMPARE(m_protocol->PackedFiles, 0);
    QVERIFY(m_observer.statusTexts.isEmpty());
}

void TestArchiveRun::nothingToStoreKeepsArchive_data()
{
    QTest::addColumn<QString>("sources");
    QTest::addColumn<bool>("createNew");
    // An unmounted disk leaves its empty mount point behind.
    QTest::newRow("empty folder") << u"empty"_s << true;
    QTest::newRow("empty folder, update") << u"empty"_s << false;
    QTest::newRow("no sources") << u"none"_s << true;
    QTest::newRow("wildcards match nothing") << u"nomatch"_s << true;
    QTest::newRow("only empty subfolders") << u"folders"_s << true;
}

// A job that finds no file must not replace a good archive with an empty one. The run still
// returns true, as nothing was cancelled, and reports the matter as a single problem row.
void TestArchiveRun::nothingToStoreKeepsArchive()
{
    QFETCH(QString, sources);
    QFETCH(bool, createNew);
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree());
    QVERIFY(run(*job));
    const QByteArray before = TestFiles::readFile(zipPath());
    QVERIFY(!before.isEmpty());

    job->Folders.clear();
    job->CreateNew = createNew;
    // The first run has set LastDir. Emptied here, it shows at the end whether the second run
    // recorded a backup.
    job->LastDir.clear();
    const QString empty = m_temp->filePath(u"leer"_s);
    QVERIFY(QDir().mkpath(empty + u"/Unter"_s));
    // The folder made above holds only the empty subfolder "Unter". "empty" does not recurse and
    // so never gets to it, "folders" walks into it and finds no file, and "none" matches no branch
    // and leaves the job without sources.
    if (sources == u"empty")
        addFolder(*job, empty, false, QString(), false);
    else if (sources == u"folders")
        addFolder(*job, empty);
    else if (sources == u"nomatch")
        addFolder(*job, tree(), false, u"*.gibtsnicht"_s);
    QVERIFY(run(*job));
    QCOMPARE(TestFiles::readFile(zipPath()), before);
    QCOMPARE(m_protocol->PackedFiles, 0);
    QCOMPARE(m_protocol->Problems, 1);
    QVERIFY(m_protocol->ProblemFlag);
    QCOMPARE(rows().size(), 1);
    // This row has no file to name, so the message itself stands where the source path is
    // otherwise shown.
    QVERIFY2(rows().value(0).startsWith(u"Keine Datei gefunden"_s), qPrintable(rows().value(0)));
    QCOMPARE(job->LastDir, QString()); // no backup recorded
}

// Puts a FIFO, a socket, a link back to the tree and a link without a target into Sub. None of
// them may block the run, make it walk in circles or count as a problem.
void TestArchiveRun::specialFilesArePassedOver()
{
    const QString sub = tree() + u"/Sub"_s;
    QCOMPARE(::mkfifo(QFile::encodeName(sub + u"/fifo"_s).constData(), 0644), 0);
    // A socket file appears in the folder when a socket is bound to a path. The descriptor is
    // closed only after the run.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(sub + u"/sock"_s);
    // sun_path has a small fixed size, 108 bytes on Linux. The strict comparison leaves room for
    // the closing NUL, which is already there because address starts out zeroed.
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // Points from Sub back to the tree that contains it, so a walk that followed it would come
    // past Sub again and again.
    QVERIFY(QFile::link(tree(), sub + u"/loop"_s));
    QVERIFY(QFile::link(tree() + u"/fehlt"_s, sub + u"/dangling"_s));

    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree()).SysAndHidden = true;
    addFolder(*job, tree(), false, u"*"_s).SysAndHidden = true; // the walk as well
    // The result is kept and checked after the socket is closed, as a failing QVERIFY would return
    // at once and leave it open.
    const bool done = run(*job);
    ::close(sock);
    QVERIFY(done);
    QCOMPARE(m_protocol->Problems, 0);
    // Each source that reaches a file counts it once: the walk that finds "Sub" by its
    // wildcard takes it whole and does not enter it a second time.
    QCOMPARE(m_protocol->PackedFiles, 6);
    QCOMPARE(m_protocol->SkippedLinks, 2); // the dangling link, once per source
    ZipWriterTest::ToolListing listing;
    const QString error = ZipWriterTest::checkWithTools(zipPath(), &listing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!listing.names.contains(u"Sub/fifo"_s) && !listing.names.contains(u"Sub/sock"_s));
    for (const QString &name : std::as_const(listing.names)) // the linked folder is never descended
        QVERIFY2(!name.startsWith(u"Sub/loop/"_s) || name == u"Sub/loop/"_s, qPrintable(name));
}

void TestArchiveRun::vanishedSourceIsAProblem_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << u"remove"_s;
    QTest::newRow("replaced by a FIFO") << u"fifo"_s;
    QTest::newRow("replaced by a folder") << u"folder"_s;
}

// Changes b.txt after the folder source has matched it and before it is read. The run must go on
// without it, store a.txt and report b.txt as a problem.
void TestArchiveRun::vanishedSourceIsAProblem()
{
    QFETCH(QString, change);
    const QString source = tree() + u"/b.txt"_s;
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree(), false, u"*.txt"_s, false);
    // The first cancel poll follows the folder source: b.txt was matched, but is not read yet.
    m_observer.cancelWhen = [&](int poll) {
        // Only the first poll makes the change, and every poll answers false: the hook is used for
        // its moment, not to cancel.
        if (poll == 1) {
            QFile::remove(source);
            if (change == u"fifo")
                ::mkfifo(QFile::encodeName(source).constData(), 0644);
            else if (change == u"folder")
                QDir().mkdir(source);
        }
        return false;
    };
    QVERIFY(run(*job));
    // b.txt has a row but no action, and it is missing from PackedFiles. Its verify column carries
    // the read error, although the file never got as far as the verification.
    QCOMPARE(rows(), (QStringList{u"T/D/a.txt|hinzugefügt|OK"_s,
                                  u"T/D/b.txt|<unbekannt>|Original: Lesefehler!"_s}));
    QCOMPARE(m_protocol->Problems, 1);
    QCOMPARE(m_protocol->PackedFiles, 1);
    ZipWriterTest::ToolListing listing;
    QVERIFY(ZipWriterTest::checkWithTools(zipPath(), &listing).isEmpty());
    QCOMPARE(listing.names, QStringList{u"a.txt"_s});
}

void TestArchiveRun::unreadableSourceIsAProblem_data()
{
    QTest::addColumn<bool>("withReadableFile");
    QTest::newRow("beside a readable file") << true;
    QTest::newRow("alone") << false;
}

// Covers a file that can be found but not opened, once beside a readable one and once alone. With
// nothing readable the old archive must stay and no backup be recorded.
void TestArchiveRun::unreadableSourceIsAProblem()
{
    if (ZipWriterTest::isRoot()) {
        // Root can read files whatever their permissions say, so the test starts itself again
        // without those rights. "unreadableSourceIsAProblem:alone" is Qt Test's way of naming a
        // single data row; the return keeps the rest from running as root.
        const QByteArray row = QByteArray("unreadableSourceIsAProblem:") + QTest::currentDataTag();
        QCOMPARE(ZipWriterTest::rerunUnprivileged(row.constData()), 0);
        return;
    }
    QFETCH(bool, withReadableFile);
    // Leaves an archive that holds only c.txt. The later checks can tell by it whether the archive
    // was replaced or kept.
    auto old = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*old, tree() + u"/Sub"_s);
    QVERIFY(run(*old));
    const QByteArray before = TestFiles::readFile(zipPath());

    // Takes away every permission bit. The file still appears in its folder and its size can still
    // be asked for; only opening it fails.
    QVERIFY(QFile::setPermissions(tree() + u"/a.txt"_s, QFileDevice::Permissions()));
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFile(*job, tree() + u"/a.txt"_s);
    if (withReadableFile)
        addFile(*job, tree() + u"/b.txt"_s);
    QVERIFY(run(*job));
    QStringList expected{u"T/D/a.txt|<unbekannt>|Original: Lesefehler!"_s};
    if (withReadableFile)
        expected.append(u"T/D/b.txt|hinzugefügt|OK"_s);
    QCOMPARE(rows(), expected);
    QCOMPARE(m_protocol->Problems, 1);
    QVERIFY(m_protocol->ProblemFlag);
    QCOMPARE(m_protocol->PackedFiles, withReadableFile ? 1 : 0);
    if (withReadableFile) {
        ZipWriterTest::ToolListing listing;
        QVERIFY(ZipWriterTest::checkWithTools(zipPath(), &listing).isEmpty());
        QCOMPARE(listing.names, QStringList{u"b.txt"_s});
    } else {
        // Nothing could be stored: the archive stays as it was and no backup is recorded.
        QCOMPARE(TestFiles::readFile(zipPath()), before);
        QVERIFY(job->LastDir.isEmpty());
    }
}

void TestArchiveRun::readOnlyTargetRaisesAndKeepsArchive()
{
    if (ZipWriterTest::isRoot()) {
        QCOMPARE(ZipWriterTest::rerunUnprivileged("readOnlyTargetRaisesAndKeepsArchive"), 0);
        return;
    }
    auto job = archiveJob(target(), u"Sich.zip"_s, false, true);
    addFolder(*job, tree() + u"/Sub"_s);
    QVERIFY(run(*job));
    const QByteArray before = TestFiles::readFile(zipPath());
    // Without write permission on the folder no file can be made or renamed in it, though the
    // folder can still be listed and entered.
    QVERIFY(QFile::setPermissions(target(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The first run stored only Sub. Switching to the whole tree gives the update new files to
    // write; with everything up to date it would have no reason to write into the folder.
    job->Folders.clear();
    addFolder(*job, tree());
    job->LastDir.clear();
    try {
        run(*job);
        QFAIL("a read-only target folder must raise an error");
    } catch (const PackwartError &error) {
        QVERIFY2(error.message().contains(u"Keine Berechtigung"_s), qPrintable(error.message()));
    }
    // Comes before the last checks, so that the temporary folder can be deleted even if one of
    // them fails.
    QVERIFY(QFile::setPermissions(target(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));
    QCOMPARE(TestFiles::readFile(zipPath()), before);
    QCOMPARE(rows(), QStringList());
    QVERIFY(job->LastDir.isEmpty());
}

void TestArchiveRun::fullDiskRaisesAndKeepsArchive()
{
    if (!ZipWriterTest::isRoot())
        QSKIP("a small file system can only be mounted as root");
    QVERIFY(QDir().mkpath(target()));
    // Puts a file system of 1 MiB over the target folder, while the sources stay outside it. Only
    // the writing of the archive can therefore run out of space.
    if (::mount("tmpfs", QFile::encodeName(target()).constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("tmpfs cannot be mounted here");
    // Runs on every way out of the function, also after a failed check, and so before the
    // temporary folder is deleted. MNT_DETACH takes the mount away even if something in it is
    // still in use.
    auto unmount =
        qScopeGuard([this] { ::umount2(QFile::encodeName(target()).constData(), MNT_DETACH); });

    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree() + u"/Sub"_s);
    QVERIFY(run(*job));
    const QByteArray before = TestFiles::readFile(zipPath());
    // 3 MiB of random data do not compress to anything that fits on the 1 MiB disk, so the write
    // must fail part of the way through.
    QByteArray data(3 << 20, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    TestFiles::writeFile(tree() + u"/big.bin"_s, data);
    job->Folders.clear();
    addFolder(*job, tree());
    job->LastDir.clear();
    try {
        run(*job);
        QFAIL("a full disk must raise an error");
    } catch (const PackwartError &error) {
        QVERIFY2(error.message().contains(u"Der Datenträger ist voll."_s),
                 qPrintable(error.message()));
    }
    QCOMPARE(TestFiles::readFile(zipPath()), before);
    QCOMPARE(rows(), QStringList());
    QVERIFY(job->LastDir.isEmpty());
    // The half-written new archive must be gone as well. Hidden files are listed too, so one with
    // a leading dot would be noticed.
    QCOMPARE(QDir(target()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Sich.zip"_s});
}

void TestArchiveRun::missingSourceIsAProblem_data()
{
    // Sources below the temporary folder ("D" is the tree); ".." is a relative source as a
    // hand-made job file may hold it.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("written");
    const QString problem = u"|<unbekannt>|Original: Lesefehler!"_s;
    QTest::newRow("folder gone") << QStringList{u"Fehlt"_s, u"D/Sub"_s} << QStringList()
                                 << QStringList{u"T/D/Sub/c.txt|hinzugefügt|OK"_s,
                                                u"T/Fehlt"_s + problem}
                                 << true;
    QTest::newRow("file gone") << QStringList() << QStringList{u"D/a.txt"_s, u"D/weg.txt"_s}
                               << QStringList{u"T/D/a.txt|hinzugefügt|OK"_s,
                                              u"T/D/weg.txt"_s + problem}
                               << true;
    QTest::newRow("every source gone")
        << QStringList{u"Fehlt"_s} << QStringList{u"D/weg.txt"_s}
        << QStringList{u"T/D/weg.txt"_s + problem, u"T/Fehlt"_s + problem} << false;
    QTest::newRow("relative folder")
        << QStringList{u".."_s} << QStringList() << QStringList{u".."_s + problem} << false;
}

// Starts from an archive of the whole tree and then runs a job with missing sources. One source
// that exists is enough to write a new archive; with none the old one, LastDir and the register
// must stay as they were.
void TestArchiveRun::missingSourceIsAProblem()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QFETCH(bool, written);
    auto old = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*old, tree());
    QVERIFY(run(*old));
    const QByteArray before = TestFiles::readFile(zipPath());
    const QStringList registerBefore = lastBackupRegister().lines();

    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    // ".." goes into the job as it stands, because its being relative is what is tested. The other
    // names are placed below the temporary folder.
    for (const QString &folder : std::as_const(folders))
        addFolder(*job, folder == u".." ? folder : m_temp->filePath(folder), true);
    for (const QString &file : std::as_const(files))
        addFile(*job, m_temp->filePath(file));
    QVERIFY(run(*job));
    QCOMPARE(rows(), expected);
    // Every missing source is one problem. The rows that expect a written archive have exactly one
    // source that exists: "folder gone" has 2 sources and 1 problem, "every source gone" has 2 and
    // 2.
    QCOMPARE(m_protocol->Problems, int(folders.size() + files.size()) - (written ? 1 : 0));
    QVERIFY(m_protocol->ProblemFlag);
    for (qsizetype row = 0; row < m_protocol->count(); ++row) {
        if (m_protocol->at(row)->Action == paNone)
            QCOMPARE(m_protocol->at(row)->Problem, u"Quelle nicht gefunden"_s);
    }
    if (written) {
        // The old archive held the whole tree and the new one holds a single file, so the bytes
        // must differ once it was written.
        QVERIFY(TestFiles::readFile(zipPath()) != before);
        QVERIFY(!job->LastDir.isEmpty());
    } else {
        // Nothing of the job is there: the good archive stays, and no backup is recorded.
        QCOMPARE(TestFiles::readFile(zipPath()), before);
        QVERIFY(job->LastDir.isEmpty());
        QCOMPARE(lastBackupRegister().lines(), registerBefore);
    }
}

void TestArchiveRun::unreadableSubfolderIsAProblem_data()
{
    QTest::addColumn<QString>("wildcards");
    QTest::newRow("all files") << QString();
    QTest::newRow("wildcard walk") << u"*.txt"_s;
}

void TestArchiveRun::unreadableSubfolderIsAProblem()
{
    if (ZipWriterTest::isRoot()) {
        const QByteArray row =
            QByteArray("unreadableSubfolderIsAProblem:") + QTest::currentDataTag();
        QCOMPARE(ZipWriterTest::rerunUnprivileged(row.constData()), 0);
        return;
    }
    QFETCH(QString, wildcards);
    const QString sub = tree() + u"/Sub"_s;
    // With write permission alone the folder can neither be listed nor entered. The walk learns of
    // Sub from its parent and then fails to look inside.
    QVERIFY(QFile::setPermissions(sub, QFileDevice::WriteOwner));
    // Gives the permissions back however the test ends, since the temporary folder can only be
    // deleted when Sub can be listed again.
    auto restore = qScopeGuard([&] {
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    });
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree(), false, wildcards);
    QVERIFY(run(*job));
    // The folder gets the row, not c.txt, which the walk cannot see. The verify column shows the
    // read error although this job asks for no verification.
    QCOMPARE(rows(), (QStringList{u"T/D/a.txt|hinzugefügt|nein"_s, u"T/D/b.txt|hinzugefügt|nein"_s,
                                  u"T/D/Sub|<unbekannt>|Original: Lesefehler!"_s}));
    QCOMPARE(m_protocol->Problems, 1);
    QVERIFY2(m_protocol->at(2)->Problem.contains(u"Keine Berechtigung"_s),
             qPrintable(m_protocol->at(2)->Problem));
}

// Two different files want the same stored name. The later source wins, and the earlier one gets a
// problem row. In the second case D/c.txt loses "c.txt" to Sub/c.txt, which is also stored as
// "Sub/c.txt" through the first source and so has two good rows.
void TestArchiveRun::sameStoredNameIsAProblem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two file sources")
        << u"files"_s
        << QStringList{u"T/projA/README.txt|<unbekannt>|nicht gefunden!"_s,
                       u"T/projB/README.txt|hinzugefügt|OK"_s};
    QTest::newRow("folder and its subfolder")
        << u"folders"_s
        << QStringList{u"T/D/a.txt|hinzugefügt|OK"_s, u"T/D/b.txt|hinzugefügt|OK"_s,
                       u"T/D/c.txt|<unbekannt>|nicht gefunden!"_s,
                       u"T/D/Sub/c.txt|hinzugefügt|OK"_s, u"T/D/Sub/c.txt|hinzugefügt|OK"_s};
}

void TestArchiveRun::sameStoredNameIsAProblem()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    if (kind == u"files") {
        makeTree(m_temp->path(), {u"projA/README.txt"_s, u"projB/README.txt"_s});
        addFile(*job, m_temp->filePath(u"projA/README.txt"_s));
        addFile(*job, m_temp->filePath(u"projB/README.txt"_s));
    } else {
        makeTree(tree(), {u"c.txt"_s});
        addFolder(*job, tree());
        addFolder(*job, tree() + u"/Sub"_s);
    }
    QVERIFY(run(*job));
    QCOMPARE(rows(), expected);
    QCOMPARE(m_protocol->Problems, 1);
    QVERIFY(m_protocol->ProblemFlag);
    // Only the file that lost its place has no action, and its text must give the reason. A file
    // that reaches one name through two sources is a different case and no problem, as
    // sameFileThroughTwoSources shows.
    for (qsizetype row = 0; row < m_protocol->count(); ++row) {
        if (m_protocol->at(row)->Action == paNone)
            QVERIFY(m_protocol->at(row)->Problem.startsWith(u"durch gleichnamige Datei ersetzt"_s));
    }
}

void TestArchiveRun::twoPatternsOfOneListStoreOnce()
{
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    // Where case does not count in matching, both patterns find the same files. Each must still be
    // stored and counted once, giving 2 and not 4.
    addFolder(*job, tree(), false, u"*.txt *.TXT"_s, false);
    QVERIFY(run(*job));
    QCOMPARE(rows(),
             (QStringList{u"T/D/a.txt|hinzugefügt|nein"_s, u"T/D/b.txt|hinzugefügt|nein"_s}));
    QCOMPARE(m_protocol->PackedFiles, 2);
}

void TestArchiveRun::changedWhileStoredIsAProblem()
{
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree(), false, u"*.txt"_s, false);
    // The first cancel poll follows the folder source: b.txt is listed, but not read yet.
    m_observer.cancelWhen = [&](int poll) {
        // The file grows from the five bytes of its own name, so the size taken when it was listed
        // no longer fits what is read. Later polls leave it alone.
        if (poll == 1)
            TestFiles::writeFile(tree() + u"/b.txt"_s, "grown while the run was going on");
        return false;
    };
    QVERIFY(run(*job));
    // Unlike a file that has vanished, b.txt is stored and keeps its action. The error in the
    // verify column comes from the packing itself, as this job does not verify.
    QCOMPARE(rows(),
             (QStringList{u"T/D/a.txt|hinzugefügt|nein"_s, u"T/D/b.txt|hinzugefügt|FEHLER!"_s}));
    QCOMPARE(m_protocol->Problems, 1);
    QVERIFY(m_protocol->ProblemFlag);
    QCOMPARE(m_protocol->at(1)->Problem, u"Datei hat sich beim Packen geändert"_s);
}

// Names that would lead out of the target folder, or into a folder below it, are refused, and so
// is a job without a target folder. ".." holds no slash, so a check for slashes alone would let it
// through.
void TestArchiveRun::archiveOutsideTargetFolderRaises_data()
{
    QTest::addColumn<QString>("zipName");
    QTest::addColumn<bool>("emptyTarget");
    QTest::newRow("parent folders") << u"../../escaped.zip"_s << false;
    QTest::newRow("subfolder") << u"Sub/x.zip"_s << false;
    QTest::newRow("dot-dot") << u".."_s << false;
    QTest::newRow("empty target folder") << u"Sich.zip"_s << true;
}

void TestArchiveRun::archiveOutsideTargetFolderRaises()
{
    QFETCH(QString, zipName);
    QFETCH(bool, emptyTarget);
    auto job = archiveJob(target(), zipName, true, false);
    if (emptyTarget)
        job->TargetDir.clear();
    addFolder(*job, tree());
    try {
        run(*job);
        QFAIL("the archive job must fail");
    } catch (const PackwartError &error) {
        QVERIFY2(error.message().contains(emptyTarget ? u"kein Zielordner"_s : u"ungültig"_s),
                 qPrintable(error.message()));
    }
    // From Ziel the name "../../escaped.zip" leads to the folder that holds the temporary folder.
    // With an empty target, "Sich.zip" would be a relative path and end up in the current folder,
    // which the next check covers.
    QVERIFY(!QFile::exists(m_temp->filePath(u"../escaped.zip"_s)));
    QVERIFY(!QFile::exists(QDir::current().filePath(u"Sich.zip"_s)));
    // The target folder was never made, so the error has to come before the run creates anything.
    QVERIFY(!QFile::exists(target()));
    QVERIFY(job->LastDir.isEmpty());
}

void TestArchiveRun::targetFolderThatCannotBeMadeRaises()
{
    if (ZipWriterTest::isRoot()) {
        QCOMPARE(ZipWriterTest::rerunUnprivileged("targetFolderThatCannotBeMadeRaises"), 0);
        return;
    }
    const QString locked = m_temp->filePath(u"gesperrt"_s);
    QVERIFY(QDir().mkpath(locked));
    // The folder may be listed and entered but not written to, so making Ziel in it fails with a
    // permission error. Root could do it all the same, which is why the test is run again without
    // those rights.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    auto job = archiveJob(locked + u"/Ziel"_s, u"Sich.zip"_s, true, false);
    addFolder(*job, tree());
    try {
        run(*job);
        QFAIL("a target folder that cannot be made must raise an error");
    } catch (const PackwartError &error) {
        QCOMPARE(error.message(), u"Der Zielordner \"%1/Ziel\" kann nicht angelegt werden: "
                                  u"Keine Berechtigung."_s.arg(locked));
    }
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner));
}

void TestArchiveRun::nonUtf8NameIsStoredAndVerified()
{
    // QTemporaryDir cannot name the file to remove it.
    auto removeAll = qScopeGuard([&] { QProcess::execute(u"rm"_s, {u"-rf"_s, tree()}); });
    // The byte 0xe4 followed by "r" is not valid UTF-8, so a QString cannot hold this name without
    // loss. The path is therefore put together as bytes and opened with the system call.
    const QByteArray name = QFile::encodeName(tree()) + "/\xe4rger.txt";
    {
        const FileDescriptor fd(::open(name.constData(), O_WRONLY | O_CREAT, 0644));
        QVERIFY(fd.isValid());
        QCOMPARE(::write(fd.get(), "Inhalt", 6), ssize_t(6));
    }
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree(), false, u"*.txt"_s, false);
    QVERIFY(run(*job));
    // The protocol shows the replacement character U+FFFD for the odd byte. The name of the file
    // cannot be recovered from this text, so a verification with "OK" must have found the file by
    // its bytes.
    QCOMPARE(rows(), (QStringList{u"T/D/a.txt|hinzugefügt|OK"_s, u"T/D/b.txt|hinzugefügt|OK"_s,
                                  u"T/D/\ufffdrger.txt|hinzugefügt|OK"_s}));
    QCOMPARE(m_protocol->Problems, 0);
    QCOMPARE(m_protocol->VerifiedFiles, 3);

    // An update finds the entry under its bytes: nothing to do, no second entry.
    job->CreateNew = false;
    const QByteArray before = TestFiles::readFile(zipPath());
    QVERIFY(run(*job));
    QCOMPARE(rows(), QStringList());
    QCOMPARE(TestFiles::readFile(zipPath()), before);
}

void TestArchiveRun::nulInSourcePathEndsTheWalk()
{
    // The system reads a path only up to a NUL: the file source would name the tree itself,
    // and the recursion of the folder source before it would enter it without end.
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree());
    // Cut off at the NUL, this path is the tree itself, a folder where a file is expected.
    addFile(*job, tree() + QChar(0) + u"x"_s);
    QVERIFY(run(*job));
    // Three rows for the stored files and one for the file source, which is the single problem.
    QCOMPARE(rows().size(), 4);
    QCOMPARE(m_protocol->PackedFiles, 3);
    QCOMPARE(m_protocol->Problems, 1);
}

void TestArchiveRun::makeNativeFile(const QByteArray &relative)
{
    const QByteArray path = QFile::encodeName(tree()) + '/' + relative;
    // Makes the parent folders one after another: the path is cut at each slash after the first
    // character, so /x/D/y.txt gives /x and then /x/D. Folders that are already there are accepted
    // through EEXIST.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        QVERIFY(::mkdir(path.left(slash).constData(), 0755) == 0 || errno == EEXIST);
    const FileDescriptor fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    QVERIFY(fd.isValid());
    QCOMPARE(::write(fd.get(), relative.constData(), size_t(relative.size())),
             ssize_t(relative.size()));
}

// Names stay bytes, so entries that are not UTF-8 can be looked up exactly. Two entries of one
// name would count once here, as insert replaces the earlier one. A reading error is only logged,
// and the comparison in the test then fails on what is missing.
QHash<QByteArray, QByteArray> TestArchiveRun::archivedFiles()
{
    QString error;
    QHash<QByteArray, QByteArray> files;
    for (const auto &[name, data] : ZipWriterTest::pythonEntries(zipPath(), &error)) {
        if (!name.endsWith('/'))
            files.insert(name, data);
    }
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return files;
}

// Mixes control characters with valid UTF-8 in file names and in a folder name. Each must arrive
// in the archive byte for byte and be found again by the verification.
void TestArchiveRun::controlCharacterNamesAreStoredAndVerified()
{
    auto removeAll = qScopeGuard([&] { QProcess::execute(u"rm"_s, {u"-rf"_s, tree()}); });
    const QByteArrayList names{"\xc3\xa4\x1b.txt", "dir\x1b\xc3\xa4/x.txt", "\x01a.txt",
                               "del\x7f.txt"};
    for (const QByteArray &name : names)
        makeNativeFile(name);
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    addFolder(*job, tree());
    QVERIFY(run(*job));
    QCOMPARE(m_protocol->Problems, 0);
    QCOMPARE(m_protocol->PackedFiles, 3 + names.size());
    QCOMPARE(m_protocol->VerifiedFiles, 3 + names.size());
    const QHash<QByteArray, QByteArray> files = archivedFiles();
    // makeNativeFile wrote each relative name as the file's content, so this finds both a lost
    // name and data under the wrong one. With the three files from init there must be exactly 7.
    for (const QByteArray &name : names)
        QCOMPARE(files.value(name), name);
    QCOMPARE(files.size(), 3 + names.size());
}

void TestArchiveRun::updateStoresChangedNamesThatAreNotUtf8()
{
    auto removeAll = qScopeGuard([&] { QProcess::execute(u"rm"_s, {u"-rf"_s, tree()}); });
    // "caf\xe9.txt" and "sub\xff/x.txt" are not valid UTF-8, once in a file and once in a folder.
    // "a.txt" replaces the file from init and serves as the plain case beside them.
    const QByteArrayList names{"caf\xe9.txt", "sub\xff/x.txt", "a.txt"};
    for (const QByteArray &name : names)
        makeNativeFile(name);
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree());
    QVERIFY(run(*job));

    job->CreateNew = false;
    for (const QByteArray &name : names) {
        const QByteArray path = QFile::encodeName(tree()) + '/' + name;
        // Opened without O_CREAT, so a name that does not match an existing file fails here
        // instead of making a new one.
        const FileDescriptor fd(::open(path.constData(), O_WRONLY | O_TRUNC));
        QVERIFY(fd.isValid());
        QCOMPARE(::write(fd.get(), "neu", 3), ssize_t(3));
        // UTIME_OMIT leaves the access time as it is; the modification time goes 100 seconds
        // ahead, so that the update sees each file as newer than its entry.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
        QCOMPARE(::futimens(fd.get(), times), 0);
    }
    QVERIFY(run(*job));
    QCOMPARE(rows(), (QStringList{u"T/D/a.txt|aktualisiert|nein"_s,
                                  u"T/D/caf\ufffd.txt|aktualisiert|nein"_s,
                                  u"T/D/sub\ufffd/x.txt|aktualisiert|nein"_s}));
    QCOMPARE(m_protocol->PackedFiles, names.size());
    QCOMPARE(m_protocol->Problems, 0);
    // "Updated" shows that the old entry was found under the same bytes. If the names were
    // compared in their lossy form, the files could show up as added and leave a second entry
    // behind.
    for (qsizetype row = 0; row < m_protocol->count(); ++row)
        QCOMPARE(m_protocol->at(row)->Action, quint8(paUpdated));
    const QHash<QByteArray, QByteArray> files = archivedFiles();
    for (const QByteArray &name : names)
        QCOMPARE(files.value(name), QByteArray("neu"));
}

void TestArchiveRun::hiddenFileSourceIsAlwaysStored_data()
{
    QTest::addColumn<int>("hiddenBefore"); // -1: no folder source before, else its option
    QTest::newRow("alone") << -1;
    QTest::newRow("after a source without hidden files") << 0;
    QTest::newRow("after a source with hidden files") << 1;
}

// A file source names one file on purpose, so it is stored even if it is hidden. The folder source
// before it has its own option, set either way, and must not pass it on.
void TestArchiveRun::hiddenFileSourceIsAlwaysStored()
{
    QFETCH(int, hiddenBefore);
    makeTree(m_temp->filePath(u"home"_s), {u".netrc"_s});
    auto job = archiveJob(target(), u"Sich.zip"_s, true, true);
    if (hiddenBefore >= 0)
        addFolder(*job, tree()).SysAndHidden = hiddenBefore == 1;
    addFile(*job, m_temp->filePath(u"home/.netrc"_s));
    QVERIFY(run(*job));
    QCOMPARE(m_protocol->Problems, 0);
    // Only looks for this one row, as the number of the others depends on whether a folder source
    // comes first.
    QVERIFY(rows().contains(u"T/home/.netrc|hinzugefügt|OK"_s));
    QVERIFY(archivedFiles().contains(".netrc"));
}

void TestArchiveRun::hiddenFoldersAreEnteredInBothModes_data()
{
    QTest::addColumn<QString>("wildcards");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QByteArrayList>("expected");
    // The files from init, which every row expects. Hidden folders add to them only with the
    // option set; .local/d/y.txt lies in an ordinary folder inside a hidden one, so the walk has
    // to go on below it.
    const QByteArrayList plain{"Sub/c.txt", "a.txt", "b.txt"};
    QTest::newRow("all files") << QString() << true
                               << plain + QByteArrayList{".config/x.txt", ".local/d/y.txt"};
    QTest::newRow("wildcards") << u"*.txt"_s << true
                               << plain + QByteArrayList{".config/x.txt", ".local/d/y.txt"};
    QTest::newRow("wildcards, no hidden files") << u"*.txt"_s << false << plain;
}

void TestArchiveRun::hiddenFoldersAreEnteredInBothModes()
{
    QFETCH(QString, wildcards);
    QFETCH(bool, hidden);
    QFETCH(QByteArrayList, expected);
    makeTree(tree(), {u".config/x.txt"_s, u".local/d/y.txt"_s});
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree(), false, wildcards).SysAndHidden = hidden;
    QVERIFY(run(*job));
    QByteArrayList stored = archivedFiles().keys();
    // QHash returns its keys in no fixed order, so both lists are sorted before they are compared.
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(stored, expected);
}

void TestArchiveRun::deadLinksAreCountedInTheSummary()
{
    QVERIFY(QFile::link(tree() + u"/fehlt"_s, tree() + u"/Sub/dangling.txt"_s));
    // The link names itself as its target, so it exists but can never be resolved. Together with
    // the link to a missing file it makes the 2 in the summary, and neither counts as a problem.
    QCOMPARE(::symlink("self.txt", QFile::encodeName(tree() + u"/self.txt"_s).constData()), 0);
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree());
    QVERIFY(run(*job));
    QCOMPARE(m_protocol->Problems, 0);
    QCOMPARE(protocolSummary(*m_protocol),
             u"Dateien gepackt: 3;  Links ohne Ziel übersprungen: 2"_s);
}

void TestArchiveRun::recordsTheFolderItWroteInto()
{
    // A run that passes midnight: the date suffix the folder gets changes while the run goes
    // on. Here the job's own suffix setting changes instead, at the first cancel poll.
    auto job = archiveJob(target(), u"Sich.zip"_s, true, false);
    addFolder(*job, tree());
    // The answer is always false, so the run goes on with the setting changed. If the folder were
    // worked out again after that, the job and the register would name another one than the one
    // written to.
    m_observer.cancelWhen = [&](int) {
        job->AutoDate = true;
        return false;
    };
    QVERIFY(run(*job));
    QVERIFY(QFile::exists(zipPath()));
    QCOMPARE(job->LastDir, target() + u'/');
    QVERIFY(lastBackupRegister().lines().join(u'\n').contains(u"Sich.zip="_s + target() + u"/4"_s));
}

// Makes a main function without a GUI application. The include behind it is needed because a class
// with Q_OBJECT is defined in this .cpp file, and its generated code must see that definition.
QTEST_GUILESS_MAIN(TestArchiveRun)
#include "tst_archiverun.moc"
