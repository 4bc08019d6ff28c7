/*
 * Checks the path helpers: splitting at the last slash, adding or dropping a trailing one,
 * counting subfolders and removing folder trees without files. The string helpers run over data
 * rows, while the folder helpers work on trees that MakeFolders() builds inside a temporary
 * folder. The removal tests mainly pin down what RemoveFolderTree() has to leave alone: files and
 * the folders above them, hidden folders, and links with their targets.
 */
#include "common/TestFiles.h"
#include "core/util/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Creates the base folder as well, as a parent of the relative paths. A failing QVERIFY returns
// only from this helper: the failure is recorded, but the calling test runs on.
void MakeFolders(const QString &base, const QStringList &relative)
{
    for (const QString &path : relative)
        QVERIFY(QDir(base).mkpath(path));
}

} // namespace

class TestPathUtils : public QObject
{
    Q_OBJECT

private slots:
    void startFolders()
    {
        // applicationDirPath() needs an application object, which QTEST_GUILESS_MAIN creates.
        QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/"));
        QCOMPARE(TempFolder(), QDir::tempPath() + QStringLiteral("/"));
    }

    // The folder part keeps its slash, so in each row folder and name put together give the path
    // again.
    void splitPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("absolute") << QStringLiteral("/home/anna/a.zip")
                                  << QStringLiteral("/home/anna/") << QStringLiteral("a.zip");
        QTest::newRow("root") << QStringLiteral("/a.zip") << QStringLiteral("/")
                              << QStringLiteral("a.zip");
        QTest::newRow("name only")
            << QStringLiteral("a.zip") << QString() << QStringLiteral("a.zip");
        QTest::newRow("folder only")
            << QStringLiteral("/home/") << QStringLiteral("/home/") << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void splitPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const SplitPathResult parts = SplitPath(path);
        QCOMPARE(parts.folder, folder);
        QCOMPARE(parts.name, name);
    }

    void trailingChar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("excluded");
        // An empty text becomes a lone slash, which as a path means the root. A caller for whom
        // empty means no folder has to check for it first.
        QTest::newRow("empty") << QString() << QStringLiteral("/") << QString();
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/") << QString();
        QTest::newRow("without") << QStringLiteral("/home") << QStringLiteral("/home/")
                                 << QStringLiteral("/home");
        QTest::newRow("with") << QStringLiteral("/home/") << QStringLiteral("/home/")
                              << QStringLiteral("/home");
        // A slash at the end is enough for including, so nothing is added to /home//; excluding
        // takes away one slash and leaves /home/.
        QTest::newRow("only the last one")
            << QStringLiteral("/home//") << QStringLiteral("/home//") << QStringLiteral("/home/");
    }
    void trailingChar()
    {
        QFETCH(QString, text);
        QFETCH(QString, included);
        QFETCH(QString, excluded);
        QCOMPARE(IncludeTrailingChar(text, PathDelimiter), included);
        QCOMPARE(ExcludeTrailingChar(text, PathDelimiter), excluded);
    }

    void countSubfolders()
    {
        QTemporaryDir dir;
        MakeFolders(dir.path(), {u"a/deeper"_s, u"b"_s, u".hidden"_s});
        TestFiles::writeFile(dir.filePath(QStringLiteral("file")), "x");
        QVERIFY(
            QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link"))));
        // Only a and b count: deeper lies one level too low, .hidden is hidden, link is a link and
        // file is no folder.
        QCOMPARE(CountSubfolders(dir.path()), 2);
        QCOMPARE(CountSubfolders(dir.path() + QStringLiteral("/")), 2);
        QCOMPARE(CountSubfolders(dir.filePath(QStringLiteral("missing"))), 0);
        // QDir takes an empty path for the current folder, so the result 0 shows that the empty
        // path is handled apart from that.
        QCOMPARE(CountSubfolders(QString()), 0);
    }

    void removeFolderTreeKeepsFoldersWithFiles()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("root"));
        MakeFolders(root, {u"empty/deeper/deepest"_s, u"full/sub/empty"_s, u"other"_s});
        TestFiles::writeFile(root + QStringLiteral("/full/sub/data.bin"), "x");
        RemoveFolderTree(root + QStringLiteral("/"));
        // The file keeps full/sub, and full/sub in turn keeps full. The empty folder right beside
        // the file still goes, so one file does not protect its whole surroundings.
        QVERIFY(QFile::exists(root + QStringLiteral("/full/sub/data.bin")));
        QVERIFY(!QFile::exists(root + QStringLiteral("/full/sub/empty")));
        QVERIFY(!QFile::exists(root + QStringLiteral("/empty")));
        QVERIFY(!QFile::exists(root + QStringLiteral("/other")));
    }

    void removeFolderTreeRemovesEmptyTree()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("root"));
        MakeFolders(root, {u"a/b/c"_s, u"d"_s});
        RemoveFolderTree(root);
        QVERIFY(!QFile::exists(root));
        // Removal ends at the named folder: its parent stays even though it is empty now.
        QVERIFY(QFile::exists(dir.path()));
    }

    void removeFolderTreeSkipsHiddenAndLinks()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("root"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        // There is no file below .hidden, so being hidden is the only thing that can save its
        // subfolder.
        MakeFolders(root, {u".hidden/sub"_s, u"plain"_s});
        MakeFolders(outside, {u"empty"_s});
        QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));
        RemoveFolderTree(root);
        QVERIFY(QFile::exists(root + QStringLiteral("/.hidden/sub")));
        QVERIFY(!QFile::exists(root + QStringLiteral("/plain")));
        QVERIFY(QFileInfo(root + QStringLiteral("/link")).isSymLink());
        // This folder is empty and would be removed if the walk went through the link, so its
        // survival shows that the link was not followed.
        QVERIFY(QFile::exists(outside + QStringLiteral("/empty")));

        // A link named as the folder itself is not followed either.
        const QString linkToOutside = dir.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(outside, linkToOutside));
        RemoveFolderTree(linkToOutside);
        QVERIFY(QFile::exists(outside + QStringLiteral("/empty")));
        QVERIFY(QFileInfo(linkToOutside).isSymLink());
    }

    void removeFolderTreeLeavesFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("file"));
        TestFiles::writeFile(file, "x");
        // A path that names a file, or nothing at all as in the next call, must be left without
        // effect.
        RemoveFolderTree(file);
        RemoveFolderTree(dir.filePath(QStringLiteral("missing")));
        QVERIFY(QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestPathUtils)
#include "tst_pathutils.moc"
