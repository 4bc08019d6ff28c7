/*
 * Scans a folder for file types and lets the user tick those that become the wildcards of a job.
 * Execute() shows the incoming wildcards first and starts a scan through load(); scanFinished()
 * puts the counts into the survey and refreshes both lists. m_folder and the check box hold what
 * is requested, m_shownFolder and m_shownSubDirs what the lists show, so a cancelled scan can go
 * back. Selecting a type lists its files through m_fileListing. After each change of the survey,
 * buildResult() has to run to bring the result text up to date.
 */
#include "gui/settings/TDlgSelectTyps.h"

#include "core/settings/FileTypeScanTask.h"
#include "core/util/PathUtils.h"
#include "gui/controls/ElidedLabel.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"
#include "gui/help/HelpWindow.h"
#include "gui/settings/SurveyFilesModel.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/FileTypeCache.h"
#include "gui/util/TDlgSelectDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

// Description and small icon as every file list of the program shows them.
FileTypeLook systemTypeLook(const QString &extension)
{
    // GetFileType() fills in the description and returns the key of the icon in the same cache.
    FileTypeCache &cache = FileTypeCache::shared();
    QString description;
    const int icon = cache.GetFileType(extension, description);
    return {description, cache.SmallIcons().value(icon)};
}

QTreeView *listView(QWidget *parent, const char *name)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops text editing only; check boxes still toggle, because the delegate handles those clicks
    // without an editor.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setSectionsClickable(false);
    view->header()->setStretchLastSection(false);
    return view;
}

} // namespace

