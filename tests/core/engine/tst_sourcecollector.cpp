/*
 * Checks which items SourceCollector hands out for folder and file sources, under which stored
 * names, and which paths it reports as missing or skipped. Each test fills in a source on a
 * freshly built tree, passes callbacks to a collector, and compares the collected items with a
 * list in a fixed order. The tree's random temporary path is folded to "D" first, so that expected
 * names can be written down in advance. Tests that need special rights rerun themselves
 * unprivileged or skip, depending on the user they run as.
 */
#include "common/ZipWriterTest.h"
#include "core/engine/SourceCollector.h"
#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"
#include "enginerun_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One resolved item as text: its stored name, with the tree's full path (without the leading
// "/") written as "D" so that the tables read like the tree.
QString describe(const ZipSourceItem &item, const QString &tree)
{
    // Stored names carry no leading slash, so mid(1) drops it from the tree's path too. With the
    // tree at /tmp/x/Daten, "tmp/x/Daten/Sub/" becomes "D/Sub/"; a name stored without its full
    // path stays as it is.
    return QString(item.storedName).replace(tree.mid(1), u"D"_s);
}

} // namespace

class TestSourceCollector : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again for each data row, so a test may add
    // links or change permissions without touching the next one.
    void init();
    void wildcardTokens_data();
    void wildcardTokens();
    void folderSourceItems_data();
    void folderSourceItems();
    void fileSourceItems_data();
    void fileSourceItems();
    void unreadableFolderMatchesNothing();
    void fileSourceTakesNoOptionsFromFolderSource();
    void deadLinksAreCounted();
    void cancelEndsTheWalk();
    void missingSourcesAreReported_data();
    void missingSourcesAreReported();
    void folderInsideItselfEndsTheWalk();

private:
    // Returns the described items in the order the collector delivered them. An empty cancel
    // function means that the walk runs to its end.
    QStringList collectFolder(const TSourceFolder &source, std::function<bool()> cancel = {});

    // Owns the folder on disk; m_tree is a path inside it and is valid until the next init().
    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_tree;
};

void TestSourceCollector::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder with
    // everything the last test left there.
    m_temp = std::make_unique<QTemporaryDir>();
    m_tree = m_temp->filePath(u"Daten"_s);
    // There is one text file at each of three depths, one inside a hidden folder, and one file
    // with another extension, so that depth, hidden state and pattern can be told apart in the
    // results.
    EngineTest::makeTree(m_tree, {u"a.txt"_s, u"Sub/b.txt"_s, u"Sub/Deep/c.txt"_s,
                                  u".Versteckt/d.txt"_s, u"Brief.doc"_s});
}

QStringList TestSourceCollector::collectFolder(const TSourceFolder &source,
                                               std::function<bool()> cancel)
{
    QStringList items;
    SourceCollector collector([&](ZipSourceItem &&item) { items.append(describe(item, m_tree)); },
                              std::move(cancel));
    // The result is dropped here; tests that care whether the source was found call the collector
    // themselves.
    collector.zipFolderSource(source);
    return items;
}

void TestSourceCollector::wildcardTokens_data()
{
    QTest::addColumn<QString>("wildcards");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("two blanks") << u"*.txt  *.doc"_s << QStringList{u"*.txt"_s, u"*.doc"_s};
    // Both CR and LF separate patterns, and the line end after the last pattern must not add an
    // empty token.
    QTest::newRow("two lines") << u"*.txt\r\n*.doc\r\n"_s << QStringList{u"*.txt"_s, u"*.doc"_s};
    QTest::newRow("tab and control") << u"\t*.a\x01*.b"_s << QStringList{u"*.a"_s, u"*.b"_s};
    // No tokens at all, which folderSourceItems treats differently from an empty wildcard text:
    // blanks store nothing, an empty text stores everything.
    QTest::newRow("blanks only") << u"   "_s << QStringList{};
    QTest::newRow("umlaut kept") << u"ä*.txt"_s << QStringList{u"ä*.txt"_s};
}

void TestSourceCollector::wildcardTokens()
{
    QFETCH(QString, wildcards);
    QFETCH(QStringList, tokens);
    QCOMPARE(SourceCollector::wildcardTokens(wildcards), tokens);
}

