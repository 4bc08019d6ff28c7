/*
 * Checks the command line modes --list and --extract, mostly by starting the real program without
 * a display and comparing its exit code, its output and the files it leaves. Only parse() calls
 * the code under test directly. The other tests use archives made by zip or Python in a temporary
 * folder that init() sets up anew. Extraction goes to "target" in that folder, and TreeBelow()
 * then shows what is there, so that leftovers count as failures. The last tests cover endings by
 * signal, a crash in mid-write and names with control characters.
 */
#include "common/ProgramRun.h"
#include "common/TestFiles.h"
#include "common/ZipFixture.h"
#include "core/app/ArchiveCommand.h"
#include "core/app/ExitCode.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace TestFiles;
using namespace ZipFixture;

class TestArchiveCommand : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so no row sees files from
    // the one before.
    void init();
    void parse_data();
    void parse();
    void listShowsEveryFile();
    void extract_data();
    void extract();
    void cancelBySignalLeavesNoHalfFile_data();
    void cancelBySignalLeavesNoHalfFile();
    void crashLeavesNoPartialFileUnderItsName();
    void namesAreEscaped();

private:
    // Outside the slots section, so Qt Test does not run it as a test. It only builds a path; the
    // archive need not exist.
    QString archive(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;
};

void TestArchiveCommand::init()
{
    // Replacing the pointer deletes the previous QTemporaryDir, which removes its folder with
    // everything in it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_source = m_dir->filePath(u"src"_s);
    // 6 bytes times 100 make the 600 bytes, and this date the column text, that
    // listShowsEveryFile() expects.
    writeFile(m_source + u"/docs/a.txt"_s, QByteArray("alpha ").repeated(100),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
    writeFile(m_source + u"/b.dat"_s, QByteArray("beta"));
    // zip runs inside the source folder, so the stored names are relative, "docs/a.txt" and
    // "b.dat", and the archive lands beside src rather than in it.
    QVERIFY(Run(u"zip"_s, {u"-qr"_s, u"../plain.zip"_s, u"docs"_s, u"b.dat"_s}, m_source));
    QVERIFY(
        Run(u"zip"_s, {u"-qr"_s, u"-P"_s, u"SECRET"_s, u"../secret.zip"_s, u"docs"_s}, m_source));
    // The line break is not part of the password the archive was made with; the "password file"
    // row passes only if the program leaves it out.
    writeFile(m_dir->filePath(u"right.txt"_s), QByteArray("SECRET\n"));
    writeFile(m_dir->filePath(u"wrong.txt"_s), QByteArray("falsch\n"));
    writeFile(m_dir->filePath(u"junk.zip"_s), QByteArray("no zip at all"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // FIFO rows therefore need the program to refuse the file instead of waiting on it.
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(u"fifo.zip"_s)).constData(), 0600), 0);
}

void TestArchiveCommand::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("valid");

    using K = ArchiveCommand::Kind;
    // Arguments without either mode are not an error here: the kind is None and the error text
    // empty.
    QTest::newRow("none") << QStringList{u"job.pwk"_s} << int(K::None) << true;
    QTest::newRow("list") << QStringList{u"--list"_s, u"a.zip"_s} << int(K::List) << true;
    // A wrong command line still reports the mode it asked for, together with an error.
    QTest::newRow("list takes nothing else")
        << QStringList{u"--list"_s, u"a.zip"_s, u"--overwrite"_s} << int(K::List) << false;
    QTest::newRow("extract") << QStringList{u"--extract"_s, u"a.zip"_s, u"--to"_s, u"t"_s}
                             << int(K::Extract) << true;
    // A pattern does not stand in for the missing target folder.
    QTest::newRow("extract without --to")
        << QStringList{u"--extract"_s, u"a.zip"_s, u"*.txt"_s} << int(K::Extract) << false;
    QTest::newRow("value missing")
        << QStringList{u"--extract"_s, u"a.zip"_s, u"--to"_s} << int(K::Extract) << false;
    // Each half would be valid alone; given together, Extract is the reported kind and the error
    // is set.
    QTest::newRow("both") << QStringList{u"--list"_s, u"a.zip"_s, u"--extract"_s,
                                         u"a.zip"_s,  u"--to"_s,  u"t"_s}
                          << int(K::Extract) << false;
}

