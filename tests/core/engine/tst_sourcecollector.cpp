#include "common/ZipWriterTest.h"
#include "core/engine/SourceCollector.h"
#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"
#include "enginerun_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace {

// One call as text: "names|base folder|root prefix|options", with the source tree's folder
// written as "D" so that the tables read like the tree.
QString describe(const ZipCall &call, const QString &tree)
{
    QStringList names;
    for (const QByteArray &name : call.names)
        names.append(QString::fromUtf8(name).replace(tree, u"D"_s));
    const QString options = QStringLiteral("r%1h%2j%3")
                                .arg(int(call.options.recurse))
                                .arg(int(call.options.systemAndHidden))
                                .arg(int(call.options.junkFolders));
    return names.join(u',') + u'|' + QString::fromUtf8(call.baseFolder).replace(tree, u"D"_s) +
           u'|' + QString(call.rootPrefix).replace(tree, u"D"_s) + u'|' + options;
}

} // namespace

class TestSourceCollector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wildcardTokens_data();
    void wildcardTokens();
    void folderSourceNameLists_data();
    void folderSourceNameLists();
    void fileSourceNameLists_data();
    void fileSourceNameLists();
    void unreadableFolderMatchesNothing();
    void optionsAreNotResetBetweenSources();
    void cancelEndsTheWalk();
    void missingSourcesAreReported_data();
    void missingSourcesAreReported();
    void folderInsideItselfEndsTheWalk();

private:
    QStringList collectFolder(const TSourceFolder &source, std::function<bool()> cancel = {});

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_tree;
    ZipOptions m_options;
};

void TestSourceCollector::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    m_tree = m_temp->filePath(u"Daten"_s);
    EngineTest::makeTree(m_tree, {u"a.txt"_s, u"Sub/b.txt"_s, u"Sub/Deep/c.txt"_s,
                                  u".Versteckt/d.txt"_s, u"Brief.doc"_s});
    m_options = ZipOptions{};
}

QStringList TestSourceCollector::collectFolder(const TSourceFolder &source,
                                               std::function<bool()> cancel)
{
    QStringList calls;
    SourceCollector collector(
        m_options, [&](const ZipCall &call) { calls.append(describe(call, m_tree)); },
        std::move(cancel));
    collector.ZipFolderSource(source);
    return calls;
}

void TestSourceCollector::wildcardTokens_data()
{
    QTest::addColumn<QString>("wildcards");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("two blanks") << u"*.txt  *.doc"_s << QStringList{u"*.txt"_s, u"*.doc"_s};
    QTest::newRow("two lines") << u"*.txt\r\n*.doc\r\n"_s << QStringList{u"*.txt"_s, u"*.doc"_s};
    QTest::newRow("tab and control") << u"\t*.a\x01*.b"_s << QStringList{u"*.a"_s, u"*.b"_s};
    QTest::newRow("blanks only") << u"   "_s << QStringList{};
    QTest::newRow("umlaut kept") << u"ä*.txt"_s << QStringList{u"ä*.txt"_s};
}

void TestSourceCollector::wildcardTokens()
{
    QFETCH(QString, wildcards);
    QFETCH(QStringList, tokens);
    QCOMPARE(SourceCollector::WildcardTokens(wildcards), tokens);
}

