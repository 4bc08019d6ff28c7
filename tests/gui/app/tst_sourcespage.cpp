/*
 * Drives the sources page through dropped paths, mouse clicks and its named widgets, then checks
 * what has changed in the job behind it. Each test builds its own fixture, so no test depends on
 * another. The usual path is to add sources with a drop or acceptFiles, make a tree entry current,
 * and change an option or trigger an action. The current entry decides which source is affected,
 * so the order of these steps matters. The widgets are looked up by name, so a renamed widget
 * needs a change here too.
 */
#include "common/NamedChild.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "gui/app/SourcesPage.h"
#include "gui/controls/TFileTreeView.h"
#include "gui/util/TExtDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A job with one archive job shown on the page, and a folder tree a/b, a/c, plus two files.
struct SourcesPageFixture
{
    // The order of these members matters: page is built from job, and tree is looked up inside
    // page. Destruction runs in reverse, so the page goes before the job it shows.
    QTemporaryDir dir;
    TBackupJob job;
    // Not owned here: the constructor hands the object over to job and keeps the returned pointer
    // for the checks.
    TArchiveJob *archiveJob = nullptr;
    SourcesPage page{job};
    TFileTreeView *tree = namedChild<TFileTreeView>(page, "TVQuellen");

    SourcesPageFixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("a/b"));
        QDir(dir.path()).mkpath(QStringLiteral("a/c"));
        QDir(dir.path()).mkpath(QStringLiteral("a/.versteckt"));
        // Opening for writing creates the file, and its destructor closes it. The files stay
        // empty, because these tests compare paths and never content.
        for (const char *name : {"x.txt", "y.txt"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            (void)file.open(QIODevice::WriteOnly);
        }
        auto owned = NewArchiveJob();
        owned->ZipName = QStringLiteral("a.zip");
        archiveJob = addArchiveJob(job, std::move(owned));
        page.ShowArchiveJob(archiveJob);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Plays a drag by sending the events straight to the viewport, where an item view receives them.
// The result is false when either the enter or the drop event is not accepted.
bool dropOn(TFileTreeView *tree, const QStringList &paths)
{
    // Both events hold just a pointer to the data, so it has to live until the drop has been
    // handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    // A refused enter ends a real drag as well, so no drop is sent after it.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

class TestSourcesPage : public QObject
{
    Q_OBJECT

private slots:
    void dropFolderAndFiles()
    {
        SourcesPageFixture f;
        // The folder stands between the two files, so the drop has to sort a mixed list: one entry
        // goes to Folders and two go to Files.
        QVERIFY(dropOn(f.tree, {f.path("x.txt"), f.path("a"), f.path("y.txt")}));
        QCOMPARE(f.archiveJob->Folders.size(), size_t(1));
        QCOMPARE(f.archiveJob->Files.size(), size_t(2));
        const TSourceFolder &folder = *f.archiveJob->Folders.front();
        QCOMPARE(folder.Path, f.path("a"));
        QVERIFY(folder.AllFiles && !folder.Recursive && folder.Wildcards.isEmpty());
        QVERIFY(f.job.Modified);
        // The entry of the first path dropped is selected.
        QCOMPARE(f.tree->currentItem()->text(0), f.path("x.txt"));
        QCOMPARE(f.page.CurrentFile(), f.archiveJob->Files.front().get());
    }

    void clickSelectsASource()
    {
        SourcesPageFixture f;
        f.page.acceptFiles({f.path("a"), f.path("x.txt")});
        f.page.resize(700, 400);
        f.page.show();
        // The clicks aim at item rectangles, which need a laid-out, visible window.
        QVERIFY(QTest::qWaitForWindowExposed(&f.page));
        QTreeWidgetItem *folderEntry = f.tree->topLevelItem(0);
        QTreeWidgetItem *fileEntry = f.tree->topLevelItem(1);
        QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {},
                          f.tree->visualItemRect(fileEntry).center());
        QCOMPARE(f.page.CurrentFile(), f.archiveJob->Files.front().get());
        QVERIFY(!namedChild<QGroupBox>(f.page, "GBOrdnerOptionen")->isEnabled());
        QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {},
                          f.tree->visualItemRect(folderEntry).center());
        QCOMPARE(f.tree->currentItem(), folderEntry);
        QCOMPARE(f.page.CurrentFolder(), f.archiveJob->Folders.front().get());
        QVERIFY(namedChild<QGroupBox>(f.page, "GBOrdnerOptionen")->isEnabled());
    }

    void dropWithoutArchiveJobIsRefused()
    {
        SourcesPageFixture f;
        // With no archive job shown, the page has nothing to add to. The fixture's archive job
        // still exists in the job, so its empty file list can be checked afterwards.
        f.page.ShowArchiveJob(nullptr);
        QVERIFY(!dropOn(f.tree, {f.path("x.txt")}));
        QVERIFY(f.archiveJob->Files.empty());
    }

    void recursiveShowsAndRemovesSubfolders()
    {
        SourcesPageFixture f;
        f.page.acceptFiles({f.path("a")});
        QTreeWidgetItem *entry = f.tree->topLevelItem(0);
        QCOMPARE(entry->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        // Adding the folder counts as a change, so the flag is cleared to show that the check box
        // sets it by itself.
        f.job.Modified = false;
        namedChild<QCheckBox>(f.page, "CBRekursiv")->setChecked(true);
        QVERIFY(f.job.Modified);
        // ShowIndicator draws the expander even for an entry without children, so the folder can
        // be opened before its subfolders are listed.
        QCOMPARE(entry->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        entry->setExpanded(true);
        QCOMPARE(entry->childCount(), 2); // the hidden folder is not shown
        QCOMPARE(entry->child(0)->text(0), QStringLiteral("b"));

        // Selecting a subfolder shows its folder source; unchecking removes the entries.
        f.tree->setCurrentItem(entry->child(1));
        QCOMPARE(f.page.CurrentFolder(), f.archiveJob->Folders.front().get());
        namedChild<QCheckBox>(f.page, "CBRekursiv")->setChecked(false);
        QCOMPARE(entry->childCount(), 0);
        QVERIFY(!f.archiveJob->Folders.front()->Recursive);
    }

    void removingThroughASubfolderEntryRemovesTheSource()
    {
        SourcesPageFixture f;
        f.page.acceptFiles({f.path("a"), f.path("x.txt")});
        QTreeWidgetItem *entry = f.tree->topLevelItem(0);
        f.tree->setCurrentItem(entry);
        namedChild<QCheckBox>(f.page, "CBRekursiv")->setChecked(true);
        entry->setExpanded(true);
        // The subfolder b is no source of its own. Removing it has to act on the source it belongs
        // to, the folder a.
        f.tree->setCurrentItem(entry->child(0));

        QStringList asked;
        TExtDialog::setMessageHandler([&](TExtDialog::Message &message) {
            asked.append(message.text);
            return message.defaultResult(); // Nein is the default
        });
        namedChild<QAction>(f.page, "AcQuellenEntfernen")->trigger();
        QCOMPARE(f.archiveJob->Folders.size(), size_t(1));
        // Replaces the recording handler, so asked stays at one text although the action is
        // triggered twice.
        TExtDialog::setMessageHandler([](TExtDialog::Message &) { return TExtDialog::mrYes; });
        namedChild<QAction>(f.page, "AcQuellenEntfernen")->trigger();
        // The handler is static and would outlive this test, so an empty one is put back.
        TExtDialog::setMessageHandler({});

        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().startsWith(QStringLiteral("Soll die Quelle \"") + f.path("a") +
                                         QLatin1Char('"')));
        QVERIFY(f.archiveJob->Folders.empty());
        QCOMPARE(f.tree->topLevelItemCount(), 1);
        QCOMPARE(f.tree->topLevelItem(0)->text(0), f.path("x.txt"));
        QVERIFY(!f.page.CurrentFolder());
    }

    void wildcardsSurviveAllFiles()
    {
        SourcesPageFixture f;
        f.page.acceptFiles({f.path("a")});
        namedChild<QRadioButton>(f.page, "RBPlatzhalter")->setChecked(true);
        QVERIFY(namedChild<QPlainTextEdit>(f.page, "MmPlatzhalter")->isEnabled());
        namedChild<QPlainTextEdit>(f.page, "MmPlatzhalter")->setPlainText(QStringLiteral("*.doc"));
        // Puts the typed text into the folder source before the choice changes to all files.
        f.page.CommitWildcards();
        namedChild<QRadioButton>(f.page, "RBAlleDateien")->setChecked(true);
        QVERIFY(!namedChild<QPlainTextEdit>(f.page, "MmPlatzhalter")->isEnabled());
        const TSourceFolder &folder = *f.archiveJob->Folders.front();
        QVERIFY(folder.AllFiles);
        // AllFiles switches the patterns off but does not erase them, so going back to wildcards
        // finds "*.doc" again.
        QCOMPARE(folder.Wildcards, QStringLiteral("*.doc"));

        // Showing the source again keeps the model unmodified and the text in the box.
        f.job.Modified = false;
        f.page.ShowArchiveJob(f.archiveJob);
        f.tree->setCurrentItem(f.tree->topLevelItem(0));
        QCOMPARE(namedChild<QPlainTextEdit>(f.page, "MmPlatzhalter")->toPlainText(),
                 QStringLiteral("*.doc"));
        QVERIFY(namedChild<QRadioButton>(f.page, "RBAlleDateien")->isChecked());
        QVERIFY(!f.job.Modified);
    }

    void changeFolderCancelledChangesNothing()
    {
        SourcesPageFixture f;
        f.page.acceptFiles({f.path("a")});
        f.job.Modified = false;
        QString chosen;
        // The chooser captures chosen by reference. It first returns a null string, which stands
        // for a cancelled dialog, and later the path assigned below.
        f.page.setFolderChooser([&](const QString &, const QString &) { return chosen; });
        namedChild<QAction>(f.page, "AcQuellenAendern")->trigger();
        QCOMPARE(f.archiveJob->Folders.front()->Path, f.path("a"));
        QVERIFY(!f.job.Modified);

        // The slash at the end must not reach the model: "a/b/" is chosen, and "a/b" is stored and
        // shown.
        chosen = f.path("a/b") + QLatin1Char('/');
        namedChild<QAction>(f.page, "AcQuellenAendern")->trigger();
        QCOMPARE(f.archiveJob->Folders.front()->Path, f.path("a/b"));
        QCOMPARE(f.tree->topLevelItem(0)->text(0), f.path("a/b"));
        QVERIFY(f.job.Modified);
    }
};

QTEST_MAIN(TestSourcesPage)
#include "tst_sourcespage.moc"