void TestSourceCollector::folderSourceItems_data()
{
    QTest::addColumn<bool>("allFiles");
    QTest::addColumn<QString>("wildcards");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("fullPaths");
    QTest::addColumn<bool>("sysAndHidden");
    QTest::addColumn<QString>("folder"); // below the tree, "" for the tree itself
    QTest::addColumn<QStringList>("items");

    // Folders are items of their own, marked by a trailing slash. The order puts capitals first:
    // "Sub/Deep/" comes before "Sub/b.txt", and "a.txt" comes last. The hidden folder is absent
    // because these rows do not ask for hidden files.
    const QStringList wholeTree{u"Brief.doc"_s,      u"Sub/"_s,      u"Sub/Deep/"_s,
                                u"Sub/Deep/c.txt"_s, u"Sub/b.txt"_s, u"a.txt"_s};
    // The wildcard is set on purpose: with allFiles it must have no effect, so Brief.doc is still
    // expected.
    QTest::newRow("all files with subfolders")
        << true << u"*.txt"_s << true << false << false << QString() << wholeTree;
    // Without recursion the subfolders are still stored as entries, but nothing inside them is.
    QTest::newRow("all files, full paths")
        << true << QString() << false << true << true << QString()
        << QStringList{u"D/.Versteckt/"_s, u"D/Brief.doc"_s, u"D/Sub/"_s, u"D/a.txt"_s};
    QTest::newRow("empty wildcards count as all")
        << false << QString() << true << false << false << QString() << wholeTree;
    // The result follows the file names and not the order of the patterns: *.txt is given first,
    // yet a.txt comes last.
    QTest::newRow("two patterns") << false << u"*.txt  *.doc"_s << false << false << false
                                  << QString() << QStringList{u"Brief.doc"_s, u"a.txt"_s};
    QTest::newRow("blanks only: nothing to store")
        << false << u"  "_s << false << false << false << QString() << QStringList{};
    // With hidden files asked for, hidden folders are entered as with all files.
    QTest::newRow("walk, hidden") << false << u"*.txt"_s << true << false << true << QString()
                                  << QStringList{u"a.txt"_s, u".Versteckt/d.txt"_s, u"Sub/b.txt"_s,
                                                 u"Sub/Deep/c.txt"_s};
    // The walk delivers a folder's own matches before it goes deeper, so b.txt precedes
    // Deep/c.txt, unlike in wholeTree. It adds no entries for the folders it merely passes
    // through.
    QTest::newRow("walk, full paths")
        << false << u"*.txt"_s << true << true << false << QString()
        << QStringList{u"D/a.txt"_s, u"D/Sub/b.txt"_s, u"D/Sub/Deep/c.txt"_s};
    // A folder the wildcard matches comes whole, and is not walked a second time.
    QTest::newRow("walk, matching folder")
        << false << u"S*"_s << true << false << false << QString()
        << QStringList{u"Sub/"_s, u"Sub/Deep/"_s, u"Sub/Deep/c.txt"_s, u"Sub/b.txt"_s};
    // These two rows check that nothing is stored; the report of a missing source is checked in
    // missingSourcesAreReported.
    QTest::newRow("missing folder")
        << true << QString() << true << false << false << u"Fehlt"_s << QStringList{};
    QTest::newRow("missing folder, wildcards")
        << false << u"*.txt"_s << true << true << false << u"Fehlt"_s << QStringList{};
}

void TestSourceCollector::folderSourceItems()
{
    QFETCH(bool, allFiles);
    QFETCH(QString, wildcards);
    QFETCH(bool, recursive);
    QFETCH(bool, fullPaths);
    QFETCH(bool, sysAndHidden);
    QFETCH(QString, folder);
    QFETCH(QStringList, items);

    TSourceFolder source;
    // The tree itself is passed without a trailing slash.
    source.Path = folder.isEmpty() ? m_tree : m_tree + u'/' + folder;
    source.AllFiles = allFiles;
    source.Wildcards = wildcards;
    source.Recursive = recursive;
    source.FullPaths = fullPaths;
    source.SysAndHidden = sysAndHidden;
    QCOMPARE(collectFolder(source), items);
}

void TestSourceCollector::fileSourceItems_data()
{
    QTest::addColumn<bool>("fullPaths");
    QTest::addColumn<QString>("stored");
    QTest::newRow("file name only") << false << u"Brief.doc"_s;
    QTest::newRow("full paths") << true << u"D/Brief.doc"_s;
}

void TestSourceCollector::fileSourceItems()
{
    QFETCH(bool, fullPaths);
    QFETCH(QString, stored);
    TSourceFile source;
    source.Path = m_tree + u"/Brief.doc"_s;
    source.FullPaths = fullPaths;
    QList<ZipSourceItem> items;
    // The items are kept whole here, because the native path, the size and the folder flag are
    // checked as well as the name.
    SourceCollector collector([&](ZipSourceItem &&item) { items.append(item); }, {});
    QVERIFY(collector.zipFileSource(source));
    QCOMPARE(items.size(), 1);
    QCOMPARE(describe(items[0], m_tree), stored);
    // The native path must stay complete even when the stored name is cut down to "Brief.doc",
    // since the two serve different purposes.
    QCOMPARE(items[0].nativePath, QFile::encodeName(source.Path));
    QCOMPARE(items[0].size, qint64(QFileInfo(source.Path).size()));
    QVERIFY(!items[0].isFolder);
}

