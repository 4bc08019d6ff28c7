#include "common/NamedChild.h"
#include "common/TestFiles.h"
#include "common/ZipFixture.h"
#include "core/contents/TZipArchiv.h"
#include "core/settings/TSettings.h"
#include "gui/contents/ContentsPage.h"
#include "gui/engine/TProgressLine.h"
#include "gui/restore/ContentsExtraction.h"
#include "gui/restore/ExtractionWindows.h"
#include "gui/util/DialogShowHook.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

void click(QDialog *dialog, const char *name)
{
    namedChild<QPushButton>(*dialog, name)->click();
}

// Each showing of a status window, and whether it blocked the other windows once it was up (a
// window becomes the modal one only after its show event, so the check is queued).
class StatusShowings : public QObject
{
public:
    struct Shown
    {
        QPointer<QWidget> window;
        bool blocking = false;
        bool barAttached = false; // the progress line shows on the window's bar
    };
    QList<Shown> shown;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TFrmStatus *>(watched)) {
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(
                this,
                [this, window] {
                    if (window && window->isVisible())
                        shown.append({window, QApplication::activeModalWidget() == window,
                                      progressLine().statusBar() != nullptr &&
                                          progressLine().statusBar()->window() == window});
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

// Restores real archives through the windows: the dialogs are answered as a user would.
class TestExtractionWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings() = TSettings();
        m_temp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temp->isValid());
        m_target = m_temp->path() + u"/ziel"_s;
        m_shown.clear();
        m_coveredByStatus.clear();
        m_messages.clear();
        m_messageTypes.clear();
        TExtDialog::setMessageHandler([this](TExtDialog::Message &message) {
            m_messages.append(message.text);
            m_messageTypes.append(message.type);
            return TExtDialog::mrOk;
        });
    }
    void cleanup()
    {
        setDialogShowHook({});
        TExtDialog::setMessageHandler({});
    }

    // Two encrypted entries, one of them over an existing file: the password given with
    // "Alle" serves both, the overwrite prompt is answered "Ja".
    void restoreAnsweringPrompts()
    {
        const QString source = m_temp->path() + u"/quelle"_s;
        TestFiles::writeFile(source + u"/a.txt"_s, "neu a");
        TestFiles::writeFile(source + u"/b.txt"_s, "neu b");
        const QString archive = m_temp->path() + u"/e.zip"_s;
        QVERIFY(ZipFixture::Run(
            u"zip"_s, {u"-q"_s, u"-P"_s, u"geheim"_s, archive, u"a.txt"_s, u"b.txt"_s}, source));
        TestFiles::writeFile(m_target + u"/a.txt"_s, "alt");
        QVERIFY(ZipArchiv().Open(archive));
        settings().ZielDir = m_target;

        ExtractionWindows windows(nullptr);
        answerWith({{"TDlgExtrahieren", "BtnExtrahieren"},
                    {"TDlgPassword", "BtnAlle"},
                    {"TDlgReplace", "BtnJa"}});
        StatusShowings showings;
        qApp->installEventFilter(&showings);
        QVERIFY(windows.AcInhExtrahierenExecute(archive, {}));
        qApp->removeEventFilter(&showings);

        // The status window stepped aside for each prompt and came back with its bar showing
        // the restore's progress.
        QVERIFY(showings.shown.size() >= 2);
        for (const StatusShowings::Shown &shown : std::as_const(showings.shown))
            QVERIFY(shown.barAttached);
        m_shown.sort();
        QCOMPARE(m_shown, (QStringList{u"TDlgExtrahieren"_s, u"TDlgPassword"_s, u"TDlgReplace"_s}));
        // The status window, always on top, must not cover a prompt.
        QCOMPARE(m_coveredByStatus, QStringList());
        QCOMPARE(TestFiles::readFile(m_target + u"/a.txt"_s), QByteArray("neu a"));
        QCOMPARE(TestFiles::readFile(m_target + u"/b.txt"_s), QByteArray("neu b"));
        QCOMPARE(windows.lastOutcome().restored, 2);
        QCOMPARE(progressLine().total(), 2);
        // A good restore says so, as a plain notice.
        QCOMPARE(m_messages,
                 QStringList{u"2 von 2 Dateien extrahiert, 0 übersprungen, 0 nicht extrahiert"_s});
        QCOMPARE(m_messageTypes, QList<TMsgDlgType>{TMsgDlgType::mtInformation});
    }

    // "Extrahieren nach" asks before it overwrites, whatever the dialog's check box holds.
    void extractToAsksBeforeOverwriting()
    {
        const QString source = m_temp->path() + u"/quelle"_s;
        TestFiles::writeFile(source + u"/a.txt"_s, "neu");
        const QString archive = m_temp->path() + u"/n.zip"_s;
        QVERIFY(ZipFixture::Run(u"zip"_s, {u"-q"_s, archive, u"a.txt"_s}, source));
        TestFiles::writeFile(m_target + u"/a.txt"_s, "alt");
        QVERIFY(ZipArchiv().Open(archive));
        settings().ZielDir = m_target;
        settings().Ueberschreiben = true;

        ExtractionWindows windows(nullptr);
        answerWith({{"TDlgReplace", "BtnNein"}});
        windows.AcInhExtrahierenNachExecute(archive, {u"a.txt"_s});

        QCOMPARE(m_shown, QStringList{u"TDlgReplace"_s});
        QCOMPARE(TestFiles::readFile(m_target + u"/a.txt"_s), QByteArray("alt"));
        // The user's own answer is no failure, but the outcome is still told.
        QCOMPARE(m_messages, QStringList{u"1 Datei wurde übersprungen:\n\"a.txt\": die vorhandene "
                                         "Datei wurde behalten\n0 von 1 Dateien extrahiert, 1 "
                                         "übersprungen, 0 nicht extrahiert"_s});
        QCOMPARE(m_messageTypes, QList<TMsgDlgType>{TMsgDlgType::mtInformation});
    }

    // A restore that fails as a whole, or ends with nothing restored, is never silent.
    void wholeFailuresAreTold_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("problem");
        QTest::newRow("archive gone") << u"archive gone"_s << u"existiert nicht."_s << true;
        QTest::newRow("target cannot be made")
            << u"target under a file"_s << u"kann nicht erstellt werden."_s << true;
        QTest::newRow("pattern matching nothing")
            << u"pattern"_s << u"Keine Datei im Zip-Archiv passt zu \"*.doc\"."_s << true;
        QTest::newRow("Keine at the password prompt")
            << u"Keine"_s << u"0 von 2 Dateien extrahiert, 2 übersprungen"_s << false;
    }
    void wholeFailuresAreTold()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(bool, problem);

        const QString source = m_temp->path() + u"/quelle"_s;
        TestFiles::writeFile(source + u"/sub/a.txt"_s, "a");
        TestFiles::writeFile(source + u"/sub/b.txt"_s, "b");
        const QString archive = m_temp->path() + u"/e.zip"_s;
        QVERIFY(ZipFixture::Run(u"zip"_s, {u"-qrD"_s, u"-P"_s, u"geheim"_s, archive, u"sub"_s},
                                source));
        QVERIFY(ZipArchiv().Open(archive));
        settings().ZielDir = m_target;
        if (failure == u"archive gone"_s)
            QVERIFY(QFile::remove(archive));
        if (failure == u"target under a file"_s) {
            TestFiles::writeFile(m_temp->path() + u"/datei"_s, "x");
            settings().ZielDir = m_temp->path() + u"/datei/ziel"_s;
        }
        if (failure == u"pattern"_s) {
            settings().AlleDateien = false;
            settings().NurDateien = u"*.doc"_s;
        }

        ExtractionWindows windows(nullptr);
        answerWith({{"TDlgExtrahieren", "BtnExtrahieren"}, {"TDlgPassword", "BtnKeine"}});
        if (failure == u"pattern"_s)
            windows.AcInhExtrahierenExecute(archive, {});
        else
            windows.AcInhExtrahierenNachExecute(archive, {u"sub/a.txt"_s, u"sub/b.txt"_s});

        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(message), qPrintable(m_messages.first()));
        QCOMPARE(m_messageTypes.first(),
                 problem ? TMsgDlgType::mtError : TMsgDlgType::mtInformation);
        // No folder was left behind for the files that were not written.
        QCOMPARE(ZipFixture::TreeBelow(m_target), QStringList());
    }

    // While the restore writes, its status window blocks every other window (a second run, a
    // change of the archive it reads); afterwards nothing stays blocked.
    void restoreBlocksTheOtherWindows()
    {
        const QString source = m_temp->path() + u"/quelle"_s;
        TestFiles::writeFile(source + u"/a.txt"_s, "neu");
        const QString archive = m_temp->path() + u"/n.zip"_s;
        QVERIFY(ZipFixture::Run(u"zip"_s, {u"-q"_s, archive, u"a.txt"_s}, source));
        QVERIFY(ZipArchiv().Open(archive));
        settings().ZielDir = m_target;

        QWidget mainWindow;
        mainWindow.show();
        StatusShowings showings;
        qApp->installEventFilter(&showings);
        ExtractionWindows windows(&mainWindow);
        answerWith({});
        windows.AcInhExtrahierenNachExecute(archive, {u"a.txt"_s});
        qApp->removeEventFilter(&showings);

        QCOMPARE(TestFiles::readFile(m_target + u"/a.txt"_s), QByteArray("neu"));
        QVERIFY(!showings.shown.isEmpty());
        for (const StatusShowings::Shown &shown : std::as_const(showings.shown))
            QVERIFY(shown.blocking);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(showings.shown.first().window->windowModality(), Qt::NonModal);
    }

    // A damaged entry is named in one message after the restore.
    void damagedEntryIsReported()
    {
        const QString archive = m_temp->path() + u"/bad.zip"_s;
        QVERIFY(ZipFixture::MakeHostile(u"crc_mismatch"_s, archive, m_temp->path()));
        QVERIFY(ZipArchiv().Open(archive));
        settings().ZielDir = m_target;
        ExtractionWindows windows(nullptr);
        answerWith({});
        windows.AcInhExtrahierenNachExecute(archive, {u"a.txt"_s});

        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith(
                     u"1 Datei konnte nicht extrahiert werden:\n\"a.txt\": "_s),
                 qPrintable(m_messages.first()));
        QVERIFY2(m_messages.first().endsWith(
                     u"0 von 1 Dateien extrahiert, 0 übersprungen, 1 nicht extrahiert"_s),
                 qPrintable(m_messages.first()));
        QCOMPARE(m_messageTypes, QList<TMsgDlgType>{TMsgDlgType::mtError});
        QVERIFY(!QFileInfo::exists(m_target + u"/a.txt"_s));
    }

    // The page's actions: "&Extrahieren" with rows, "Extrahieren &nach" with marked rows and
    // the last target folder in its caption, which follows the dialog.
    void contentsPageActions()
    {
        const QString source = m_temp->path() + u"/quelle"_s;
        TestFiles::writeFile(source + u"/Briefe/a.txt"_s, "a");
        TestFiles::writeFile(source + u"/b.txt"_s, "b");
        const QString archive = m_temp->path() + u"/p.zip"_s;
        QVERIFY(ZipFixture::Run(u"zip"_s, {u"-qr"_s, archive, u"."_s}, source));
        settings().ZielDir = m_target;
        ContentsPage page(ZipArchiv());
        ExtractionWindows windows(nullptr);
        int guarded = 0;
        connectExtraction(page, windows, [&guarded](const std::function<void()> &action) {
            ++guarded;
            action();
        });
        QCOMPARE(page.extractToAction()->text(), u"Extrahieren &nach "_s + m_target);
        QVERIFY(!page.extractAction()->isEnabled());
        QVERIFY(page.LoadContents(archive));
        QVERIFY(page.extractAction()->isEnabled());
        QVERIFY(!page.extractToAction()->isEnabled());

        const QString other = m_temp->path() + u"/anderes"_s;
        setDialogShowHook([&other](QDialog *dialog) {
            namedChild<QComboBox>(*dialog, "CBZiel")->setEditText(other + u'/');
            click(dialog, "BtnExtrahieren");
        });
        page.extractAction()->trigger();
        QCOMPARE(guarded, 1);
        QCOMPARE(page.extractToAction()->text(), u"Extrahieren &nach "_s + other);
        QCOMPARE(ZipFixture::TreeBelow(other),
                 (QStringList{u"Briefe/"_s, u"Briefe/a.txt"_s, u"b.txt"_s}));

        auto *view = namedChild<QTableView>(page, "LVInhalt");
        view->selectRow(0);
        QVERIFY(page.extractToAction()->isEnabled());
        const QString marked = page.markedEntries().front()->storedName();
        QVERIFY(QDir(other).removeRecursively());
        page.extractToAction()->trigger();
        QCOMPARE(guarded, 2);
        QVERIFY(QFileInfo::exists(other + u'/' + marked));
        QCOMPARE(ZipFixture::TreeBelow(other).size(), marked.count(u'/') + 1);
    }

    // The settings, and with them the last target folder, load after the windows are made: the
    // caption names the folder the files will go to whenever a menu shows it.
    void extractToCaptionFollowsTheSettings()
    {
        settings().ZielDir = u"/tmp/"_s;
        ContentsPage page(ZipArchiv());
        QMenu menu;
        menu.addAction(page.extractToAction());
        ExtractionWindows windows(nullptr);
        connectExtraction(page, windows, [](const std::function<void()> &action) { action(); });
        settings().ZielDir = m_target; // as the start-up loads it

        auto *popup = namedChild<QMenu>(page, "PMInhalt");
        for (QMenu *shown : {popup, &menu}) {
            settings().ZielDir += u"x"_s;
            shown->popup(QPoint(0, 0));
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QCOMPARE(page.extractToAction()->text(), u"Extrahieren &nach "_s + settings().ZielDir);
            shown->hide();
        }
    }

private:
    // Clicks the named button of each dialog of that class when it shows, and notes the class.
    void answerWith(const QList<QPair<const char *, const char *>> &answers)
    {
        setDialogShowHook([this, answers](QDialog *dialog) {
            const char *className = dialog->metaObject()->className();
            m_shown.append(QString::fromLatin1(className));
            const QWidgetList windows = QApplication::topLevelWidgets();
            if (std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
                    return qobject_cast<const TFrmStatus *>(window) && window->isVisible();
                }))
                m_coveredByStatus.append(QString::fromLatin1(className));
            for (const auto &[kind, button] : answers) {
                if (qstrcmp(kind, className) != 0)
                    continue;
                if (auto *edit = dialog->findChild<QLineEdit *>(u"EdtKennwort"_s))
                    QTest::keyClicks(edit, u"geheim"_s);
                click(dialog, button);
            }
            if (dialog->isVisible())
                dialog->reject();
        });
    }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_target;
    QStringList m_shown;
    QStringList m_coveredByStatus;
    QStringList m_messages;
    QList<TMsgDlgType> m_messageTypes;
};

QTEST_MAIN(TestExtractionWindows)
#include "tst_extractionwindows.moc"