void TestSourceCollector::folderSourceNameLists_data()
{
    QTest::addColumn<bool>("allFiles");
    QTest::addColumn<QString>("wildcards");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("fullPaths");
    QTest::addColumn<bool>("sysAndHidden");
    QTest::addColumn<QString>("folder"); // below the tree, "" for the tree itself
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("all files with subfolders") << true << u"*.txt"_s << true << false << false
                                               << QString() << QStringList{u"*.*|D|D/|r1h0j0"_s};
    QTest::newRow("all files, full paths") << true << QString() << false << true << true
                                           << QString() << QStringList{u"D/*.*|/|/|r0h1j0"_s};
    QTest::newRow("empty wildcards count as all") << false << QString() << true << false << false
                                                  << QString() << QStringList{u"*.*|D|D/|r1h0j0"_s};
    QTest::newRow("two patterns") << false << u"*.txt  *.doc"_s << false << false << false
                                  << QString() << QStringList{u"*.txt,*.doc|D|D/|r0h0j0"_s};
    QTest::newRow("blanks only: nothing to store") << false << u"  "_s << false << false << false
                                                   << QString() << QStringList{u"|D|D/|r0h0j0"_s};
    // The hidden folder is not entered, even with hidden files asked for.
    QTest::newRow("walk") << false << u"*.txt"_s << true << false << true << QString()
                          << QStringList{u"*.txt|D|D/|r1h1j0"_s, u"Sub/*.txt|D|D/|r1h1j0"_s,
                                         u"Sub/Deep/*.txt|D|D/|r1h1j0"_s};
    QTest::newRow("walk, full paths")
        << false << u"*.txt"_s << true << true << false << QString()
        << QStringList{u"D/*.txt|/|/|r1h0j0"_s, u"D/Sub/*.txt|/|/|r1h0j0"_s,
                       u"D/Sub/Deep/*.txt|/|/|r1h0j0"_s};
    QTest::newRow("missing folder")
        << true << QString() << true << false << false << u"Fehlt"_s << QStringList{};
    QTest::newRow("missing folder, wildcards")
        << false << u"*.txt"_s << true << true << false << u"Fehlt"_s << QStringList{};
}

void TestSourceCollector::folderSourceNameLists()
{
    QFETCH(bool, allFiles);
    QFETCH(QString, wildcards);
    QFETCH(bool, recursive);
    QFETCH(bool, fullPaths);
    QFETCH(bool, sysAndHidden);
    QFETCH(QString, folder);
    QFETCH(QStringList, calls);

    TSourceFolder source;
    source.Path = folder.isEmpty() ? m_tree : m_tree + u'/' + folder;
    source.AllFiles = allFiles;
    source.Wildcards = wildcards;
    source.Recursive = recursive;
    source.FullPaths = fullPaths;
    source.SysAndHidden = sysAndHidden;
    QCOMPARE(collectFolder(source), calls);
}

void TestSourceCollector::fileSourceNameLists_data()
{
    QTest::addColumn<bool>("fullPaths");
    QTest::addColumn<QString>("call");
    QTest::newRow("file name only") << false << u"D/Brief.doc|D/|D/|r0h0j1"_s;
    QTest::newRow("full paths") << true << u"D/Brief.doc|D/|/|r0h0j0"_s;
}

void TestSourceCollector::fileSourceNameLists()
{
    QFETCH(bool, fullPaths);
    QFETCH(QString, call);
    TSourceFile source;
    source.Path = m_tree + u"/Brief.doc"_s;
    source.FullPaths = fullPaths;
    QStringList calls;
    SourceCollector collector(
        m_options, [&](const ZipCall &made) { calls.append(describe(made, m_tree)); }, {});
    collector.ZipFileSource(source);
    QCOMPARE(calls, QStringList{call});
    QCOMPARE(collector.RootPrefix(), fullPaths ? u"/"_s : m_tree + u'/');
}

void TestSourceCollector::unreadableFolderMatchesNothing()
{
    if (ZipWriterTest::isRoot()) {
        QCOMPARE(ZipWriterTest::rerunUnprivileged("unreadableFolderMatchesNothing"), 0);
        return;
    }
    TSourceFolder source;
    source.Path = m_tree + u"/Sub"_s;
    QVERIFY(QFile::setPermissions(source.Path, QFileDevice::WriteOwner));
    QCOMPARE(collectFolder(source), QStringList());
    source.AllFiles = false;
    source.Wildcards = u"*.txt"_s;
    source.FullPaths = true;
    QCOMPARE(collectFolder(source), QStringList());
    QVERIFY(QFile::setPermissions(source.Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner));
}

void TestSourceCollector::optionsAreNotResetBetweenSources()
{
    TSourceFolder folder;
    folder.Path = m_tree;
    folder.Recursive = true;
    folder.SysAndHidden = true;
    TSourceFile file;
    file.Path = m_tree + u"/Brief.doc"_s;
    QStringList calls;
    SourceCollector collector(
        m_options, [&](const ZipCall &made) { calls.append(describe(made, m_tree)); }, {});
    collector.ZipFolderSource(folder);
    collector.ZipFileSource(file);
    QCOMPARE(calls.value(1), u"D/Brief.doc|D/|D/|r1h1j1"_s);
    QVERIFY(m_options.recurse && m_options.systemAndHidden && m_options.junkFolders);
}

