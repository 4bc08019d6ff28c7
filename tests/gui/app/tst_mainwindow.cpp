#include "common/NamedChild.h"
#include "common/ProgramRun.h"
#include "common/TempSettings.h"
#include "common/TestFiles.h"
#include "core/app/ProgramTitle.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTableModel.h"
#include "core/engine/TProtocolEntry.h"
#include "core/model/JobFile.h"
#include "core/model/TBackupJob.h"
#include "core/settings/TSettings.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/FileChooser.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/SourcesPage.h"
#include "gui/app/TFrmMain.h"
#include "gui/app/THistoryMenuList.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/engine/ProtocolPage.h"
#include "gui/help/HelpWindow.h"
#include "gui/restore/TDlgExtrahieren.h"
#include "gui/settings/TDlgSelectTyps.h"
#include "gui/util/TExtDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Answers every message with a scripted result and remembers what was shown.
struct MessageRecorder
{
    QList<TExtDialog::Message> shown;
    int answer = TExtDialog::mrOk;

    MessageRecorder()
    {
        TExtDialog::setMessageHandler([this](TExtDialog::Message &message) {
            shown.append(message);
            return answer;
        });
    }
    ~MessageRecorder() { TExtDialog::setMessageHandler({}); }
};

// Answers the file dialogs with the paths queued, one answer per dialog.
struct FileAnswers
{
    QList<QStringList> answers;
    FileAnswers()
    {
        FileChooser::setHandler([this](const FileChooser::Request &) {
            return answers.isEmpty() ? QStringList() : answers.takeFirst();
        });
    }
    ~FileAnswers() { FileChooser::setHandler({}); }
};

QString writeJob(const QString &path, const QStringList &zipNames, const QString &remark = {})
{
    TBackupJob job;
    job.Remark = remark;
    for (const QString &name : zipNames) {
        auto archiveJob = NewArchiveJob();
        archiveJob->ZipName = name;
        archiveJob->TargetDir = QStringLiteral("/sicherung/");
        addArchiveJob(job, std::move(archiveJob));
    }
    WriteJobFile(job, path);
    return path;
}

// Cuts the last bytes off a job file, into its last archive job.
bool cutShort(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(file.size() - 3);
}

QStringList listedZipNames(const TFrmMain &window)
{
    QStringList names;
    for (int i = 0; i < namedChild<QTreeWidget>(window, "LVZipDateien")->topLevelItemCount(); ++i)
        names.append(namedChild<QTreeWidget>(window, "LVZipDateien")->topLevelItem(i)->text(0));
    return names;
}