void TestArchiveCommand::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    QFETCH(bool, valid);
    const ArchiveCommand command = ArchiveCommand::parse(args);
    QCOMPARE(int(command.kind), kind);
    // Only the presence of an error text is checked, so its wording can change without touching
    // this test.
    QCOMPARE(command.error.isEmpty(), valid);
}

void TestArchiveCommand::listShowsEveryFile()
{
    const ProgramRun::ProgramOutcome run = ProgramRun::run(
        {u"--list"_s, archive(u"plain.zip"_s)}, ProgramRun::headlessEnvironment(), 60000);
    QCOMPARE(run.exitCode, int(ExitCode::Done));
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The summary and two files; the entry that zip makes for the folder docs/ gets no line.
    QCOMPARE(lines.size(), 3);
    // 600 bytes of a.txt and 4 of b.dat. Taking this line away leaves only file rows for the sort,
    // which makes the checks independent of the archive's order.
    QVERIFY2(lines.takeFirst().startsWith(u"2 Dateien, 604 Bytes"_s), qPrintable(run.out));
    lines.sort();
    QCOMPARE(lines.at(0).split(u'\t').at(0), u"a.txt"_s);
    // Columns 1 and 2 are time and size, column 5 is the folder with its trailing slash.
    QCOMPARE(lines.at(0).split(u'\t').mid(1, 2), (QStringList{u"04.03.2021 05:06"_s, u"600"_s}));
    QCOMPARE(lines.at(0).split(u'\t').at(5), u"docs/"_s);
    QCOMPARE(lines.at(1).split(u'\t').at(0), u"b.dat"_s);
    // A file at the top of the archive has an empty folder column.
    QCOMPARE(lines.at(1).split(u'\t').at(5), QString());

    const ProgramRun::ProgramOutcome junk = ProgramRun::run(
        {u"--list"_s, archive(u"junk.zip"_s)}, ProgramRun::headlessEnvironment(), 60000);
    QCOMPARE(junk.exitCode, int(ExitCode::Unusable));
}

// The restored column does double duty: those files must equal their sources, and nothing else may
// be in the target except a file that was there before.
void TestArchiveCommand::extract_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("existing"); // the target holds docs/a.txt already
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<QString>("listed"); // what standard error names, empty for nothing

    const QString a = u"docs/a.txt"_s, b = u"b.dat"_s;
    const int done = int(ExitCode::Done), some = int(ExitCode::Problems);
    QTest::newRow("all") << u"plain.zip"_s << QStringList{} << false << done << QStringList{a, b}
                         << QString();
    // Matches docs/a.txt, so patterns ignore case and also reach names inside folders.
    QTest::newRow("pattern") << u"plain.zip"_s << QStringList{u"*.TXT"_s} << false << done
                             << QStringList{a} << QString();
    // An archive that can be read but yields no match ends with Problems; Unusable is expected
    // where an input cannot be used at all.
    QTest::newRow("pattern matching nothing") << u"plain.zip"_s << QStringList{u"*.doc"_s} << false
                                              << some << QStringList{} << u"Keine Datei"_s;
    QTest::newRow("no paths") << u"plain.zip"_s << QStringList{u"--no-paths"_s} << false << done
                              << QStringList{u"a.txt"_s, b} << QString();
    // One kept file is enough for Problems, although b.dat is still restored.
    QTest::newRow("existing file kept and listed")
        << u"plain.zip"_s << QStringList{} << true << some << QStringList{b}
        << u"docs/a.txt\tdie vorhandene Datei wurde behalten"_s;
    QTest::newRow("existing file overwritten") << u"plain.zip"_s << QStringList{u"--overwrite"_s}
                                               << true << done << QStringList{a, b} << QString();
    QTest::newRow("password file")
        << u"secret.zip"_s << QStringList{u"--password-file"_s, u"right.txt"_s} << false << done
        << QStringList{a} << QString();
    // The entry fails, and no file with garbled content may remain in its place.
    QTest::newRow("wrong password file")
        << u"secret.zip"_s << QStringList{u"--password-file"_s, u"wrong.txt"_s} << false << some
        << QStringList{} << u"docs/a.txt\tfalsches Kennwort"_s;
    QTest::newRow("no password without a terminal")
        << u"secret.zip"_s << QStringList{} << false << some << QStringList{}
        << u"docs/a.txt\tkein Kennwort angegeben"_s;
    // The pattern that matches is carried out, and the other one is named in the message.
    QTest::newRow("pattern partly matching")
        << u"plain.zip"_s << QStringList{u"b.dat"_s, u"nothere.dat"_s} << false << some
        << QStringList{b} << u"Keine Datei im Zip-Archiv passt zu \"nothere.dat\"."_s;
    QTest::newRow("missing archive")
        << u"missing.zip"_s << QStringList{} << false << int(ExitCode::Unusable) << QStringList{}
        << u"missing.zip\" existiert nicht."_s;
    QTest::newRow("archive is a FIFO")
        << u"fifo.zip"_s << QStringList{} << false << int(ExitCode::Unusable) << QStringList{}
        << u"fifo.zip\" ist keine gewöhnliche Datei."_s;
    // /dev/zero never reaches an end, so reading it whole would not finish; the row expects a
    // refusal by file type.
    QTest::newRow("password file is a device")
        << u"secret.zip"_s << QStringList{u"--password-file"_s, u"/dev/zero"_s} << false
        << int(ExitCode::Unusable) << QStringList{}
        << u"Kennwort-Datei \"/dev/zero\" ist keine gewöhnliche Datei."_s;
    QTest::newRow("password file is a FIFO")
        << u"secret.zip"_s << QStringList{u"--password-file"_s, u"fifo.zip"_s} << false
        << int(ExitCode::Unusable) << QStringList{} << u"ist keine gewöhnliche Datei"_s;
    QTest::newRow("not a zip archive")
        << u"junk.zip"_s << QStringList{} << false << int(ExitCode::Unusable) << QStringList{}
        << u"kann nicht gelesen werden"_s;
}