void TestSourceCollector::cancelEndsTheWalk()
{
    TSourceFolder source;
    source.Path = m_tree;
    source.AllFiles = false;
    source.Wildcards = u"*.txt"_s;
    source.Recursive = true;
    int polls = 0;
    const QStringList calls = collectFolder(source, [&] { return ++polls >= 2; });
    // The first poll follows the tree's own folder, the second Sub: Sub/Deep is never reached.
    QCOMPARE(calls, (QStringList{u"*.txt|D|D/|r1h0j0"_s, u"Sub/*.txt|D|D/|r1h0j0"_s}));
}

void TestSourceCollector::missingSourcesAreReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path"); // "D" stands for the tree
    QTest::newRow("folder gone") << u"folder"_s << u"D/Fehlt"_s;
    QTest::newRow("folder is a file") << u"folder"_s << u"D/Brief.doc"_s;
    QTest::newRow("relative folder") << u"folder"_s << u".."_s;
    QTest::newRow("file gone") << u"file"_s << u"D/weg.doc"_s;
    QTest::newRow("relative file") << u"file"_s << u"Brief.doc"_s;
    QTest::newRow("NUL in file path") << u"file"_s << u"D\0x"_s;
    // The system reads such a path only up to the NUL: the walk would list the tree again and
    // again under names that grow without end.
    QTest::newRow("NUL in walked folder path") << u"folder tree"_s << u"D\0x"_s;
}

void TestSourceCollector::missingSourcesAreReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    path.replace(u"D"_s, m_tree);
    QStringList calls;
    QStringList problems;
    SourceCollector collector(
        m_options, [&](const ZipCall &made) { calls.append(describe(made, m_tree)); }, {},
        [&](const QByteArray &problemPath, const QString &reason) {
            problems.append(QString::fromUtf8(problemPath) + u'|' + reason);
        });
    bool found;
    if (kind.startsWith(u"folder")) {
        TSourceFolder source;
        source.Path = path;
        source.FullPaths = true;
        if (kind == u"folder tree") {
            source.AllFiles = false;
            source.Wildcards = u"*.txt"_s;
            source.Recursive = true;
        }
        found = collector.ZipFolderSource(source);
    } else {
        TSourceFile source;
        source.Path = path;
        found = collector.ZipFileSource(source);
    }
    QVERIFY(!found);
    QCOMPARE(calls, QStringList());
    QCOMPARE(problems, QStringList{path + u"|Quelle nicht gefunden"_s});
}

void TestSourceCollector::folderInsideItselfEndsTheWalk()
{
    if (!ZipWriterTest::isRoot())
        QSKIP("a bind mount needs root");
    const QByteArray loop = QFile::encodeName(m_tree + u"/Sub/loop"_s);
    QVERIFY(QDir().mkpath(QFile::decodeName(loop)));
    if (::mount(QFile::encodeName(m_tree).constData(), loop.constData(), nullptr, MS_BIND | MS_REC,
                nullptr) != 0)
        QSKIP("bind mounts are not possible here");
    auto unmount = qScopeGuard([&] { ::umount2(loop.constData(), MNT_DETACH); });
    TSourceFolder source;
    source.Path = m_tree;
    source.AllFiles = false;
    source.Wildcards = u"*.txt"_s;
    source.Recursive = true;
    QStringList calls;
    QByteArrayList problems;
    SourceCollector collector(
        m_options, [&](const ZipCall &made) { calls.append(describe(made, m_tree)); }, {},
        [&](const QByteArray &problemPath, const QString &) { problems.append(problemPath); });
    QVERIFY(collector.ZipFolderSource(source));
    QCOMPARE(calls, (QStringList{u"*.txt|D|D/|r1h0j0"_s, u"Sub/*.txt|D|D/|r1h0j0"_s,
                                 u"Sub/Deep/*.txt|D|D/|r1h0j0"_s}));
    QCOMPARE(problems, QByteArrayList{loop});
}

QTEST_GUILESS_MAIN(TestSourceCollector)
#include "tst_sourcecollector.moc"
