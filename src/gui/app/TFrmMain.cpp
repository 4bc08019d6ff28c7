/*
 * Builds the main window and carries out its menu commands on one job, m_job, or on a single zip
 * file that is merely shown (ZipMode). The constructor creates actions, menus, pages and status
 * bar in a fixed order, because each step uses widgets of the earlier ones. Selecting a list entry
 * makes its archive job current, and that choice drives the option controls, the sources page, the
 * contents page and the enabled actions. Opening, saving and closing pass through AskSaveChanges,
 * OpenFileInWindow and SaveJob, which keep m_job, the file name label and settings().FileDir in
 * step. Runs are handed to the function given to setRunDriver.
 */
#include "gui/app/TFrmMain.h"

#include "core/app/ProgramTitle.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/ProtocolList.h"
#include "core/model/JobFile.h"
#include "core/model/TargetFolder.h"
#include "core/settings/TSettings.h"
#include "core/util/PathUtils.h"
#include "core/util/TDirLoadThread.h"
#include "core/util/VolumeList.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/FileChooser.h"
#include "gui/app/RetentionControls.h"
#include "gui/app/RunFollowUp.h"
#include "gui/app/SourcesPage.h"
#include "gui/app/THistoryMenuList.h"
#include "gui/contents/ContentsPage.h"
#include "gui/controls/ActionIcons.h"
#include "gui/controls/CutTextDelegate.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/controls/SpareWidthColumn.h"
#include "gui/engine/ProtocolPage.h"
#include "gui/help/HelpWindow.h"
#include "gui/restore/ContentsExtraction.h"
#include "gui/restore/ExtractionWindows.h"
#include "gui/restore/SourceDerivationWindows.h"
#include "gui/settings/TDlgOptionen.h"
#include "gui/util/TDlgSelectDirectory.h"
#include "gui/util/WindowState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QScopeGuard>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The name of the main window's values in the window state store.
const QString WindowName = QStringLiteral("FrmMain");
// How often a handed-over file looks again whether the window is free for it.
constexpr int HandedFileRetryMs = 300;

// name: the action's object name, by which it can be found.
QAction *makeAction(QObject *owner, const char *name, const QString &caption,
                    const QString &hint = {}, const QIcon &icon = {})
{
    // The owner becomes the parent of the action, so it frees the action and findChildren finds it
    // there, as createStatusBar relies on.
    auto *action = new QAction(icon, caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        // The tool tip may have two lines, the status bar has one: "Daten mit dem aktuellen\nNamen
        // speichern" becomes "Daten mit dem aktuellen Namen speichern". The copy is needed because
        // replace() changes its string in place and hint is const.
        action->setStatusTip(QString(hint).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    return action;
}

// The open and save dialogs of job files, starting in the folder of the last job file.
FileChooser::Request jobFileRequest(FileChooser::Mode mode, const QString &title)
{
    // Shared by opening and saving; acDateiOeffnenExecute replaces the filters afterwards, since
    // opening also takes zip files.
    FileChooser::Request request;
    request.mode = mode;
    request.title = title;
    request.startFolder = settings().FileDir;
    request.defaultSuffix = QStringLiteral("pwk");
    request.filters = {QStringLiteral("Packwart-Dateien (*.pwk)"),
                       QStringLiteral("Alle Dateien (*)")};
    return request;
}

// A label for values that come from outside, such as file names. Plain text keeps Qt from reading
// characters like "<" in a name as markup, and the mouse can select the text for copying.
QLabel *valueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The order of the calls matters. The tool bar and the menus take the actions, so createActions
// comes first; createPages fills MenuQuellen and MenuInhalt, so createMenus must come before it.
// ResetWindow touches nearly all of these widgets and therefore runs after they exist.
TFrmMain::TFrmMain(QWidget *parent)
    : QMainWindow(parent), m_messages(this),
      m_sourceDerivation(std::make_unique<SourceDerivationWindows>(this))
{
    setMinimumSize(800, 570);
    createActions();
    createMenus();

    auto *toolBar = addToolBar(QStringLiteral("Datei"));
    toolBar->setObjectName(QStringLiteral("TBDatei"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(20, 20));
    toolBar->addAction(AcDateiBeenden);
    toolBar->addSeparator();
    toolBar->addAction(AcDateiNeu);
    toolBar->addAction(AcDateiOeffnen);
    toolBar->addSeparator();
    toolBar->addAction(AcDateiSpeichern);
    toolBar->addAction(AcDateiSpeichernUnter);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(createTopBar());
    Splitter = new QSplitter(Qt::Horizontal, central);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    PnLeft = createLeftSide();
    PnLeft->setObjectName(QStringLiteral("PnLeft"));
    Splitter->addWidget(PnLeft);
    createPages();
    Splitter->addWidget(PCRegister);
    Splitter->setStretchFactor(0, 35);
    Splitter->setStretchFactor(1, 65);
    layout->addWidget(Splitter, 1);
    setCentralWidget(central);
    // The default folder dialog, which setFolderChooser can replace. It gives back an empty string
    // when the dialog is cancelled, and the callers take that as "change nothing".
    m_chooseFolder = [](const QString &prompt, const QString &start, bool newFolderAllowed) {
        QString folder = start;
        return SelectDirectory(prompt, folder, newFolderAllowed) ? folder : QString();
    };
    // Must follow createPages and precede connectActions: it connects to the actions that exist by
    // now, and its connections have to be made before those of the commands themselves.
    createStatusBar();
    m_dlgOptionen = new TDlgOptionen(this);
    connectActions();
    // Brings all controls into the state of an empty job, so that nothing depends on how the
    // widgets happened to be created.
    ResetWindow();
    RestoreWindowPlacement(*this, WindowName, QSize(900, 620));
    TSProtokoll->restoreColumns(WindowName);
    TSInhalt->restoreColumns(WindowName);
    m_followUp = new RunFollowUp(*this);
    focusArchiveList();
}

// The loading thread is stopped and waited for while the window's members still exist; it must not
// outlive the object that owns it.
TFrmMain::~TFrmMain()
{
    if (m_folderList)
        m_folderList->stopAndWait();
}

// Starts reading the folder list in the background, once per window. A second call returns at
// once, so a changed remoteDirs has no effect on a list that was already started. Until the first
// call m_folderList is null, and DeriveSources passes that null on.
void TFrmMain::startFolderList(bool remoteDirs)
{
    if (m_folderList)
        return;
    m_folderList = std::make_unique<TDirLoadThread>(folderListRoots(remoteDirs));
    m_folderList->startLoading();
}

void TFrmMain::connectActions()
{
    // Every action of the menus "&Datei", "&Zip-Archive" and "&Quellen" first takes over the
    // wildcards being typed, and reports its errors instead of letting them escape.
    const auto onAction = [this](QAction *action, std::function<void()> handler) {
        // The handler is captured by copy, because the parameter of onAction is gone when the
        // action is triggered.
        ErrorReport::connectAction(action, this, [this, handler] {
            CommitWildcards();
            handler();
        });
    };
    onAction(AcDateiNeu, [this] { acDateiNeuExecute(); });
    onAction(AcDateiOeffnen, [this] { acDateiOeffnenExecute(); });
    // An unnamed job has no path to write to, so a plain save asks for a name, just as "Speichern
    // unter" does.
    onAction(AcDateiSpeichern, [this] { (void)SaveJob(m_job.Unnamed); });
    onAction(AcDateiSpeichernUnter, [this] { (void)SaveJob(true); });
    onAction(AcDateiBeenden, [this] { close(); });
    onAction(AcZipHinzufuegen, [this] { acZipHinzufuegenExecute(); });
    onAction(AcZipEntfernen, [this] { acZipEntfernenExecute(); });
    onAction(AcZipDirNeuA, [this] { acZipDirNeuAExecute(); });
    onAction(AcZipDirNeuE, [this] { acZipDirNeuEExecute(); });
    // The run function takes nullptr for all archive jobs and a pointer for a single one. It is
    // empty until setRunDriver was called, hence the test before the call.
    onAction(AcZipAlle, [this] {
        if (m_runArchiveJobs && AcZipAlle->isEnabled())
            m_runArchiveJobs(nullptr);
    });
    onAction(AcZipEinzeln, [this] {
        if (m_runArchiveJobs && m_currentArchiveJob)
            m_runArchiveJobs(m_currentArchiveJob);
    });
    // The help commands are connected without onAction: they neither read nor change the job, so
    // half-typed wildcards can stay as they are.
    ErrorReport::connectAction(AcHilfeDirekt, this, [this] {
        HelpWindow::showTopic(this, HelpWindow::topicOf(PCRegister->currentWidget()));
    });
    ErrorReport::connectAction(AcHilfeThemen, this,
                               [this] { HelpWindow::showTopic(this, QStringLiteral("index")); });
    onAction(AcExtrasVorlagen, [this] { TSQuellen->editTemplates(false, false); });
    onAction(AcExtrasOptionen, [this] { (void)m_dlgOptionen->Execute(); });
    ErrorReport::connectAction(AcHilfeInfos, this, [this] {
        (void)m_messages.MsgInfos.ExecuteFmt({programVersion(), buildDateText(__DATE__),
                                              QString::fromLatin1(qVersion()),
                                              zipLibraryVersion()});
    });
    // textEdited comes from typing and not from setText() or clear(). Filling the field in
    // OpenFileInWindow or emptying it in ResetWindow therefore does not mark the job as modified.
    connect(EdtDateiBemerkung, &QLineEdit::textEdited, this, [this] { m_job.Modified = true; });
    // Only a selection makes an archive job current: the view also moves its current row when it
    // merely gets the focus, and that is no choice of the user.
    connect(LVZipDateien, &QTreeWidget::itemSelectionChanged, this, [this] {
        // In single selection the list has one entry or none. With none, item is null and
        // lvZipDateienSelectItem empties the pages.
        const QList<QTreeWidgetItem *> selected = LVZipDateien->selectedItems();
        QTreeWidgetItem *item = selected.isEmpty() ? nullptr : selected.first();
        // Selecting the job that is already current would read its zip file again and could repeat
        // the question about derived sources.
        if (item && item->data(0, Qt::UserRole).value<void *>() == m_currentArchiveJob)
            return;
        ErrorReport::guard([&] { lvZipDateienSelectItem(item); });
    });
    connectDateSuffixControls();
}

// Writes the date suffix controls back to the current archive job. Each handler stops when no job
// is current, when ShowArchiveJob is filling the controls (m_filling), or when the value is the
// same already; without these tests, merely selecting a job would mark the file as modified. A
// real change also renews the target folder label, whose text depends on these options.
void TFrmMain::connectDateSuffixControls()
{
    connect(CBAutoName, &QCheckBox::toggled, this, [this](bool on) {
        // Enabling comes before the early return, so the dependent controls follow the check box
        // even while ShowArchiveJob fills it in.
        PnAutoName->setEnabled(on);
        // The separator list needs both boxes: with the date suffix on and "Trenner" off it stays
        // disabled, and turning "Trenner" on alone does not enable it either.
        CobAutoTrenner->setEnabled(on && CBAutoTrenner->isChecked());
        if (!m_currentArchiveJob || m_filling || m_currentArchiveJob->AutoDate == on)
            return;
        m_currentArchiveJob->AutoDate = on;
        m_job.Modified = true;
        showCurrentTargetFolder();
    });
    connect(CBAutoTrenner, &QCheckBox::toggled, this, [this](bool on) {
        CobAutoTrenner->setEnabled(on && CBAutoName->isChecked());
        if (!m_currentArchiveJob || m_filling || m_currentArchiveJob->UseSeparator == on)
            return;
        m_currentArchiveJob->UseSeparator = on;
        m_job.Modified = true;
        showCurrentTargetFolder();
    });
    connect(CobAutoTrenner, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_currentArchiveJob || m_filling || m_currentArchiveJob->Separator == text)
            return;
        m_currentArchiveJob->Separator = text;
        m_job.Modified = true;
        showCurrentTargetFolder();
    });
    connect(CBAutoFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is chosen, as after ShowArchiveJob(nullptr); it must not
        // reach DateFormat, which counts the entries from 0.
        if (!m_currentArchiveJob || m_filling || index < 0 ||
            m_currentArchiveJob->DateFormat == index)
            return;
        m_currentArchiveJob->DateFormat = index;
        m_job.Modified = true;
        showCurrentTargetFolder();
    });
    connect(PnAufbewahren, &RetentionControls::changed, this, [this] { m_job.Modified = true; });
}