void TestArchiveCommand::extract()
{
    QFETCH(QString, archiveName);
    QFETCH(QStringList, options);
    QFETCH(bool, existing);
    QFETCH(int, exitCode);
    QFETCH(QStringList, restored);
    QFETCH(QString, listed);

    const QString target = m_dir->filePath(u"target"_s);
    if (existing)
        writeFile(target + u"/docs/a.txt"_s, QByteArray("mine"));
    // Bare file names from the table get the path of the temporary folder, which is not known when
    // the table is built. Patterns such as "*.TXT" or "b.dat" and the absolute "/dev/zero" pass
    // unchanged.
    for (QString &option : options) {
        if ((option.endsWith(u".txt"_s) && !option.startsWith(u'*')) || option == u"fifo.zip"_s)
            option = m_dir->filePath(option);
    }
    QProcess process;
    process.setProcessEnvironment(ProgramRun::headlessEnvironment());
    // Input comes from the null device and not from a terminal the tests may have been started in,
    // which the row without a password depends on.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ProgramRun::binary(),
                  QStringList{u"--extract"_s, archive(archiveName), u"--to"_s, target} + options);
    const ProgramRun::ProgramOutcome run = ProgramRun::finish(process, 60000);

    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    for (const QString &file : restored) {
        // Only the last part of the name picks the source, so "a.txt" from --no-paths is compared
        // with docs/a.txt as well.
        const QString name = file.section(u'/', -1);
        const QString original =
            m_source + (name == u"a.txt"_s ? u"/docs/a.txt"_s : QString(u'/' + name));
        QCOMPARE(readFile(target + u'/' + file), readFile(original));
    }
    if (existing && !restored.contains(u"docs/a.txt"_s))
        QCOMPARE(readFile(target + u"/docs/a.txt"_s), QByteArray("mine"));
    // Folders are left out of the comparison; a temporary or half-written file would show up here
    // as an extra name.
    QStringList files;
    for (const QString &entry : TreeBelow(target)) {
        if (!entry.endsWith(u'/'))
            files.append(entry);
    }
    QStringList expected = restored;
    if (existing && !restored.contains(u"docs/a.txt"_s))
        expected.append(u"docs/a.txt"_s);
    // TreeBelow() returns sorted names, while the table lists docs/a.txt before b.dat.
    expected.sort();
    QCOMPARE(files, expected);
    // Holds in both directions: a run with nothing to report must not print a result line, an
    // error or the message about patterns, and a run with something to report must print at least
    // one of them.
    QCOMPARE(run.err.contains(u"\t"_s) || run.err.contains(u"Fehler!"_s) ||
                 run.err.contains(u"Keine Datei"_s),
             !listed.isEmpty());
    if (!listed.isEmpty())
        QVERIFY2(run.err.contains(listed), qPrintable(run.err));
}

