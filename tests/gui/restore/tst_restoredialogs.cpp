/*
 * Tests the dialogs that a restore goes through by running their real Execute calls and answering
 * them from a hook. A test hands its checks and clicks to onShow, then calls Execute, which runs
 * that action while the dialog is up and returns once it is closed; the test then compares the
 * result with the global settings, the history list or the folders on disk. The hook, the message
 * and input handlers and the settings are shared by the whole process, so init and cleanup put
 * them back around each test. The last test also runs a folder scan on a second thread, held back
 * until a status window has been seen.
 */
#include "common/NamedChild.h"
#include "common/TestFiles.h"
#include "common/ZipEntries.h"
#include "core/contents/TZipArchiv.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "core/model/TSourceFolder.h"
#include "core/settings/HistoryList.h"
#include "core/settings/TSettings.h"
#include "core/util/PackwartError.h"
#include "core/util/TDirLoadThread.h"
#include "core/util/TextUtils.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/help/HelpWindow.h"
#include "gui/restore/SourceDerivationWindows.h"
#include "gui/restore/TDlgExtrahieren.h"
#include "gui/restore/TDlgPassword.h"
#include "gui/restore/TDlgReplace.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/InputTextDialog.h"
#include "gui/util/TDirTreeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Works the dialog once it is shown; a dialog the action left open is cancelled, so that a
// failing check ends the test instead of waiting.
int shows = 0;
// Call it before Execute, since the hook has to be in place when the dialog shows. The action
// often captures test locals by reference, so those must outlive the Execute call. A check that
// fails inside the action leaves just the action; the hook then still gets to cancel the dialog.
void onShow(std::function<void(QDialog *)> action)
{
    // Counting starts again with each call, so a test that calls this twice compares shows with
    // the dialogs since the latest call, not since its start.
    shows = 0;
    setDialogShowHook([action](QDialog *dialog) {
        ++shows;
        action(dialog);
        // A button clicked by the action has usually closed the dialog already, and its result
        // must not be replaced by a rejection.
        if (dialog->isVisible())
            dialog->reject();
    });
}

void click(QDialog *dialog, const char *name)
{
    namedChild<QPushButton>(*dialog, name)->click();
}

// Gives the object name of the checked radio button, so that data rows can name a mode as plain
// text; an empty string means that none of the three is checked.
QString checkedMode(const TDlgExtrahieren &dialog)
{
    for (const char *name : {"RBAlleDateien", "RBAusgewDateien", "RBNurDateien"})
        if (namedChild<QRadioButton>(dialog, name)->isChecked())
            return QString::fromLatin1(name);
    return QString();
}

} // namespace