// Replaces the folder dialog for the target folders and for the sources page alike. With an empty
// function the folder commands do nothing, because each caller tests it first.
void TFrmMain::setFolderChooser(FolderChooser chooser)
{
    m_chooseFolder = std::move(chooser);
}

// Until a run function is set, both run actions stay disabled; updateArchiveActions is called here
// so that they react at once.
void TFrmMain::setRunDriver(RunStarter driver)
{
    m_runArchiveJobs = std::move(driver);
    updateArchiveActions();
}

// Takes over text that is still being typed on the sources page. It has to run before a command
// reads, saves or replaces the job, or that text would be missing from it.
void TFrmMain::CommitWildcards()
{
    TSQuellen->CommitWildcards();
}

// Returns to an empty, unmodified job. It asks nothing, so callers that could lose changes go
// through AskSaveChanges first.
void TFrmMain::ResetWindow()
{
    // The current job pointer and the list entries point into m_job.ArchiveJobs. Both are dropped
    // before ResetJob empties the job, so that no widget keeps a pointer to an archive job that is
    // gone.
    ShowArchiveJob(nullptr);
    LVZipDateien->clear();
    ResetJob(m_job);
    ZipMode = false;
    m_partlyRead = false;
    EdtDateiBemerkung->clear();
    // Set after the controls were emptied, so that whatever they triggered does not leave the new
    // job marked as modified.
    m_job.Modified = false;
    showJobLayout();
    updateCaptionAndName();
    updateArchiveActions();
}

// Derives the enabled state of the archive actions from the job list, the current job,
// m_partlyRead and the run function. Code that changes one of these calls it afterwards, since
// nothing updates the actions by itself.
void TFrmMain::updateArchiveActions()
{
    // A job file that was read only in part must not be run or retargeted as a whole. Saving
    // clears m_partlyRead and with it this block.
    const bool any = !m_job.ArchiveJobs.empty() && !m_partlyRead;
    AcZipDirNeuA->setEnabled(any);
    AcZipAlle->setEnabled(any && m_runArchiveJobs != nullptr);
    const bool current = m_currentArchiveJob != nullptr;
    for (QAction *action : {AcZipEntfernen, AcZipDirNeuE})
        action->setEnabled(current);
    AcZipEinzeln->setEnabled(current && m_runArchiveJobs != nullptr);
}