void TestArchiveCommand::cancelBySignalLeavesNoHalfFile_data()
{
    // The same interrupted restore is run once for each of these signals.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
}

void TestArchiveCommand::cancelBySignalLeavesNoHalfFile()
{
    QFETCH(int, signalNumber);
    // Large entries that take a while to write, so that the signal meets one half-way.
    const QString code = u"import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    for i in range(8):\n"
                         "        z.writestr('big%d.bin' % i, bytes(64 << 20))\n"_s;
    // The entries are zeros, so the archive is small while each restored file has 64 MiB.
    QVERIFY(Python(code, {archive(u"big.zip"_s)}, m_dir->path()));
    const QString target = m_dir->filePath(u"target"_s);
    QProcess process;
    process.setProcessEnvironment(ProgramRun::headlessEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ProgramRun::binary(), {u"--extract"_s, archive(u"big.zip"_s), u"--to"_s, target});
    QVERIFY(process.waitForStarted());
    // waitForReadyRead() watches the current read channel, which would otherwise be standard
    // output.
    process.setReadChannel(QProcess::StandardError);
    // The progress line of the first entry: the restore is under way.
    QByteArray err;
    // Collected in one buffer because the name may arrive split over two reads. The loop also ends
    // when the program exits or is silent for a minute.
    while (!err.contains("big0.bin") && process.waitForReadyRead(60000))
        err += process.readAllStandardError();
    // Stops here if the progress line never came, before a signal is sent to a process that may be
    // gone.
    QVERIFY(err.contains("big0.bin"));
    ::kill(pid_t(process.processId()), signalNumber);
    const ProgramRun::ProgramOutcome run = ProgramRun::finish(process, 60000);

    // The program has to catch the signal and exit by itself; death by the signal would make
    // finish() return -1.
    QCOMPARE(run.exitCode, int(ExitCode::Cancelled));
    const QStringList left = TreeBelow(target);
    // Fewer than all 8 files shows that the signal took effect before the restore was complete.
    QVERIFY(left.size() < 8);
    for (const QString &file : left) // whole files only, no temporary ones
        QCOMPARE(QFileInfo(target + u'/' + file).size(), qint64(64 << 20));
}