void TestSourceCollector::unreadableFolderMatchesNothing()
{
    // Permission bits do not stop root from reading a folder, so under root the test is run again
    // without privileges and must end with 0.
    if (ZipWriterTest::isRoot()) {
        QCOMPARE(ZipWriterTest::rerunUnprivileged("unreadableFolderMatchesNothing"), 0);
        return;
    }
    TSourceFolder source;
    source.Path = m_tree + u"/Sub"_s;
    // Write permission alone allows neither listing nor entering the folder.
    QVERIFY(QFile::setPermissions(source.Path, QFileDevice::WriteOwner));
    QCOMPARE(collectFolder(source), QStringList());
    // The second round takes the wildcard path through the collector, which must come back just as
    // empty.
    source.AllFiles = false;
    source.Wildcards = u"*.txt"_s;
    source.FullPaths = true;
    QCOMPARE(collectFolder(source), QStringList());
    // Without these rights QTemporaryDir could not list and empty Sub when it deletes the tree.
    QVERIFY(QFile::setPermissions(source.Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
}

void TestSourceCollector::fileSourceTakesNoOptionsFromFolderSource()
{
    // A hidden file named as a file source is stored, whatever the folder source before it
    // said about hidden files.
    EngineTest::makeTree(m_tree, {u".netrc"_s});
    for (const bool hiddenBefore : {false, true}) {
        TSourceFolder folder;
        folder.Path = m_tree + u"/Sub"_s;
        folder.Recursive = true;
        folder.SysAndHidden = hiddenBefore;
        TSourceFile file;
        file.Path = m_tree + u"/.netrc"_s;
        QStringList items;
        SourceCollector collector(
            [&](ZipSourceItem &&item) { items.append(describe(item, m_tree)); }, {});
        collector.zipFolderSource(folder);
        QVERIFY(collector.zipFileSource(file));
        // The folder's items come first, so the file must be the last one. value() returns an
        // empty string for index -1, so an empty list fails the comparison instead of reading out
        // of range.
        QCOMPARE(items.value(items.size() - 1), u".netrc"_s);
    }
}

void TestSourceCollector::deadLinksAreCounted()
{
    QVERIFY(QFile::link(m_tree + u"/fehlt"_s, m_tree + u"/Sub/dangling.txt"_s));
    // The relative target is resolved from the link's own folder, so the link points to itself and
    // can never be opened.
    QCOMPARE(::symlink("self.txt", QFile::encodeName(m_tree + u"/Sub/self.txt"_s).constData()), 0);
    // A live link is the counterpart: it must be stored, which shows that links are not skipped
    // just for being links.
    QVERIFY(QFile::link(m_tree + u"/a.txt"_s, m_tree + u"/Sub/link.txt"_s));
    // Runs once with all files and once as a wildcard walk; both must treat the links alike.
    for (const bool walk : {false, true}) {
        TSourceFolder source;
        source.Path = m_tree;
        source.Recursive = true;
        source.AllFiles = !walk;
        source.Wildcards = u"*.txt"_s;
        QStringList items;
        QByteArrayList skipped;
        // The third argument, for problems, stays empty; dead links go to the fourth callback and
        // leave the result of zipFolderSource true.
        SourceCollector collector(
            [&](ZipSourceItem &&item) { items.append(describe(item, m_tree)); }, {}, {},
            [&](const QByteArray &path) { skipped.append(path); });
        QVERIFY(collector.zipFolderSource(source));
        QVERIFY(items.contains(u"Sub/link.txt"_s));
        QVERIFY(!items.contains(u"Sub/dangling.txt"_s) && !items.contains(u"Sub/self.txt"_s));
        // Sorting makes the comparison independent of the order in which the links were met.
        std::sort(skipped.begin(), skipped.end());
        QCOMPARE(skipped, (QByteArrayList{QFile::encodeName(m_tree + u"/Sub/dangling.txt"_s),
                                          QFile::encodeName(m_tree + u"/Sub/self.txt"_s)}));
    }
}

void TestSourceCollector::cancelEndsTheWalk()
{
    TSourceFolder source;
    source.Path = m_tree;
    source.AllFiles = false;
    source.Wildcards = u"*.txt"_s;
    source.Recursive = true;
    int polls = 0;
    // The first poll gives 1 >= 2, which is false, and the second gives 2 >= 2, which stops the
    // walk. Items delivered before that are kept.
    const QStringList items = collectFolder(source, [&] { return ++polls >= 2; });
    // The first poll comes before Sub is entered, the second before Sub/Deep: it is never
    // reached.
    QCOMPARE(items, (QStringList{u"a.txt"_s, u"Sub/b.txt"_s}));
}

void TestSourceCollector::missingSourcesAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path"); // "D" stands for the tree
    QTest::newRow("folder gone") << u"folder"_s << u"D/Fehlt"_s;
    QTest::newRow("folder is a file") << u"folder"_s << u"D/Brief.doc"_s;
    // This folder does exist, so being relative is what makes it count as not found.
    QTest::newRow("relative folder") << u"folder"_s << u".."_s;
    QTest::newRow("file gone") << u"file"_s << u"D/weg.doc"_s;
    QTest::newRow("relative file") << u"file"_s << u"Brief.doc"_s;
    // The literal operator receives the length, so the string keeps its NUL and the "x" after it.
    QTest::newRow("NUL in file path") << u"file"_s << u"D\0x"_s;
    // The system reads such a path only up to the NUL: the walk would list the tree again and
    // again under names that grow without end.
    QTest::newRow("NUL in walked folder path") << u"folder tree"_s << u"D\0x"_s;
}

void TestSourceCollector::missingSourcesAreReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    // Inserted text is not searched again, so the "D" in "Daten" does no harm. A row's path must
    // not contain another capital D, though, as it would be replaced too.
    path.replace(u"D"_s, m_tree);
    QStringList items;
    QStringList problems;
    SourceCollector collector([&](ZipSourceItem &&item) { items.append(describe(item, m_tree)); },
                              {},
                              [&](const QByteArray &problemPath, const QString &reason) {
                                  problems.append(QString::fromUtf8(problemPath) + u'|' + reason);
                              });
    bool found;
    // The prefix covers both "folder" and "folder tree"; the latter also turns on the recursive
    // wildcard walk below.
    if (kind.startsWith(u"folder")) {
        TSourceFolder source;
        source.Path = path;
        source.FullPaths = true;
        if (kind == u"folder tree") {
            source.AllFiles = false;
            source.Wildcards = u"*.txt"_s;
            source.Recursive = true;
        }
        found = collector.zipFolderSource(source);
    } else {
        TSourceFile source;
        source.Path = path;
        found = collector.zipFileSource(source);
    }
    QVERIFY(!found);
    QCOMPARE(items, QStringList());
    // Exactly one report is expected per source, carrying the path as it was given, NUL included.
    QCOMPARE(problems, QStringList{path + u"|Quelle nicht gefunden"_s});
}