TDlgSelectTyps::TDlgSelectTyps(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Platzhalter für Datei-Typen auswählen ..."));
    m_scan = new FileTypeScanTask(this);
    m_status = new TFrmStatus(progressLine(), this);
    m_typeModel = new FileTypeListModel(m_survey, this);
    m_typeModel->setTypeLookup(systemTypeLook);
    m_filesModel = new SurveyFilesModel(this);
    // Turns the in-place result of SelectDirectory() into a return value, empty for cancel.
    m_chooseFolder = [](const QString &prompt, const QString &start) {
        QString folder = start;
        return SelectDirectory(prompt, folder, false) ? folder : QString();
    };

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Ordner: "), this));
    TxtDirPath = new ElidedLabel(this);
    TxtDirPath->setObjectName(QStringLiteral("TxtDirPath"));
    folderRow->addWidget(TxtDirPath, 1);
    BtnSelectDir = new QPushButton(QStringLiteral("&Ordner ändern ..."), this);
    BtnSelectDir->setObjectName(QStringLiteral("BtnSelectDir"));
    folderRow->addWidget(BtnSelectDir);
    CBSubDirs = new QCheckBox(QStringLiteral("Inkl. Unter-\nverzeichnissen"), this);
    CBSubDirs->setObjectName(QStringLiteral("CBSubDirs"));
    folderRow->addWidget(CBSubDirs);

    LVSuffix = listView(this, "LVSuffix");
    LVSuffix->setModel(m_typeModel);
    LVSuffix->setColumnWidth(0, 100);
    LVSuffix->setColumnWidth(1, 150);
    LVSuffix->setColumnWidth(2, 80);
    LVDateien = listView(this, "LVDateien");
    LVDateien->setModel(m_filesModel);
    LVDateien->setColumnWidth(0, 160);
    LVDateien->setColumnWidth(1, 60);
    LVDateien->setColumnWidth(2, 110);
    LVDateien->header()->setStretchLastSection(true);

    auto *hint = new QLabel(
        QStringLiteral("Mit einem Klick auf einen Listen-Eintrag (linke Liste) werden in der "
                       "rechten Liste alle Dateien mit dem betreffenden Datei-Typ im "
                       "ausgewählten Ordner angezeigt."),
        this);
    hint->setWordWrap(true);
    LbDateien = new QLabel(this);
    LbDateien->setObjectName(QStringLiteral("LbDateien"));
    LbDateien->setTextFormat(Qt::PlainText);

    auto *lists = new QGridLayout;
    lists->addWidget(
        new QLabel(QStringLiteral("Markieren Sie die zu sichernde Datei-Typen mit einem Haken:"),
                   this),
        0, 0);
    lists->addWidget(LbDateien, 0, 1);
    lists->addWidget(LVSuffix, 1, 0);
    lists->addWidget(LVDateien, 1, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);

    BtnAlle = new QPushButton(QStringLiteral("&Alle vorhande Datei-Typen auswählen"), this);
    BtnAlle->setObjectName(QStringLiteral("BtnAlle"));
    auto *resultLabel = new QLabel(
        QStringLiteral("Ausgewählte Datei-Typen (Datei-Endungen als Platzhalter): "), this);
    TBSuffixes = new QPlainTextEdit(this);
    TBSuffixes->setObjectName(QStringLiteral("TBSuffixes"));
    TBSuffixes->setReadOnly(true);
    TBSuffixes->setMaximumHeight(60);
    Buttons = HelpWindow::createDialogButtons(this, QStringLiteral("dateitypen"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addLayout(lists, 1);
    layout->addWidget(hint);
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(resultLabel);
    resultRow->addStretch(1);
    resultRow->addWidget(BtnAlle);
    layout->addLayout(resultRow);
    layout->addWidget(TBSuffixes);
    layout->addWidget(Buttons);
    resize(760, 480);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TDlgSelectTyps::reject);
    connect(BtnSelectDir, &QPushButton::clicked, this, &TDlgSelectTyps::btnSelectDirClick);
    connect(BtnAlle, &QPushButton::clicked, this, &TDlgSelectTyps::btnAlleClick);
    // clicked() and not toggled(): Execute() and scanFinished() set the box by code, and that must
    // not start a scan.
    connect(CBSubDirs, &QCheckBox::clicked, this, &TDlgSelectTyps::load);
    connect(m_typeModel, &FileTypeListModel::checksChanged, this, &TDlgSelectTyps::buildResult);
    // The selection model comes with setModel(), so this connection has to follow it; a later
    // setModel() would bring another one and lose it.
    connect(LVSuffix->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDlgSelectTyps::lvSuffixSelectItem);
    connect(m_scan, &FileTypeScanTask::finished, this, &TDlgSelectTyps::scanFinished);
    connect(m_scan, &FileTypeScanTask::progress, this,
            [this](int partsDone, int partsTotal, qint64 files) {
                progressLine().start(partsTotal, false, false);
                progressLine().setPosition(partsDone);
                m_status->setText(QStringLiteral("Datei-Typen werden ermittelt ... (%1 Dateien)")
                                      .arg(QLocale().toString(files)));
            });
}

TDlgSelectTyps::~TDlgSelectTyps() = default;

void TDlgSelectTyps::setTypeLookup(FileTypeLookup lookup)
{
    // Takes effect with the next reload of the type model; rows already shown keep the looks they
    // have.
    m_typeModel->setTypeLookup(std::move(lookup));
}

// The three reference arguments are written only after OK. A cancel leaves them alone and stops a
// scan that may still run.
bool TDlgSelectTyps::Execute(QString &folder, QString &wildcards, bool folderChangeAllowed,
                             bool &includeSubfolders)
{
    LbDateien->hide();
    m_folder = folder;
    m_incoming = splitIncomingWildcards(wildcards);
    BtnSelectDir->setVisible(folderChangeAllowed);
    CBSubDirs->setChecked(includeSubfolders);
    // Disabled means that the given folder has no subfolders; the end of this method reads that
    // state again.
    CBSubDirs->setEnabled(CountSubfolders(folder) > 0);
    // Until the first scan ends, the lists hold the incoming patterns alone, as they would for
    // a folder that cannot be read; a cancelled first scan leaves them so.
    m_fileListing.stopAndWait();
    m_survey.load(m_incoming, {});
    m_typeModel->reload();
    m_filesModel->setFiles({});
    buildResult();
    // These describe the lists just filled and must be set before load(), since a cancelled first
    // scan falls back to them.
    m_shownFolder = folder;
    m_shownSubDirs = includeSubfolders;
    load();
    if (execDialog(*this) != QDialog::Accepted) {
        m_scan->cancel();
        return false;
    }
    folder = m_folder;
    wildcards = TBSuffixes->toPlainText();
    // With a disabled box the caller's flag stays untouched.
    if (CBSubDirs->isEnabled())
        includeSubfolders = CBSubDirs->isChecked();
    return true;
}

bool TDlgSelectTyps::isScanning() const
{
    return m_scan->isRunning();
}

// Starts a scan of the requested folder; the lists change only when it ends. A running file
// listing is stopped first, and its busy cursor removed. An empty m_folder is shown and scanned as
// the bare path separator, the root.
void TDlgSelectTyps::load()
{
    m_fileListing.stopAndWait();
    LVDateien->unsetCursor();
    TxtDirPath->setFullText(m_folder.isEmpty() ? QString(PathDelimiter) : m_folder);
    setScanning(true);
    m_status->showStatus(QStringLiteral("Datei-Typen werden ermittelt ..."));
    progressLine().start(1, false, false);
    m_scan->start(m_folder.isEmpty() ? QString(PathDelimiter) : m_folder, CBSubDirs->isChecked());
}

void TDlgSelectTyps::scanFinished()
{
    m_status->hideStatus();
    setScanning(false);
    const FileTypeScanResult &result = m_scan->result();
    // The survey still holds the earlier rows, so only the request is taken back: folder, check
    // box and path label return to the shown state.
    if (!result.complete) {
        m_folder = m_shownFolder;
        CBSubDirs->setChecked(m_shownSubDirs);
        TxtDirPath->setFullText(m_folder.isEmpty() ? QString(PathDelimiter) : m_folder);
        emit loadFinished(false);
        return;
    }
    // From here on the request is the shown state; lvSuffixSelectItem() lists files by these two
    // values.
    m_shownFolder = m_folder;
    m_shownSubDirs = CBSubDirs->isChecked();
    // Every load starts from the incoming wildcards: checks made by hand give way to them.
    m_survey.load(m_incoming, result.counts);
    m_typeModel->reload();
    m_filesModel->setFiles({});
    LbDateien->hide();
    buildResult();
    emit loadFinished(true);
}

void TDlgSelectTyps::setScanning(bool scanning)
{
    for (QWidget *control : {static_cast<QWidget *>(LVSuffix), static_cast<QWidget *>(LVDateien),
                             static_cast<QWidget *>(BtnAlle), static_cast<QWidget *>(BtnSelectDir)})
        control->setEnabled(!scanning);
    // Not disabled like the others, because Execute() reads the enabled state as "has subfolders".
    // Mouse clicks are kept from it instead.
    CBSubDirs->setAttribute(Qt::WA_TransparentForMouseEvents, scanning);
    buildResult();
}

void TDlgSelectTyps::buildResult()
{
    const QString result = m_survey.result();
    TBSuffixes->setPlainText(result);
    // Without any wildcard there is nothing to return, so an empty result blocks OK.
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!result.isEmpty() && !isScanning());
}