// Makes the job behind a list entry current; null means no selection. The steps build on each
// other: ShowArchiveJob sets m_currentArchiveJob, loadArchiveContents reads it and shows or hides
// the contents page, and offerDerivedSources asks whether that page is visible.
void TFrmMain::lvZipDateienSelectItem(QTreeWidgetItem *current)
{
    // The detail views of the sources page are emptied first, because they may still show a source
    // of the job that is being left.
    TSQuellen->ShowFolderSource(nullptr);
    TSQuellen->ShowFileSource(nullptr);
    auto *archiveJob =
        current ? static_cast<TArchiveJob *>(current->data(0, Qt::UserRole).value<void *>())
                : nullptr;
    ShowArchiveJob(archiveJob);
    loadArchiveContents();
    offerDerivedSources(archiveJob);
}

// Offers to take the sources from the existing zip file, for an archive job that has neither
// folders nor files. One entry of either kind is enough to suppress the question.
void TFrmMain::offerDerivedSources(TArchiveJob *archiveJob)
{
    if (!archiveJob || !archiveJob->Folders.empty() || !archiveJob->Files.empty())
        return;
    // Only an archive that the contents page could list has folders to take the sources from.
    if (!PCRegister->isTabVisible(PCRegister->indexOf(TSInhalt)))
        return;
    // The contents come to the front before the question, so the user sees the archive that the
    // question is about.
    PCRegister->setCurrentWidget(TSInhalt);
    if (m_sourceDerivation->offerDerivation(*archiveJob))
        DeriveSources();
}

// Fills the current archive job with sources and then shows the job again, because the sources
// page does not notice the new entries by itself. Without a current job it does nothing.
void TFrmMain::DeriveSources()
{
    if (!m_currentArchiveJob)
        return;
    (void)m_sourceDerivation->DeriveSources(m_job, *m_currentArchiveJob, m_folderList.get());
    TSQuellen->ShowArchiveJob(m_currentArchiveJob);
}

// Lists the zip file of the current job on the contents page. While the contents are paused or no
// job is current, the conditions stop before LoadContents, so the file is not touched. The tab and
// the menu follow the result: without a listing both are out of reach.
void TFrmMain::loadArchiveContents()
{
    const bool listed = !m_contentsPaused && m_currentArchiveJob &&
                        TSInhalt->LoadContents(ContentsZipPath(*m_currentArchiveJob));
    if (!listed) {
        TSInhalt->clear();
        // The page is changed before its tab is hidden; otherwise QTabWidget would pick the page
        // to show next.
        if (PCRegister->currentWidget() == TSInhalt)
            PCRegister->setCurrentWidget(TSQuellen);
    }
    PCRegister->setTabVisible(PCRegister->indexOf(TSInhalt), listed);
    MenuInhalt->setEnabled(listed);
}

// Keeps the contents page away from the zip file while paused is true and lists the file again
// afterwards.
void TFrmMain::pauseContents(bool paused)
{
    m_contentsPaused = paused;
    // In zip mode no archive job is current, so loadArchiveContents would find nothing to list and
    // would hide the one page that shows the opened archive.
    if (ZipMode)
        return;
    loadArchiveContents();
}

// Shows the options of an archive job in the controls, or empties and disables them for nullptr.
// It reads no zip file and does not move the list selection; selectArchiveJob and
// lvZipDateienSelectItem do that.
void TFrmMain::ShowArchiveJob(TArchiveJob *archiveJob)
{
    // While this is set, the handlers of the date suffix controls write nothing back. Otherwise
    // each value filled in below would count as a change by the user.
    m_filling = true;
    m_currentArchiveJob = archiveJob;
    const bool shown = archiveJob != nullptr;
    CBAutoName->setEnabled(shown);
    PnZipArchiv->setEnabled(shown);
    if (shown) {
        CBAutoName->setChecked(archiveJob->AutoDate);
        CBAutoTrenner->setChecked(archiveJob->UseSeparator);
        CobAutoTrenner->setCurrentText(archiveJob->Separator);
        // Formats outside 0 to 3 are shown as the first one. A DateFormat of 7 from a file thus
        // selects entry 0, while the job keeps its 7 until the user picks another format, since
        // m_filling blocks the write.
        CBAutoFormat->setCurrentIndex(archiveJob->DateFormat >= 0 && archiveJob->DateFormat <= 3
                                          ? archiveJob->DateFormat
                                          : 0);
        TxtLastZipOrdner->setFullText(displayText(lastFolderText(*archiveJob)));
        TxtLastZipUpdate->setText(lastTimeText(*archiveJob));
    } else {
        CBAutoName->setChecked(false);
        CBAutoTrenner->setChecked(false);
        CobAutoTrenner->setCurrentIndex(-1);
        CBAutoFormat->setCurrentIndex(-1);
        TxtLastZipOrdner->setFullText(QString());
        TxtLastZipUpdate->clear();
        TxtAktZipOrdner->setFullText(QString());
        PCRegister->setCurrentWidget(TSQuellen);
    }
    PnAufbewahren->showArchiveJob(archiveJob);
    // Set explicitly, because toggled is not emitted when a box already had the wanted state:
    // going from one job with a date suffix to another would otherwise leave these controls to the
    // previous calls.
    PnAutoName->setEnabled(shown && archiveJob->AutoDate);
    CobAutoTrenner->setEnabled(CBAutoName->isChecked() && CBAutoTrenner->isChecked());
    m_filling = false;
    if (shown)
        showCurrentTargetFolder();
    TSQuellen->ShowArchiveJob(archiveJob);
    updateArchiveActions();
}

// Renews the three labels about target and last backup without refilling the option controls or
// the pages, so the selection and the page in front stay as they are.
void TFrmMain::refreshArchiveLabels()
{
    if (!m_currentArchiveJob)
        return;
    TxtLastZipOrdner->setFullText(displayText(lastFolderText(*m_currentArchiveJob)));
    TxtLastZipUpdate->setText(lastTimeText(*m_currentArchiveJob));
    showCurrentTargetFolder();
}

void TFrmMain::showCurrentTargetFolder()
{
    if (m_currentArchiveJob)
        TxtAktZipOrdner->setFullText(displayText(targetFolder(*m_currentArchiveJob)));
}

// Finds the list entry by the job pointer stored in its user data, not by name. The result is
// nullptr if the job is not in the list, for example while the list has not been refilled yet.
QTreeWidgetItem *TFrmMain::itemOf(const TArchiveJob *archiveJob) const
{
    for (int i = 0; i < LVZipDateien->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = LVZipDateien->topLevelItem(i);
        if (item->data(0, Qt::UserRole).value<void *>() == archiveJob)
            return item;
    }
    return nullptr;
}

// Moves the selection in the list; the selection handler then does the rest and makes the job
// current. The job must already have an entry, otherwise nothing happens.
void TFrmMain::selectArchiveJob(const TArchiveJob *archiveJob)
{
    if (QTreeWidgetItem *item = itemOf(archiveJob))
        LVZipDateien->setCurrentItem(item);
}

