/*
 * Runs the template, new template, file type and options dialogs and checks what they leave in the
 * global settings. MessageLog answers messages in place of the user, and DialogSteps works the
 * dialogs in the order they come up. Both install a global hook when built and remove it when
 * destroyed, so they have to exist before Execute is called. Templates are compared as
 * "name=wildcards" lines, and init() puts the settings back before each test.
 */
#include "common/NamedChild.h"
#include "core/model/TArchiveJob.h"
#include "core/settings/TSettings.h"
#include "core/util/PathUtils.h"
#include "gui/help/HelpWindow.h"
#include "gui/settings/TDlgNeueVorlage.h"
#include "gui/settings/TDlgOptionen.h"
#include "gui/settings/TDlgSelectTyps.h"
#include "gui/settings/TDlgVorlagen.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/TExtDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Records the first line of every message and answers with the given result.
struct MessageLog
{
    QStringList firstLines;
    // The handler captures this, so the object must stay where it was built and must not be
    // copied. The same answer is given to every message.
    explicit MessageLog(int answer = TExtDialog::mrYes)
    {
        TExtDialog::setMessageHandler([this, answer](TExtDialog::Message &message) {
            // Cutting at the first line break keeps the expected texts free of any explanation
            // further down in the message.
            firstLines.append(message.text.section(u'\n', 0, 0));
            return answer;
        });
    }
    ~MessageLog() { TExtDialog::setMessageHandler({}); }
};

// Works each dialog as it comes up, in order; a dialog without a step is cancelled.
struct DialogSteps
{
    QList<std::function<void(QDialog *)>> steps;
    explicit DialogSteps(QList<std::function<void(QDialog *)>> list) : steps(std::move(list))
    {
        setDialogShowHook([this](QDialog *dialog) {
            // Execute waits until its dialog is closed, so a dialog nobody planned for has to be
            // closed here or the test would hang.
            if (steps.isEmpty())
                dialog->reject();
            else
                steps.takeFirst()(dialog);
        });
    }
    ~DialogSteps() { setDialogShowHook({}); }
};

QPushButton *dialogButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return namedChild<QDialogButtonBox>(*dialog, "Buttons")->button(which);
}

} // namespace

class TestTemplateDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. The tests count on the
    // default settings holding one template, "Texte=*.txt *.doc".
    void init() { settings() = TSettings(); }

    // Column 0 of the grid is the name, column 1 the wildcards; "line" is the only template
    // expected afterwards. Typing "texte" over "Texte" is refused, as names are compared without
    // case, while "Texte " is trimmed to the old name and passes without a message. Refused input
    // leaves the old line in place.
    void gridEdit_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("same name in lower case")
            << 0 << u"texte"_s << u"Ein Vorlagen-Name \"texte\" gibt es bereits."_s
            << u"Texte=*.txt *.doc"_s;
        QTest::newRow("same name and a blank")
            << 0 << u"Texte "_s << QString() << u"Texte=*.txt *.doc"_s;
        QTest::newRow("emptied name")
            << 0 << u" "_s << u"Ein leerer \"Vorlagen-Namen\" ist nicht erlaubt!"_s
            << u"Texte=*.txt *.doc"_s;
        QTest::newRow("emptied wildcards")
            << 1 << u"  "_s << u"Es wurden keine Platzhalter angegeben!"_s
            << u"Texte=*.txt *.doc"_s;
        QTest::newRow("new wildcards trimmed") << 1 << u" *.md "_s << QString() << u"Texte=*.md"_s;
    }
    void gridEdit()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, line);
        MessageLog log;
        TDlgSelectTyps survey;
        TDlgVorlagen dialog(survey);
        DialogSteps steps({[&](QDialog *shown) {
            auto *grid = namedChild<QTableView>(*shown, "IGSuffixes");
            grid->model()->setData(grid->model()->index(0, column), typed, Qt::EditRole);
            // Accepting must work after a refused edit too, since the grid is then back at its old
            // value.
            shown->accept();
        }});
        QString wildcards;
        QVERIFY(dialog.Execute(QString(), wildcards, false));
        // An empty message stands for no message at all. Comparing the whole list also catches one
        // message too many.
        QCOMPARE(log.firstLines, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(settings().Templates, QStringList{line});
    }

    // With true as the last argument the new template dialog comes first and the grid second. The
    // grid then has two rows, Texte and Bilder, but rejecting it must leave the settings with
    // Texte alone.
    void newTemplateThenCancelDiscardsIt()
    {
        TDlgSelectTyps survey;
        TDlgVorlagen dialog(survey);
        DialogSteps steps({[](QDialog *newTemplate) {
                               namedChild<QLineEdit>(*newTemplate, "EdtName")->setText(u"Bilder"_s);
                               dialogButton(newTemplate, QDialogButtonBox::Ok)->click();
                           },
                           [](QDialog *grid) {
                               QCOMPARE(grid->findChild<QTableView *>()->model()->rowCount(), 2);
                               grid->reject();
                           }});
        QString wildcards = u"*.png"_s;
        QVERIFY(!dialog.Execute(QString(), wildcards, true));
        QCOMPARE(settings().Templates, QStringList{u"Texte=*.txt *.doc"_s});
        QVERIFY(steps.steps.isEmpty());
    }

    // " TEXTE" is trimmed and then clashes with "Texte" without regard to case, so the message
    // quotes "TEXTE". The second name passes silently, which is why one message is expected. The
    // wildcards are stored trimmed, and Bilder is placed before Texte.
    void newTemplateNameUsedIsRefused()
    {
        MessageLog log;
        TDlgSelectTyps survey;
        TDlgVorlagen dialog(survey);
        DialogSteps steps({[](QDialog *newTemplate) {
                               namedChild<QLineEdit>(*newTemplate, "EdtName")->setText(u" TEXTE"_s);
                               dialogButton(newTemplate, QDialogButtonBox::Ok)->click();
                               // Still open after the message: the name must change.
                               QVERIFY(newTemplate->isVisible());
                               namedChild<QLineEdit>(*newTemplate, "EdtName")->setText(u"Bilder"_s);
                               dialogButton(newTemplate, QDialogButtonBox::Ok)->click();
                           },
                           [](QDialog *grid) { grid->accept(); }});
        QString wildcards = u" *.png "_s;
        QVERIFY(dialog.Execute(QString(), wildcards, true));
        QCOMPARE(log.firstLines, QStringList{u"Ein Vorlagen-Name \"TEXTE\" gibt es bereits."_s});
        QCOMPARE(settings().Templates, (QStringList{u"Bilder=*.png"_s, u"Texte=*.txt *.doc"_s}));
    }

    void useTemplateUnchangedAsksNothing()
    {
        MessageLog log;
        TDlgSelectTyps survey;
        TDlgVorlagen dialog(survey);
        DialogSteps steps(
            {[](QDialog *grid) { namedChild<QPushButton>(*grid, "BtnVerwenden")->click(); }});
        QString wildcards;
        // False does not mean that nothing was chosen: the wildcards of the template come back
        // through the reference, while the templates themselves are unchanged.
        QVERIFY(!dialog.Execute(QString(), wildcards, false));
        QCOMPARE(wildcards, u"*.txt *.doc"_s);
        QVERIFY(log.firstLines.isEmpty());
    }

    void helpButtonOpensTopic_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("topic");
        QTest::newRow("templates") << 0 << u"vorlagen"_s;
        QTest::newRow("new template") << 1 << u"vorlagen"_s;
        QTest::newRow("survey") << 2 << u"dateitypen"_s;
        QTest::newRow("options") << 3 << u"optionen"_s;
    }
    void helpButtonOpensTopic()
    {
        QFETCH(int, which);
        QFETCH(QString, topic);
        TDlgSelectTyps survey;
        TDlgVorlagen templates(survey);
        TDlgNeueVorlage newTemplate(survey);
        TDlgOptionen options;
        // The order must match the numbers in the data rows: 0 templates, 1 new template, 2
        // survey, 3 options.
        QDialog *const dialogs[] = {&templates, &newTemplate, &survey, &options};
        QDialog *dialog = dialogs[which];
        QVERIFY(dialog->findChild<HelpWindow *>() == nullptr);
        // click() works although the dialog was never shown. The help window must not exist before
        // it and is afterwards found as a child of the dialog.
        dialogButton(dialog, QDialogButtonBox::Help)->click();
        const auto *help = dialog->findChild<HelpWindow *>();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->currentTopic(), topic);
    }

    void optionsReachNewArchiveJob()
    {
        QTemporaryDir temp;
        settings().TrennZeichen = u"%"_s; // not one of the ten offered
        TDlgOptionen dialog;
        DialogSteps steps({[](QDialog *options) {
            // An unknown separator selects no entry, so confirming the dialog stores an empty one
            // in place of "%".
            QCOMPARE(namedChild<QComboBox>(*options, "CobAutoTrenner")->currentIndex(), -1);
            namedChild<QCheckBox>(*options, "CBAutoName")->setChecked(true);
            namedChild<QComboBox>(*options, "CBAutoFormat")->setCurrentIndex(3);
            dialogButton(options, QDialogButtonBox::Ok)->click();
        }});
        // Answers a request for a folder without opening a chooser that would wait for the user.
        dialog.setFolderChooser([&temp](const QString &, const QString &) { return temp.path(); });
        QVERIFY(dialog.Execute());
        QCOMPARE(settings().TrennZeichen, QString());
        // Made after Execute, because the new job takes its values from the settings that OK has
        // just stored.
        const auto archiveJob = NewArchiveJob();
        QVERIFY(archiveJob->AutoDate);
        QCOMPARE(archiveJob->DateFormat, 3);
    }

    // "Neue Vorlage erstellen ..." opens before the templates dialog it belongs to is shown:
    // it comes up centred on the window the user works in, not at a fixed spot.
    void newTemplateOpensOnTheActiveWindow()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget main;
        main.resize(400, 300);
        // Puts the window in the lower right corner, well away from the middle of the screen. On a
        // 1920 x 1080 area it starts at 1469,729 and its centre is near 1669,879, against 960,540
        // for the screen, so a dialog centred on the screen can't pass.
        main.move(area.right() - 450, area.bottom() - 350);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        TDlgSelectTyps survey;
        TDlgVorlagen dialog(survey, &main);
        QPoint offset;
        DialogSteps steps({[&](QDialog *newTemplate) {
            offset = newTemplate->frameGeometry().center() - main.frameGeometry().center();
            newTemplate->reject();
        }});
        QString wildcards = u"*.txt"_s;
        QVERIFY(!dialog.Execute(QString(), wildcards, true));
        // Centres are whole pixels, so odd sizes and rounding can shift them slightly; the failure
        // text gives both distances.
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
    }

    // Templates live until the next start only when the options dialog is confirmed: the
    // templates dialog and its help page say so where the user meets them.
    void templatesSayWhereTheyAreKept()
    {
        TDlgSelectTyps survey;
        TDlgVorlagen dialog(survey);
        const QString line = TDlgVorlagen::keptWithOptionsText();
        QVERIFY(line.contains(u"„Extras → Optionen ...“"_s));
        QCOMPARE(namedChild<QLabel>(dialog, "LbGespeichert")->text(), line);
        QFile page(u":/help/vorlagen.html"_s);
        QVERIFY(page.open(QIODevice::ReadOnly));
        // simplified() turns line breaks and runs of blanks into single blanks, so the sentence is
        // found even where the page source wraps it.
        QVERIFY(QString::fromUtf8(page.readAll()).simplified().contains(line));
    }

    // Nothing uses the temporary folder any more, and settings are kept only by this OK: a
    // folder that is gone or closed must not keep the user from saving the other options.
    void tempFolderNeverBlocksOk_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("closed");
        QTest::newRow("missing") << u"fehlt/"_s << false;
        QTest::newRow("not writable") << QString() << true;
    }
    void tempFolderNeverBlocksOk()
    {
        QFETCH(QString, subfolder);
        QFETCH(bool, closed);
        QTemporaryDir temp;
        if (closed)
            QVERIFY(
                QFile::setPermissions(temp.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Runs on every way out, a failed check included. As it is declared after temp, it gives
        // the write permission back before the temporary folder is removed.
        const auto reopen = qScopeGuard([&temp] {
            QFile::setPermissions(temp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        });
        const QString folder = temp.path() + u'/' + subfolder;
        settings().ZipTempDir = folder;
        // Any objection to the folder would be recorded here, so an empty log shows that OK went
        // through unasked. RemoteDirs then proves that the other options were really stored.
        MessageLog log(TExtDialog::mrOk);
        TDlgOptionen dialog;
        DialogSteps steps({[](QDialog *options) {
            namedChild<QCheckBox>(*options, "CBRemoteDir")->setChecked(true);
            dialogButton(options, QDialogButtonBox::Ok)->click();
        }});
        QVERIFY(dialog.Execute());
        QVERIFY(log.firstLines.isEmpty());
        QVERIFY(settings().RemoteDirs);
        // The field is kept as it was.
        QCOMPARE(settings().ZipTempDir, IncludeTrailingChar(folder, PathDelimiter));
    }
};

QTEST_MAIN(TestTemplateDialogs)
#include "tst_templatedialogs.moc"
