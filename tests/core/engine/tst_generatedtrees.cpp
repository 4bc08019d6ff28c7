// Backup runs over randomly generated trees, each checked against what Python's zipfile reads
// from the archive: every file the sources match is in the archive byte for byte under its
// expected name, or it is a problem line of the protocol; the exit code says which; nothing
// else is in the archive. The seed is printed with every failure; PACKWART_TREE_SEED repeats it.
#include "common/ZipWriterTest.h"
#include "core/app/ExitCode.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolList.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "core/settings/TSettings.h"
#include "core/util/FileDescriptor.h"
#include "enginerun_helper.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A folder source as the generator chose it.
struct FolderChoice
{
    // Absolute path in raw bytes, since a file name on disk need not be valid UTF-8.
    QByteArray path;
    bool allFiles = true;
    // Consulted only when allFiles is false; one matching pattern is enough.
    QByteArrayList wildcards;
    bool recursive = true;
    bool hidden = false;
    // Stored names then carry the whole source path without its leading slash; otherwise they
    // start below the source folder.
    bool fullPaths = false;
};

bool isHiddenName(const QByteArray &name)
{
    return name.startsWith('.');
}

QByteArray readAll(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    // Opened by the raw bytes, because a name that is no UTF-8 would not survive the conversion to
    // QString and back. The marker returned on failure differs from the real content, so such a
    // file passes the check only if the protocol reports it.
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid() || !file.open(fd.get(), QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The oracle's own walk, written from the rules a user reads in the help: plain POSIX calls
// and fnmatch, nothing of the program's walker.
class Oracle
{
public:
    // stored name -> source path, in the order of the sources: a later source wins a name.
    QList<std::pair<QByteArray, QByteArray>> expected;
    // Folders that opendir() refused, a source folder included; each must turn up as a problem of
    // the run.
    QByteArrayList unreadableFolders;
    // Sources whose path the job cannot hold (a job keeps paths as text, so bytes that are no
    // UTF-8 do not survive): the run must report them as not found.
    QByteArrayList unnamable;

    bool nameable(const QByteArray &path)
    {
        // A byte such as 0xff decodes to the replacement character and encodes back as three other
        // bytes, so the comparison fails. The altered path is what gets recorded, because that is
        // the text the job holds and the protocol can show.
        if (QFile::encodeName(QFile::decodeName(path)) == path)
            return true;
        unnamable.append(QFile::encodeName(QFile::decodeName(path)));
        return false;
    }

    void folderSource(const FolderChoice &source)
    {
        if (!nameable(source.path))
            return;
        // With full paths, a source /tmp/x/src stores its file a1.txt as tmp/x/src/a1.txt,
        // otherwise as a1.txt. walk() extends this prefix by one folder name and a slash per
        // level.
        const QByteArray prefix = source.fullPaths ? source.path.mid(1) + '/' : QByteArray();
        walk(source, source.path, prefix, false);
    }

    void fileSource(const QByteArray &path, bool fullPaths)
    {
        if (!nameable(path))
            return;
        struct stat st
        {
        };
        // stat() follows links, so a link to a regular file counts as that file. Anything else
        // adds no expectation.
        if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            expected.append({fullPaths ? path.mid(1) : path.mid(path.lastIndexOf('/') + 1), path});
    }

private:
    bool matches(const FolderChoice &source, const QByteArray &name) const
    {
        if (source.allFiles)
            return true;
        for (const QByteArray &pattern : source.wildcards) {
            // Case is ignored, so "*.txt" also takes "a3.TXT". FNM_PERIOD is not set, so "*"
            // matches names with a leading dot too; whether those are considered at all is decided
            // earlier, by the hidden option in walk().
            if (::fnmatch(pattern.constData(), name.constData(), FNM_CASEFOLD) == 0)
                return true;
        }
        return false;
    }

    // whole: below a folder that matched, with the subfolders option: everything comes.
    void walk(const FolderChoice &source, const QByteArray &folder, const QByteArray &stored,
              bool whole)
    {
        DIR *dir = ::opendir(folder.constData());
        if (dir == nullptr) {
            unreadableFolders.append(folder);
            return;
        }
        // The names are collected and the folder closed before descending, so deep trees do not
        // hold one open descriptor per level. Sorting makes the order independent of the file
        // system.
        QByteArrayList names;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != ".." && (source.hidden || !isHiddenName(name)))
                names.append(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const QByteArray &name : std::as_const(names)) {
            const QByteArray path = folder + '/' + name;
            struct stat link
            {
            };
            struct stat st
            {
            };
            // Both calls are needed: stat() tells what a link leads to, lstat() whether the name
            // is a link. A link to itself fails in stat() just like a dangling one.
            if (::lstat(path.constData(), &link) != 0 || ::stat(path.constData(), &st) != 0)
                continue; // dead links are passed over
            const bool matched = whole || matches(source, name);
            if (S_ISREG(st.st_mode) && matched)
                expected.append({stored + name, path});
            // Links to folders are not entered, which also keeps a link to a parent folder from
            // causing endless recursion. Links to files were already taken above with the content
            // of their target.
            const bool realFolder = S_ISDIR(st.st_mode) && !S_ISLNK(link.st_mode);
            if (!realFolder)
                continue;
            // With the pattern "a*", a folder "a3" matches and everything below it is expected,
            // even "Brief1.dat". A folder "Brief2" does not match but is still searched, and below
            // it each name has to match by itself. Without the recursive option neither is
            // entered.
            if (matched && source.recursive)
                walk(source, path, stored + name + '/', true);
            else if (!matched && !source.allFiles && source.recursive)
                walk(source, path, stored + name + '/', false);
        }
    }
};

// Builds and later alters a random tree on disk. Names, sizes, contents and kinds of entries come
// from one seeded generator, so adding, removing or reordering a draw changes what an existing
// seed produces. build() has to come first, because the other methods pick from the folders it
// registers.
class TreeGenerator
{
public:
    TreeGenerator(quint32 seed, QByteArray root) : m_random(seed), m_root(std::move(root)) {}

    // files: about how many files the tree gets.
    void build(int files)
    {
        m_folders = {m_root};
        ::mkdir(m_root.constData(), 0755);
        for (int i = 0; i < files; ++i) {
            // About one file in six is preceded by a new folder, which later picks can choose as
            // parent, so the tree grows in depth. Names that already exist are dropped, hence the
            // count is approximate.
            if (m_random.bounded(6) == 0)
                addFolder();
            addFile(pickFolder());
        }
        // 150 files give 4 oddities, 1500 give 38. They come last so that links have files and
        // folders to point to.
        for (int i = 0; i < files / 40 + 1; ++i)
            addOddity(pickFolder());
    }

    // Changes some files (newer, other content) and adds a few, as happens between two runs.
    void change(int count)
    {
        for (int i = 0; i < count && !m_files.isEmpty(); ++i) {
            const QByteArray path = m_files[m_random.bounded(int(m_files.size()))];
            // Update mode stores only what is newer than its entry: a file dated after now
            // (beyond 2038 here) changed to now stays as the archive holds it, as the update rule
            // says.
            struct stat st
            {
            };
            // This also passes over a file already changed in this loop, since its time then lies
            // 60 seconds ahead. That lead makes the new content clearly newer than the entry from
            // the first run.
            if (::stat(path.constData(), &st) != 0 || st.st_mtime > ::time(nullptr))
                continue;
            write(path, "geändert " + QByteArray::number(m_random.generate()),
                  ::time(nullptr) + 60);
        }
        for (int i = 0; i < count / 2 + 1; ++i)
            addFile(pickFolder());
    }

    QByteArray pickFolder() { return m_folders[m_random.bounded(int(m_folders.size()))]; }
    // Returned by reference, so the choice of sources continues the same sequence and one seed
    // settles the tree, the sources and the later changes.
    QRandomGenerator &random() { return m_random; }
    const QByteArrayList &folders() const { return m_folders; }
    const QByteArrayList &files() const { return m_files; }
    QByteArrayList unreadable;

private:
    QByteArray name()
    {
        // The stems mix plain names with bytes that are no UTF-8, control characters, a backslash,
        // a leading dash and the same accented word in composed and decomposed form. The escape
        // literal is split because the "e" after \x1b would otherwise be read as another hex
        // digit.
        static const QByteArrayList stems{"a",
                                          "Brief",
                                          "\xc3\xa4rger",
                                          "caf\xe9",
                                          "x\xff",
                                          "\x1b"
                                          "esc",
                                          "ctl\x01",
                                          "del\x7f",
                                          "back\\sl",
                                          "-lead",
                                          "tab\tname",
                                          "e\xcc\x81t\xc3\xa9",
                                          "\xc3\xa9t\xc3\xa9",
                                          "A",
                                          "Datei mit Leer"};
        static const QByteArrayList extensions{".txt", ".TXT", ".dat", "", ".doc"};
        QByteArray result = stems[m_random.bounded(int(stems.size()))] +
                            QByteArray::number(m_random.bounded(50)) +
                            extensions[m_random.bounded(int(extensions.size()))];
        if (m_random.bounded(8) == 0)
            result.prepend('.');
        // Makes a name near the usual limit of 255 bytes. A 10-byte name gives 250 + 5 = 255, a
        // 9-byte one 246 + 5 = 251. Keeping the last five bytes preserves the extension and some
        // variety.
        if (m_random.bounded(40) == 0)
            result = QByteArray(255 - result.size() % 10, 'L').left(250) + result.right(5);
        return result.left(255);
    }

    void write(const QByteArray &path, const QByteArray &data, qint64 mtime)
    {
        const FileDescriptor fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (!fd.isValid())
            return;
        if (::write(fd.get(), data.constData(), size_t(data.size())) != data.size())
            qWarning("short write");
        // Set after writing, because writing would move the modification time to now. The access
        // time is left alone.
        const timespec times[2] = {{0, UTIME_OMIT}, {mtime, 0}};
        ::futimens(fd.get(), times);
    }

    void addFolder()
    {
        const QByteArray path = pickFolder() + '/' + name();
        // A name that is already taken makes mkdir() fail. Such a folder is not registered, so a
        // folder is listed once and picks do not favour it.
        if (::mkdir(path.constData(), 0755) == 0)
            m_folders.append(path);
    }

    void addFile(const QByteArray &folder)
    {
        const QByteArray path = folder + '/' + name();
        struct stat st
        {
        };
        // lstat() also notices links and pipes left by addOddity(). Opening one of those for
        // writing would write through the link or block on the pipe.
        if (::lstat(path.constData(), &st) == 0)
            return;
        // Before 1980, where the DOS dates of ZIP begin; an ordinary date; and one beyond the
        // range of a signed 32-bit time.
        static const qint64 times[] = {315532800 - 86400 * 400, 1700000000, 2200000000};
        const qint64 mtime = times[m_random.bounded(3)] + m_random.bounded(1000);
        const int size = m_random.bounded(4) == 0 ? 0 : int(m_random.bounded(3000));
        QByteArray data(size, Qt::Uninitialized);
        // Each byte first draws its range, 0 to 3 or the full 0 to 255, so the content is uneven
        // enough to compress but still holds any byte value.
        for (char &c : data)
            c = char(m_random.bounded(m_random.bounded(2) == 0 ? 4 : 256));
        write(path, data, mtime);
        m_files.append(path);
    }

    void addOddity(const QByteArray &folder)
    {
        const QByteArray path = folder + '/' + name();
        switch (m_random.bounded(7)) {
        case 0:
            ::symlink("gibt-es-nicht", path.constData()); // dangling
            break;
        case 1:
            ::symlink(path.constData(), path.constData()); // to itself
            break;
        case 2:
            ::symlink(pickFolder().constData(), path.constData()); // to a folder
            break;
        case 3:
            if (!m_files.isEmpty())
                ::symlink(m_files.first().constData(), path.constData()); // to a file
            break;
        // Neither a regular file nor a folder, so the oracle expects nothing for a pipe, and a run
        // that opened it for reading could hang.
        case 4:
            ::mkfifo(path.constData(), 0644);
            break;
        // 200000 bytes, of which just the last four are written, at offset 199996; the rest reads
        // as zeros.
        case 5: { // sparse
            const FileDescriptor fd(::open(path.constData(), O_WRONLY | O_CREAT, 0644));
            if (fd.isValid() && ::ftruncate(fd.get(), 200000) == 0 &&
                ::pwrite(fd.get(), "Ende", 4, 199996) == 4)
                m_files.append(path);
            break;
        }
        case 6: // an empty folder, or one that cannot be read
            // Root can read a folder whatever its mode, so no locked one is made then. The file
            // inside must be written before the mode is taken away. The folder stays out of the
            // list of folders, so no source or later file is placed in it.
            if (::mkdir(path.constData(), 0755) == 0 && ::geteuid() != 0 &&
                m_random.bounded(2) == 0) {
                write(path + "/geheim.txt", "geheim", 1700000000);
                ::chmod(path.constData(), 0);
                unreadable.append(path);
            }
            break;
        }
    }

    QRandomGenerator m_random;
    QByteArray m_root;
    QByteArrayList m_folders;
    QByteArrayList m_files;
};

} // namespace