// Adds an archive job for a chosen zip name. If folder and name already belong to a job, that job
// is selected instead of a second one being made, so two jobs do not write the same file.
void TFrmMain::acZipHinzufuegenExecute()
{
    FileChooser::Request request;
    request.mode = FileChooser::Mode::SaveFile;
    request.title = QStringLiteral("Zip-Datei anlegen ...");
    request.startFolder = settings().DefaultDir;
    request.defaultSuffix = QStringLiteral("zip");
    request.filters = {QStringLiteral("ZIP-Dateien (*.zip)"), QStringLiteral("Alle Dateien (*)")};
    request.acceptLabel = QStringLiteral("&Hinzufügen");
    request.rejectLabel = QStringLiteral("&Abbrechen");
    // Choosing an existing zip overwrites nothing now: the run updates or replaces it later, as
    // the archive job's options say.
    request.confirmOverwrite = false;
    const QStringList chosen = FileChooser::choose(this, request);
    if (chosen.isEmpty())
        return;
    m_job.Modified = true;
    const SplitPathResult parts = SplitPath(chosen.first());
    // The next dialog of this kind starts in the folder chosen here.
    settings().DefaultDir = parts.folder;
    const int existing = FindArchiveJob(m_job, parts.folder, parts.name);
    if (existing >= 0) {
        (void)m_messages.MsgZipExists.ExecuteFmt({chosen.first()});
        selectArchiveJob(m_job.ArchiveJobs.at(size_t(existing)).get());
    } else {
        auto archiveJob = NewArchiveJob();
        archiveJob->ZipName = parts.name;
        archiveJob->TargetDir = parts.folder;
        // ArchiveJobs holds pointers to the jobs, so the address of a job stays valid when the
        // list grows. That is why the raw pointer can be used for the selection below and kept in
        // the list entries.
        const TArchiveJob *added = addArchiveJob(m_job, std::move(archiveJob));
        // The new job needs its entry first; selectArchiveJob would find nothing in the old list.
        fillArchiveList();
        selectArchiveJob(added);
    }
    updateArchiveActions();
    LVZipDateien->setFocus();
}

// Removes the current archive job after a question, and on request its zip file too. The file
// deletion is offered only when a path is known.
void TFrmMain::acZipEntfernenExecute()
{
    // Kept in a local variable, because ShowArchiveJob(nullptr) below resets m_currentArchiveJob
    // while the job is still needed.
    TArchiveJob *archiveJob = m_currentArchiveJob;
    if (!archiveJob)
        return;
    // With a date suffix every run writes into the folder of its day, so the archive on disk is
    // the one of the last backup (from the register); the plain target folder holds none.
    QString zipPath;
    if (!archiveJob->AutoDate)
        zipPath = IncludeTrailingChar(archiveJob->TargetDir, PathDelimiter) + archiveJob->ZipName;
    else if (!archiveJob->LastDir.isEmpty())
        zipPath = IncludeTrailingChar(archiveJob->LastDir, PathDelimiter) + archiveJob->ZipName;
    TExtDialog &dialog = m_messages.DlgZipDelete;
    const QStringList lines = dialog.Info;
    const QString checkBoxCaption = dialog.CheckBoxCaption;
    // The dialog is a member used again for the next removal. The guard puts its texts back on
    // every way out, including an exception; without it the added lines would pile up and the
    // check box caption would stay empty.
    const auto restore = qScopeGuard([&] {
        dialog.Info = lines;
        dialog.CheckBoxCaption = checkBoxCaption;
    });
    if (zipPath.isEmpty()) {
        // Nothing to offer for deletion: say so instead of naming a file that is not there.
        dialog.Info << QString()
                    << QStringLiteral("Eine Sicherung dieser Zip-Datei ist nicht bekannt.");
        dialog.CheckBoxCaption.clear();
    }
    // Cleared each time, so that a tick from the previous removal does not delete the file of this
    // one.
    dialog.CheckBoxChecked = false;
    if (dialog.ExecuteFmt({zipPath.isEmpty() ? archiveJob->ZipName : zipPath}) != TExtDialog::mrYes)
        return;
    if (dialog.CheckBoxChecked && !zipPath.isEmpty() && QFileInfo(zipPath).isFile())
        QFile::remove(zipPath); // a missing file is no error
    // From here the order protects the pointers: the pages let go of the job, then its list entry
    // goes, and the job itself is erased last. Erasing it earlier would leave the entry with a
    // pointer to freed memory.
    ShowArchiveJob(nullptr);
    QTreeWidgetItem *entry = itemOf(archiveJob);
    LVZipDateien->setCurrentItem(nullptr);
    delete entry;
    std::erase_if(m_job.ArchiveJobs,
                  [archiveJob](const auto &owned) { return owned.get() == archiveJob; });
    m_job.Modified = true;
    updateArchiveActions();
}

// Gives all archive jobs the same target folder; names and date suffix options stay as they are.
// An empty result means that the user cancelled.
void TFrmMain::acZipDirNeuAExecute()
{
    if (!m_chooseFolder)
        return;
    const QString folder = m_chooseFolder(QStringLiteral("Neuen Ziel-Ordner für alle Zip-Archive:"),
                                          settings().DefaultDir, true);
    if (folder.isEmpty())
        return;
    // The target folder is stored with a trailing delimiter. IncludeTrailingChar is applied
    // because the chosen folder may come without one.
    for (const auto &archiveJob : m_job.ArchiveJobs)
        archiveJob->TargetDir = IncludeTrailingChar(folder, PathDelimiter);
    // The folder column is changed in place instead of refilling the list, which would lose the
    // selection and with it the current job.
    for (int i = 0; i < LVZipDateien->topLevelItemCount(); ++i)
        LVZipDateien->topLevelItem(i)->setText(1, IncludeTrailingChar(folder, PathDelimiter));
    m_job.Modified = true;
}

// The same for the current job alone; the dialog starts in the job's present folder instead of the
// general default.
void TFrmMain::acZipDirNeuEExecute()
{
    if (!m_currentArchiveJob || !m_chooseFolder)
        return;
    const QString prompt = QStringLiteral("Neuen Ziel-Ordner für Zip-Archiv \"%1\":")
                               .arg(m_currentArchiveJob->ZipName);
    const QString folder = m_chooseFolder(prompt, m_currentArchiveJob->TargetDir, true);
    if (folder.isEmpty())
        return;
    m_currentArchiveJob->TargetDir = IncludeTrailingChar(folder, PathDelimiter);
    if (QTreeWidgetItem *entry = itemOf(m_currentArchiveJob))
        entry->setText(1, m_currentArchiveJob->TargetDir);
    m_job.Modified = true;
}

// The layout for a job file, the counterpart of the one openZipFile sets up. ZipMode must have its
// new value before the call, since applyZipMode reads it.
void TFrmMain::showJobLayout()
{
    LbDateiArt->setText(QStringLiteral("PWK-Datei:"));
    PCRegister->setTabVisible(PCRegister->indexOf(TSQuellen), true);
    PCRegister->setTabVisible(PCRegister->indexOf(TSProtokoll), true);
    PCRegister->setTabVisible(PCRegister->indexOf(TSInhalt), false);
    // The sources tab was made visible above, so it can be selected here; a hidden tab must not be
    // the one in front.
    PCRegister->setCurrentWidget(TSQuellen);
    TSInhalt->clear();
    TSInhalt->setCurrentZipName(QString());
    applyZipMode();
}

// Switches off what needs a job file while a zip file is shown: saving, the archive and source
// menus, the remark and the left side. It reads ZipMode and the visibility of the contents tab, so
// both have to be set before the call.
void TFrmMain::applyZipMode()
{
    const bool job = !ZipMode;
    for (QAction *save : {AcDateiSpeichern, AcDateiSpeichernUnter})
        save->setEnabled(job);
    MenuZipArchive->setEnabled(job);
    MenuQuellen->setEnabled(job);
    for (QWidget *part : {static_cast<QWidget *>(LbDateiBemerkung),
                          static_cast<QWidget *>(EdtDateiBemerkung), PnLeft})
        part->setVisible(job);
    MenuInhalt->setEnabled(PCRegister->isTabVisible(PCRegister->indexOf(TSInhalt)));
}