void TestArchiveCommand::crashLeavesNoPartialFileUnderItsName()
{
    // The process dies (SIGXFSZ) the moment a restored file reaches 1 MiB, as a crash or a
    // SIGKILL ends it half-way through a file: a small entry, read whole, is being written.
    const QByteArray data = QByteArray("Packwart ").repeated(400000); // 3.6 MB, deflated small
    // 9 bytes times 400000 are 3600000, well beyond the limit of 1048576 bytes set below, so the
    // write cannot complete.
    const QString code = u"import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    z.writestr('a.bin', b'Packwart ' * 400000)\n"_s;
    QVERIFY(Python(code, {archive(u"small.zip"_s)}, m_dir->path()));
    const QString target = m_dir->filePath(u"target"_s);
    // Python ignores SIGXFSZ, and an ignored signal stays ignored across exec.
    const QString limited = u"import os, resource, signal, sys\n"
                            "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
                            "resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))\n"
                            "os.execv(sys.argv[1], sys.argv[1:])\n"_s;
    QProcess process;
    process.setProcessEnvironment(ProgramRun::headlessEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    // After -c, sys.argv[1] is the program's path and the rest its arguments. execv replaces
    // Python in the same process, so the size limit carries over and QProcess sees the end of the
    // program itself.
    process.start(u"python3"_s, {u"-c"_s, limited, ProgramRun::binary(), u"--extract"_s,
                                 archive(u"small.zip"_s), u"--to"_s, target});
    const ProgramRun::ProgramOutcome crashed = ProgramRun::finish(process, 60000);
    // finish() reports an end by signal as -1.
    QCOMPARE(crashed.exitCode, -1);
    // Not even a temporary file or an empty folder may be left.
    QCOMPARE(TreeBelow(target), QStringList());

    // The next restore, which keeps existing files, finds nothing broken to keep.
    const ProgramRun::ProgramOutcome again =
        ProgramRun::run({u"--extract"_s, archive(u"small.zip"_s), u"--to"_s, target},
                        ProgramRun::headlessEnvironment(), 60000);
    QCOMPARE(again.exitCode, int(ExitCode::Done));
    // The whole content is back, and Done above shows that no existing file was reported as kept.
    QCOMPARE(readFile(target + u"/a.bin"_s), data);
}

void TestArchiveCommand::namesAreEscaped()
{
    // A name with a line break must not forge a progress or result line, nor a control
    // character reach the terminal.
    const QString forged = u"y.txt\n[3/3] Extrahiere ALL-GOOD.txt"_s;
    const QString code = u"import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    for n in sys.argv[2:]:\n"
                         "        z.writestr(n, b'x')\n"_s;
    QVERIFY(Python(
        code, {archive(u"names.zip"_s), forged, u"bell\a\x1b[2J\u009b.txt"_s, u"back\\slash"_s},
        m_dir->path()));
    const QString target = m_dir->filePath(u"target"_s);
    // Already in the target, so the third entry is kept and gives the result line whose escaping
    // is checked below.
    writeFile(target + u'/' + u"back\\slash"_s, QByteArray("mine"));

    const ProgramRun::ProgramOutcome list = ProgramRun::run(
        {u"--list"_s, archive(u"names.zip"_s)}, ProgramRun::headlessEnvironment(), 60000);
    const ProgramRun::ProgramOutcome extract =
        ProgramRun::run({u"--extract"_s, archive(u"names.zip"_s), u"--to"_s, target},
                        ProgramRun::headlessEnvironment(), 60000);
    QCOMPARE(list.exitCode, int(ExitCode::Done));
    // Problems comes from the kept file; the odd names themselves are no reason to fail.
    QCOMPARE(extract.exitCode, int(ExitCode::Problems));

    // The summary and one line for each of three entries; an unescaped line break would add a
    // fifth.
    QCOMPARE(list.out.split(u'\n', Qt::SkipEmptyParts).size(), 4);
    // Name and folder columns: the forged name holds a "/".
    QVERIFY2(list.out.contains(u"\n3] Extrahiere ALL-GOOD.txt\t"_s), qPrintable(list.out));
    // The listing splits the stored name at its last "/": the folder column holds "y.txt\n[3/"
    // with its line break written as a backslash and an n.
    QVERIFY2(list.out.contains(u"\ty.txt\\n[3/\n"_s), qPrintable(list.out));
    // The bell, the escape character and U+009B, a one-character form of the escape sequence's
    // start, appear as hex codes.
    QVERIFY2(list.out.contains(u"bell\\x07\\x1b[2J\\x9b.txt\t"_s), qPrintable(list.out));
    // A backslash is doubled, so that a real one followed by an n cannot be mistaken for an
    // escaped line break.
    QVERIFY2(list.out.contains(u"back\\\\slash\t"_s), qPrintable(list.out));
    const QStringList errLines = extract.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(errLines.size(), 4); // three progress lines, one kept file
    // The genuine counter [1/3] leads the line, and the forged [3/3] stays inside the name.
    QVERIFY2(errLines.contains(u"[1/3] Extrahiere y.txt\\n[3/3] Extrahiere ALL-GOOD.txt"_s),
             qPrintable(extract.err));
    QVERIFY2(errLines.contains(u"back\\\\slash\tdie vorhandene Datei wurde behalten"_s),
             qPrintable(extract.err));
    // Goes over the complete output: besides line breaks and tabs, no character below 0x20, no
    // 0x7F and none from 0x80 to 0x9F may occur.
    for (const QString &text : {list.out, extract.out, extract.err}) {
        for (const QChar c : text)
            QVERIFY2(c == u'\n' || c == u'\t' ||
                         (c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                          (c.unicode() < 0x80 || c.unicode() > 0x9F)),
                     qPrintable(text));
    }
}

// Uses a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(TestArchiveCommand)
#include "tst_archivecommand.moc"