class TestGeneratedTrees : public QObject
{
    Q_OBJECT

private slots:
    void quickTrees();
    void longTrees();

private:
    void runTrees(int rounds, int files);
    void oneTree(quint32 seed, int files);
};

void TestGeneratedTrees::quickTrees()
{
    runTrees(2, 150);
}

void TestGeneratedTrees::longTrees()
{
    // An unset and an empty variable both skip the test.
    if (qEnvironmentVariableIsEmpty("PACKWART_LONG_TREES"))
        QSKIP("the long form runs as tst_generatedtrees_long");
    runTrees(12, 1500);
}

void TestGeneratedTrees::runTrees(int rounds, int files)
{
    bool fixed = false;
    // An unset or non-numeric variable leaves fixed false and a random seed is drawn; 0 is a valid
    // fixed seed.
    quint32 seed = qgetenv("PACKWART_TREE_SEED").toUInt(&fixed);
    if (!fixed)
        seed = QRandomGenerator::global()->generate();
    for (int round = 0; round < rounds; ++round) {
        // Each round has its own seed: starting from 100, the third round runs and reports 102,
        // and setting the variable to 102 makes that tree the first round.
        oneTree(seed + quint32(round), files);
        // A failed check inside oneTree() only returns from that function, so the loop has to ask
        // before it goes on.
        if (QTest::currentTestFailed())
            return;
    }
}