// Shows a zip file without a job. OpenFileInWindow has reset the window before, so no archive job
// is current. The result tells the caller whether the file could be listed; a file that could not
// be does not enter the history.
bool TFrmMain::openZipFile(const QString &path)
{
    ZipMode = true;
    LbDateiArt->setText(QStringLiteral("Zip-Archiv:"));
    // The contents page is shown and selected before the other two tabs are hidden, so the tab
    // widget has a visible page at each step.
    PCRegister->setTabVisible(PCRegister->indexOf(TSInhalt), true);
    PCRegister->setCurrentWidget(TSInhalt);
    PCRegister->setTabVisible(PCRegister->indexOf(TSQuellen), false);
    PCRegister->setTabVisible(PCRegister->indexOf(TSProtokoll), false);
    applyZipMode();
    // The page works on the same ZipArchiv() object that is opened next. Its old rows are cleared
    // first, so that they do not refer to another file's contents.
    TSInhalt->clear();
    const bool listed = ZipArchiv().Open(path);
    if (listed) {
        TSInhalt->setCurrentZipName(path);
        TSInhalt->ShowContents();
    } else {
        TSInhalt->setCurrentZipName(QString());
        TSInhalt->clear();
        TxtDateiName->clear();
        (void)m_messages.MsgKeinZipArchiv.ExecuteFmt({path});
    }
    return listed;
}

// Has to be called after each change of m_job.FileName, as the label does not follow the job by
// itself.
void TFrmMain::updateCaptionAndName()
{
    TxtDateiName->setText(m_job.FileName);
}

// Builds the list anew in the order of the job. The former entries are deleted, so pointers to
// them are invalid afterwards and the selection is lost; callers that want one set it again.
void TFrmMain::fillArchiveList()
{
    LVZipDateien->clear();
    for (const auto &archiveJob : m_job.ArchiveJobs) {
        auto *item =
            new QTreeWidgetItem(LVZipDateien, {archiveJob->ZipName, archiveJob->TargetDir});
        // The entry stores a plain pointer and does not own the job. The entry must therefore be
        // gone before its job is erased.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(archiveJob.get())));
    }
    LVZipDateien->resizeColumnToContents(0);
}

// Replaces the present job with the given file without asking about changes; callers use
// AskSaveChanges first. True means that the file was read completely. A damaged file gives false
// but still shows the part that was read, a newer version shows an empty list, and an exception
// from reading is passed on to the caller.
bool TFrmMain::OpenFileInWindow(const QString &path)
{
    ResetWindow();
    const SplitPathResult parts = SplitPath(path);
    // Folder and name are kept apart: jobFilePath later joins settings().FileDir and
    // m_job.FileName again. Both must change together, or a save would go to the wrong folder.
    settings().FileDir = parts.folder;
    m_job.FileName = parts.name;
    updateCaptionAndName();
    // Compared in lower case, so "DATEN.ZIP" is opened as an archive as well.
    if (path.toLower().endsWith(QStringLiteral(".zip")))
        return openZipFile(path);

    // A file that was not read as a job file (another file, a damaged one, a newer version) must
    // never be overwritten by a plain "Speichern": the job goes unnamed, so a save asks for a
    // name. A file that does not exist yet keeps its name; saving creates it.
    const auto forgetUnreadFile = [this] {
        makeUnnamed(m_job);
        updateCaptionAndName();
    };
    JobFileLoad result = JobFileLoad::ReadError;
    try {
        result = LoadJobFile(m_job, path);
    } catch (...) {
        // A missing file is told apart from an unreadable one here: for the missing one the name
        // stays, so that a save can create it.
        if (QFileInfo::exists(path))
            forgetUnreadFile();
        throw;
    }
    if (result != JobFileLoad::Loaded) {
        forgetUnreadFile();
        // Blocks the run over all archives until the job is saved, since archive jobs may be
        // missing from it.
        m_partlyRead = true;
    }
    if (result == JobFileLoad::NewerVersion) {
        (void)m_messages.MsgWrongVersion.Execute();
        return false;
    }
    if (result == JobFileLoad::ReadError)
        (void)m_messages.MsgReadError.ExecuteFmt({path});
    EdtDateiBemerkung->setText(m_job.Remark);
    fillArchiveList();
    updateArchiveActions();
    return result == JobFileLoad::Loaded;
}

// Writes the job, asking for a name if told to or if it has none. False means that the user
// cancelled the dialog and nothing was written; an error while writing leaves by exception, so the
// steps after WriteJobFile are skipped.
bool TFrmMain::SaveJob(bool askForName)
{
    bool named = false;
    if (askForName || m_job.Unnamed) {
        const QStringList chosen =
            FileChooser::choose(this, jobFileRequest(FileChooser::Mode::SaveFile,
                                                     QStringLiteral("Speichern unter ...")));
        if (chosen.isEmpty())
            return false;
        const SplitPathResult parts = SplitPath(chosen.first());
        settings().FileDir = parts.folder;
        m_job.FileName = parts.name;
        // Cleared before jobFilePath is called, which returns an empty path for an unnamed job.
        m_job.Unnamed = false;
        updateCaptionAndName();
        named = true;
    }
    // The remark lives in the input field while it is edited and reaches the job only here, so it
    // must be copied before writing.
    m_job.Remark = EdtDateiBemerkung->text();
    const QString path = jobFilePath();
    WriteJobFile(m_job, path);
    // What the user saved is the job now, however much of it was read.
    m_partlyRead = false;
    updateArchiveActions();
    // Only a file that was written is offered for reopening.
    if (named && m_history)
        m_history->Add(path);
    return true;
}

// Tells whether the caller may go on and drop the present job. True means nothing was changed, the
// changes were saved, or the user gave them up. Choosing "yes" and then cancelling the name dialog
// gives false, because the changes are still unsaved.
bool TFrmMain::AskSaveChanges(const QString &title)
{
    if (!m_job.Modified)
        return true;
    m_messages.DlgGeaendert.Title = title;
    switch (m_messages.DlgGeaendert.ExecuteFmt({m_job.FileName})) {
    case TExtDialog::mrYes:
        return SaveJob(m_job.Unnamed);
    case TExtDialog::mrNo:
        return true;
    // Any other answer, such as closing the question, counts as cancel.
    default:
        return false;
    }
}

void TFrmMain::acDateiNeuExecute()
{
    if (AskSaveChanges(QStringLiteral("Neue Datei ...")))
        ResetWindow();
}

// The question about changes comes before the file dialog. If either is cancelled, the present job
// stays untouched.
void TFrmMain::acDateiOeffnenExecute()
{
    if (!AskSaveChanges(QStringLiteral("Datei öffnen ...")))
        return;
    FileChooser::Request request =
        jobFileRequest(FileChooser::Mode::OpenFile, QStringLiteral("Öffnen ..."));
    request.filters = {QStringLiteral("Packwart-Dateien + Zip-Archive (*.pwk *.zip)"),
                       QStringLiteral("Packwart-Dateien (*.pwk)"),
                       QStringLiteral("Zip-Archiv (*.zip)"), QStringLiteral("Alle Dateien (*)")};
    const QStringList chosen = FileChooser::choose(this, request);
    if (!chosen.isEmpty())
        openChosenFile(chosen.first());
}

// Only files that were read completely enter the history; a damaged file or one of a newer version
// does not.
void TFrmMain::openChosenFile(const QString &path)
{
    if (OpenFileInWindow(path) && m_history)
        m_history->Add(path);
}