void TDlgSelectTyps::reject()
{
    // During a scan "Abbrechen" stops the scan; the dialog stays with the lists it had.
    if (isScanning()) {
        // Escape comes here as well, as QDialog sends it through reject().
        m_scan->cancel();
        return;
    }
    QDialog::reject();
}

void TDlgSelectTyps::lvSuffixSelectItem(const QModelIndex &current)
{
    if (!current.isValid())
        return;
    // Pattern, folder and depth are copied for the listing, so it doesn't read members the dialog
    // may change meanwhile. The shown folder is used, as the counts belong to it.
    const QString pattern = m_survey.rows().at(size_t(current.row())).pattern;
    const QString folder = m_shownFolder.isEmpty() ? QString(PathDelimiter) : m_shownFolder;
    const bool recursive = m_shownSubDirs;
    m_filesModel->setFiles({});
    LVDateien->setCursor(Qt::BusyCursor);
    // Choosing another type before the list is there drops the older request.
    m_fileListing.start(
        [this, folder, pattern, recursive](const std::atomic<bool> &stop) {
            // Touches no widget; the result waits in m_listedFiles until the second function hands
            // it to the model. The stop flag lets a long listing end early.
            m_listedFiles = listFilesOfType(folder, pattern, recursive, &stop);
        },
        [this] {
            LVDateien->unsetCursor();
            // Moves the files out and leaves an empty list for the next request.
            m_filesModel->setFiles(std::exchange(m_listedFiles, {}));
            emit filesListed();
        });
    LbDateien->setText(QStringLiteral("Dateien des Typs \"%1\":")
                           .arg(m_typeModel->look(current.row()).description));
    LbDateien->show();
}

void TDlgSelectTyps::btnSelectDirClick()
{
    if (!m_chooseFolder)
        return;
    const QString chosen = m_chooseFolder(QStringLiteral("Wählen Sie einen Ordner aus:"), m_folder);
    if (chosen.isEmpty())
        return;
    // Folder sources hold their path without the trailing separator.
    m_folder = ExcludeTrailingChar(chosen, PathDelimiter);
    // m_folder is already the new one here; if the scan is cancelled, scanFinished() restores the
    // old.
    load();
}

void TDlgSelectTyps::btnAlleClick()
{
    // Changes the survey behind the model's back, so no checksChanged() arrives and the two calls
    // below do its work.
    m_survey.checkAllPresent();
    m_typeModel->refreshChecks();
    buildResult();
}
