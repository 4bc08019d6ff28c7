/*
 * Tests choosing a folder, from the tree model and its view up to the two dialogs built for it.
 * Temporary folders on the real file system serve as data, so the results reflect actual listing,
 * hidden entries and letter case. Dialogs that block are operated from a show hook, while text
 * prompts and messages are answered by handlers; all of these are installed before the call that
 * needs them. Paths of folders end with a separator throughout, and the expected values are built
 * by joining such paths. Folder listing can be replaced to simulate a slow disk.
 */
#include "common/NamedChild.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/FolderTreeModel.h"
#include "gui/util/InputTextDialog.h"
#include "gui/util/TDirTreeView.h"
#include "gui/util/TDlgSelectDirectory.h"
#include "gui/util/TDlgSelectQuellDir.h"
#include "gui/util/TExtDialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A small tree: Daten/Briefe/2020, a folder "daten" beside "Daten", a hidden folder and a
// file where a folder could be asked for.
class TreeFixture
{
public:
    // The tree needs a file system that tells upper from lower case, since otherwise "Daten" and
    // "daten" would be one folder. The temporary directory goes away with the fixture, so tests
    // create it before the views that read it.
    TreeFixture()
    {
        for (const QString &path : {u"Daten/Briefe/2020"_s, u"daten"_s, u"Fotos"_s, u".privat"_s})
            QDir(root()).mkpath(path);
        QFile file(root() + u"Daten/vorhanden"_s);
        file.open(QIODevice::WriteOnly);
    }
    QString root() const { return m_dir.path() + u'/'; }
    // Every folder and file below the root, to see that nothing appeared elsewhere.
    QStringList contents() const
    {
        QStringList found;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        // A directory iterator promises no order, so the list is sorted to make two snapshots
        // comparable.
        found.sort();
        return found;
    }

private:
    QTemporaryDir m_dir;
};

QPushButton *button(const QObject *dialog, const char *name)
{
    // Controls are found by object name, so renaming one in a dialog has to be followed in these
    // tests.
    return namedChild<QPushButton>(*dialog, name);
}