// Each test builds its own dialog on the stack and needs no user. A test with a matching _data
// method runs once per row, with init and cleanup around every row.
class TestRestoreDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Settings are global and several tests store choices in them; without this a test would
        // open its dialog with the choices of the one before.
        settings() = TSettings();
        m_temp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temp->isValid());
    }
    void cleanup()
    {
        // The handlers hold references to locals of the finished test, so they must be gone before
        // the next one shows a dialog. This runs after a failed check too, which a reset at the
        // end of the test body would not.
        setDialogShowHook({});
        setInputTextHandler({});
        TExtDialog::setMessageHandler({});
    }

    void extractModeOnOpening_data()
    {
        QTest::addColumn<bool>("someMarked");
        QTest::addColumn<QString>("nurDateien");
        QTest::addColumn<QString>("mode");
        QTest::newRow("entries marked") << true << u"*.txt"_s << u"RBAusgewDateien"_s;
        QTest::newRow("nothing marked, no patterns") << false << QString() << u"RBAlleDateien"_s;
        // Three blanks are no pattern: the dialog opens on all files, just as with an empty text.
        QTest::newRow("nothing marked, blanks only") << false << u"   "_s << u"RBAlleDateien"_s;
        QTest::newRow("nothing marked, patterns") << false << u" *.txt "_s << u"RBNurDateien"_s;
    }
    // Opens the dialog with known settings, checks which choices it starts with and then cancels.
    // Marked entries win over stored patterns: the first row has "*.txt" stored and still opens on
    // RBAusgewDateien.
    void extractModeOnOpening()
    {
        QFETCH(bool, someMarked);
        QFETCH(QString, nurDateien);
        QFETCH(QString, mode);
        settings().NurDateien = nurDateien;
        settings().Ueberspringen = true;
        settings().Pfadangaben = false;
        TDlgExtrahieren dialog;
        onShow([&](QDialog *shown) {
            QCOMPARE(checkedMode(dialog), mode);
            QCOMPARE(namedChild<QRadioButton>(*shown, "RBAusgewDateien")->isEnabled(), someMarked);
            // The text is shown as stored, blanks included: " *.txt " is not trimmed on opening.
            // Trimming belongs to accepting the dialog, which extractStoresChoices checks.
            if (!someMarked)
                QCOMPARE(namedChild<QLineEdit>(*shown, "EdtDateien")->text(), nurDateien);
            QVERIFY(!namedChild<QCheckBox>(*shown, "CBUeberschreiben")->isChecked());
            QVERIFY(namedChild<QCheckBox>(*shown, "CBUeberspringen")->isChecked());
            QVERIFY(!namedChild<QCheckBox>(*shown, "CBPfadangaben")->isChecked());
            click(shown, "BtnAbbrechen");
        });
        QVERIFY(!dialog.Execute(someMarked));
        // The checks above sit in the action, so they would pass unnoticed if the dialog had never
        // been shown.
        QCOMPARE(shows, 1);
        QCOMPARE(settings().NurDateien, nurDateien); // a cancelled dialog changes nothing
    }

    void extractStoresChoices_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("nurDateien");
        QTest::addColumn<QString>("nextMode");
        QTest::newRow("patterns trimmed")
            << u"RBNurDateien"_s << u"  *.txt  "_s << u"*.txt"_s << u"RBNurDateien"_s;
        // A single blank is stored as an empty pattern. AlleDateien stays false because the
        // pattern mode was chosen, yet the next dialog falls back to RBAlleDateien, as there is
        // nothing to match.
        QTest::newRow("empty patterns")
            << u"RBNurDateien"_s << u" "_s << QString() << u"RBAlleDateien"_s;
        // The typed "*.doc" is dropped when all files are chosen: NurDateien ends up empty.
        QTest::newRow("all files")
            << u"RBAlleDateien"_s << u"*.doc"_s << QString() << u"RBAlleDateien"_s;
    }
    // Accepts one dialog with the row's choices, checks what reached the settings, then opens a
    // second dialog to see that it starts from them.
    void extractStoresChoices()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, nurDateien);
        QFETCH(QString, nextMode);
        const QString target = m_temp->path() + u"/Neu/Ziel"_s;
        TDlgExtrahieren dialog;
        onShow([&](QDialog *shown) {
            // The slash at the end tells the two stores apart: ZielDir holds the folder without
            // it, the history holds the text as typed.
            namedChild<QComboBox>(*shown, "CBZiel")->setEditText(target + u'/');
            namedChild<QLineEdit>(*shown, "EdtDateien")->setText(typed);
            // Typing a pattern chooses "Folgende Dateien:" by itself.
            QVERIFY(namedChild<QRadioButton>(*shown, "RBNurDateien")->isChecked());
            // Has to come after the typing, which switches the mode to RBNurDateien and would undo
            // an earlier choice.
            namedChild<QRadioButton>(*shown, mode.toLatin1().constData())->setChecked(true);
            namedChild<QCheckBox>(*shown, "CBUeberschreiben")->setChecked(true);
            namedChild<QCheckBox>(*shown, "CBPfadangaben")->setChecked(false);
            click(shown, "BtnExtrahieren");
        });
        QVERIFY(dialog.Execute(false));
        // The local name hides the function of the same name, hence the leading colons.
        const TSettings &settings = ::settings();
        QCOMPARE(settings.ZielDir, target);
        // Neither "Neu" nor "Ziel" existed before, so accepting the dialog makes the target
        // together with its missing parent.
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(settings.NurDateien, nurDateien);
        QCOMPARE(settings.AlleDateien, mode == u"RBAlleDateien"_s);
        QVERIFY(!settings.AusgewDateien);
        QVERIFY(settings.Ueberschreiben);
        QVERIFY(!settings.Ueberspringen);
        QVERIFY(!settings.Pfadangaben);

        // The history keeps the folder as typed; a new dialog offers it.
        HistoryList history(u"DlgExtrahieren_CBZiel"_s, 6);
        history.load();
        QCOMPARE(history.items().value(0), target + u'/');
        TDlgExtrahieren next;
        onShow([&](QDialog *shown) {
            QCOMPARE(checkedMode(next), nextMode);
            const auto *box = namedChild<QComboBox>(*shown, "CBZiel");
            QCOMPARE(box->currentText(), target);
            QCOMPARE(box->itemText(0), target + u'/');
        });
        // The action clicks nothing here, so the hook cancels the dialog and Execute returns
        // false.
        QVERIFY(!next.Execute(false));
    }

    // Accepting without a target makes Execute throw instead of returning false. The empty folder
    // has been stored by then, but the cleared check box has not: Ueberschreiben is still true.
    void emptyTargetIsAnError()
    {
        settings().ZielDir = m_temp->path();
        settings().Ueberschreiben = true;
        TDlgExtrahieren dialog;
        onShow([](QDialog *shown) {
            namedChild<QComboBox>(*shown, "CBZiel")->setEditText(QString());
            namedChild<QCheckBox>(*shown, "CBUeberschreiben")->setChecked(false);
            click(shown, "BtnExtrahieren");
        });
        QVERIFY_THROWS_EXCEPTION(PackwartError, dialog.Execute(false));
        QCOMPARE(settings().ZielDir, QString());
        QVERIFY(settings().Ueberschreiben); // the other choices keep their old values
    }

    // "&Hilfe" and F1 open the page about restoring.
    void extractDialogOpensItsHelp_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("button") << false;
        QTest::newRow("F1") << true;
    }
    void extractDialogOpensItsHelp()
    {
        QFETCH(bool, byKey);
        // A help window left open by the previous row would be found further down and let this row
        // pass without opening anything.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<HelpWindow *>(window))
                window->hide();
        }
        TDlgExtrahieren dialog;
        QString shownTopic;
        onShow([&](QDialog *shown) {
            auto *help = namedChild<QPushButton>(*shown, "BtnHilfe");
            QCOMPARE(help->text(), u"&Hilfe"_s);
            if (byKey) {
                shown->activateWindow();
                // The shortcut is handled for the active window, and activation arrives from the
                // window system with a delay, so the key must wait for it.
                QVERIFY(QTest::qWaitForWindowActive(shown));
                QTest::keyClick(shown, Qt::Key_F1);
            } else {
                help->click();
            }
            // Looked up while the dialog is still open: the help has to appear beside it, not
            // after it closes.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *helpWindow = qobject_cast<HelpWindow *>(window);
                    helpWindow && helpWindow->isVisible())
                    shownTopic = helpWindow->currentTopic();
            }
            click(shown, "BtnAbbrechen");
        });
        QVERIFY(!dialog.Execute(false));
        QCOMPARE(shownTopic, u"wiederherstellen"_s);
    }

    void treeSelectionFillsTargetBox()
    {
        QVERIFY(QDir(m_temp->path()).mkpath(u"Daten/Briefe"_s));
        TDlgExtrahieren dialog;
        onShow([&](QDialog *shown) {
            namedChild<TDirTreeView>(*shown, "DTVOrdner")
                ->setDirectory(m_temp->path() + u"/Daten/Briefe/"_s);
            // The tree is given the folder with a slash at the end; the box shows it without one.
            QCOMPARE(namedChild<QComboBox>(*shown, "CBZiel")->currentText(),
                     m_temp->path() + u"/Daten/Briefe"_s);
        });
        QVERIFY(!dialog.Execute(false));
    }

    // "Neuen Ordner erstellen ..." offers the tree's folder; a name without a folder is made
    // inside it, with its missing parents, and becomes the selected folder.
    void newFolderInsideTreeFolder()
    {
        const QString base = m_temp->path() + u"/Daten"_s;
        QVERIFY(QDir().mkpath(base));
        settings().ZielDir = base;
        QString offered;
        // The request works in both directions: it arrives with the suggested folder in value and
        // takes the answer back there. Returning true accepts the answer.
        setInputTextHandler([&offered](InputTextRequest &request) {
            offered = request.value;
            request.value = u"Neu/Tief"_s;
            return true;
        });
        TDlgExtrahieren dialog;
        onShow([](QDialog *shown) { click(shown, "BtnNeuerOrdner"); });
        QVERIFY(!dialog.Execute(false));
        QCOMPARE(offered, base);
        QVERIFY(QFileInfo(base + u"/Neu/Tief"_s).isDir());
        // The dialog object keeps its state after Execute has returned, so tree and box can be
        // read here. The tree reports "Neu/Tief/" with the slash, the box leaves it off.
        QCOMPARE(namedChild<TDirTreeView>(dialog, "DTVOrdner")->Directory(),
                 base + u"/Neu/Tief/"_s);
        QCOMPARE(namedChild<QComboBox>(dialog, "CBZiel")->currentText(), base + u"/Neu/Tief"_s);
    }

    void replaceAnswers_data()
    {
        QTest::addColumn<QString>("button"); // empty: the window is closed
        QTest::addColumn<int>("answer");     // as the extraction has always numbered them
        QTest::newRow("Ja") << u"BtnJa"_s << 102;
        QTest::newRow("Alle ersetzen") << u"BtnAlle"_s << 103;
        QTest::newRow("Nein") << u"BtnNein"_s << 100;
        QTest::newRow("Abbrechen") << u"BtnAbbrechen"_s << 104;
        QTest::newRow("closed") << QString() << 104;
    }
    // Shows the prompt for an existing file of 2048 bytes and a new one of 5000000, checks both
    // descriptions and then the number returned for the button. Closing the window counts as
    // BtnAbbrechen, 104.
    void replaceAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        const QString existing = m_temp->path() + u"/Briefe/brief.txt"_s;
        // The file gets a fixed time, so that the date shown for it can be compared with an exact
        // text.
        TestFiles::writeFile(existing, QByteArray(2048, 'x'),
                             QDateTime(QDate(2024, 3, 5), QTime(9, 15)));
        const QDateTime newTime(QDate(2025, 7, 1), QTime(18, 40));
        TDlgReplace dialog;
        QString asked;
        onShow([&](QDialog *shown) {
            asked = namedChild<QLabel>(*shown, "LbFrage")->text();
            QCOMPARE(namedChild<QLabel>(*shown, "TxtAltGroesse")->text(), SizeText(2048));
            QCOMPARE(namedChild<QLabel>(*shown, "TxtNeuGroesse")->text(), SizeText(5000000));
            QCOMPARE(namedChild<QLabel>(*shown, "TxtAltDatum")->text(),
                     TDlgReplace::changedText(QDateTime(QDate(2024, 3, 5), QTime(9, 15))));
            QCOMPARE(namedChild<QLabel>(*shown, "TxtNeuDatum")->text(),
                     TDlgReplace::changedText(newTime));
            QVERIFY(!namedChild<QLabel>(*shown, "ImgNeu")->pixmap().isNull());
            if (button.isEmpty())
                shown->close();
            else
                click(shown, button.toLatin1().constData());
        });
        QCOMPARE(int(dialog.Execute(existing, 5000000, newTime)), answer);
        QCOMPARE(asked, u"Der Ordner \"%1/Briefe\" enthält\nbereits eine Datei mit dem Namen "
                        "\"brief.txt\"."_s.arg(m_temp->path()));
        QVERIFY(TDlgReplace::changedText(newTime).startsWith(u"geändert am "_s));
    }

    // The answer 0 means that a password was given; BtnKeine returns -2, while cancelling and
    // closing both return -1.
    void passwordAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("password");
        QTest::newRow("OK") << u"BtnOk"_s << 0 << u"geheim"_s;
        QTest::newRow("Keine") << u"BtnKeine"_s << -2 << QString();
        QTest::newRow("Abbrechen") << u"BtnAbbrechen"_s << -1 << QString();
        QTest::newRow("closed") << QString() << -1 << QString();
    }
    void passwordAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(QString, password);
        TDlgPassword dialog;
        onShow([&](QDialog *shown) {
            auto *edit = namedChild<QLineEdit>(*shown, "EdtKennwort");
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            // The limit is the 6 passed to Execute. The nine letters typed next are cut to
            // "geheim", which is what the first row expects back.
            QCOMPARE(edit->maxLength(), 6);
            QTest::keyClicks(edit, u"geheimnis"_s);
            if (button.isEmpty())
                shown->close();
            else
                click(shown, button.toLatin1().constData());
        });
        // Starts with a leftover value to show that the answers without a password clear it
        // instead of leaving it as it was.
        QString given = u"alt"_s;
        QCOMPARE(int(dialog.Execute(TDlgPassword::Attempt::First, u"a.txt"_s, 6, given)), answer);
        QCOMPARE(given, password);
        // BtnOk serves one entry; nothing is kept for the next, unlike BtnAlle in
        // passwordForAllEntries.
        QVERIFY(dialog.RememberedPassword().isEmpty());
    }

    // "Alle" gives the next entry the same password without asking; when it is wrong there,
    // the dialog asks again with "Falsche Eingabe!".
    void passwordForAllEntries()
    {
        TDlgPassword dialog;
        QString text;
        onShow([&](QDialog *shown) {
            text = namedChild<QLabel>(*shown, "LbInfo")->text();
            QTest::keyClicks(namedChild<QLineEdit>(*shown, "EdtKennwort"), u"geheim"_s);
            click(shown, "BtnAlle");
        });
        QString given;
        // A maximum of 0 sets no limit here: all six letters come back.
        QCOMPARE(int(dialog.Execute(TDlgPassword::Attempt::First, u"erste.txt"_s, 0, given)), 0);
        QCOMPARE(given, u"geheim"_s);
        QCOMPARE(text, u"Geben Sie das Kennwort für \n\"erste.txt\" ein."_s);

        given.clear();
        QCOMPARE(int(dialog.Execute(TDlgPassword::Attempt::First, u"zweite.txt"_s, 0, given)), 0);
        QCOMPARE(given, u"geheim"_s);
        // Still 1 after two Execute calls: the second was answered from the remembered password
        // and showed no dialog.
        QCOMPARE(shows, 1);

        onShow([&](QDialog *shown) {
            text = namedChild<QLabel>(*shown, "LbInfo")->text();
            QVERIFY(namedChild<QLineEdit>(*shown, "EdtKennwort")->text().isEmpty());
            click(shown, "BtnAbbrechen");
        });
        // After a wrong password the remembered one is not handed out again, or the same failure
        // would repeat; the dialog shows with an empty field. Cancelling it also forgets the
        // password, as the check below shows.
        QCOMPARE(int(dialog.Execute(TDlgPassword::Attempt::AfterWrong, u"zweite.txt"_s, 0, given)),
                 -1);
        QCOMPARE(text, u"Falsche Eingabe!\nGeben Sie das Kennwort für \n\"zweite.txt\" erneut "
                       "ein."_s);
        QVERIFY(dialog.RememberedPassword().isEmpty());

        // The next extraction starts without it.
        onShow([](QDialog *shown) {
            QTest::keyClicks(namedChild<QLineEdit>(*shown, "EdtKennwort"), u"x"_s);
            click(shown, "BtnAlle");
        });
        QCOMPARE(int(dialog.Execute(TDlgPassword::Attempt::First, u"a"_s, 0, given)), 0);
        dialog.forgetPassword();
        QCOMPARE(int(dialog.Execute(TDlgPassword::Attempt::First, u"b"_s, 0, given)), 0);
        // The counter restarted with the last onShow, so the 2 stands for "a" and "b":
        // forgetPassword made the second one ask again. Without it the count would stay at 1, as
        // above.
        QCOMPARE(shows, 2);
    }

    void offerNamesArchive()
    {
        TArchiveJob archiveJob;
        archiveJob.ZipName = u"Briefe.zip"_s;
        archiveJob.TargetDir = u"/media/sicherung/"_s;
        SourceDerivationWindows windows(nullptr);
        QString text;
        // Answering mrNo makes offerDerivation return false. The text names the folder without the
        // slash that TargetDir carries.
        TExtDialog::setMessageHandler([&text](TExtDialog::Message &message) {
            text = message.text;
            return TExtDialog::mrNo;
        });
        QVERIFY(!windows.offerDerivation(archiveJob));
        QVERIFY(text.startsWith(u"Es wurde ein Zip-Archiv mit dem Namen \"Briefe.zip\"\n"
                                "im Ordner \"/media/sicherung\" gefunden."_s));
    }

    // The wait for the folder list lets the window system work (the status window shows and a
    // timer fires while the list is still being made); the user then picks one of two
    // candidates and chooses a folder for an archive folder that was not found.
    void deriveSourcesWithChoices()
    {
        // "Post" exists below both A and B, which forces the question between two candidates.
        // There is no "Musik" anywhere, which forces the folder chooser; "Daten" is there to be
        // chosen in it.
        for (const QString &file : {u"A/Post/x.txt"_s, u"B/Post/x.txt"_s, u"Daten/a.doc"_s})
            TestFiles::writeFile(m_temp->path() + u'/' + file, "x");
        QuellInfosList().build(zipEntriesOf({u"Post/x.txt"_s, u"Musik/a.mp3"_s}));

        QSemaphore release;
        TDirLoadThread folders({m_temp->path() + u'/'});
        // Shared with the loading thread, where the scan hook runs while this thread handles
        // timers.
        std::atomic<bool> held{false};
        // The scan stops at its first folder until the window system has run a timer.
        folders.setScanHook([&release, &held](const QString &) {
            // exchange returns the old value, so just the first folder finds false and waits;
            // later folders pass straight through. The wait ends with the permit released by the
            // timer, or after 60 seconds.
            if (!held.exchange(true))
                (void)release.tryAcquire(1, 60000); // a failing test must not hang
        });
        folders.raisePriority(); // the wait raises it too, but too late on a busy machine
        folders.startLoading();
        // Looks for the status window each time the window system runs its timers; the scan
        // goes on once it was seen.
        QString statusWhileWaiting;
        QTimer look;
        look.setInterval(5);
        // Runs on the window thread, so it fires during DeriveSources only if that call handles
        // events while it waits. Once the status window is seen, its text is kept, the timer stops
        // and the scan gets its permit.
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *status = qobject_cast<TFrmStatus *>(widget);
                if (status && status->isVisible()) {
                    statusWhileWaiting = namedChild<ElidedLabel>(*status, "TxtMsg")->fullText();
                    look.stop();
                    release.release();
                }
            }
        });
        look.start();

        // The status window, always on top, must not cover a question.
        const auto statusShown = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.cbegin(), windows.cend(), [](QWidget *widget) {
                return qobject_cast<TFrmStatus *>(widget) && widget->isVisible();
            });
        };
        bool statusOverQuestion = false;
        onShow([&](QDialog *shown) {
            // Keeps an earlier true, because this flag covers both the list of candidates and the
            // folder chooser and is checked once at the end.
            statusOverQuestion = statusOverQuestion || statusShown();
            auto *list = namedChild<QListWidget>(*shown, "LbFolders");
            QCOMPARE(list->count(), 2);
            // Picks the second candidate, B/Post, rather than the first, so that the check on
            // Folders[1] proves that the choice was used.
            list->item(1)->setSelected(true);
            click(shown, "BtnOk");
        });
        SourceDerivationWindows windows(nullptr);
        QString prompt;
        windows.setFolderChooser([&](const QString &text, const QString &) {
            statusOverQuestion = statusOverQuestion || statusShown();
            prompt = text;
            return m_temp->path() + u"/Daten/"_s;
        });
        TBackupJob job;
        TArchiveJob archiveJob;
        QCOMPARE(windows.DeriveSources(job, archiveJob, &folders), 2);

        QCOMPARE(statusWhileWaiting, u"Ordnernamen werden geladen ..."_s);
        QVERIFY(!statusOverQuestion);
        QCOMPARE(archiveJob.Folders.size(), size_t(2));
        // The folder for "Musik/" comes first although the archive lists Post first, so the
        // indexes here do not follow the order of the entries. Its pattern "*.mp3" comes from the
        // single entry a.mp3.
        QCOMPARE(archiveJob.Folders[0]->Path, m_temp->path() + u"/Daten"_s);
        QCOMPARE(archiveJob.Folders[0]->Wildcards, u"*.mp3"_s);
        QCOMPARE(archiveJob.Folders[1]->Path, m_temp->path() + u"/B/Post"_s);
        QCOMPARE(prompt, u"Die Pfadangabe \"Musik/\"\nkonnte in den vorhandenen Ordnern nicht "
                         "gefunden werden.\nBitte wählen die den Quell-Ordner aus:"_s);
        // The chosen folder is remembered with its slash, while the job's Path above has none.
        QCOMPARE(settings().QuellenDir, m_temp->path() + u"/Daten/"_s);
    }

private:
    // A fresh folder for every test.
    std::unique_ptr<QTemporaryDir> m_temp;
};

// Supplies main with a QApplication, which the widgets need. The moc output has to be included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestRestoreDialogs)
#include "tst_restoredialogs.moc"