// Builds one tree, describes the same random sources to the job and to the oracle, then runs the
// backup twice: once creating the archive, once updating it after some files changed. After each
// run the archive, the protocol and the exit code are checked against each other.
void TestGeneratedTrees::oneTree(quint32 seed, int files)
{
    const QByteArray where = "seed " + QByteArray::number(seed) + " (PACKWART_TREE_SEED)";
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Unreadable folders and names QTemporaryDir cannot remove are removed by the shell.
    auto cleanUp = qScopeGuard([&] {
        // The guard is declared after temp and so runs before its destructor, also when a check
        // returns early. Access has to be restored first, or rm could not empty the locked
        // folders.
        QProcess::execute(u"chmod"_s, {u"-R"_s, u"u+rwx"_s, temp.path()});
        QProcess::execute(u"rm"_s, {u"-rf"_s, temp.path() + u"/src"_s});
    });
    // The target archive, the temporary folder and the register lie beside src, not in it, so a
    // run does not pick up its own output.
    const QByteArray root = QFile::encodeName(temp.path()) + "/src";
    TreeGenerator tree(seed, root);
    tree.build(files);
    QRandomGenerator &random = tree.random();

    // Two to four sources that may overlap, and a few file sources.
    QList<FolderChoice> folders;
    // Gives one to three folder sources. The first is the whole tree and the others lie at or
    // below its root, so the same file can be reached more than once.
    const int folderCount = 1 + int(random.bounded(3));
    for (int i = 0; i < folderCount; ++i) {
        FolderChoice choice;
        choice.path = i == 0 ? root : tree.pickFolder();
        choice.allFiles = random.bounded(2) == 0;
        static const QByteArrayList patterns{"*.txt", "*.dat", "a*", "*"};
        choice.wildcards = {patterns[random.bounded(int(patterns.size()))]};
        choice.recursive = random.bounded(3) != 0;
        choice.hidden = random.bounded(2) == 0;
        choice.fullPaths = random.bounded(3) == 0;
        folders.append(choice);
    }
    QList<std::pair<QByteArray, bool>> fileSources;
    for (int i = 0; i < 3 && !tree.files().isEmpty(); ++i)
        fileSources.append(
            {tree.files()[random.bounded(int(tree.files().size()))], random.bounded(2) == 0});

    TBackupJob job;
    auto archiveJob = EngineTest::archiveJob(temp.filePath(u"Ziel"_s), u"Baum.zip"_s, true,
                                             random.bounded(2) == 0);
    for (const FolderChoice &choice : std::as_const(folders)) {
        QString wildcards;
        for (const QByteArray &pattern : choice.wildcards)
            wildcards += QString::fromUtf8(pattern) + u' ';
        TSourceFolder &source =
            EngineTest::addFolder(*archiveJob, QFile::decodeName(choice.path), choice.fullPaths,
                                  choice.allFiles ? QString() : wildcards, choice.recursive);
        source.AllFiles = choice.allFiles;
        source.SysAndHidden = choice.hidden;
    }
    for (const auto &[path, fullPaths] : std::as_const(fileSources))
        EngineTest::addFile(*archiveJob, QFile::decodeName(path), fullPaths);
    // Taken before the pointer is moved into the job, because the loop below still has to switch
    // CreateNew.
    TArchiveJob &jobRef = *archiveJob;
    job.ArchiveJobs.push_back(std::move(archiveJob));

    for (const bool createNew : {true, false}) {
        if (!createNew)
            tree.change(files / 10);
        jobRef.CreateNew = createNew;
        // Filled anew for each pass, after the changes and before the run, so that it describes
        // the tree the run is about to see. Folder sources come before file sources, as in the
        // job, because the order decides who wins a stored name.
        Oracle oracle;
        for (const FolderChoice &choice : std::as_const(folders))
            oracle.folderSource(choice);
        for (const auto &[path, fullPaths] : std::as_const(fileSources))
            oracle.fileSource(path, fullPaths);

        ProtocolList protocol;
        TSettings settings;
        settings.ZipTempDir = temp.filePath(u"tmp/"_s);
        LastBackupRegister lastBackups;
        EngineTest::ScriptedObserver observer;
        JobRun run(protocol, ZipArchiv(), settings, lastBackups, temp.filePath(u"reg.bud"_s),
                   observer);
        const int exitCode = int(exitCodeOf(run.runAll(job)));

        QSet<QString> problemSources;
        for (qsizetype row = 0; row < protocol.count(); ++row) {
            const ProtocolLine entry = protocol.at(row);
            // A row counts as a problem if it has a problem text, if nothing was done for the
            // file, or if its verification ended in something other than passed or not performed.
            if (!entry->Problem.isEmpty() || entry->Action == paNone ||
                (entry->Verified != vcOk && entry->Verified != vcNotVerified))
                problemSources.insert(entry->SourceFile);
        }
        QString error;
        QHash<QByteArray, QByteArray> archived;
        for (const auto &[name, data] :
             ZipWriterTest::pythonEntries(temp.filePath(u"Ziel/Baum.zip"_s), &error))
            archived.insert(name, data);
        // An archive that cannot be read is accepted only when no file was expected, since there
        // may then be no archive.
        QVERIFY2(error.isEmpty() || oracle.expected.isEmpty(),
                 QByteArray(where + error.toUtf8()).constData());

        // A later source wins a stored name; the files it replaced are problems.
        QHash<QByteArray, QByteArray> winner;
        // insert() replaces an earlier value, so the last source in the list stays. Two folders
        // that both offer a1.txt without full paths leave just the second one here.
        for (const auto &[stored, path] : std::as_const(oracle.expected))
            winner.insert(stored, path);
        for (const auto &[stored, path] : std::as_const(oracle.expected)) {
            const bool reported = problemSources.contains(QString::fromUtf8(path));
            // A file that lost its name to a later source cannot pass this way and must be
            // reported. The winner must be in the archive with the bytes now on disk, or be
            // reported as well.
            const bool stores = winner.value(stored) == path && archived.contains(stored) &&
                                archived.value(stored) == readAll(path);
            QVERIFY2(stores || reported,
                     QByteArray(where + (createNew ? " create: " : " update: ") + path +
                                " stored as " + stored + " is missing")
                         .constData());
        }
        for (const QByteArray &folder : oracle.unreadableFolders + oracle.unnamable)
            QVERIFY2(problemSources.contains(QString::fromUtf8(folder)),
                     QByteArray(where + " " + folder).constData());
        // Nothing else: folder entries of what was walked, and files the oracle expects (or,
        // after an update, expected by the first run; no file is removed between runs).
        for (auto it = archived.cbegin(); it != archived.cend(); ++it) {
            if (it.key().endsWith('/'))
                continue;
            QVERIFY2(winner.contains(it.key()),
                     QByteArray(where + " unexpected entry " + it.key()).constData());
        }
        const bool clean = problemSources.isEmpty() && protocol.Problems == 0;
        // Checks both directions: problems with exit code 0 fail, and so does any other code
        // without a problem.
        QVERIFY2((exitCode == 0) == clean,
                 QByteArray(where + " exit code " + QByteArray::number(exitCode)).constData());
        // A run whose sources match no file at all has to end with exit code 1.
        if (oracle.expected.isEmpty())
            QCOMPARE(exitCode, 1);
    }
}

QTEST_GUILESS_MAIN(TestGeneratedTrees)
#include "tst_generatedtrees.moc"