// Runs the check on the real dialog once it is shown; a failed check that leaves the dialog
// open closes it here, so that the test ends instead of waiting.
void onShow(std::function<void(QDialog *)> check)
{
    setDialogShowHook([check](QDialog *dialog) {
        check(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

class TestSelectDirectory : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row. The hooks and handlers capture local variables by
    // reference, so they must be gone before another test can trigger them.
    void cleanup()
    {
        setDialogShowHook({});
        setInputTextHandler({});
        TExtDialog::setMessageHandler({});
    }

    void treeSelectsDirectory_data()
    {
        QTest::addColumn<QString>("wanted"); // below the test tree
        QTest::addColumn<QString>("selected");
        QTest::newRow("folder") << u"Daten/Briefe/"_s << u"Daten/Briefe/"_s;
        QTest::newRow("without trailing separator")
            << u"Daten/Briefe/2020"_s << u"Daten/Briefe/2020/"_s;
        // The walk goes down one name at a time and stays at the last folder that it found.
        // "Fehlt" is missing below Briefe, so "Auch" plays no part and Briefe is selected.
        QTest::newRow("last folders missing")
            << u"Daten/Briefe/Fehlt/Auch/"_s << u"Daten/Briefe/"_s;
        QTest::newRow("a file is no folder") << u"Daten/vorhanden/"_s << u"Daten/"_s;
        // A name without an exact match falls back to one that differs only in case, so "FOTOS"
        // finds "Fotos". When both spellings exist, as with "daten", the exact one must be taken.
        QTest::newRow("letter case differs") << u"FOTOS/"_s << u"Fotos/"_s;
        QTest::newRow("exact case wins") << u"daten/"_s << u"daten/"_s;
        QTest::newRow("hidden folder") << u".privat/"_s << u".privat/"_s;
        // The path is not simplified first. ".." is no entry in the tree, so the walk ends at
        // "Daten/" and does not continue to "Fotos/".
        QTest::newRow("parent part") << u"Daten/../Fotos/"_s << u"Daten/"_s;
    }
    void treeSelectsDirectory()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, selected);
        TreeFixture tree;
        TDirTreeView view;
        QLabel label;
        view.setDirLabel(&label);
        QSignalSpy changes(&view, &TDirTreeView::OnChange);
        view.setDirectory(tree.root() + wanted);
        // The result is read right after the call without running the event loop, so folders that
        // list quickly must already be in place when setDirectory returns.
        QCOMPARE(view.Directory(), tree.root() + selected);
        // The label shows the path without its final separator, hence the last character is cut
        // from the expected value.
        QCOMPARE(label.text(), tree.root() + selected.chopped(1));
        // The number of signals is left open, because the selection may pass through several
        // folders on its way down.
        QVERIFY(changes.count() >= 1);
        QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList{view.currentIndex()});
    }

    // A folder that takes its time to list (a large one, a hung network mount) does not hold
    // up the window: the tree stops above it and goes on when its folders come.
    void slowFolderNeverBlocksTheTree()
    {
        TreeFixture tree;
        const QString slow = tree.root() + u"Daten/"_s;
        // Shared ownership keeps the semaphore alive for as long as a lister holds it, even if a
        // listing is still waiting when this function returns.
        const auto release = std::make_shared<QSemaphore>();
        FolderTreeModel::setFolderLister([release, slow](const QString &path) {
            if (path == slow)
                (void)release->tryAcquire(1, 60000); // a failing test must not hang
            return QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        });
        // The guard is created before the view, so the view is destroyed first and the normal
        // lister comes back after it.
        const auto plainLister = qScopeGuard([] { FolderTreeModel::setFolderLister({}); });
        TDirTreeView view;
        view.setDirectory(tree.root() + u"Daten/Briefe/"_s);
        // Daten itself is known from the listing of its parent, but its own folders are still held
        // back. The tree therefore stops there, one level above the wanted Briefe.
        QCOMPARE(view.Directory(), slow);
        release->release();
        // Nobody calls setDirectory again: the view must remember the wanted path and continue
        // once the listing arrives. QTRY_COMPARE runs the event loop while it waits, which lets
        // that result be delivered.
        QTRY_COMPARE(view.Directory(), tree.root() + u"Daten/Briefe/"_s);
    }

    void treeTopNode_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::newRow("empty") << QString();
        QTest::newRow("no drive holds it") << u"relativ/Daten/"_s;
    }
    void treeTopNode()
    {
        QFETCH(QString, wanted);
        TDirTreeView view;
        // A real folder is selected first, so the checks below prove that the old selection is
        // removed and was not merely absent from the start.
        view.setDirectory(u"/"_s);
        QCOMPARE(view.Directory(), u"/"_s);
        view.setDirectory(wanted);
        QCOMPARE(view.Directory(), QString());
        QCOMPARE(view.currentIndex(), view.model()->index(0, 0));
        // The top node becomes the current item without being selected, and its directory is the
        // empty string. Current item and selection therefore have to be treated separately.
        QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());
    }

    void drivesOnly()
    {
        TreeFixture tree;
        TDirTreeView view;
        view.setDrivesOnly(true);
        view.setDirectory(tree.root() + u"Daten/"_s);
        const QString drive = view.Directory();
        QVERIFY(!drive.isEmpty());
        // Which drive holds the temporary folder depends on the machine, so only its being a
        // prefix of the path is checked.
        QVERIFY(QString(tree.root() + u"Daten/"_s).startsWith(drive));
        QVERIFY(!view.model()->hasChildren(view.currentIndex()));
        // Switched back, the same drive can be opened again.
        view.setDrivesOnly(false);
        QVERIFY(view.model()->hasChildren(view.currentIndex()));
        view.setDirectory(tree.root() + u"Daten/"_s);
        QCOMPARE(view.Directory(), tree.root() + u"Daten/"_s);
    }

    void topNodeCannotBeClicked()
    {
        TreeFixture tree;
        TDirTreeView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setDirectory(tree.root() + u"Fotos/"_s);
        // Selecting a folder further down may have scrolled the top node out of view, and a click
        // needs a position that is visible.
        view.scrollToTop();
        const QRect top = view.visualRect(view.model()->index(0, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, top.center());
        // The click must change nothing: the top node stands for no folder, so the selection stays
        // on Fotos.
        QCOMPARE(view.Directory(), tree.root() + u"Fotos/"_s);
        // A drive below it can be clicked.
        const QRect drive = view.visualRect(view.model()->index(0, 0, view.model()->index(0, 0)));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, drive.center());
        QVERIFY(view.Directory() != tree.root() + u"Fotos/"_s);
        QVERIFY(!view.Directory().isEmpty());
    }

    void folderTreeModelStaysConsistent()
    {
        TreeFixture tree;
        FolderTreeModel model;
        // The tester watches the model's signals from here on and checks rows, parents and indexes
        // at each change, so it has to be attached before the first drives are loaded.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The folders are listed when the test asks, so that the tester sees every insertion
        // as the view causes it.
        tester.setUseFetchMore(false);
        model.loadDrives({{u"Testlaufwerk"_s, tree.root(), {}}}, false);
        QCOMPARE(model.rowCount(model.topIndex()), 1);
        const QModelIndex drive = model.index(0, 0, model.topIndex());
        QCOMPARE(model.PathOf(drive), tree.root());
        QVERIFY(model.hasChildren(drive));
        // A drive claims to have children before it has been read. The view needs this to offer
        // the expand mark; fetchMore then reads the folder and must not offer a second fetch.
        QVERIFY(model.canFetchMore(drive));
        model.fetchMore(drive);
        QVERIFY(!model.canFetchMore(drive));
        QStringList names;
        for (int row = 0; row < model.rowCount(drive); ++row)
            names.append(model.index(row, 0, drive).data().toString());
        // The test fixes its own order, so it says nothing about the order in the model. By
        // character code "." comes before "D", "F" and "d", which puts "daten" last.
        names.sort(Qt::CaseSensitive);
        QCOMPARE(names, (QStringList{u".privat"_s, u"Daten"_s, u"Fotos"_s, u"daten"_s}));

        // Listed on the way down, as when a path is selected.
        const QModelIndex letters =
            model.childNamed(model.childNamed(drive, u"Daten"_s), u"Briefe"_s);
        QCOMPARE(model.PathOf(letters), tree.root() + u"Daten/Briefe/"_s);
        // Finding Briefe lists its parent only. It therefore has no rows yet still reports
        // children, until the fetch below brings in the one folder 2020.
        QCOMPARE(model.rowCount(letters), 0);
        QVERIFY(model.hasChildren(letters)); // marked until listed
        model.fetchMore(letters);
        QCOMPARE(model.rowCount(letters), 1);

        // Loading again replaces the old drives, so one row remains and not two. With the second
        // argument set, a drive has no children and cannot be opened.
        model.loadDrives({{u"Testlaufwerk"_s, tree.root(), {}}}, true);
        QCOMPARE(model.rowCount(model.topIndex()), 1);
        QVERIFY(!model.hasChildren(model.index(0, 0, model.topIndex())));
    }

    void selectDirectory_data()
    {
        QTest::addColumn<QString>("start"); // below the test tree
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ok") << u"Daten/Briefe/"_s << true << u"Daten/Briefe/"_s;
        QTest::newRow("missing folders") << u"Daten/Gibt/Es/Nicht"_s << true << u"Daten/"_s;
        QTest::newRow("cancel") << u"Daten/Gibt/Es/Nicht"_s << false << u"Daten/"_s;
    }
    void selectDirectory()
    {
        QFETCH(QString, start);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        TreeFixture tree;
        QString seen;
        // It starts as true so that the check after the call also fails if the hook never ran.
        bool createVisible = true;
        onShow([&](QDialog *dialog) {
            QVERIFY(qobject_cast<TDlgSelectDirectory *>(dialog));
            auto *treeView = namedChild<TDirTreeView>(*dialog, "DirTreeView1");
            seen = treeView->Directory();
            createVisible = button(dialog, "BtnCreate")->isVisible();
            QCOMPARE(namedChild<QLabel>(*dialog, "LbInfo")->text(), u"Zeile 1\nZeile 2"_s);
            // The key goes to the tree and not to a button, so Enter and Escape must work while
            // the tree has the focus.
            QTest::keyClick(treeView, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        QString folder = tree.root() + start;
        // The "\r" in the prompt has to reach the label as "\n", which the hook checks.
        QCOMPARE(SelectDirectory(u"Zeile 1\rZeile 2"_s, folder), ok);
        QCOMPARE(seen, tree.root() + shown);
        QVERIFY(!createVisible);
        // On OK the caller gets the folder that the tree shows, so "Daten/Gibt/Es/Nicht" becomes
        // "Daten/". On cancel the string keeps the missing path exactly as it was passed in.
        QCOMPARE(folder, ok ? tree.root() + shown : tree.root() + start);
    }

    void newFolder_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("selected"); // below Daten/; empty: Daten/ itself
        QTest::addColumn<bool>("message");
        QTest::newRow("plain") << u"Neu"_s << u"Neu/"_s << false;
        // Blanks at both ends are removed before the folder is made, while the one inside the name
        // stays: "  Neu 2 " creates "Neu 2".
        QTest::newRow("blanks at the ends") << u"  Neu 2 "_s << u"Neu 2/"_s << false;
        // An existing folder is no error: it is selected as if it had just been made, and no
        // message appears.
        QTest::newRow("existing folder") << u"Briefe"_s << u"Briefe/"_s << false;
        // From here on the names must be refused, because they would lead out of the parent, name
        // the parent itself, or clash with a file. Each one gives a single message and leaves
        // Daten selected.
        QTest::newRow("separator") << u"a/b"_s << QString() << true;
        QTest::newRow("leading separator") << u"/tmp"_s << QString() << true;
        QTest::newRow("parent") << u".."_s << QString() << true;
        QTest::newRow("itself") << u"."_s << QString() << true;
        QTest::newRow("a file of that name") << u"vorhanden"_s << QString() << true;
    }
    void newFolder()
    {
        QFETCH(QString, entered);
        QFETCH(QString, selected);
        QFETCH(bool, message);
        TreeFixture tree;
        const QStringList before = tree.contents();
        const QString parent = tree.root() + u"Daten/"_s;
        InputTextRequest asked;
        setInputTextHandler([&](InputTextRequest &request) {
            // The request is saved before the answer goes into it. The handler returns at once, so
            // the click below completes the whole sequence before it returns.
            asked = request;
            request.value = entered;
            return true;
        });
        QStringList messages;
        TExtDialog::setMessageHandler([&](TExtDialog::Message &shown) {
            messages.append(shown.text);
            return TExtDialog::mrOk;
        });

        TDlgSelectDirectory dialog(u"Ordner:"_s, true);
        dialog.setStartFolder(parent);
        QVERIFY(button(&dialog, "BtnCreate")->isEnabled());
        button(&dialog, "BtnCreate")->click();

        QCOMPARE(asked.caption, u"Neues Verzeichnis anlegen"_s);
        QVERIFY(asked.prompt.startsWith(u"Es wird in \""_s + parent + u"\"\n"_s));
        QCOMPARE(asked.maxLength, 255);
        // For refused names the expected part is empty, so this compares with the parent folder
        // itself.
        QCOMPARE(dialog.selectedFolder(), parent + selected);
        QCOMPARE(messages.size(), message ? 1 : 0);
        if (message) {
            QVERIFY(messages.first().contains(entered));
            // The snapshot covers the whole tree, so a folder made at a wrong level is noticed
            // too, not only one below Daten.
            QCOMPARE(tree.contents(), before); // nothing made anywhere
        } else {
            QVERIFY(QFileInfo(parent + selected).isDir());
        }
    }

    // The path field: the tree follows what is typed, and only a folder that exists can be
    // chosen with OK.
    void typedPath_data()
    {
        QTest::addColumn<QString>("typed"); // below the test tree
        QTest::addColumn<QString>("treeShows");
        QTest::addColumn<bool>("ok");
        QTest::newRow("existing folder")
            << u"Daten/Briefe/2020"_s << u"Daten/Briefe/2020/"_s << true;
        QTest::newRow("hidden folder") << u".privat/"_s << u".privat/"_s << true;
        // The typed name matches exactly, so the tree must show "daten/" and not the neighbour
        // "Daten/".
        QTest::newRow("letter case counts") << u"daten"_s << u"daten/"_s << true;
        // The tree goes to the nearest folder, Briefe, but OK stays disabled. Otherwise the user
        // would get a folder other than the one that is typed in the field.
        QTest::newRow("folder not there") << u"Daten/Briefe/2021"_s << u"Daten/Briefe/"_s << false;
        QTest::newRow("a file") << u"Daten/vorhanden"_s << u"Daten/"_s << false;
    }
    void typedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, treeShows);
        QFETCH(bool, ok);
        TreeFixture tree;
        TDlgSelectDirectory dialog(u"Ordner:"_s, true);
        dialog.setStartFolder(tree.root() + u"Fotos"_s);
        auto *field = namedChild<QLineEdit>(dialog, "EdtPfad");
        QCOMPARE(field->text(), tree.root() + u"Fotos/"_s);
        dialog.show();
        // QApplication reports a focus widget only for an active window, so the focus checks have
        // to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        field->clear();
        // The keys arrive one at a time, so the tree moves while the path is still incomplete. The
        // field must keep both focus and text through these steps.
        QTest::keyClicks(field, tree.root() + typed);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(namedChild<TDirTreeView>(dialog, "DirTreeView1")->Directory(),
                 tree.root() + treeShows);
        // The tree adds a final separator to its folder, but the field keeps what was typed:
        // "daten" stays without one although the selected folder is "daten/".
        QCOMPARE(field->text(), tree.root() + typed); // the tree does not type over it
        QCOMPARE(button(&dialog, "BtnOk")->isEnabled(), ok);
        QCOMPARE(button(&dialog, "BtnCreate")->isEnabled(), ok);
        if (ok)
            QCOMPARE(dialog.selectedFolder(), tree.root() + treeShows);
    }

    void newFolderNeedsAFolder()
    {
        TDlgSelectDirectory dialog(u"Ordner:"_s, true);
        // An empty start selects no folder, which leaves nothing to create in or to return. The
        // same dialog must enable both buttons again as soon as a real folder is set.
        dialog.setStartFolder(QString());
        QVERIFY(dialog.selectedFolder().isEmpty());
        QVERIFY(!button(&dialog, "BtnCreate")->isEnabled());
        QVERIFY(!button(&dialog, "BtnOk")->isEnabled());
        dialog.setStartFolder(u"/"_s);
        QVERIFY(button(&dialog, "BtnCreate")->isEnabled());
        QVERIFY(button(&dialog, "BtnOk")->isEnabled());
    }

    void selectQuellDir_data()
    {
        QTest::addColumn<int>("marked"); // -1: none
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected");
        QTest::newRow("second") << 1 << true << 1;
        QTest::newRow("cancel") << 0 << false << -1;
    }
    void selectQuellDir()
    {
        QFETCH(int, marked);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        TDlgSelectQuellDir dialog;
        // The second round proves that Execute starts afresh. The list must hold 3 entries and not
        // 6, and the buttons must be disabled again although a row was marked in the first round.
        for (int round = 0; round < 2; ++round) { // reused
            onShow([&](QDialog *) {
                QVERIFY(namedChild<QLabel>(dialog, "LbInfo")
                            ->text()
                            .contains(u"\"Daten/Briefe/\"\n"_s));
                auto *folders = namedChild<QListWidget>(dialog, "LbFolders");
                QCOMPARE(folders->count(), 3);
                QVERIFY(!button(&dialog, "BtnOk")->isEnabled());
                QVERIFY(!button(&dialog, "BtnShow")->isEnabled());
                // The row is marked by a real click at its position, which needs the laid-out list
                // and therefore happens inside the hook.
                const QRect row = folders->visualItemRect(folders->item(marked));
                QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, row.center());
                QVERIFY(button(&dialog, "BtnOk")->isEnabled());
                QVERIFY(button(&dialog, "BtnShow")->isEnabled());
                button(&dialog, ok ? "BtnOk" : "BtnCancel")->click();
            });
            QCOMPARE(
                dialog.Execute(u"Daten/Briefe/"_s, {u"/a/Daten/Briefe/"_s, u"/b/Daten/Briefe/"_s,
                                                    u"/c/Daten/Briefe/"_s}),
                expected);
        }
    }

    // Without a program for folders the click must say so rather than do nothing.
    void showFolderWithoutFileManagerSaysSo()
    {
        // This empty directory serves twice: as the only place to search for applications, where
        // none can be found, and as the folder that the dialog is asked to show.
        QTemporaryDir noApplications;
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
        // The environment belongs to the whole process, so it is put back on each way out,
        // including the early return of a failed check.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_DIRS", dataDirs);
            qputenv("XDG_CURRENT_DESKTOP", desktop);
        });
        qputenv("XDG_DATA_DIRS", noApplications.path().toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        QStringList shown;
        TExtDialog::setMessageHandler([&shown](TExtDialog::Message &message) {
            shown.append(message.text);
            return TExtDialog::mrOk;
        });
        // The handler writes to the local list above. This guard is created later than the list
        // and so runs before the list is destroyed.
        const auto noHandler = qScopeGuard([] { TExtDialog::setMessageHandler({}); });
        TDlgSelectQuellDir dialog;
        onShow([&](QDialog *) {
            auto *folders = namedChild<QListWidget>(dialog, "LbFolders");
            folders->item(0)->setSelected(true);
            // The click must leave the dialog open, so Cancel is needed to end Execute, which then
            // returns -1.
            button(&dialog, "BtnShow")->click();
            button(&dialog, "BtnCancel")->click();
        });
        QCOMPARE(dialog.Execute(u"Briefe/"_s, {noApplications.path(), u"/b/Briefe/"_s}), -1);
        // One click gives exactly one message, and it has to name the folder that could not be
        // opened.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(noApplications.path()), qPrintable(shown.first()));
        QVERIFY(shown.first().contains(u"kein Dateimanager"_s));
    }
};

QTEST_MAIN(TestSelectDirectory)
#include "tst_selectdirectory.moc"
