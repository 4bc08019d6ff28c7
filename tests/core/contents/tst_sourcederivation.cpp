/*
 * Checks how the folders stored in an archive are turned back into folder sources of an archive
 * job. A small tree on disk is loaded once into a folder list; each row of the main test then
 * groups some stored names, has deriveFolderSources look the groups up in that list, and compares
 * the resulting sources with the expected ones. Questions meant for the user go to scripted
 * prompts that answer from the row and keep a record, so the test also sees when nobody was asked.
 * Further tests cover progress reporting, the rule for full paths and a large archive with a tree
 * of its own. The shared list has to be loaded completely before the first lookup, which
 * initTestCase sees to.
 */
#include "common/TestFiles.h"
#include "common/ZipEntries.h"
#include "core/contents/SourceDerivation.h"
#include "core/contents/TQuellInfosList.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "core/model/TSourceFolder.h"
#include "core/util/TDirLoadThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Answers the derivation's questions from the test row and notes which were asked.
class ScriptedPrompts : public SourceDerivationPrompts
{
public:
    // Index into the offered candidates, counted from 0; -1 takes none of them.
    int candidateAnswer = -1;
    QString folderAnswer; // empty: the user cancels
    QStringList asked;
    // Stays 0 as long as startProgress is not called, which is how a test sees that no progress
    // was announced.
    int progressTotal = 0;
    int steps = 0;

    int chooseCandidate(const QString &groupPath, const QStringList &candidates) override
    {
        // Notes the number of candidates and not their paths, since those contain the temporary
        // directory, which differs from run to run.
        asked.append(u"choose %1 of %2"_s.arg(groupPath).arg(candidates.size()));
        return candidateAnswer;
    }
    bool chooseFolder(FolderQuestion question, const QString &groupPath, QString &folder) override
    {
        // The "+" binds tighter than "?:", so the group path is added to "not found " alone;
        // "without path" stands by itself.
        asked.append(question == FolderQuestion::FilesWithoutPath ? u"without path"_s
                                                                  : u"not found "_s + groupPath);
        // On a cancel the caller's folder variable is left untouched.
        if (folderAnswer.isEmpty())
            return false;
        folder = folderAnswer;
        return true;
    }
    void startProgress(int groupCount) override { progressTotal = groupCount; }
    void step() override { ++steps; }
};

// "path|wildcards|full" per folder source, the root of the test tree written as "~/".
QStringList describe(const TArchiveJob &archiveJob, const QString &root)
{
    QStringList result;
    for (const auto &source : archiveJob.Folders) {
        // The slash is added so that the root folder itself also matches root, which ends with
        // one. It also means that a source path already ending in "/" would show up as "//" and
        // fail the comparison.
        QString path = source->Path + u'/';
        if (path.startsWith(root))
            path = u"~/"_s + path.mid(root.size());
        // One call with three arguments fills all places in a single pass, so a "%1" inside a path
        // or wildcard would not be replaced again.
        result.append(u"%1|%2|%3"_s.arg(path, source->Wildcards,
                                        source->FullPaths ? u"full"_s : u"relative"_s));
        // Derived sources must name their wildcards and stay in their own folder. The extra line
        // makes the list longer than expected, so the row fails visibly.
        if (source->AllFiles || source->Recursive)
            result.append(u"unexpected defaults"_s);
    }
    return result;
}

} // namespace

class TestSourceDerivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The trailing slash lets relative names be appended directly and is what describe() cuts
        // off. The data functions use m_root too, which works because Qt Test runs initTestCase
        // before them.
        m_root = m_dir.path() + u'/';
        // One folder Briefe; two folders Fotos of which only one holds the first file; two
        // folders Post that both hold it; no folder Musik.
        for (const QString &file :
             {u"Daten/Briefe/a.doc"_s, u"C/Fotos/anderes.jpg"_s, u"D/Fotos/bild.jpg"_s,
              u"Alt/Post/x.txt"_s, u"Neu/Post/x.txt"_s})
            TestFiles::writeFile(m_root + file, "x");
        // The files have to be on disk before the loading starts, and the loading has to end
        // before any test searches the list.
        m_folders = std::make_unique<TDirLoadThread>(QStringList{m_root});
        m_folders->raisePriority(); // the test waits for it, as a waiting window does
        m_folders->startLoading();
        QVERIFY(m_folders->wait());
        QVERIFY(m_folders->isDone());
    }

    void derive_data()
    {
        QTest::addColumn<QStringList>("storedNames");
        QTest::addColumn<int>("candidateAnswer");
        QTest::addColumn<QString>("folderAnswer");
        QTest::addColumn<QStringList>("expectedSources");
        QTest::addColumn<QStringList>("expectedQuestions");

        // Names in an archive carry no leading slash, so mid(1) turns "/tmp/x/" into "tmp/x/"
        // before the file is added.
        const QString fullName = m_root.mid(1) + u"Daten/Briefe/a.doc"_s;
        QTest::newRow("one candidate, relative paths")
            << QStringList{u"Briefe/a.doc"_s, u"Briefe/b.txt"_s} << -1 << QString()
            << QStringList{u"~/Daten/Briefe/|*.doc *.txt|relative"_s} << QStringList();
        // replace() changes its string in place, hence the copy of fullName.
        QTest::newRow("one candidate, full paths")
            << QStringList{fullName, QString(fullName).replace(u"a.doc"_s, u"b.txt"_s)} << -1
            << QString() << QStringList{u"~/Daten/Briefe/|*.doc *.txt|full"_s} << QStringList();
        // C/Fotos and D/Fotos both fit by name, but bild.jpg lies in D/Fotos alone, which settles
        // it without a question.
        QTest::newRow("two candidates, first file in one of them")
            << QStringList{u"Fotos/bild.jpg"_s} << -1 << QString()
            << QStringList{u"~/D/Fotos/|*.jpg|relative"_s} << QStringList();
        // The file lies in both folders, so the user decides. Answer 1 picks the second candidate,
        // and the expected result fixes the order: Alt/Post is 0, Neu/Post is 1.
        QTest::newRow("two candidates holding the first file, user takes the second")
            << QStringList{u"Post/x.txt"_s} << 1 << QString()
            << QStringList{u"~/Neu/Post/|*.txt|relative"_s} << QStringList{u"choose Post/ of 2"_s};
        QTest::newRow("two candidates, user chooses none")
            << QStringList{u"Post/x.txt"_s} << -1 << QString() << QStringList()
            << QStringList{u"choose Post/ of 2"_s};
        // The picked folder is used as it is, without a "Musik" below it, and the wildcards still
        // come from the stored names.
        QTest::newRow("no candidate, user picks a folder")
            << QStringList{u"Musik/lied.mp3"_s} << -1 << m_root + u"Daten/"_s
            << QStringList{u"~/Daten/|*.mp3|relative"_s} << QStringList{u"not found Musik/"_s};
        QTest::newRow("no candidate, user cancels")
            << QStringList{u"Musik/lied.mp3"_s} << -1 << QString() << QStringList()
            << QStringList{u"not found Musik/"_s};
        // Both names fall into the one group with the empty path, so one question covers them. The
        // wildcards come out sorted, "*.md" before "*.txt", although the .txt file is listed
        // first.
        QTest::newRow("files without path are asked for once")
            << QStringList{u"readme.txt"_s, u"notes.md"_s} << -1 << m_root + u"Alt/"_s
            << QStringList{u"~/Alt/|*.md *.txt|relative"_s} << QStringList{u"without path"_s};
    }

    void derive()
    {
        QFETCH(QStringList, storedNames);
        QFETCH(int, candidateAnswer);
        QFETCH(QString, folderAnswer);
        QFETCH(QStringList, expectedSources);
        QFETCH(QStringList, expectedQuestions);

        TQuellInfosList groups;
        groups.build(zipEntriesOf(storedNames));
        TBackupJob job;
        TArchiveJob archiveJob;
        ScriptedPrompts prompts;
        prompts.candidateAnswer = candidateAnswer;
        prompts.folderAnswer = folderAnswer;
        QString startFolder = u"/start/"_s;

        const int added =
            deriveFolderSources(groups, job, archiveJob, search(), prompts, startFolder);

        // The job starts out without folders, so the description shows exactly what this call
        // added.
        QCOMPARE(describe(archiveJob, m_root), expectedSources);
        QCOMPARE(added, expectedSources.size());
        QCOMPARE(prompts.asked, expectedQuestions);
        // A job that gained no source must not be marked as modified, for instance after a cancel.
        QCOMPARE(job.Modified, added > 0);
        // A picked folder becomes the start folder for the next question, with its slash kept.
        // Without a pick the old value has to survive.
        QCOMPARE(startFolder, folderAnswer.isEmpty() ? u"/start/"_s : folderAnswer);
        // A group counts as a step even when the user cancels it; otherwise a progress display
        // would never reach its total.
        QCOMPARE(prompts.steps, int(groups.count()));
    }

    void progressOnlyBeyondTwoFolders_data()
    {
        QTest::addColumn<QStringList>("storedNames");
        QTest::addColumn<int>("expectedTotal");
        // Two groups stay below the threshold, so the total keeps its initial 0.
        QTest::newRow("two folders") << QStringList{u"Briefe/a.doc"_s, u"Fotos/bild.jpg"_s} << 0;
        QTest::newRow("three folders")
            << QStringList{u"Briefe/a.doc"_s, u"Fotos/bild.jpg"_s, u"Musik/a.mp3"_s} << 3;
    }

    void progressOnlyBeyondTwoFolders()
    {
        QFETCH(QStringList, storedNames);
        QFETCH(int, expectedTotal);
        TQuellInfosList groups;
        groups.build(zipEntriesOf(storedNames));
        TBackupJob job;
        TArchiveJob archiveJob;
        ScriptedPrompts prompts;
        QString startFolder;
        (void)deriveFolderSources(groups, job, archiveJob, search(), prompts, startFolder);
        QCOMPARE(prompts.progressTotal, expectedTotal);
        // Every stored name here has a folder of its own, so names and groups are equal in number.
        // Steps are reported for two folders as well, although no total was announced.
        QCOMPARE(prompts.steps, storedNames.size());
    }

    void fullPathRule_data()
    {
        QTest::addColumn<QString>("sourcePath");
        QTest::addColumn<QString>("groupPath");
        QTest::addColumn<bool>("full");
        // The group path has to begin at index 1 of the source path, compared without regard to
        // case: "home/anna/" fits "/home/Anna" once that path is closed with a slash.
        QTest::newRow("right behind the leading slash")
            << u"/home/Anna"_s << u"home/anna/"_s << true;
        // "anna/Daten" does occur in the path, but behind "home/", so the archive holds just the
        // tail of it.
        QTest::newRow("deeper") << u"/home/anna/Daten"_s << u"anna/Daten/"_s << false;
        // The closing slash of the group path keeps "anna/" from matching the beginning of
        // "annabel".
        QTest::newRow("name that merely starts alike")
            << u"/home/annabel"_s << u"home/anna/"_s << false;
        QTest::newRow("empty group path") << u"/home"_s << QString() << false;
    }

    void fullPathRule()
    {
        QFETCH(QString, sourcePath);
        QFETCH(QString, groupPath);
        QFETCH(bool, full);
        QCOMPARE(storedWithFullPath(sourcePath, groupPath), full);
    }

    // 100,000 entries in 1,000 folders against a folder list of 5,000 folders: every folder
    // is found through the list's name index. Prints the time it took.
    void deriveLargeArchive()
    {
        QTemporaryDir big;
        QVERIFY(big.isValid());
        const QString root = big.path() + u'/';
        constexpr int folderCount = 1000;
        constexpr int filesPerFolder = 100;
        QElapsedTimer made;
        made.start();
        for (int i = 0; i < folderCount; ++i) {
            // arg() replaces both "%1" places at once, so i = 5 gives Projekte/p5/Quellen5. No
            // files are created: a single candidate is expected to be taken even though its first
            // file is missing on disk.
            QVERIFY(QDir(root).mkpath(u"Projekte/p%1/Quellen%1"_s.arg(i)));
            QVERIFY(QDir(root).mkpath(u"Andere/a%1/x/y"_s.arg(i)));
        }
        qInfo("made the folders in %lld ms", static_cast<long long>(made.elapsed()));
        TDirLoadThread folders({root});
        folders.raisePriority();
        folders.startLoading();
        QVERIFY(folders.wait());
        // The root, Projekte with two levels per number, and Andere with three levels per number:
        // 1 + 1 + 2000 + 1 + 3000 = 5003 folders.
        QCOMPARE(folders.folders().size(), 1 + 1 + 2 * folderCount + 1 + 3 * folderCount);

        QStringList names;
        names.reserve(folderCount * filesPerFolder);
        // k % 7 spreads the 100 files of a folder over the extensions .0 to .6, which gives the
        // seven wildcards checked at the end.
        for (int i = 0; i < folderCount; ++i)
            for (int k = 0; k < filesPerFolder; ++k)
                names.append(u"p%1/Quellen%1/datei%2.%3"_s.arg(i).arg(k).arg(k % 7));
        TQuellInfosList groups;
        groups.build(zipEntriesOf(names));
        QCOMPARE(groups.count(), folderCount);

        TBackupJob job;
        TArchiveJob archiveJob;
        ScriptedPrompts prompts;
        QString startFolder;
        QElapsedTimer timer;
        timer.start();
        const int added = deriveFolderSources(
            groups, job, archiveJob,
            [&folders](const QString &path, const QString &file, QStringList &result) {
                return folders.FindFolderCandidates(path, file, result);
            },
            prompts, startFolder);
        qInfo("derived %d sources from %lld entries in %lld ms", added,
              static_cast<long long>(names.size()), static_cast<long long>(timer.elapsed()));
        QCOMPARE(added, folderCount);
        QVERIFY(prompts.asked.isEmpty());
        QCOMPARE(archiveJob.Folders.front()->Wildcards, u"*.0 *.1 *.2 *.3 *.4 *.5 *.6"_s);
    }

private:
    // The returned function captures this and reads m_folders when it is called, so it must not
    // outlive the test object.
    FolderCandidateSearch search() const
    {
        return [this](const QString &path, const QString &file, QStringList &result) {
            return m_folders->FindFolderCandidates(path, file, result);
        };
    }

    // Declared before m_folders and therefore destroyed after it: the directory is removed once
    // the folder list is gone.
    QTemporaryDir m_dir;
    QString m_root;
    std::unique_ptr<TDirLoadThread> m_folders;
};

QTEST_GUILESS_MAIN(TestSourceDerivation)
#include "tst_sourcederivation.moc"