// Opens a file that was handed over while the program is already running. If the window is busy,
// the request waits: a dialog open for one second leads to new looks after about 300, 600, 900 and
// 1200 ms, and the last one opens the file. The path is copied into the timer call, and with
// "this" as context the call is dropped if the window is destroyed.
void TFrmMain::openHandedFile(const QString &path)
{
    if (QApplication::activeModalWidget() || !isEnabled()) {
        // Opening now would replace the job under an open question or a running backup.
        QTimer::singleShot(HandedFileRetryMs, this, [this, path] { openHandedFile(path); });
        return;
    }
    ErrorReport::guard([&] {
        CommitWildcards();
        if (AskSaveChanges(QStringLiteral("Datei öffnen ...")))
            openChosenFile(path);
    });
}

// Called from the first idle step after LoadSettings, not from the constructor, which runs before
// the settings are loaded. Repeated calls change nothing.
void TFrmMain::createHistoryMenu()
{
    if (m_history)
        return;
    m_history = new THistoryMenuList(MIDateiHistory, 4, true, this);
    connect(m_history, &THistoryMenuList::entryTriggered, this,
            [this](QAction *entry) { ErrorReport::guard([&] { miHistoryClick(entry); }); });
}

void TFrmMain::miHistoryClick(QAction *entry)
{
    CommitWildcards();
    // The path is read before the question: saving there under a new name adds to the history and
    // may change its entries.
    const QString path = m_history->PathOf(entry);
    if (path.isEmpty() || !AskSaveChanges(QStringLiteral("Datei öffnen ...")))
        return;
    // A file that cannot be opened reaches the error report and keeps its place in the list.
    (void)OpenFileInWindow(path);
    m_history->MoveToTop(entry);
}

// Stays false if saving throws: the guard reports the error and the window remains open, so the
// changes are not lost.
void TFrmMain::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    ErrorReport::guard([&] { mayClose = AskSaveChanges(QStringLiteral("Programm beenden ...")); });
    if (mayClose) {
        saveWindowState();
        event->accept();
    } else
        event->ignore();
}

// Called at the first idle moment, when the window has been placed and has its real width to
// divide. The leading "::" names the free function; without it the method's own name would hide
// that function. The two names must match those in saveWindowState.
void TFrmMain::RestoreSplitter()
{
    ::RestoreSplitter(*Splitter, WindowName, QStringLiteral("Splitter1"), 35);
}

void TFrmMain::saveWindowState() const
{
    // Kept on every close, so that the next start comes back as the user left the window.
    SaveWindowPlacement(*this, WindowName);
    saveSplitter(*Splitter, WindowName, QStringLiteral("Splitter1"));
    TSProtokoll->saveColumns(WindowName);
    TSInhalt->saveColumns(WindowName);
}

// Clears only the minimized state, so a maximized window comes back maximized. A window kept
// hidden at the start has to be shown first, as raising a hidden window has no effect.
void TFrmMain::bringToFront()
{
    if (isHidden())
        show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

// Only creates the actions with texts, icons and keys; connectActions gives them their handlers.
// Menus and tool bars share these objects, so one setEnabled call acts in all places at once.
void TFrmMain::createActions()
{
    AcDateiNeu = makeAction(this, "AcDateiNeu", QStringLiteral("&Neu ..."),
                            QStringLiteral("Neue Packwart-Datei erstellen"),
                            actionIcon(QStringLiteral("document-new")));
    AcDateiOeffnen = makeAction(this, "AcDateiOeffnen", QStringLiteral("&Öffnen ..."),
                                QStringLiteral("Vorhandenen Packwart-Datei öffnen"),
                                actionIcon(QStringLiteral("document-open")));
    AcDateiSpeichern = makeAction(this, "AcDateiSpeichern", QStringLiteral("&Speichern"),
                                  QStringLiteral("Daten mit dem aktuellen\nNamen speichern"),
                                  actionIcon(QStringLiteral("document-save")));
    AcDateiSpeichernUnter =
        makeAction(this, "AcDateiSpeichernUnter", QStringLiteral("Speichern &unter ..."),
                   QStringLiteral("Daten unter einem\nneuen Namen speichern"),
                   actionIcon(QStringLiteral("document-save-as")));
    AcDateiBeenden = makeAction(this, "AcDateiBeenden", QStringLiteral("&Beenden"),
                                QStringLiteral("Programm beenden"),
                                actionIcon(QStringLiteral("application-exit")));

    AcZipHinzufuegen = makeAction(this, "AcZipHinzufuegen", QStringLiteral("&Hinzufügen ..."),
                                  QStringLiteral("Fügt ein neues Zip-Archiv hinzu"),
                                  actionIcon(QStringLiteral("list-add")));
    AcZipDirNeuA = makeAction(
        this, "AcZipDirNeuA", QStringLiteral("Anderer Ziel-&Ordner für alle Zip-Archive ..."),
        QStringLiteral("Für alle Zip-Archiv kann ein\nanderer Ziel-Ordner ausgewäht werden."),
        actionIcon(QStringLiteral("folder")));
    AcZipDirNeuE = makeAction(
        this, "AcZipDirNeuE", QStringLiteral("A&nderen Ziel-Ordner wählen ..."),
        QStringLiteral(
            "Für das ausgewählte Zip-Archiv kann\nein anderer Ziel-Ordner ausgewäht werden."),
        drawnActionIcon(QStringLiteral("folder-open")));
    AcZipEntfernen = makeAction(
        this, "AcZipEntfernen", QStringLiteral("&Entfernen"),
        QStringLiteral("Entfernt den markierten Eintrag\nund alle dazugehörenden Informationen"),
        actionIcon(QStringLiteral("list-remove")));
    AcZipAlle =
        makeAction(this, "AcZipAlle", QStringLiteral("&Alle Zip-Archive erstellen/aktualisieren"),
                   QStringLiteral("Alle Zip-Archive erstellen/aktualisieren"),
                   drawnActionIcon(QStringLiteral("media-seek-forward")));
    AcZipEinzeln = makeAction(this, "AcZipEinzeln",
                              QStringLiteral("Einzelnes &Zip-Archiv erstellen/aktualisieren"),
                              QStringLiteral("Ausgewähltes Zip-Archiv erstellen/aktualisieren"),
                              drawnActionIcon(QStringLiteral("media-playback-start")));

    AcExtrasVorlagen = makeAction(this, "AcExtrasVorlagen", QStringLiteral("&Vorlagen ..."));
    AcExtrasOptionen = makeAction(this, "AcExtrasOptionen", QStringLiteral("&Optionen ..."));
    AcHilfeDirekt = makeAction(this, "AcHilfeDirekt", QStringLiteral("Direkte &Hilfe ..."));
    AcHilfeThemen = makeAction(this, "AcHilfeThemen", QStringLiteral("Hilfe-&Themen ..."));
    AcHilfeInfos = makeAction(this, "AcHilfeInfos", QStringLiteral("&Infos ..."));
    AcHilfeDirekt->setShortcut(QKeySequence::HelpContents);

    // The usual keys of desktop programs; the menus show them beside the captions.
    AcDateiNeu->setShortcut(QKeySequence::New);
    AcDateiOeffnen->setShortcut(QKeySequence::Open);
    AcDateiSpeichern->setShortcut(QKeySequence::Save);
    AcDateiSpeichernUnter->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    AcDateiBeenden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    AcZipAlle->setShortcut(QKeySequence(Qt::Key_F5));
}

// Lays out the menus. MenuQuellen and MenuInhalt stay empty here, because their actions belong to
// the pages and are added in createPages.
void TFrmMain::createMenus()
{
    MenuDatei = menuBar()->addMenu(QStringLiteral("&Datei"));
    MenuDatei->setObjectName(QStringLiteral("MenuDatei"));
    MenuDatei->addActions({AcDateiNeu, AcDateiOeffnen, AcDateiSpeichern, AcDateiSpeichernUnter});
    // This invisible separator marks a place in the menu: createHistoryMenu hands it to the
    // history list, and addFileActions inserts its actions before it.
    MIDateiHistory = MenuDatei->addSeparator();
    MIDateiHistory->setObjectName(QStringLiteral("MIDateiHistory"));
    MIDateiHistory->setVisible(false);
    MenuDatei->addSeparator();
    MenuDatei->addAction(AcDateiBeenden);

    MenuZipArchive = menuBar()->addMenu(QStringLiteral("&Zip-Archive"));
    MenuZipArchive->setObjectName(QStringLiteral("MenuZipArchive"));
    MenuZipArchive->addActions({AcZipHinzufuegen, AcZipDirNeuA, AcZipDirNeuE, AcZipEntfernen});
    MenuZipArchive->addSeparator();
    MenuZipArchive->addActions({AcZipAlle, AcZipEinzeln});

    MenuQuellen = menuBar()->addMenu(QStringLiteral("&Quellen"));
    MenuQuellen->setObjectName(QStringLiteral("MenuQuellen"));

    MenuInhalt = menuBar()->addMenu(QStringLiteral("Aktueller &Inhalt"));
    MenuInhalt->setObjectName(QStringLiteral("MenuInhalt"));
    MenuInhalt->setEnabled(false);

    MenuExtras = menuBar()->addMenu(QStringLiteral("&Extras"));
    MenuExtras->setObjectName(QStringLiteral("MenuExtras"));
    MenuExtras->addActions({AcExtrasVorlagen, AcExtrasOptionen});

    MenuHilfe = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    MenuHilfe->setObjectName(QStringLiteral("MenuHilfe"));
    MenuHilfe->addActions({AcHilfeDirekt, AcHilfeThemen, AcHilfeInfos});
}

QWidget *TFrmMain::createTopBar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    LbDateiArt = new QLabel(QStringLiteral("PWK-Datei:"), bar);
    LbDateiArt->setObjectName(QStringLiteral("LbDateiArt"));
    TxtDateiName = valueLabel(bar);
    TxtDateiName->setObjectName(QStringLiteral("TxtDateiName"));
    QFont bold = TxtDateiName->font();
    bold.setBold(true);
    TxtDateiName->setFont(bold);
    LbDateiBemerkung = new QLabel(QStringLiteral("&Bemerkungen:"), bar);
    LbDateiBemerkung->setObjectName(QStringLiteral("LbDateiBemerkung"));
    EdtDateiBemerkung = new QLineEdit(bar);
    EdtDateiBemerkung->setObjectName(QStringLiteral("EdtDateiBemerkung"));
    LbDateiBemerkung->setBuddy(EdtDateiBemerkung);
    layout->addWidget(LbDateiArt);
    // The stretch factors share the spare width 1 to 2: of 300 spare pixels the file name gets 100
    // and the remark 200.
    layout->addWidget(TxtDateiName, 1);
    layout->addSpacing(12);
    layout->addWidget(LbDateiBemerkung);
    layout->addWidget(EdtDateiBemerkung, 2);
    return bar;
}