void TestSourceCollector::folderInsideItselfEndsTheWalk()
{
    if (!ZipWriterTest::isRoot())
        QSKIP("a bind mount needs root");
    const QByteArray loop = QFile::encodeName(m_tree + u"/Sub/loop"_s);
    QVERIFY(QDir().mkpath(QFile::decodeName(loop)));
    // Sub/loop now shows the tree's own top folder. A walk that did not notice this would deliver
    // files a second time, such as Sub/loop/a.txt.
    if (::mount(QFile::encodeName(m_tree).constData(), loop.constData(), nullptr, MS_BIND | MS_REC,
                nullptr) != 0)
        QSKIP("bind mounts are not possible here");
    // Runs on every way out, including a failed comparison, and so before the next init() deletes
    // the temporary folder. MNT_DETACH takes the mount away even if it is still in use.
    auto unmount = qScopeGuard([&] { ::umount2(loop.constData(), MNT_DETACH); });
    TSourceFolder source;
    source.Path = m_tree;
    source.AllFiles = false;
    source.Wildcards = u"*.txt"_s;
    source.Recursive = true;
    QStringList items;
    QByteArrayList problems;
    SourceCollector collector(
        [&](ZipSourceItem &&item) { items.append(describe(item, m_tree)); }, {},
        [&](const QByteArray &problemPath, const QString &) { problems.append(problemPath); });
    // The source itself was found, so the result is true; the loop is reported as a problem while
    // the rest of the tree is still delivered.
    QVERIFY(collector.zipFolderSource(source));
    QCOMPARE(items, (QStringList{u"a.txt"_s, u"Sub/b.txt"_s, u"Sub/Deep/c.txt"_s}));
    QCOMPARE(problems, QByteArrayList{loop});
}

QTEST_GUILESS_MAIN(TestSourceCollector)
#include "tst_sourcecollector.moc"
