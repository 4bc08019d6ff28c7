/*
 * Exercises the contents page on real archives: listing and totals, marking by keys, type dialog
 * and popup, sorting, the comment dialog, and archives that cannot be read. One archive is built
 * before the tests and shared by them; tests that need another one write it into their own
 * temporary directory. The Page helper wires groups, archive and page together and reads the
 * result through named widgets. Dialogs block inside the action that opens them, so a test
 * installs a show hook before triggering, and the hook operates and closes the dialog.
 */
#include "common/NamedChild.h"
#include "common/TempSettings.h"
#include "common/ZipFixture.h"
#include "core/contents/ContentsTableModel.h"
#include "core/contents/TZipArchiv.h"
#include "core/util/TextUtils.h"
#include "gui/contents/ContentsPage.h"
#include "gui/contents/TDlgKommentar.h"
#include "gui/util/DialogShowHook.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The archive's entries in this order, each holding its own name as content, with a comment.
bool makeArchive(const QString &archive, const QStringList &names, const QString &comment = {})
{
    // The script takes the archive path, then the comment, then the names. A name ending in a
    // slash becomes an empty folder entry; other entries hold their name three times, so "a.txt"
    // is 15 bytes and "docs/b.TXT" is 30. Sizes expected in the tests follow from this, and
    // changing the factor changes them.
    const QString code = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for name in sys.argv[3:]:\n"
        "        z.writestr(name, b'' if name.endswith('/') else name.encode() * 3)\n"
        "    z.comment = sys.argv[2].encode()\n");
    return ZipFixture::Python(code, QStringList{archive, comment} + names, QDir::tempPath());
}

// One page over its own directory, shown so that key presses and clicks reach it.
struct Page
{
    // The order of these members matters: the archive is built on the groups, the page on the
    // archive, and the list is looked up in the finished page. Destruction runs the other way, so
    // the page goes before what it uses.
    TQuellInfosList groups;
    TZipArchiv archive{groups};
    ContentsPage page{archive};
    QTableView *list = namedChild<QTableView>(page, "LVInhalt");

    Page()
    {
        page.resize(700, 400);
        page.show();
    }
    // The hook is not tied to a page, and the hooks set by the tests capture local variables by
    // reference. Removing it here keeps a dialog of a later test from calling into a test that has
    // ended.
    ~Page() { setDialogShowHook({}); }

    QString text(const char *label) const { return namedChild<QLabel>(page, label)->text(); }
    QAction *action(const char *name) const { return namedChild<QAction>(page, name); }

