#pragma once

#include "core/model/TBackupJob.h"
#include "gui/app/MainMessages.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class ElidedLabel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class SourcesPage;
class SourceDerivationWindows;
class ExtractionWindows;
class THistoryMenuList;
class ProtocolPage;
class RunFollowUp;
class ContentsPage;
class TDirLoadThread;
class TDlgOptionen;
class RetentionControls;
struct TArchiveJob;

// The main window: the editor of the one backup job. Its caption is the program's title.
class TFrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Starts listing the folders of the drives in the background (sources from an archive).
    void startFolderList(bool remoteDirs);
    TDirLoadThread *folderList() const { return m_folderList.get(); }

    TBackupJob &job() { return m_job; }
    const TBackupJob &job() const { return m_job; }
    MainMessages &messages() { return m_messages; }
    bool ZipMode = false;

    // Empties the job and shows the layout for a new job.
    void ResetWindow();
    // Loads a job file into the window; true when the whole job was read. Reports a damaged
    // file or a newer version itself; a file that cannot be opened is thrown as PackwartError.
    bool OpenFileInWindow(const QString &path);
    // Writes the job, asking for a name first when told to or when the job has none yet.
    bool SaveJob(bool askForName);
    // Asks whether to save a modified job; false when the caller must not go on.
    bool AskSaveChanges(const QString &title);
    // Builds the recent-files entries of "&Datei" from the settings (after they are loaded).
    void createHistoryMenu();
    THistoryMenuList *historyMenu() const { return m_history; }
    // Gives the left side its stored share of the splitter (35 percent unless stored; never
    // narrower than its minimum). Needs the window's final size: called at the first idle moment.
    void RestoreSplitter();
    // Restores, raises and activates the window (a second start asked for it).
    void bringToFront();
    // Opens a file a second start handed over, as "Öffnen ..." would (asking first about unsaved
    // changes). While a dialog or a run occupies the window, the file waits until it is free.
    void openHandedFile(const QString &path);
    // Fills the option controls from the archive job, or clears them for none.
    void ShowArchiveJob(TArchiveJob *archiveJob);
    // Takes over pending edits of the wildcards box.
    void CommitWildcards();
    // Turns the folders of the archive listed last into folder sources of the current archive
    // job, locating them among the folders of the machine.
    void DeriveSources();
    SourceDerivationWindows &sourceDerivation() const { return *m_sourceDerivation; }
    TArchiveJob *CurrentArchiveJob() const { return m_currentArchiveJob; }
    // Selects the archive job's entry in the archive list, which shows the archive job.
    void selectArchiveJob(const TArchiveJob *archiveJob);
    // Shows the current archive job's target and last-backup labels anew (after a run).
    void refreshArchiveLabels();

    // The folder choice of the target folder and source actions: (prompt, start folder, new
    // folders allowed) -> folder with trailing separator, or empty when cancelled.
    using FolderChooser = std::function<QString(const QString &, const QString &, bool)>;
    void setFolderChooser(FolderChooser chooser);
    // The options dialog of "&Optionen ..." in the menu "&Extras".
    TDlgOptionen &optionsDialog() const { return *m_dlgOptionen; }
    // What "&Alle Zip-Archive ..." (null) and "Einzelnes &Zip-Archiv ..." (the current archive
    // job) run; the two actions stay disabled until a run driver is set.
    using RunStarter = std::function<void(TArchiveJob *onlyThis)>;
    void setRunDriver(RunStarter driver);

    // The job file the window shows; empty while the job has no name.
    QString jobFilePath() const;
    // Puts actions of another part of the program into "&Datei", after "Speichern unter".
    void addFileActions(const QList<QAction *> &actions);
    // A bar above the window's contents (hidden until it has something to say).
    void addNoticeBar(QWidget *bar);
    // Schedule, history and the bars about runs without the window.
    RunFollowUp &followUp() const { return *m_followUp; }

    // What the last run did, in the status bar until the next action of the window.
    void showRunResult(const QString &text);
    // The archive list takes the keyboard (at start and after a run): typing then selects an
    // archive instead of editing the job's remark.
    void focusArchiveList();

    // The page "Protokoll", which a run fills, and bringing it to the front.
    ProtocolPage &protocolPage() const { return *TSProtokoll; }
    void showProtocolPage();
    // The page "Aktueller Inhalt".
    ContentsPage &contentsPage() const { return *TSInhalt; }
    // While a run rewrites archives the contents page stays empty; resuming lists the current
    // archive job's archive again.
    void pauseContents(bool paused);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void acDateiNeuExecute();
    void acDateiOeffnenExecute();
    void miHistoryClick(QAction *entry);
    void acZipHinzufuegenExecute();
    void acZipEntfernenExecute();
    void acZipDirNeuAExecute();
    void acZipDirNeuEExecute();
    void lvZipDateienSelectItem(QTreeWidgetItem *current);
    QTreeWidgetItem *itemOf(const TArchiveJob *archiveJob) const;
    // Opens a chosen job or zip file and keeps it among the recent files when it was read.
    void openChosenFile(const QString &path);
    // Offers to derive the sources of an archive job that has none from its existing archive.
    void offerDerivedSources(TArchiveJob *archiveJob);
    void updateArchiveActions();
    void showCurrentTargetFolder();
    void connectDateSuffixControls();
    void showJobLayout();
    void fillArchiveList();
    void updateCaptionAndName();
    void createActions();
    void connectActions();
    void createMenus();
    QWidget *createTopBar();
    QWidget *createLeftSide();
    QToolBar *createZipToolBar();
    QWidget *createDateSuffixControls();
    QWidget *createFolderLabels();
    void createPages();
    void saveWindowState() const;
    void createStatusBar();
    // Lists the current archive job's archive on the contents page, or hides the page.
    void loadArchiveContents();
    bool openZipFile(const QString &path);
    // Shows or hides what belongs to a job (left side, remark, save, job menus).
    void applyZipMode();

    TBackupJob m_job;
    MainMessages m_messages;
    TArchiveJob *m_currentArchiveJob = nullptr;
    bool m_filling = false; // controls are being filled from the model
    FolderChooser m_chooseFolder;
    RunStarter m_runArchiveJobs;
    std::unique_ptr<TDirLoadThread> m_folderList;
    std::unique_ptr<SourceDerivationWindows> m_sourceDerivation;
    std::unique_ptr<ExtractionWindows> m_extraction;
    THistoryMenuList *m_history = nullptr;
    TDlgOptionen *m_dlgOptionen = nullptr;
    bool m_contentsPaused = false;
    // The job was read only in part: it is not run as a whole until it was saved or renewed.
    bool m_partlyRead = false;
    RunFollowUp *m_followUp = nullptr;

    // Every action, menu and control below carries its member name as object name, so that it
    // can be found by name (the window state, tests).
    QAction *AcDateiNeu = nullptr;
    QAction *AcDateiOeffnen = nullptr;
    QAction *AcDateiSpeichern = nullptr;
    QAction *AcDateiSpeichernUnter = nullptr;
    QAction *AcDateiBeenden = nullptr;
    QAction *AcZipHinzufuegen = nullptr;
    QAction *AcZipDirNeuA = nullptr;
    QAction *AcZipDirNeuE = nullptr;
    QAction *AcZipEntfernen = nullptr;
    QAction *AcZipAlle = nullptr;
    QAction *AcZipEinzeln = nullptr;
    QAction *AcExtrasVorlagen = nullptr;
    QAction *AcExtrasOptionen = nullptr;
    QAction *AcHilfeDirekt = nullptr;
    QAction *AcHilfeThemen = nullptr;
    QAction *AcHilfeInfos = nullptr;

    QAction *MIDateiHistory = nullptr; // separator after which the recent files are listed
    QMenu *MenuDatei = nullptr;
    QMenu *MenuZipArchive = nullptr;
    QMenu *MenuQuellen = nullptr;
    QMenu *MenuInhalt = nullptr;
    QMenu *MenuExtras = nullptr;
    QMenu *MenuHilfe = nullptr;

    QLabel *LbDateiArt = nullptr;
    QLabel *TxtDateiName = nullptr;
    QLineEdit *EdtDateiBemerkung = nullptr;
    QTreeWidget *LVZipDateien = nullptr;
    QCheckBox *CBAutoName = nullptr;
    QWidget *PnAutoName = nullptr;
    QCheckBox *CBAutoTrenner = nullptr;
    QComboBox *CobAutoTrenner = nullptr;
    QComboBox *CBAutoFormat = nullptr;
    RetentionControls *PnAufbewahren = nullptr;
    QWidget *PnZipArchiv = nullptr;
    ElidedLabel *TxtAktZipOrdner = nullptr;
    ElidedLabel *TxtLastZipOrdner = nullptr;
    QLabel *TxtLastZipUpdate = nullptr;
    QSplitter *Splitter = nullptr;
    QWidget *PnLeft = nullptr;
    QLabel *LbDateiBemerkung = nullptr;
    QTabWidget *PCRegister = nullptr;
    SourcesPage *TSQuellen = nullptr;
    ContentsPage *TSInhalt = nullptr;
    ProtocolPage *TSProtokoll = nullptr;
    QLabel *TxtLaufErgebnis = nullptr;
};