// Builds the archive list with the options of the current job below it. It needs the actions for
// the small tool bar, so createActions must have run.
QWidget *TFrmMain::createLeftSide()
{
    auto *left = new QWidget(this);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Zip-Archive:"), left));
    header->addStretch(1);
    header->addWidget(createZipToolBar());
    layout->addLayout(header);

    LVZipDateien = new QTreeWidget(left);
    LVZipDateien->setObjectName(QStringLiteral("LVZipDateien"));
    LVZipDateien->setHeaderLabels({QStringLiteral("Dateiname"), QStringLiteral("Ordner")});
    LVZipDateien->setRootIsDecorated(false);
    LVZipDateien->setSelectionMode(QAbstractItemView::SingleSelection);
    LVZipDateien->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The entries keep the order of the job, and clicks on the header cannot change it.
    LVZipDateien->setSortingEnabled(false);
    LVZipDateien->header()->setSectionsClickable(false);
    LVZipDateien->setItemDelegate(new CutTextDelegate(LVZipDateien));
    new SpareWidthColumn(LVZipDateien, LVZipDateien->header(), 1);
    layout->addWidget(LVZipDateien, 1);

    layout->addWidget(createDateSuffixControls());
    layout->addWidget(createFolderLabels());
    // At least 266 pixels, and never so narrow that the German captions are cut.
    left->setMinimumWidth(qMax(266, left->sizeHint().width()));
    return left;
}

QToolBar *TFrmMain::createZipToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    bar->addActions({AcZipHinzufuegen, AcZipDirNeuA, AcZipDirNeuE});
    bar->addSeparator();
    bar->addAction(AcZipEntfernen);
    bar->addSeparator();
    bar->addActions({AcZipAlle, AcZipEinzeln});
    return bar;
}

// Builds the controls for the date suffix. All of them except the first check box sit in
// PnAutoName, so enabling that one widget switches the whole group.
QWidget *TFrmMain::createDateSuffixControls()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    CBAutoName = new QCheckBox(QStringLiteral("Ordnername automatisch erweitern mit ..."), box);
    CBAutoName->setObjectName(QStringLiteral("CBAutoName"));
    layout->addWidget(CBAutoName);

    PnAutoName = new QWidget(box);
    PnAutoName->setObjectName(QStringLiteral("PnAutoName"));
    auto *rows = new QGridLayout(PnAutoName);
    rows->setContentsMargins(20, 0, 0, 0);
    rows->setVerticalSpacing(2);
    CBAutoTrenner = new QCheckBox(QStringLiteral("Trenner:"), PnAutoName);
    CBAutoTrenner->setObjectName(QStringLiteral("CBAutoTrenner"));
    CobAutoTrenner = new QComboBox(PnAutoName);
    CobAutoTrenner->setObjectName(QStringLiteral("CobAutoTrenner"));
    CobAutoTrenner->addItems({QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("\\"),
                              QStringLiteral("#"), QStringLiteral("+"), QStringLiteral("~"),
                              QStringLiteral("!"), QStringLiteral("|"), QStringLiteral("<"),
                              QStringLiteral(">")});
    auto *dateLabel = new QLabel(QStringLiteral("Tagesdatum:"), PnAutoName);
    CBAutoFormat = new QComboBox(PnAutoName);
    CBAutoFormat->setObjectName(QStringLiteral("CBAutoFormat"));
    // The position of an entry is the value stored as DateFormat, so the order must not change. By
    // the captions, 28 December 2026 reads 261228 for entry 0, 281226 for 1, 262812 for 2 and
    // 122826 for 3. ShowArchiveJob accepts exactly these four numbers.
    CBAutoFormat->addItems({QStringLiteral("JJMMTT"), QStringLiteral("TTMMJJ"),
                            QStringLiteral("JJTTMM"), QStringLiteral("MMTTJJ")});
    dateLabel->setBuddy(CBAutoFormat);
    rows->addWidget(CBAutoTrenner, 0, 0);
    rows->addWidget(CobAutoTrenner, 0, 1);
    rows->addWidget(dateLabel, 1, 0);
    rows->addWidget(CBAutoFormat, 1, 1);
    // Only dated folders can be let go of: the limit goes with the date suffix.
    PnAufbewahren = new RetentionControls(PnAutoName);
    PnAufbewahren->setObjectName(QStringLiteral("PnAufbewahren"));
    rows->addWidget(PnAufbewahren, 2, 0, 1, 3);
    rows->setColumnStretch(2, 1);
    layout->addWidget(PnAutoName);
    return box;
}