    // Compares the text of the first column, which is the file name without its folder:
    // "docs/b.TXT" is found as "b.TXT". The first match wins, and -1 means that there is no such
    // row.
    int rowOf(const QString &name) const
    {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }
    // Adds whole rows to the selection without clearing it, so earlier marks stay. A name that is
    // not listed gives an invalid index and marks nothing, without a failure here.
    void mark(const QStringList &names)
    {
        for (const QString &name : names)
            list->selectionModel()->select(list->model()->index(rowOf(name), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Asks the page, not the view, for the marks. Sorting the names makes the result independent
    // of the current row order, so expected lists have to be written in sorted order.
    QStringList marked() const
    {
        QStringList names;
        for (const TZipEntry *entry : page.markedEntries())
            names << entry->Name;
        names.sort();
        return names;
    }
};

// Four files and one folder entry, which is why the listing has four rows. The set covers an
// extension in both cases, a second extension and a file with none. Together the files hold 15 +
// 30 + 30 + 18 = 93 bytes.
const QStringList names{u"a.txt"_qs, u"docs/b.TXT"_qs, u"docs/c.png"_qs, u"readme"_qs, u"docs/"_qs};

// The line of the type dialog that stands for files without an extension.
const QString noExtensionLine = u"(ohne Endung)"_qs;

// The actions that mark or unmark rows.
const char *const markingActions[] = {"AcInhMarkTypen", "AcInhMarkExt",     "AcInhUnmarkExt",
                                      "AcIhnMarkAlles", "AcIhnUnmarkAlles", "AcInhMarkUmdrehen"};

} // namespace

class TestContentsPage : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the shared archive is there for each test. The tests
    // only read it.
    QTemporaryDir m_dir;
    QString m_archive;

private slots:
    void initTestCase()
    {
        // Set before any page exists, so that locale-dependent texts do not vary with the machine
        // the tests run on.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_archive = m_dir.filePath(u"Daten.zip"_qs);
        // If this fails, Qt Test runs none of the test functions, so they can rely on the archive
        // being there.
        QVERIFY(makeArchive(m_archive, names, u"Zeile 1\nZeile 2"_qs));
    }

    void showsListingAndTotals()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        QCOMPARE(page.page.CurrentZipName(), m_archive);
        QCOMPARE(page.list->model()->rowCount(), 4);
        QCOMPARE(page.text("TxtDateien"), u"4"_qs);
        const QString total = SizeText(qint64(page.archive.TotalUncompressed()));
        // Without this check an archive that reports zero bytes would still match the labels,
        // since the expected text comes from the same number.
        QVERIFY(page.archive.TotalUncompressed() > 0);
        QCOMPARE(page.text("TxtUnkomprimiert"), total);
        // With no marks the label speaks of everything and gives the full total; with marks it
        // gives their number and size, as checked further down.
        QCOMPARE(page.text("TxtAusgewaehlt"), u"Alles (= %1)"_qs.arg(total));
        QVERIFY(page.action("AcInhKommentar")->isEnabled());
        // Extraction is not there yet: both actions stay disabled with rows and marks.
        page.mark({u"a.txt"_qs});
        QVERIFY(!page.action("AcInhExtrahieren")->isEnabled());
        QVERIFY(!page.action("AcInhExtrahierenNach")->isEnabled());
        // The row is still marked, so switching extraction on is enough to enable both actions.
        page.page.setExtractionAvailable(true);
        QVERIFY(page.action("AcInhExtrahieren")->isEnabled());
        QVERIFY(page.action("AcInhExtrahierenNach")->isEnabled());
        // One marked file, a.txt, with five characters written three times: 15 bytes.
        QCOMPARE(page.text("TxtAusgewaehlt"), u"1 (= %1)"_qs.arg(SizeText(15)));
        // Extracting to a chosen place depends on marks, so removing the last one disables it
        // again.
        page.action("AcIhnUnmarkAlles")->trigger();
        QVERIFY(!page.action("AcInhExtrahierenNach")->isEnabled());
    }