// A window with one archive job "a.zip", added as the user adds it.
struct WindowWithArchiveJob
{
    QTemporaryDir dir;
    MessageRecorder messages;
    FileAnswers files;
    TFrmMain window;
    WindowWithArchiveJob()
    {
        files.answers = {{dir.filePath(QStringLiteral("a.zip"))}};
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void menusAndPagesOfANewJob()
    {
        TFrmMain window;
        QStringList menus;
        for (QAction *action : window.menuBar()->actions())
            menus.append(action->text());
        QCOMPARE(menus,
                 (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Zip-Archive"),
                              QStringLiteral("&Quellen"), QStringLiteral("Aktueller &Inhalt"),
                              QStringLiteral("&Extras"), QStringLiteral("&Hilfe")}));
        QVERIFY(!namedChild<QMenu>(window, "MenuInhalt")->isEnabled());
        auto *pages = namedChild<QTabWidget>(window, "PCRegister");
        QVERIFY(pages->isTabVisible(pages->indexOf(namedChild<SourcesPage>(window, "TSQuellen"))));
        QVERIFY(pages->isTabVisible(pages->indexOf(&window.protocolPage())));
        QVERIFY(!pages->isTabVisible(pages->indexOf(namedChild<QWidget>(window, "TSInhalt"))));
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(),
                 QStringLiteral("<Ohne Namen>"));
        QCOMPARE(namedChild<QLabel>(window, "LbDateiArt")->text(), QStringLiteral("PWK-Datei:"));
    }

    void openJobFileFillsWindow()
    {
        QTemporaryDir dir;
        const QString path = writeJob(dir.filePath(QStringLiteral("Sicherung.pwk")),
                                      {QStringLiteral("b.zip"), QStringLiteral("A.zip")},
                                      QStringLiteral("Wöchentlich"));
        MessageRecorder messages;
        TFrmMain window;
        QVERIFY(window.OpenFileInWindow(path));
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(),
                 QStringLiteral("Sicherung.pwk"));
        QCOMPARE(namedChild<QLineEdit>(window, "EdtDateiBemerkung")->text(),
                 QStringLiteral("Wöchentlich"));
        QCOMPARE(listedZipNames(window),
                 (QStringList{QStringLiteral("A.zip"), QStringLiteral("b.zip")}));
        QCOMPARE(settings().FileDir, dir.path() + QLatin1Char('/'));
        QVERIFY(!window.job().Modified);
        QVERIFY(!window.job().Unnamed);

        QTest::keyClicks(namedChild<QLineEdit>(window, "EdtDateiBemerkung"), QStringLiteral("!"));
        QVERIFY(window.job().Modified);
    }

    void damagedJobFileKeepsCompleteArchiveJobs()
    {
        QTemporaryDir dir;
        const QString path = writeJob(dir.filePath(QStringLiteral("kaputt.pwk")),
                                      {QStringLiteral("a.zip"), QStringLiteral("b.zip")});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.resize(file.size() - 3); // cut into the second archive job
        file.close();

        MessageRecorder messages;
        TFrmMain window;
        QVERIFY(!window.OpenFileInWindow(path));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().title, QStringLiteral("Vandrel's Packwart"));
        QCOMPARE(messages.shown.first().text, QStringLiteral("on EReadError: ") + path);
        QCOMPARE(listedZipNames(window), QStringList{QStringLiteral("a.zip")});
        // Not read as a job file: unnamed, so that "Speichern" cannot overwrite it unasked.
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(),
                 QStringLiteral("<Ohne Namen>"));
    }

    // "Speichern" after a failed open asks for a name and leaves the file as it was.
    void saveAfterFailedOpenAsksForName_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not a job file") << QByteArray("Liebe Anna,\nbis morgen!\n");
        QTest::newRow("damaged job file")
            << QByteArray("\x06\x07@@KPW@@\x02\x01\x06\x00\x02\x01", 15);
        QTest::newRow("newer version") << QByteArray("\x06\x07@@KPW@@\x02\x02\x06\x00\x02\x00", 14);
    }
    void saveAfterFailedOpenAsksForName()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("brief.pwk"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        file.close();
        MessageRecorder messages;
        int asked = 0;
        FileChooser::setHandler([&asked](const FileChooser::Request &) {
            ++asked;
            return QStringList(); // the user cancels the name
        });
        const auto noHandler = qScopeGuard([] { FileChooser::setHandler({}); });
        TFrmMain window;
        QVERIFY(!window.OpenFileInWindow(path));
        QVERIFY(window.job().Unnamed);
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(),
                 QStringLiteral("<Ohne Namen>"));

        namedChild<QAction>(window, "AcDateiSpeichern")->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents);
    }

    void newerVersionIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("neu.pwk"));
        TestFiles::writeFile(path, QByteArray("\x06\x07@@KPW@@\x02\x02\x06\x00\x02\x00", 14));

        MessageRecorder messages;
        TFrmMain window;
        QVERIFY(!window.OpenFileInWindow(path));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().title, QStringLiteral("Fehler!"));
        QVERIFY(messages.shown.first().text.startsWith(
            QStringLiteral("Die Packwart-Datei wurde von einer\n")));
    }

    void askSaveChanges_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Ja saves") << int(TExtDialog::mrYes) << true << true;
        QTest::newRow("Nein discards") << int(TExtDialog::mrNo) << true << false;
        QTest::newRow("Abbrechen stays") << int(TExtDialog::mrCancel) << false << false;
    }
    void askSaveChanges()
    {
        QFETCH(int, answer);
        QTemporaryDir dir;
        const QString path =
            writeJob(dir.filePath(QStringLiteral("job.pwk")), {QStringLiteral("a.zip")});
        MessageRecorder messages;
        TFrmMain window;
        QVERIFY(window.OpenFileInWindow(path));
        QVERIFY(window.AskSaveChanges(QStringLiteral("Neue Datei ..."))); // unmodified: no question
        QVERIFY(messages.shown.isEmpty());

        namedChild<QLineEdit>(window, "EdtDateiBemerkung")->setText(QStringLiteral("geändert"));
        window.job().Modified = true;
        messages.answer = answer;
        QTEST(window.AskSaveChanges(QStringLiteral("Neue Datei ...")), "goOn");
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().title, QStringLiteral("Neue Datei ..."));
        QCOMPARE(messages.shown.first().text,
                 QStringLiteral("Möchten Sie die Änderungen in job.pwk speichern?"));

        TBackupJob reread;
        QCOMPARE(LoadJobFile(reread, path), JobFileLoad::Loaded);
        QFETCH(bool, saved);
        QCOMPARE(reread.Remark == QStringLiteral("geändert"), saved);
    }

    // The view makes its first row current when it gets the focus; that is no choice of the
    // user and must not make an archive job current.
    void focusAloneChoosesNoArchiveJob()
    {
        QTemporaryDir dir;
        const QString path = writeJob(dir.filePath(QStringLiteral("job.pwk")),
                                      {QStringLiteral("a.zip"), QStringLiteral("b.zip")});
        MessageRecorder messages;
        TFrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(window.OpenFileInWindow(path));
        auto *list = namedChild<QTreeWidget>(window, "LVZipDateien");
        namedChild<QLineEdit>(window, "EdtDateiBemerkung")->setFocus();
        window.focusArchiveList();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QVERIFY(!window.CurrentArchiveJob());
        QVERIFY(!namedChild<QAction>(window, "AcZipEntfernen")->isEnabled());
        QVERIFY(!namedChild<QCheckBox>(window, "CBAutoName")->isEnabled());

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(1)).center());
        QVERIFY(window.CurrentArchiveJob());
        QCOMPARE(window.CurrentArchiveJob()->ZipName, QStringLiteral("b.zip"));
        QVERIFY(namedChild<QAction>(window, "AcZipEntfernen")->isEnabled());
        QVERIFY(messages.shown.isEmpty());
    }

    // A job read only in part is not run as a whole, also when an archive job is chosen, until
    // the user saved it as their own.
    void partlyReadJobIsNotRunAsAWhole()
    {
        QTemporaryDir dir;
        const QString path = writeJob(dir.filePath(QStringLiteral("kaputt.pwk")),
                                      {QStringLiteral("a.zip"), QStringLiteral("b.zip")});
        QVERIFY(cutShort(path));
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{dir.filePath(QStringLiteral("neu.pwk"))}};
        TFrmMain window;
        int runs = 0;
        window.setRunDriver([&runs](TArchiveJob *) { ++runs; });
        QVERIFY(!window.OpenFileInWindow(path));
        QAction *runAll = namedChild<QAction>(window, "AcZipAlle");
        QVERIFY(!runAll->isEnabled());
        window.selectArchiveJob(window.job().ArchiveJobs.front().get());
        QVERIFY(window.CurrentArchiveJob());
        QVERIFY(!runAll->isEnabled());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(runs, 0);

        namedChild<QAction>(window, "AcDateiSpeichernUnter")->trigger();
        QVERIFY(runAll->isEnabled());
        runAll->trigger();
        QCOMPARE(runs, 1);
    }

    // A zip chosen for a new archive job is overwritten by nothing now; the run updates or
    // replaces it later as its options say, so the file dialog asks no overwrite question.
    void existingZipForANewArchiveJobIsNoOverwrite()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("alt.zip"));
        TestFiles::writeFile(zip, "bisher");
        std::optional<FileChooser::Request> asked;
        FileChooser::setHandler([&](const FileChooser::Request &request) {
            asked = request;
            return QStringList{zip};
        });
        const auto noHandler = qScopeGuard([] { FileChooser::setHandler({}); });
        MessageRecorder messages;
        TFrmMain window;
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        QVERIFY(asked);
        QCOMPARE(asked->mode, FileChooser::Mode::SaveFile);
        QVERIFY(!asked->confirmOverwrite);
        QCOMPARE(listedZipNames(window), QStringList{QStringLiteral("alt.zip")});
        QCOMPARE(TestFiles::readFile(zip), QByteArray("bisher"));
    }

    // A double click on a file in the file manager starts the program again; the running
    // window opens the file as "Öffnen ..." would, asking about unsaved changes first.
    void secondStartHandsItsFileToTheWindow_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("shownName");
        QTest::newRow("unchanged job") << false << int(TExtDialog::mrOk) << u"b.pwk"_s;
        QTest::newRow("changes discarded") << true << int(TExtDialog::mrNo) << u"b.pwk"_s;
        QTest::newRow("open cancelled") << true << int(TExtDialog::mrCancel) << u"a.pwk"_s;
    }
    void secondStartHandsItsFileToTheWindow()
    {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(QString, shownName);
        QTemporaryDir runtime;
        QTemporaryDir dir;
        const QString first = writeJob(dir.filePath(u"a.pwk"_s), {u"a.zip"_s});
        writeJob(dir.filePath(u"b.pwk"_s), {u"b.zip"_s});
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const auto restore = qScopeGuard([&oldRuntime] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });

        MessageRecorder messages;
        messages.answer = answer;
        TFrmMain window;
        window.createHistoryMenu();
        QVERIFY(window.OpenFileInWindow(first));
        window.job().Modified = modified;
        SingleInstance guard(programTitle());
        QVERIFY(!guard.anotherInstanceRaised());
        QObject::connect(&guard, &SingleInstance::openRequested, &window,
                         &TFrmMain::openHandedFile);
        int raised = 0;
        QObject::connect(&guard, &SingleInstance::raiseRequested, [&raised] { ++raised; });

        // Started the way a file manager starts it: in another folder, with a relative name.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(dir.path());
        second.start(ProgramRun::binary(), {u"b.pwk"_s});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(raised, 1);
        QTRY_COMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(), shownName);
        QCOMPARE(messages.shown.size(), modified ? 1 : 0);
        if (shownName == u"b.pwk"_s)
            QCOMPARE(window.historyMenu()->paths().value(0), dir.filePath(u"b.pwk"_s));
    }

    void addingTheSameArchiveTwice()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("Daten.zip"));
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{zip}, {zip}, {dir.path().toUpper() + QStringLiteral("/Daten.zip")}};
        TFrmMain window;
        QVERIFY(!namedChild<QAction>(window, "AcZipAlle")->isEnabled() &&
                !namedChild<QAction>(window, "AcZipDirNeuA")->isEnabled());
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        QCOMPARE(listedZipNames(window), QStringList{QStringLiteral("Daten.zip")});
        QVERIFY(window.CurrentArchiveJob());
        QVERIFY(namedChild<QAction>(window, "AcZipDirNeuA")->isEnabled());
        QCOMPARE(settings().DefaultDir, dir.path() + QLatin1Char('/'));
        window.job().Modified = false;

        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        QCOMPARE(listedZipNames(window), QStringList{QStringLiteral("Daten.zip")});
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.first().title, QStringLiteral("Hinweis!"));
        QVERIFY(
            messages.shown.first().text.contains(QLatin1Char('"') + zip + QStringLiteral("\"!")));
        QVERIFY(window.job().Modified);

        // The comparison is exact: another letter case is another archive job.
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        QCOMPARE(listedZipNames(window).size(), 2);
    }

    void removingTheLastArchiveJob()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("alt.zip"));
        TestFiles::writeFile(zip, {});
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{zip}};
        TFrmMain window;
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();

        messages.answer = TExtDialog::mrNo;
        namedChild<QAction>(window, "AcZipEntfernen")->trigger();
        QCOMPARE(listedZipNames(window).size(), 1);

        TExtDialog::setMessageHandler([](TExtDialog::Message &message) {
            message.checkBoxChecked = true; // "... ebenfalls löschen."
            return TExtDialog::mrYes;
        });
        namedChild<QAction>(window, "AcZipEntfernen")->trigger();
        QVERIFY(listedZipNames(window).isEmpty());
        QVERIFY(window.job().ArchiveJobs.empty());
        QVERIFY(!window.CurrentArchiveJob());
        QVERIFY(!QFile::exists(zip));
        QVERIFY(!namedChild<QAction>(window, "AcZipDirNeuA")->isEnabled());
        QVERIFY(!namedChild<QAction>(window, "AcZipEntfernen")->isEnabled());
    }

    // "... ebenfalls löschen" deletes the archive that exists: with a date suffix the one of the
    // last backup, never a file of the zip's name in the plain target folder.
    void removeDeletesTheArchiveOfTheLastBackup_data()
    {
        QTest::addColumn<bool>("autoDate");
        QTest::addColumn<bool>("backedUp");
        QTest::addColumn<QString>("deleted"); // relative to the folder; empty: nothing
        QTest::newRow("without date suffix") << false << true << QStringLiteral("t/X.zip");
        QTest::newRow("date suffix, last backup known")
            << true << true << QStringLiteral("t/151226/X.zip");
        QTest::newRow("date suffix, never backed up") << true << false << QString();
    }
    void removeDeletesTheArchiveOfTheLastBackup()
    {
        QFETCH(bool, autoDate);
        QFETCH(bool, backedUp);
        QFETCH(QString, deleted);
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("t/X.zip"));
        const QString dated = dir.filePath(QStringLiteral("t/151226/X.zip"));
        for (const QString &zip : {plain, dated}) {
            QVERIFY(QDir().mkpath(QFileInfo(zip).path()));
            QFile archive(zip);
            QVERIFY(archive.open(QIODevice::WriteOnly));
        }
        TBackupJob job;
        auto archiveJob = NewArchiveJob();
        archiveJob->ZipName = QStringLiteral("X.zip");
        archiveJob->TargetDir = dir.filePath(QStringLiteral("t/"));
        archiveJob->AutoDate = autoDate;
        archiveJob->UseSeparator = true;
        archiveJob->Separator = QStringLiteral("\\");
        addArchiveJob(job, std::move(archiveJob));
        const QString path = dir.filePath(QStringLiteral("job.pwk"));
        WriteJobFile(job, path);
        LastBackupRegister lastBackups;
        TArchiveJob lastRun;
        lastRun.ZipName = QStringLiteral("X.zip");
        lastRun.LastDir = QFileInfo(dated).path() + QLatin1Char('/');
        lastRun.LastTime = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
        if (backedUp)
            lastBackups.UpdateLastBackup(lastRun);
        const LastBackupRegister saved = lastBackupRegister();
        lastBackupRegister() = lastBackups;
        const auto restore = qScopeGuard([&saved] { lastBackupRegister() = saved; });

        MessageRecorder messages;
        TFrmMain window;
        QVERIFY(window.OpenFileInWindow(path));
        auto *archives = namedChild<QTreeWidget>(window, "LVZipDateien");
        archives->setCurrentItem(archives->topLevelItem(0));
        QVERIFY(window.CurrentArchiveJob());
        QList<TExtDialog::Message> asked;
        TExtDialog::setMessageHandler([&asked](TExtDialog::Message &message) {
            asked.append(message);
            message.checkBoxChecked = !message.checkBoxCaption.isEmpty();
            return TExtDialog::mrYes;
        });
        namedChild<QAction>(window, "AcZipEntfernen")->trigger();
        TExtDialog::setMessageHandler({});

        QCOMPARE(asked.size(), 1);
        QVERIFY(window.job().ArchiveJobs.empty());
        QCOMPARE(!QFile::exists(plain), deleted == QStringLiteral("t/X.zip"));
        QCOMPARE(!QFile::exists(dated), deleted == QStringLiteral("t/151226/X.zip"));
        if (deleted.isEmpty()) {
            QVERIFY(asked.first().checkBoxCaption.isEmpty());
            QVERIFY2(asked.first().text.contains(
                         QStringLiteral("Eine Sicherung dieser Zip-Datei ist nicht bekannt.")),
                     qPrintable(asked.first().text));
        } else {
            QVERIFY2(asked.first().text.contains(dir.filePath(deleted)),
                     qPrintable(asked.first().text));
        }
    }

    void dateSuffixShowsTodaysFolderWithoutCreatingIt()
    {
        QTemporaryDir dir;
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{dir.filePath(QStringLiteral("Sich/a.zip"))}};
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sich")));
        TFrmMain window;
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        QCOMPARE(namedChild<ElidedLabel>(window, "TxtAktZipOrdner")->fullText(),
                 dir.filePath(QStringLiteral("Sich")));
        QVERIFY(!namedChild<QWidget>(window, "PnAutoName")->isEnabled());
        window.job().Modified = false;

        namedChild<QCheckBox>(window, "CBAutoName")->setChecked(true);
        QVERIFY(namedChild<QWidget>(window, "PnAutoName")->isEnabled());
        QVERIFY(window.CurrentArchiveJob()->AutoDate);
        QVERIFY(window.job().Modified);
        const QString today = dir.filePath(QStringLiteral("Sich_") +
                                           QDate::currentDate().toString(QStringLiteral("yyMMdd")));
        QCOMPARE(namedChild<ElidedLabel>(window, "TxtAktZipOrdner")->fullText(), today);
        // Only a run creates the folder it writes into.
        QVERIFY(!QFileInfo::exists(today));

        namedChild<QComboBox>(window, "CBAutoFormat")->setCurrentIndex(1);
        QCOMPARE(window.CurrentArchiveJob()->DateFormat, 1);
        namedChild<QCheckBox>(window, "CBAutoTrenner")->setChecked(false);
        QVERIFY(!namedChild<QComboBox>(window, "CobAutoTrenner")->isEnabled());
        QCOMPARE(namedChild<ElidedLabel>(window, "TxtAktZipOrdner")->fullText(),
                 dir.filePath(QStringLiteral("Sich") +
                              QDate::currentDate().toString(QStringLiteral("ddMMyy"))));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Sich")});

        // Shown again while a run has the window locked, the separator box comes back with it.
        namedChild<QCheckBox>(window, "CBAutoTrenner")->setChecked(true);
        window.setEnabled(false);
        window.ShowArchiveJob(window.CurrentArchiveJob());
        window.setEnabled(true);
        QVERIFY(namedChild<QComboBox>(window, "CobAutoTrenner")->isEnabled());
    }

    void typedWildcardsAreSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pwk"));
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{dir.filePath(QStringLiteral("a.zip"))}, {path}};
        TFrmMain window;
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        namedChild<SourcesPage>(window, "TSQuellen")->acceptFiles({dir.path()});
        namedChild<QRadioButton>(window, "RBPlatzhalter")->setChecked(true);
        namedChild<QPlainTextEdit>(window, "MmPlatzhalter")
            ->setPlainText(QStringLiteral("*.doc\n*.xls"));
        namedChild<QAction>(window, "AcDateiSpeichern")
            ->trigger(); // unnamed: asks for the name, then saves

        TBackupJob reread;
        QCOMPARE(LoadJobFile(reread, path), JobFileLoad::Loaded);
        const TSourceFolder &folder = *reread.ArchiveJobs.at(0)->Folders.at(0);
        QCOMPARE(folder.Wildcards, QStringLiteral("*.doc\r\n*.xls"));
        QVERIFY(!folder.AllFiles);
        QVERIFY(!window.job().Modified);
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(), QStringLiteral("job.pwk"));
    }

    void errorsOfAnActionReachTheErrorReport()
    {
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{QStringLiteral("/nonexistent-folder/job.pwk")}};
        TFrmMain window;
        ErrorReport::setDialog(&window.messages().MsgException);
        namedChild<QAction>(window, "AcDateiSpeichernUnter")->trigger();
        ErrorReport::setDialog(nullptr);

        QCOMPARE(messages.shown.size(), 1);
        const TExtDialog::Message &report = messages.shown.first();
        QCOMPARE(report.title, QStringLiteral("Schwerer Programm-Fehler"));
        QVERIFY2(report.text.startsWith(
                     QStringLiteral("Im Programm trat folgender Fehler auf:\nDatei "
                                    "\"/nonexistent-folder/job.pwk\" kann nicht erstellt werden.")),
                 qPrintable(report.text));
        QVERIFY(
            report.text.endsWith(QStringLiteral("Es wird empfohlen, das Programm zu beenden!")));
        // The program goes on: the window still works.
        QVERIFY(namedChild<QAction>(window, "AcDateiNeu")->isEnabled());
    }

    void infoNamesProgramAndVersion()
    {
        MessageRecorder messages;
        TFrmMain window;
        namedChild<QAction>(window, "AcHilfeInfos")->trigger();
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.first().text.contains(QStringLiteral("Vandrel`s Packwart 1.08")));
        // The build date in German ("15. Dezember 2026"), not as the compiler writes it.
        static const QRegularExpression germanDate(
            QStringLiteral("erstellt am \\d{1,2}\\. (Januar|Februar|März|April|Mai|Juni|Juli|"
                           "August|September|Oktober|November|Dezember) \\d{4}"));
        QVERIFY2(messages.shown.first().text.contains(germanDate),
                 qPrintable(messages.shown.first().text));
    }

    void shortcuts_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("new") << QByteArray("AcDateiNeu") << QKeySequence(QStringLiteral("Ctrl+N"));
        QTest::newRow("open") << QByteArray("AcDateiOeffnen")
                              << QKeySequence(QStringLiteral("Ctrl+O"));
        QTest::newRow("save") << QByteArray("AcDateiSpeichern")
                              << QKeySequence(QStringLiteral("Ctrl+S"));
        QTest::newRow("save as") << QByteArray("AcDateiSpeichernUnter")
                                 << QKeySequence(QStringLiteral("Ctrl+Shift+S"));
        QTest::newRow("quit") << QByteArray("AcDateiBeenden")
                              << QKeySequence(QStringLiteral("Ctrl+Q"));
        QTest::newRow("run all") << QByteArray("AcZipAlle") << QKeySequence(QStringLiteral("F5"));
    }
    void shortcuts()
    {
        QFETCH(QByteArray, action);
        QFETCH(QKeySequence, keys);
        QTemporaryDir dir;
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{dir.filePath(QStringLiteral("a.zip"))}};
        TFrmMain window;
        int runs = 0;
        window.setRunDriver([&runs](TArchiveJob *) { ++runs; });
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *shortcutAction = namedChild<QAction>(window, action.constData());
        QSignalSpy triggered(shortcutAction, &QAction::triggered);

        QTest::keySequence(&window, keys);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(runs, action == "AcZipAlle" ? 1 : 0);
        // The menu shows the key beside the caption.
        QCOMPARE(shortcutAction->shortcut(), keys);
        const QList<QObject *> shownIn = shortcutAction->associatedObjects();
        QVERIFY(std::any_of(shownIn.begin(), shownIn.end(),
                            [](QObject *place) { return qobject_cast<QMenu *>(place); }));
    }

    // Every action shows a picture of its own, and a disabled one looks different.
    void actionIcons()
    {
        TFrmMain window;
        const auto image = [&window](const char *action, QIcon::Mode mode) {
            return namedChild<QAction>(window, action)->icon().pixmap(16, mode).toImage();
        };
        const QList<const char *> actions{
            "AcDateiNeu",     "AcDateiOeffnen",   "AcDateiSpeichern", "AcDateiSpeichernUnter",
            "AcDateiBeenden", "AcZipHinzufuegen", "AcZipDirNeuA",     "AcZipDirNeuE",
            "AcZipEntfernen", "AcZipAlle",        "AcZipEinzeln"};
        QHash<QByteArray, QByteArray> pictures; // picture -> action that shows it
        for (const char *action : actions) {
            QVERIFY2(!image(action, QIcon::Normal).isNull(), action);
            QVERIFY2(image(action, QIcon::Normal) != image(action, QIcon::Disabled), action);
            const QImage picture = image(action, QIcon::Normal);
            const QByteArray bits(reinterpret_cast<const char *>(picture.constBits()),
                                  picture.sizeInBytes());
            QVERIFY2(
                !pictures.contains(bits),
                QByteArray(QByteArray(action) + " looks like " + pictures.value(bits)).constData());
            pictures.insert(bits, action);
        }
    }

    void deleteKeyRemovesTheSelectedSourceInTheTreeOnly()
    {
        QTemporaryDir dir;
        MessageRecorder messages;
        messages.answer = TExtDialog::mrYes;
        FileAnswers files;
        files.answers = {{dir.filePath(QStringLiteral("a.zip"))}};
        TFrmMain window;
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        namedChild<SourcesPage>(window, "TSQuellen")->acceptFiles({dir.path()});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TArchiveJob &archiveJob = *window.CurrentArchiveJob();
        QCOMPARE(archiveJob.Folders.size(), size_t(1));

        window.focusArchiveList();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(archiveJob.Folders.size(), size_t(1));
        QVERIFY(messages.shown.isEmpty());

        auto *tree = namedChild<QTreeWidget>(window, "TVQuellen");
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(archiveJob.Folders.empty());
    }

    // Ctrl+Tab turns the pages wherever the focus is; each page has its own Alt letter.
    void pagesFromTheKeyboard()
    {
        WindowWithArchiveJob fixture;
        TFrmMain &window = fixture.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *pages = namedChild<QTabWidget>(window, "PCRegister");
        QWidget *sources = namedChild<QWidget>(window, "TSQuellen");
        auto *list = namedChild<QTreeWidget>(window, "LVZipDateien");
        list->setFocus();
        // "Aktueller Inhalt" is hidden without an archive to list: the turn passes it by.
        QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentWidget(), static_cast<QWidget *>(&window.protocolPage()));
        QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentWidget(), sources);
        QTest::keyClick(list, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(pages->currentWidget(), static_cast<QWidget *>(&window.protocolPage()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
        QCOMPARE(pages->currentWidget(), sources);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        QCOMPARE(pages->currentWidget(), static_cast<QWidget *>(&window.protocolPage()));
    }

    // No two things the user can reach by Alt and a letter share the letter: the menus, the
    // pages and the controls of the page in front.
    void mnemonicsAreUnique()
    {
        WindowWithArchiveJob fixture;
        TFrmMain &window = fixture.window;
        namedChild<SourcesPage>(window, "TSQuellen")->acceptFiles({fixture.dir.path()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto letterOf = [](const QString &text) -> QChar {
            for (qsizetype i = 0; i + 1 < text.size(); ++i) {
                if (text.at(i) != u'&')
                    continue;
                if (text.at(i + 1) != u'&')
                    return text.at(i + 1).toUpper();
                ++i;
            }
            return {};
        };
        QHash<QChar, QStringList> owners;
        for (QAction *menu : window.menuBar()->actions())
            owners[letterOf(menu->text())].append(menu->text());
        auto *pages = namedChild<QTabWidget>(window, "PCRegister");
        for (int i = 0; i < pages->count(); ++i)
            owners[letterOf(pages->tabText(i))].append(pages->tabText(i));
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            // A disabled control's letter does nothing.
            if (button->isVisibleTo(&window) && button->isEnabled())
                owners[letterOf(button->text())].append(button->text());
        }
        for (QLabel *label : window.findChildren<QLabel *>()) {
            if (label->buddy() && label->isVisibleTo(&window))
                owners[letterOf(label->text())].append(label->text());
        }
        owners.remove(QChar());
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            QVERIFY2(it.value().size() == 1, qPrintable(it.value().join(u" | "_s)));
    }

    // Tab goes through the date suffix controls in the order they are shown.
    void tabOrderOfTheDateSuffix()
    {
        WindowWithArchiveJob fixture;
        TFrmMain &window = fixture.window;
        namedChild<QCheckBox>(window, "CBAutoName")->setChecked(true);
        namedChild<QCheckBox>(window, "CBAutoTrenner")->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        namedChild<QCheckBox>(window, "CBAutoName")->setFocus();
        QStringList visited;
        for (int step = 0; step < 6; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString name = QApplication::focusWidget()->objectName();
            if (name.startsWith(u"CBAuto"_s) || name.startsWith(u"CobAuto"_s))
                visited.append(name);
        }
        QCOMPARE(visited.mid(0, 3),
                 (QStringList{u"CBAutoTrenner"_s, u"CobAutoTrenner"_s, u"CBAutoFormat"_s}));
    }

    void keyboardStartsInTheArchiveList()
    {
        TFrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(),
                 static_cast<QWidget *>(namedChild<QTreeWidget>(window, "LVZipDateien")));
    }

    // Tab goes into a group of radio buttons at its checked button, as arrow keys move inside.
    void tabEntersRadioGroupsAtTheCheckedButton()
    {
        QTemporaryDir dir;
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{dir.filePath(QStringLiteral("a.zip"))}};
        TFrmMain window;
        namedChild<QAction>(window, "AcZipHinzufuegen")->trigger();
        namedChild<SourcesPage>(window, "TSQuellen")->acceptFiles({dir.path()});
        namedChild<QRadioButton>(window, "RBUpdate")->setChecked(true);
        namedChild<QRadioButton>(window, "RBPlatzhalter")->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        namedChild<QTreeWidget>(window, "TVQuellen")->setFocus();
        QSet<QRadioButton *> entered;
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (auto *radio = qobject_cast<QRadioButton *>(QApplication::focusWidget())) {
                QVERIFY2(radio->isChecked(), qPrintable(radio->objectName()));
                entered.insert(radio);
            }
        }
        QCOMPARE(entered,
                 (QSet<QRadioButton *>{namedChild<QRadioButton>(window, "RBUpdate"),
                                       namedChild<QRadioButton>(window, "RBPlatzhalter")}));
    }

    void recentFilesReopenFromTheMenu()
    {
        TempSettings settings;
        QTemporaryDir dir;
        const QString first =
            writeJob(dir.filePath(QStringLiteral("a.pwk")), {QStringLiteral("a.zip")});
        const QString second =
            writeJob(dir.filePath(QStringLiteral("b.pwk")), {QStringLiteral("b.zip")});
        const QString saved = dir.filePath(QStringLiteral("c.pwk"));
        MessageRecorder messages;
        FileAnswers files;
        files.answers = {{first}, {second}, {saved}};
        TFrmMain window;
        window.createHistoryMenu();
        THistoryMenuList &history = *window.historyMenu();
        namedChild<QAction>(window, "AcDateiOeffnen")->trigger();
        namedChild<QAction>(window, "AcDateiOeffnen")->trigger();
        namedChild<QAction>(window, "AcDateiSpeichernUnter")->trigger();
        QCOMPARE(history.paths(), (QStringList{saved, second, first}));

        // The oldest entry of "&Datei" opens its file and becomes the newest.
        QAction *oldest = history.entries().last();
        QVERIFY(namedChild<QMenu>(window, "MenuDatei")->actions().contains(oldest));
        oldest->trigger();
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(namedChild<QLabel>(window, "TxtDateiName")->text(), QStringLiteral("a.pwk"));
        QCOMPARE(listedZipNames(window), QStringList{QStringLiteral("a.zip")});
        QCOMPARE(history.paths(), (QStringList{first, saved, second}));
    }

    void helpOpensTopicOfTheActivePage()
    {
        TFrmMain window;
        QAction *direct = namedChild<QAction>(window, "AcHilfeDirekt");
        QAction *contents = namedChild<QAction>(window, "AcHilfeThemen");
        QVERIFY(direct->isEnabled() && contents->isEnabled());
        QCOMPARE(direct->shortcut(), QKeySequence(Qt::Key_F1));
        window.showProtocolPage();
        direct->trigger();
        auto *help = window.findChild<HelpWindow *>();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->currentTopic(), QStringLiteral("protokoll"));
        contents->trigger();
        QCOMPARE(help->currentTopic(), QStringLiteral("index"));
    }

    // F1 in a dialog opens the dialog's page, as it does in the main window.
    void helpKeyInDialogs_data()
    {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("topic");
        QTest::newRow("file-type survey") << u"survey"_s << u"dateitypen"_s;
        QTest::newRow("extraction") << u"extraction"_s << u"wiederherstellen"_s;
    }
    void helpKeyInDialogs()
    {
        QFETCH(QString, dialogName);
        HelpWindow::installHelpKey(*QCoreApplication::instance());
        std::unique_ptr<QDialog> dialog;
        if (dialogName == u"survey"_s)
            dialog = std::make_unique<TDlgSelectTyps>();
        else
            dialog = std::make_unique<TDlgExtrahieren>();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_F1);
        auto *help = dialog->findChild<HelpWindow *>();
        QVERIFY(help && help->isVisible());
        QTEST(help->currentTopic(), "topic");
    }

    // On a dark palette the verification cells that look like the list take its colours; the
    // coloured ones keep colours chosen for them.
    void verificationCellsReadableOnADarkPalette_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("ownBackground");
        QTest::newRow("nicht verifiziert") << int(vcNotVerified) << false;
        QTest::newRow("unbekannt") << int(vcPending) << false;
        QTest::newRow("OK") << int(vcOk) << true;
        QTest::newRow("FEHLER!") << int(vcMismatch) << true;
    }
    void verificationCellsReadableOnADarkPalette()
    {
        QFETCH(int, code);
        QFETCH(bool, ownBackground);
        TFrmMain window;
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
        dark.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
        window.setPalette(dark);
        auto made = std::make_unique<TProtocolEntry>();
        made->SourceFile = u"/daten/a.txt"_s;
        made->ZipFile = u"/sicherung/a.zip"_s;
        made->Action = paAdded;
        made->Verified = quint8(code);
        protocolList().clear();
        protocolList().insert(std::move(made));
        window.protocolPage().loadProtocol();
        const auto *view = namedChild<QTableView>(window, "LVProtokoll");
        const QModelIndex cell = view->model()->index(0, ProtocolTableModel::ColVerified);
        const QVariant background = cell.data(Qt::BackgroundRole);
        const QColor text = cell.data(Qt::ForegroundRole).value<QColor>();
        QCOMPARE(background.isValid(), ownBackground);
        const QColor behind =
            ownBackground ? background.value<QColor>() : view->palette().color(QPalette::Base);
        // Far enough apart in lightness to be read.
        QVERIFY2(qAbs(text.lightness() - behind.lightness()) >= 90,
                 qPrintable(text.name() + u" on "_s + behind.name()));
        protocolList().clear();
    }

    void windowStateComesBackAfterClose()
    {
        TempSettings settings;
        QList<int> sizes;
        {
            TFrmMain window;
            // Within the screen: a larger placement is fitted into it.
            window.resize(800, 590);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.RestoreSplitter();
            auto *splitter = namedChild<QSplitter>(window, "Splitter");
            const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
            splitter->setSizes({total / 2, total - total / 2});
            sizes = splitter->sizes();
            auto *protocol = namedChild<QTableView>(window, "LVProtokoll");
            protocol->horizontalHeader()->resizeSection(1, 140);
            emit protocol->horizontalHeader()->sectionClicked(2);
            QVERIFY(window.close());
        }
        TFrmMain again;
        QCOMPARE(again.size(), QSize(800, 590));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        again.RestoreSplitter();
        QVERIFY(qAbs(namedChild<QSplitter>(again, "Splitter")->sizes().first() - sizes.first()) <=
                5);
        QCOMPARE(namedChild<QTableView>(again, "LVProtokoll")->horizontalHeader()->sectionSize(1),
                 140);
        QCOMPARE(again.protocolPage().model()->sortColumn(), 2);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
