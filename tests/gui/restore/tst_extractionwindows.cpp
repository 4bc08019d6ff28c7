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

} // namespace

// Restores real archives through the windows: the dialogs are answered as a user would.
class TestExtractionWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Settings() = TSettings();
        m_temp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temp->isValid());
        m_target = m_temp->path() + u"/ziel"_s;
        m_shown.clear();
        m_coveredByStatus.clear();
        m_messages.clear();
        TExtDialog::setMessageHandler([this](TExtDialog::Message &message) {
            m_messages.append(message.text);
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
        Settings().ZielDir = m_target;

        ExtractionWindows windows(nullptr);
        answerWith({{"TDlgExtrahieren", "BtnExtrahieren"},
                    {"TDlgPassword", "BtnAlle"},
                    {"TDlgReplace", "BtnJa"}});
        QVERIFY(windows.AcInhExtrahierenExecute(archive, {}));

        m_shown.sort();
        QCOMPARE(m_shown, (QStringList{u"TDlgExtrahieren"_s, u"TDlgPassword"_s, u"TDlgReplace"_s}));
        // The status window, always on top, must not cover a prompt.
        QCOMPARE(m_coveredByStatus, QStringList());
        QCOMPARE(TestFiles::readFile(m_target + u"/a.txt"_s), QByteArray("neu a"));
        QCOMPARE(TestFiles::readFile(m_target + u"/b.txt"_s), QByteArray("neu b"));
        QCOMPARE(windows.lastOutcome().restored, 2);
        QCOMPARE(ProgressLine().Total(), 2);
        QVERIFY(m_messages.isEmpty());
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
        Settings().ZielDir = m_target;
        Settings().Ueberschreiben = true;

        ExtractionWindows windows(nullptr);
        answerWith({{"TDlgReplace", "BtnNein"}});
        windows.AcInhExtrahierenNachExecute(archive, {u"a.txt"_s});

        QCOMPARE(m_shown, QStringList{u"TDlgReplace"_s});
        QCOMPARE(TestFiles::readFile(m_target + u"/a.txt"_s), QByteArray("alt"));
        QVERIFY(m_messages.isEmpty()); // the user's own answer is no failure
    }

    // A damaged entry is named in one message after the restore.
    void damagedEntryIsReported()
    {
        const QString archive = m_temp->path() + u"/bad.zip"_s;
        QVERIFY(ZipFixture::MakeHostile(u"crc_mismatch"_s, archive, m_temp->path()));
        QVERIFY(ZipArchiv().Open(archive));
        Settings().ZielDir = m_target;
        ExtractionWindows windows(nullptr);
        answerWith({});
        windows.AcInhExtrahierenNachExecute(archive, {u"a.txt"_s});

        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().startsWith(
                     u"1 Datei konnte nicht extrahiert werden:\n\"a.txt\": "_s),
                 qPrintable(m_messages.first()));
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
        Settings().ZielDir = m_target;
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
        const QString marked = page.markedEntries().front()->StoredName();
        QVERIFY(QDir(other).removeRecursively());
        page.extractToAction()->trigger();
        QCOMPARE(guarded, 2);
        QVERIFY(QFileInfo::exists(other + u'/' + marked));
        QCOMPARE(ZipFixture::TreeBelow(other).size(), marked.count(u'/') + 1);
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
};

QTEST_MAIN(TestExtractionWindows)
#include "tst_extractionwindows.moc"