    // Dates and names are not cut off, also when narrower widths were kept from an earlier
    // session and restored after the listing.
    void datesAndNamesUncut()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"Lang.zip"_qs);
        QVERIFY(makeArchive(archive, {u"ordner/ein_recht_langer_Dateiname.txt"_qs}));
        const QString window = u"TestFenster"_qs;
        {
            // The inner scope ends this page before the next one is made, so the widths reach the
            // second page through the saved columns and nothing else.
            Page narrow;
            narrow.list->horizontalHeader()->resizeSection(ContentsTableModel::ColDate, 30);
            narrow.list->horizontalHeader()->resizeSection(ContentsTableModel::ColName, 30);
            narrow.page.saveColumns(window);
        }
        Page page;
        page.page.resize(1100, 400);
        QVERIFY(page.page.LoadContents(archive));
        // Restoring after the listing is the harder order: the saved 30 pixels arrive when the
        // columns already fit their contents, and must not shrink them.
        page.page.restoreColumns(window);
        // QTableView makes sizeHintForColumn protected, while it is public in QAbstractItemView,
        // so the call goes through the base class.
        auto *view = static_cast<QAbstractItemView *>(page.list);
        const QHeaderView *header = page.list->horizontalHeader();
        for (int column : {int(ContentsTableModel::ColDate), int(ContentsTableModel::ColName)})
            QVERIFY2(header->sectionSize(column) >= view->sizeHintForColumn(column),
                     qPrintable(QString::number(column)));
    }

    void archiveWithoutFiles()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"leer.zip"_qs);
        QVERIFY(makeArchive(archive, {u"nur/"_qs, u"nur/ordner/"_qs}));
        Page page;
        // Switched on so that the disabled extract action below can only be due to the empty list.
        page.page.setExtractionAvailable(true);
        // An archive holding nothing but folders is readable, so loading succeeds although there
        // are no rows. This is what sets it apart from the archives that fail to load.
        QVERIFY(page.page.LoadContents(archive));
        QCOMPARE(page.list->model()->rowCount(), 0);
        QCOMPARE(page.text("TxtDateien"), u"0"_qs);
        QCOMPARE(page.text("TxtAusgewaehlt"), u"Alles (= %1)"_qs.arg(SizeText(0)));
        QVERIFY(!page.action("AcInhExtrahieren")->isEnabled());
        QVERIFY(!page.action("AcInhKommentar")->isEnabled());
    }

    // Ctrl+A, Ctrl+U and Ctrl+K on the list.
    void markAllInvertNone()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        page.page.activateWindow();
        // The key combinations reach their actions only in the active window. Activation is
        // asynchronous, so the test waits for it before setting the focus and typing.
        QVERIFY(QTest::qWaitForWindowActive(&page.page));
        page.list->setFocus();
        page.mark({u"readme"_qs});
        // Inverting turns the single mark on readme into marks on the other three files.
        QTest::keyClick(page.list, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(page.marked(), QStringList({u"a.txt"_qs, u"b.TXT"_qs, u"c.png"_qs}));
        QTest::keyClick(page.list, Qt::Key_K, Qt::ControlModifier);
        QVERIFY(page.marked().isEmpty());
        QTest::keyClick(page.list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(page.marked().size(), 4);
        // All rows marked one by one still count as a selection: the label shows the number 4 and
        // not the wording used without marks.
        QCOMPARE(page.text("TxtAusgewaehlt"),
                 u"4 (= %1)"_qs.arg(SizeText(qint64(page.archive.TotalUncompressed()))));
    }

    void markByType_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("unmarkOthers");
        QTest::addColumn<QStringList>("expected");
        // The test marks c.png beforehand. Ticking .txt with the others unmarked drops it and
        // leaves a.txt and b.TXT, so the type matches in either case; in the next row c.png stays
        // as a third mark.
        QTest::newRow("txt, others unmarked")
            << QStringList{u".txt"_qs} << true << QStringList{u"a.txt"_qs, u"b.TXT"_qs};
        QTest::newRow("txt, earlier marks stay")
            << QStringList{u".txt"_qs} << false
            << QStringList{u"a.txt"_qs, u"b.TXT"_qs, u"c.png"_qs};
        QTest::newRow("without extension")
            << QStringList{noExtensionLine} << true << QStringList{u"readme"_qs};
        // Accepting with no type ticked and the others unmarked clears the earlier mark as well.
        QTest::newRow("nothing ticked") << QStringList{} << true << QStringList{};
    }

    void markByType()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, unmarkOthers);
        QFETCH(QStringList, expected);
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        page.mark({u"c.png"_qs});
        QStringList lines;
        // Has to be installed before the trigger below, which returns only once the dialog is
        // closed. The hook sets every line to ticked or unticked, so the result does not depend on
        // the state the dialog opens with.
        setDialogShowHook([&](QDialog *dialog) {
            auto *list = namedChild<QListWidget>(*dialog, "CLBSuffixes");
            for (int i = 0; i < list->count(); ++i) {
                lines << list->item(i)->text();
                list->item(i)->setCheckState(
                    ticked.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
            }
            namedChild<QCheckBox>(*dialog, "CBUnmarkOthers")->setChecked(unmarkOthers);
            dialog->accept();
        });
        page.action("AcInhMarkTypen")->trigger();
        // The extensions are folded to lower case, so a.txt and b.TXT share one line, and the line
        // for files without an extension comes first.
        QCOMPARE(lines, QStringList({noExtensionLine, u".png"_qs, u".txt"_qs}));
        QCOMPARE(page.marked(), expected);
        // The ticks are kept in the archive's extension list after the dialog has closed. The
        // empty extension is translated to its dialog line before it is looked up.
        for (const Extension &extension : page.archive.Extensions())
            QCOMPARE(extension.Ticked,
                     ticked.contains(extension.Ext.isEmpty() ? noExtensionLine : extension.Ext));
    }

    void markingNeedsRows_data()
    {
        QTest::addColumn<QString>("shown");
        for (const char *shown : {"nothing", "missing file", "unreadable archive", "no files"})
            QTest::newRow(shown) << QString::fromLatin1(shown);
    }

    // With no rows to work on, every marking action is disabled and the type dialog, which
    // would be empty, does not open; after a listing that failed as after one that never was.
    void markingNeedsRows()
    {
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"zweites.zip"_qs);
        Page page;
        // Loads the good archive first, so rows and enabled actions exist and the second listing
        // has to take them away. In the "nothing" case the page is left as it was created.
        if (shown != u"nothing"_qs) {
            QVERIFY(page.page.LoadContents(m_archive));
            for (const char *name :
                 {"AcInhMarkTypen", "AcIhnMarkAlles", "AcIhnUnmarkAlles", "AcInhMarkUmdrehen"})
                QVERIFY2(page.action(name)->isEnabled(), name);
            // For "missing file" neither branch applies, so nothing is written and the path leads
            // nowhere.
            if (shown == u"unreadable archive"_qs)
                QVERIFY(ZipFixture::MakeHostile(u"garbage"_qs, archive, dir.filePath(u"d"_qs)));
            else if (shown == u"no files"_qs)
                QVERIFY(makeArchive(archive, {u"nur/"_qs, u"nur/ordner/"_qs}));
            (void)page.page.LoadContents(archive);
        }
        QCOMPARE(page.list->model()->rowCount(), 0);
        bool dialogShown = false;
        // Rejecting keeps the test from hanging should the dialog open after all; the flag then
        // makes it fail.
        setDialogShowHook([&dialogShown](QDialog *dialog) {
            dialogShown = true;
            dialog->reject();
        });
        for (const char *name : markingActions) {
            QVERIFY2(!page.action(name)->isEnabled(), name);
            // Qt ignores a trigger on a disabled action, so this shows that the action cannot be
            // started from code either.
            page.action(name)->trigger();
        }
        QVERIFY(!dialogShown);
    }

    // A cancelled type dialog changes neither marks nor ticks; the check box keeps its state.
    void typeDialogCancelled()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        page.mark({u"c.png"_qs});
        setDialogShowHook([](QDialog *dialog) {
            // Item 2 is ".txt", after the line without extension and ".png". Had the tick been
            // taken over, the loop below would find it.
            namedChild<QListWidget>(*dialog, "CLBSuffixes")->item(2)->setCheckState(Qt::Checked);
            namedChild<QCheckBox>(*dialog, "CBUnmarkOthers")->setChecked(true);
            dialog->reject();
        });
        page.action("AcInhMarkTypen")->trigger();
        QCOMPARE(page.marked(), QStringList{u"c.png"_qs});
        for (const Extension &extension : page.archive.Extensions())
            QVERIFY(!extension.Ticked);
        bool keptCheckBox = false;
        // Opens the dialog a second time only to read the check box, which was ticked before the
        // cancel.
        setDialogShowHook([&](QDialog *dialog) {
            keptCheckBox = namedChild<QCheckBox>(*dialog, "CBUnmarkOthers")->isChecked();
            dialog->reject();
        });
        page.action("AcInhMarkTypen")->trigger();
        QVERIFY(keptCheckBox);
    }

    // Right-clicking an unmarked row adds its mark and opens the popup with "unmark same type".
    void rightClickMarksAndOpensPopup()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        page.mark({u"a.txt"_qs, u"readme"_qs});
        const int row = page.rowOf(u"c.png"_qs);
        // visualRect gives viewport coordinates, so the click below goes to the viewport and not
        // to the table itself.
        const QPoint at = page.list->visualRect(page.list->model()->index(row, 1)).center();
        QStringList popupEntries;
        bool unmarkEnabled = false;
        auto *popup = namedChild<QMenu>(page.page, "PMInhalt");
        // The popup runs its own loop inside the mouse click, so its entries and the state of the
        // action are collected while it opens and compared after the click has returned.
        connect(popup, &QMenu::aboutToShow, this, [&] {
            for (QAction *action : popup->actions())
                popupEntries << action->text();
            unmarkEnabled = namedChild<QAction>(page.page, "AcInhUnmarkExt")->isEnabled();
            // Runs inside the popup's own loop, once it is open.
            QTimer::singleShot(0, popup, &QMenu::close);
        });
        QTest::mouseClick(page.list->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(page.marked(), QStringList({u"a.txt"_qs, u"c.png"_qs, u"readme"_qs}));
        // The clicked row also becomes the current one, the row whose type the "same type" actions
        // work on.
        QCOMPARE(page.list->currentIndex().row(), row);
        QCOMPARE(popupEntries,
                 QStringList({u"Extrahieren &nach ..."_qs, u"Markiere folgende Datei&typen ..."_qs,
                              u"Markiere &Dateien gleichen Typs"_qs,
                              u"Markierung bei Dateien &gleichen Typs entfernen"_qs,
                              u"&Alles markieren"_qs, u"A&lle Markierungen entfernen"_qs,
                              u"Markierung &umdrehen"_qs}));
        QVERIFY(unmarkEnabled);
    }

    void markAndUnmarkFocusedType()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        // Making a row current can select it too, so the marks are cleared next. The current row
        // has to survive that, because it alone tells the following actions which type is meant.
        page.list->setCurrentIndex(page.list->model()->index(page.rowOf(u"b.TXT"_qs), 0));
        page.action("AcIhnUnmarkAlles")->trigger();
        page.mark({u"readme"_qs});
        page.action("AcInhMarkExt")->trigger();
        QCOMPARE(page.marked(), QStringList({u"a.txt"_qs, u"b.TXT"_qs, u"readme"_qs}));
        // Removes both .txt files, whatever their case, and leaves the mark on readme, which was
        // set separately.
        page.action("AcInhUnmarkExt")->trigger();
        QCOMPARE(page.marked(), QStringList{u"readme"_qs});
    }

    void sortByColumnClick()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        page.mark({u"readme"_qs});
        // Reads the names in the order shown, unlike marked(), which sorts them. It hides the list
        // of the same name at the top.
        const auto names = [&page] {
            QStringList shown;
            for (int row = 0; row < page.list->model()->rowCount(); ++row)
                shown << page.list->model()->index(row, 0).data().toString();
            return shown;
        };
        QHeaderView *header = page.list->horizontalHeader();
        // Clicks five pixels inside the section, with its position taken from the header so that
        // scrolling and widths are accounted for.
        const auto click = [header](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
        click(0);
        QCOMPARE(names(), QStringList({u"a.txt"_qs, u"b.TXT"_qs, u"c.png"_qs, u"readme"_qs}));
        // The second click on the same column reverses the order.
        click(0);
        QCOMPARE(names(), QStringList({u"readme"_qs, u"c.png"_qs, u"b.TXT"_qs, u"a.txt"_qs}));
        QCOMPARE(page.page.sortColumn(), 0);
        QVERIFY(page.page.sortDescending());
        // Marks belong to the entries and not to row numbers: readme moves from row 3 to row 0 and
        // its mark goes with it.
        QCOMPARE(page.marked(), QStringList{u"readme"_qs});
        QVERIFY(page.list->selectionModel()->isRowSelected(0, {}));
    }

    void commentDialog()
    {
        Page page;
        QVERIFY(page.page.LoadContents(m_archive));
        QString title;
        QString shown;
        setDialogShowHook([&](QDialog *dialog) {
            title = dialog->windowTitle();
            shown = namedChild<QPlainTextEdit>(*dialog, "Memo1")->toPlainText();
            // Emptied first, so that the text found later can only come from the copy button.
            QGuiApplication::clipboard()->clear();
            namedChild<QPushButton>(*dialog, "BtnKopieren")->click();
            // Closes the dialog from within the hook; without this the trigger below would not
            // return.
            namedChild<QPushButton>(*dialog, "BtnSchliessen")->click();
        });
        page.action("AcInhKommentar")->trigger();
        QCOMPARE(title, u"Kommentar in Daten.zip"_qs);
        QCOMPARE(shown, u"Zeile 1\nZeile 2"_qs);
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    }

    // Damaged or hostile archives and missing files: no rows, nothing reported, no crash.
    // The comment dialog comes back where and as large as the user left it.
    void commentDialogKeepsItsPlacement()
    {
        // Declared outside the inner scope, so both dialogs work with the same settings.
        TempSettings settings;
        {
            // This dialog is never shown and ends with its scope, so its position and size must be
            // stored by then for the second one to pick them up.
            TDlgKommentar dialog;
            dialog.setGeometry(QRect(QPoint(120, 90), QSize(520, 340)));
        }
        TDlgKommentar again;
        QCOMPARE(again.size(), QSize(520, 340));
        QCOMPARE(again.geometry().topLeft(), QPoint(120, 90));
    }

    void unreadableArchives_data()
    {
        QTest::addColumn<QString>("hostileCase");
        for (const char *name : {"empty", "garbage", "truncated", "damaged_directory",
                                 "directory_beyond_end", "entry_count_too_large"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void unreadableArchives()
    {
        QFETCH(QString, hostileCase);
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"kaputt.zip"_qs);
        QVERIFY(ZipFixture::MakeHostile(hostileCase, archive, dir.filePath(u"draussen"_qs)));
        Page page;
        // Starts from a filled page, so that the failed listing has to clear the rows and the
        // comment action instead of finding them empty.
        QVERIFY(page.page.LoadContents(m_archive));
        QVERIFY(!page.page.LoadContents(archive));
        QCOMPARE(page.list->model()->rowCount(), 0);
        QVERIFY(!page.action("AcInhKommentar")->isEnabled());
        // A missing file fails in the same way as a damaged one, and after it the page names no
        // archive as current.
        QVERIFY(!page.page.LoadContents(dir.filePath(u"fehlt.zip"_qs)));
        QVERIFY(page.page.CurrentZipName().isEmpty());
    }

    // Names with control characters, "..", absolute paths and backslashes list as they are.
    void hostileNamesList()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(u"namen.zip"_qs);
        QVERIFY(ZipFixture::MakeHostile(u"hostile_names"_qs, archive, dir.filePath(u"d"_qs)));
        Page page;
        QVERIFY(page.page.LoadContents(archive));
        QCOMPARE(page.list->model()->rowCount(), 7);
        // Emits the header's signal directly, which sorts by path without needing a click
        // position. The row count must stay at 7, so no entry is lost in sorting.
        page.list->horizontalHeader()->sectionClicked(ContentsTableModel::ColPath);
        QCOMPARE(page.list->model()->rowCount(), 7);
    }
};

QTEST_MAIN(TestContentsPage)
#include "tst_contentspage.moc"