QWidget *TFrmMain::createFolderLabels()
{
    PnZipArchiv = new QWidget(this);
    PnZipArchiv->setObjectName(QStringLiteral("PnZipArchiv"));
    auto *form = new QFormLayout(PnZipArchiv);
    form->setContentsMargins(0, 4, 0, 0);
    // Each value below its caption: beside the captions a folder would keep a third of the
    // narrow left side and be shortened even at the usual window size.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->setVerticalSpacing(1);
    TxtAktZipOrdner = new ElidedLabel(PnZipArchiv);
    TxtAktZipOrdner->setObjectName(QStringLiteral("TxtAktZipOrdner"));
    TxtLastZipOrdner = new ElidedLabel(PnZipArchiv);
    TxtLastZipOrdner->setObjectName(QStringLiteral("TxtLastZipOrdner"));
    TxtLastZipUpdate = valueLabel(PnZipArchiv);
    TxtLastZipUpdate->setObjectName(QStringLiteral("TxtLastZipUpdate"));
    // The side never gets narrower than the longest date and time the locale writes.
    TxtLastZipUpdate->setMinimumWidth(TxtLastZipUpdate->fontMetrics().horizontalAdvance(
        QLocale().toString(QDate(2026, 12, 28), QLocale::ShortFormat) + QLatin1Char(' ') +
        QLocale().toString(QTime(23, 58, 58), QLocale::LongFormat)));
    form->addRow(QStringLiteral("Aktueller Ziel-Ordner:"), TxtAktZipOrdner);
    form->addRow(QStringLiteral("Letzte Sicherung nach:"), TxtLastZipOrdner);
    form->addRow(QStringLiteral("Letzte Sicherung um:"), TxtLastZipUpdate);
    return PnZipArchiv;
}

void TFrmMain::createStatusBar()
{
    // A label rather than a status message: the status tips of the menus would wipe a message
    // as soon as the mouse passes over them.
    TxtLaufErgebnis = new QLabel(statusBar());
    TxtLaufErgebnis->setObjectName(QStringLiteral("TxtLaufErgebnis"));
    TxtLaufErgebnis->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(TxtLaufErgebnis, 1);
    // Starting any of these commands clears the result of the last run. Qt calls slots in the
    // order they were connected, and connectActions comes later: a run first clears the old text
    // and can then set its own. Actions created after this call are not included.
    for (QAction *action : findChildren<QAction *>())
        connect(action, &QAction::triggered, TxtLaufErgebnis, &QLabel::clear);
}

// The full path of the job file, or an empty string for a job without a name. The folder comes
// from the settings, which OpenFileInWindow and SaveJob set together with the name.
QString TFrmMain::jobFilePath() const
{
    if (m_job.Unnamed || m_job.FileName.isEmpty())
        return {};
    return IncludeTrailingChar(settings().FileDir, PathDelimiter) + m_job.FileName;
}

// Inserts a group of actions above the history entries, led by a separator. A second call places
// its group below the first, since both insert before the same mark.
void TFrmMain::addFileActions(const QList<QAction *> &actions)
{
    QAction *before = MIDateiHistory;
    MenuDatei->insertSeparator(before);
    MenuDatei->insertActions(before, actions);
}

void TFrmMain::addNoticeBar(QWidget *bar)
{
    // The cast holds because the constructor gives the central widget a QVBoxLayout. Position 0
    // puts the bar above the file name, and the layout makes it a child of the central widget.
    static_cast<QBoxLayout *>(centralWidget()->layout())->insertWidget(0, bar);
}

void TFrmMain::showRunResult(const QString &text)
{
    TxtLaufErgebnis->setText(text);
}

// Also called from the constructor, where the window is not visible yet; there only the focus is
// set and no window is activated.
void TFrmMain::focusArchiveList()
{
    LVZipDateien->setFocus(Qt::OtherFocusReason);
    // After a run the progress window had the keyboard; it goes back to this window.
    if (isVisible())
        activateWindow();
}

void TFrmMain::showProtocolPage()
{
    PCRegister->setCurrentWidget(TSProtokoll);
}

// Creates the three pages and connects them with the menus and the extraction windows. Elsewhere
// the tabs are found by indexOf, so their order here matters only for the user.
void TFrmMain::createPages()
{
    PCRegister = new QTabWidget(this);
    PCRegister->setObjectName(QStringLiteral("PCRegister"));
    TSQuellen = new SourcesPage(m_job, PCRegister);
    TSQuellen->setObjectName(QStringLiteral("TSQuellen"));
    // Asks m_chooseFolder at the moment of use, because it is set after this method and can be
    // replaced later. New folders are not allowed here: a source has to exist, while a target
    // folder may be created.
    TSQuellen->setFolderChooser([this](const QString &prompt, const QString &start) {
        return m_chooseFolder ? m_chooseFolder(prompt, start, false) : QString();
    });
    TSQuellen->addActionsTo(*MenuQuellen);
    TSInhalt = new ContentsPage(ZipArchiv(), PCRegister);
    TSInhalt->setObjectName(QStringLiteral("TSInhalt"));
    for (QAction *action : TSInhalt->menuActions()) {
        // A null entry in the page's action list stands for a separator.
        if (action)
            MenuInhalt->addAction(action);
        else
            MenuInhalt->addSeparator();
    }
    m_extraction = std::make_unique<ExtractionWindows>(this);
    connectExtraction(*TSInhalt, *m_extraction, ErrorReport::guard);
    // Opening the menu brings its page to the front, so its commands are chosen with the contents
    // they act on in view.
    connect(MenuInhalt, &QMenu::aboutToShow, this,
            [this] { PCRegister->setCurrentWidget(TSInhalt); });
    TSProtokoll = new ProtocolPage(protocolList(), PCRegister);
    TSProtokoll->setObjectName(QStringLiteral("TSProtokoll"));
    HelpWindow::setTopic(TSQuellen, QStringLiteral("quellen"));
    HelpWindow::setTopic(TSInhalt, QStringLiteral("archivinhalt"));
    HelpWindow::setTopic(TSProtokoll, QStringLiteral("protokoll"));
    // Each page is reached by Alt and a letter that no menu and no control of a page uses.
    PCRegister->addTab(TSQuellen, QStringLiteral("Q&uellen"));
    PCRegister->addTab(TSInhalt, QStringLiteral("A&ktueller Inhalt"));
    PCRegister->addTab(TSProtokoll, QStringLiteral("P&rotokoll"));
    // Ctrl+Tab turns the pages wherever the focus is, not only inside the pages (the archive
    // list has it most of the time).
    const auto turnPage = [this](int step) {
        const int count = PCRegister->count();
        for (int index = PCRegister->currentIndex(), turned = 1; turned < count; ++turned) {
            const int next = (index + turned * step + count) % count;
            if (PCRegister->isTabVisible(next) && PCRegister->isTabEnabled(next)) {
                PCRegister->setCurrentIndex(next);
                return;
            }
        }
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [turnPage] { turnPage(1); });
    // With Shift held, Qt reports the Tab key as Key_Backtab, so the shortcut has to name that
    // key.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this),
            &QShortcut::activated, this, [turnPage] { turnPage(-1); });
    // Hidden until loadArchiveContents or openZipFile has an archive to show.
    PCRegister->setTabVisible(PCRegister->indexOf(TSInhalt), false);
}
