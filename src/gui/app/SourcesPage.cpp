/*
 * Edits the sources of one archive job: a tree of folders and files, the options of the selected
 * entry, and the options and remark of the archive itself. Selecting an entry sets either
 * m_currentFolder or m_currentFile, and the handlers of the controls write straight into that
 * object and mark the whole job as modified. While code fills the controls, m_filling is true so
 * that these handlers do not take it for user input. The wildcard text is the exception: it
 * reaches the folder through CommitWildcards(), which has to run before another folder becomes
 * current. Subfolders are read from disk only when their entry is expanded.
 */
#include "gui/app/SourcesPage.h"

#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "core/settings/TSettings.h"
#include "core/settings/TemplateList.h"
#include "core/util/PathUtils.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/FileChooser.h"
#include "gui/app/SourceIcons.h"
#include "gui/controls/ActionIcons.h"
#include "gui/controls/RadioGroupTabStop.h"
#include "gui/controls/TFileTreeView.h"
#include "gui/settings/TDlgSelectTyps.h"
#include "gui/settings/TDlgVorlagen.h"
#include "gui/util/TExtDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What an entry of the sources tree refers to.
constexpr int SourceRole = Qt::UserRole;
// Tells to which type the untyped pointer under SourceRole may be cast back, so the two roles have
// to be set together.
constexpr int KindRole = Qt::UserRole + 1;
constexpr int LoadedRole = Qt::UserRole + 2; // subfolders were listed

// The owner becomes the parent of the action and frees it.
QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QString &hint,
                    const char *iconName)
{
    auto *action = new QAction(actionIcon(QLatin1String(iconName)), caption, owner);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint);
    return action;
}

// Subfolders an entry lists: neither hidden nor links (a linked folder could lead in circles).
QStringList visibleSubfolders(const QString &folder)
{
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (!info.fileName().startsWith(QLatin1Char('.')))
            names.append(info.fileName());
    }
    return names;
}

// Lists the whole folder just for a yes or no, so loadSubfolders() pays one directory listing for
// each child it adds.
bool hasVisibleSubfolder(const QString &folder)
{
    return !visibleSubfolders(folder).isEmpty();
}

// Turns a stored source path into one that file system calls understand. QFileInfo of an empty
// path names no folder, so without this the root would be shown as missing.
QString folderPath(const QString &path)
{
    return path.isEmpty() ? QString(PathDelimiter) : path; // "/" is kept as an empty path
}

} // namespace

// Keeps a reference to job, which must therefore outlive the page. The order matters: actions,
// then the widgets that use them, then the connections, and last the first fill of the controls.
SourcesPage::SourcesPage(TBackupJob &job, QWidget *parent) : QWidget(parent), m_job(job)
{
    // Has to come first, because createTreeSide() puts these actions on its toolbar and binds a
    // key to one of them.
    createActions();
    auto *layout = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    columns->addWidget(createTreeSide(), 3);
    columns->addWidget(createOptionsSide(), 2);
    layout->addLayout(columns, 1);

    auto *remarkRow = new QHBoxLayout;
    auto *remarkLabel = new QLabel(QStringLiteral("Bemerkungen\nzur Zip-Datei:"), this);
    EdtZipBemerkung = new QLineEdit(this);
    EdtZipBemerkung->setObjectName(QStringLiteral("EdtZipBemerkung"));
    remarkLabel->setBuddy(EdtZipBemerkung);
    remarkRow->addWidget(remarkLabel);
    remarkRow->addWidget(EdtZipBemerkung, 1);
    layout->addLayout(remarkRow);

    m_dlgQuDelete = new TExtDialog(this);
    m_dlgQuDelete->useMessageLook();
    m_dlgQuDelete->DialogType = TMsgDlgType::mtConfirmation;
    m_dlgQuDelete->Title = QStringLiteral("Bestätigung?");
    m_dlgQuDelete->BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    m_dlgQuDelete->BtnDefault = 2;
    // ExecuteFmt() puts the path of the source in place of %s.
    m_dlgQuDelete->Info = {QStringLiteral("Soll die Quelle \"%s\" "),
                           QStringLiteral("mit allen dazugehörigen Informationen aus"),
                           QStringLiteral("der Packwart-Datei entfernt werden?")};

    m_dlgQuOrdnerChanged = new TExtDialog(this);
    m_dlgQuOrdnerChanged->useMessageLook();
    m_dlgQuOrdnerChanged->DialogType = TMsgDlgType::mtConfirmation;
    m_dlgQuOrdnerChanged->Title = QStringLiteral("Quell-Ordner ändern?");
    m_dlgQuOrdnerChanged->BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    // The first %s takes the old path and the second the new one, in the order in which
    // btnPHAuswaehlenClick() passes them.
    m_dlgQuOrdnerChanged->Info = {
        QStringLiteral("Der ursprüngliche Quell-Ordner (%s)"),
        QStringLiteral("wurde bei der Auswahl der Platzhalter "),
        QStringLiteral("zu \"%s\" geändert!"), QString(),
        QStringLiteral("Soll diese Änderung in die Liste der Quellen übernommen werden?")};
    // Created before the template dialog, which takes a reference to it.
    m_dlgSelectTyps = new TDlgSelectTyps(this);
    m_dlgVorlagen = new TDlgVorlagen(*m_dlgSelectTyps, this);

    connectControls();
    // Starts with no archive job: the option groups are disabled and the tree is empty until a job
    // is shown.
    ShowArchiveJob(nullptr);
}

// The parent passed in is the group box of the folder options, so these buttons are disabled
// together with it when no folder is selected.
void SourcesPage::createTemplateControls(QWidget *parent, QHBoxLayout &row)
{
    BtnPHAuswaehlen = new QPushButton(QStringLiteral("Platzhalter auswählen ..."), parent);
    BtnPHAuswaehlen->setObjectName(QStringLiteral("BtnPHAuswaehlen"));
    BtnPHAuswaehlen->setToolTip(
        QStringLiteral("Vorhandene Dateitypen im\nQuellen-Ordner als Platzhalter\nauswählen"));
    BtnVorlageAusw = new QPushButton(QStringLiteral("Vorlagen ..."), parent);
    BtnVorlageAusw->setObjectName(QStringLiteral("BtnVorlageAusw"));
    BtnVorlageAusw->setToolTip(QStringLiteral("Platzhalter aus vorhandenen\nVorlagen auswählen"));
    // The list of templates drops down from the button; only the list is ever seen.
    CBVorlagen = new QMenu(BtnVorlageAusw);
    CBVorlagen->setObjectName(QStringLiteral("CBVorlagen"));
    BtnVorlageEdit = new QToolButton(parent);
    BtnVorlageEdit->setObjectName(QStringLiteral("BtnVorlageEdit"));
    BtnVorlageEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BtnVorlageEdit->setToolTip(QStringLiteral("Vorlagen für Platzhalter\nbearbeiten"));
    BtnVorlageNew = new QToolButton(parent);
    BtnVorlageNew->setObjectName(QStringLiteral("BtnVorlageNew"));
    BtnVorlageNew->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    BtnVorlageNew->setToolTip(
        QStringLiteral("Neue Vorlage mit\nangezeigten Platzhaltern\nerzeugen"));
    row.addWidget(BtnPHAuswaehlen);
    row.addWidget(BtnVorlageAusw);
    row.addWidget(BtnVorlageEdit);
    row.addWidget(BtnVorlageNew);
    row.addStretch(1);
}

// Toolbar, tree and the menu given to addActionsTo() share these action objects, so enabling or
// disabling one here takes effect in all of them.
void SourcesPage::createActions()
{
    AcQuellenAddPath =
        makeAction(this, "AcQuellenAddPath", QStringLiteral("&Ordner hinzufügen ..."),
                   QStringLiteral("Hinzufügen eines Ordners\nzu den Quellen"), "folder-new");
    AcQuellenAddFile = makeAction(
        this, "AcQuellenAddFile", QStringLiteral("&Datei hinzufügen ..."),
        QStringLiteral("Hinzufügen einer oder mehrerer\nDateien zu den Quellen"), "text-x-generic");
    AcQuellenAendern =
        makeAction(this, "AcQuellenAendern", QStringLiteral("Ordner &ändern ..."),
                   QStringLiteral("Anderen Ordner als Quelle wählen\n(Optionen bleiben erhalten)"),
                   "document-open");
    AcQuellenEntfernen =
        makeAction(this, "AcQuellenEntfernen", QStringLiteral("&Entfernen"),
                   QStringLiteral("Entfernt dern markierten Eintrag"), "list-remove");
}

void SourcesPage::addActionsTo(QMenu &menu) const
{
    menu.addActions({AcQuellenAddPath, AcQuellenAddFile, AcQuellenAendern});
    menu.addSeparator();
    menu.addAction(AcQuellenEntfernen);
}

QWidget *SourcesPage::createTreeSide()
{
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Quellen:"), side));
    header->addStretch(1);
    auto *bar = new QToolBar(side);
    bar->setIconSize(QSize(16, 16));
    bar->addActions({AcQuellenAddPath, AcQuellenAddFile});
    bar->addSeparator();
    bar->addAction(AcQuellenAendern);
    bar->addSeparator();
    bar->addAction(AcQuellenEntfernen);
    header->addWidget(bar);
    layout->addLayout(header);

    TVQuellen = new TFileTreeView(side);
    TVQuellen->setObjectName(QStringLiteral("TVQuellen"));
    TVQuellen->setHeaderHidden(true);
    TVQuellen->setIndentation(19);
    TVQuellen->setSelectionMode(QAbstractItemView::SingleSelection);
    TVQuellen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // "Entf" removes the selected source only while the tree has the keyboard: in the archive
    // list or a text box the key must not take a source away.
    AcQuellenEntfernen->setShortcut(QKeySequence::Delete);
    AcQuellenEntfernen->setShortcutContext(Qt::WidgetShortcut);
    // A Qt::WidgetShortcut works only in widgets the action was added to; without this line the
    // key would do nothing in the tree.
    TVQuellen->addAction(AcQuellenEntfernen);
    layout->addWidget(TVQuellen, 1);
    return side;
}

// The three groups are enabled separately: the first with a shown archive job, the second with a
// selected folder, the third with a selected file. Each pair of radio buttons is exclusive because
// its two buttons have the same group box as parent; a button moved elsewhere would drop out of
// its pair.
QWidget *SourcesPage::createOptionsSide()
{
    auto *side = new QWidget(this);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    GBZipDatei = new QGroupBox(QStringLiteral("Zip-Datei:"), side);
    GBZipDatei->setObjectName(QStringLiteral("GBZipDatei"));
    auto *zipLayout = new QVBoxLayout(GBZipDatei);
    zipLayout->setSpacing(2);
    zipLayout->setContentsMargins(8, 4, 8, 4);
    RBCreate = new QRadioButton(QStringLiteral("Datei &neu erstellen"), GBZipDatei);
    RBCreate->setObjectName(QStringLiteral("RBCreate"));
    RBUpdate = new QRadioButton(
        QStringLiteral("vorhandene Dateien\n&aktualisieren (ggf. hinzufügen)"), GBZipDatei);
    RBUpdate->setObjectName(QStringLiteral("RBUpdate"));
    CBVerify = new QCheckBox(QStringLiteral("... und dann verifizieren"), GBZipDatei);
    CBVerify->setObjectName(QStringLiteral("CBVerify"));
    CBVerify->setToolTip(
        QStringLiteral("Nach dem Sichern der Zip-Datei\nwerden alle aktualisierten/hinzugefügten\n"
                       "Dateien mit der Original-Datei verglichen."));
    zipLayout->addWidget(RBCreate);
    zipLayout->addWidget(RBUpdate);
    zipLayout->addWidget(CBVerify);
    layout->addWidget(GBZipDatei);

    GBOrdnerOptionen = new QGroupBox(QStringLiteral("Ordner-Optionen:"), side);
    GBOrdnerOptionen->setObjectName(QStringLiteral("GBOrdnerOptionen"));
    auto *folderLayout = new QVBoxLayout(GBOrdnerOptionen);
    folderLayout->setSpacing(2);
    folderLayout->setContentsMargins(8, 4, 8, 4);
    RBAlleDateien = new QRadioButton(QStringLiteral("A&lle Dateien (*.*)"), GBOrdnerOptionen);
    RBAlleDateien->setObjectName(QStringLiteral("RBAlleDateien"));
    RBPlatzhalter =
        new QRadioButton(QStringLiteral("Mit folgenden &Platzhaltern:"), GBOrdnerOptionen);
    RBPlatzhalter->setObjectName(QStringLiteral("RBPlatzhalter"));
    MmPlatzhalter = new QPlainTextEdit(GBOrdnerOptionen);
    MmPlatzhalter->setObjectName(QStringLiteral("MmPlatzhalter"));
    // Tab moves on to the next control; otherwise it would put a tab character into the wildcards.
    MmPlatzhalter->setTabChangesFocus(true);
    keepTabStopOnCheckedButton({RBCreate, RBUpdate});
    keepTabStopOnCheckedButton({RBAlleDateien, RBPlatzhalter});
    MmPlatzhalter->setMinimumHeight(44);
    // QPlainTextEdit has no signal for the end of editing, so eventFilter() watches for the loss
    // of focus instead.
    MmPlatzhalter->installEventFilter(this);
    auto *templateRow = new QHBoxLayout;
    createTemplateControls(GBOrdnerOptionen, *templateRow);
    CBRekursiv = new QCheckBox(QStringLiteral("&Mit Unterverzeichnissen"), GBOrdnerOptionen);
    CBRekursiv->setObjectName(QStringLiteral("CBRekursiv"));
    CBOrdnerKomplett = new QCheckBox(QStringLiteral("&Vollständige Pfadangaben"), GBOrdnerOptionen);
    CBOrdnerKomplett->setObjectName(QStringLiteral("CBOrdnerKomplett"));
    CBSysAndHidden =
        new QCheckBox(QStringLiteral("Auch &System- und\nversteckte Dateien"), GBOrdnerOptionen);
    CBSysAndHidden->setObjectName(QStringLiteral("CBSysAndHidden"));
    folderLayout->addWidget(RBAlleDateien);
    folderLayout->addWidget(RBPlatzhalter);
    folderLayout->addWidget(MmPlatzhalter, 1);
    folderLayout->addLayout(templateRow);
    folderLayout->addWidget(CBRekursiv);
    folderLayout->addWidget(CBOrdnerKomplett);
    folderLayout->addWidget(CBSysAndHidden);
    layout->addWidget(GBOrdnerOptionen, 1);

    GBDateiOptionen = new QGroupBox(QStringLiteral("Datei-Optionen:"), side);
    GBDateiOptionen->setObjectName(QStringLiteral("GBDateiOptionen"));
    auto *fileLayout = new QVBoxLayout(GBDateiOptionen);
    fileLayout->setContentsMargins(8, 4, 8, 4);
    CBDateiKomplett = new QCheckBox(QStringLiteral("&Vollständige Pfadangaben"), GBDateiOptionen);
    CBDateiKomplett->setObjectName(QStringLiteral("CBDateiKomplett"));
    fileLayout->addWidget(CBDateiKomplett);
    layout->addWidget(GBDateiOptionen);
    return side;
}

void SourcesPage::connectControls()
{
    // Commits the wildcards before the handler runs, because a click on a tool button or a menu
    // entry need not take the focus from the text box. Without it a handler could work with an
    // outdated folder or drop what was just typed.
    const auto onAction = [this](QAction *action, void (SourcesPage::*handler)()) {
        ErrorReport::connectAction(action, this, [this, handler] {
            CommitWildcards();
            (this->*handler)();
        });
    };
    onAction(AcQuellenAddPath, &SourcesPage::acQuellenAddPathExecute);
    onAction(AcQuellenAddFile, &SourcesPage::acQuellenAddFileExecute);
    onAction(AcQuellenAendern, &SourcesPage::acQuellenAendernExecute);
    onAction(AcQuellenEntfernen, &SourcesPage::acQuellenEntfernenExecute);

    // The handler is taken by value and copied into the inner lambda, as it has to live as long as
    // the connection.
    const auto onClick = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this,
                [handler] { ErrorReport::guard(handler); });
    };
    onClick(BtnPHAuswaehlen, [this] { btnPHAuswaehlenClick(); });
    onClick(BtnVorlageAusw, [this] { btnVorlageAuswClick(); });
    onClick(BtnVorlageEdit, [this] { editTemplates(false, true); });
    onClick(BtnVorlageNew, [this] { editTemplates(true, true); });
    connect(CBVorlagen, &QMenu::triggered, this, [this](QAction *item) {
        BtnVorlageAusw->setFocus();
        // The data of the item holds the bare wildcards that btnVorlageAuswClick() stored; the
        // caption also carries the name and doubled ampersands.
        applyTemplate(item->data().toString());
    });

    connect(TVQuellen, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { entrySelected(current); });
    // Subfolders are listed at this moment, not when the source is added, so a deep folder tree
    // costs nothing until it is opened.
    connect(TVQuellen, &QTreeWidget::itemExpanded, this, &SourcesPage::loadSubfolders);
    connect(TVQuellen, &TFileTreeView::filesAccepted, this, &SourcesPage::acceptFiles);

    // Radio buttons and the verify box mark the job modified always; check boxes only on change.
    connect(RBCreate, &QRadioButton::clicked, this, [this] {
        // clicked does not come from setChecked(), but it does come when the button was already
        // checked, so a repeated click marks the job as well.
        if (m_archiveJob && !m_filling) {
            m_archiveJob->CreateNew = true;
            setModified();
        }
    });
    connect(RBUpdate, &QRadioButton::clicked, this, [this] {
        if (m_archiveJob && !m_filling) {
            m_archiveJob->CreateNew = false;
            setModified();
        }
    });
    // Unlike clicked, toggled is also sent when ShowArchiveJob() sets the box, so m_filling has to
    // hold back the write.
    connect(CBVerify, &QCheckBox::toggled, this, [this](bool on) {
        if (m_archiveJob && !m_filling) {
            m_archiveJob->Verify = on;
            setModified();
        }
    });
    // editingFinished also comes when the field is left unchanged; the comparison keeps a mere
    // visit from marking the job as modified.
    connect(EdtZipBemerkung, &QLineEdit::editingFinished, this, [this] {
        if (m_archiveJob && !m_filling && m_archiveJob->Remark != EdtZipBemerkung->text()) {
            m_archiveJob->Remark = EdtZipBemerkung->text();
            setModified();
        }
    });

    // A switch between the two buttons sends toggled twice, and the half that goes off is ignored.
    // toggled is used so that the setChecked() in SyncWildcardMode() reaches the folder too.
    connect(RBAlleDateien, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        // Done even while filling, because the text box has to follow the button in either case.
        MmPlatzhalter->setEnabled(false);
        if (m_currentFolder && !m_filling) {
            m_currentFolder->AllFiles = true;
            setModified();
        }
    });
    connect(RBPlatzhalter, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        MmPlatzhalter->setEnabled(true);
        if (m_currentFolder && !m_filling) {
            m_currentFolder->AllFiles = false;
            setModified();
        }
    });
    // Connects a check box to a flag of the current folder, named by a member pointer. With
    // refresh set, the subfolder entries are reset too, which CBRekursiv needs because the tree
    // shows subfolders only for recursive sources.
    const auto folderFlag = [this](QCheckBox *box, bool TSourceFolder::*field, bool refresh) {
        connect(box, &QCheckBox::toggled, this, [this, field, refresh](bool on) {
            if (!m_currentFolder || m_filling || m_currentFolder->*field == on)
                return;
            // Stored before the refresh: RefreshSubfolders() reads the new value, and it may
            // select another entry, which fills the check boxes from the folder again.
            m_currentFolder->*field = on;
            if (refresh)
                RefreshSubfolders();
            setModified();
        });
    };
    folderFlag(CBSysAndHidden, &TSourceFolder::SysAndHidden, false);
    folderFlag(CBRekursiv, &TSourceFolder::Recursive, true);
    connect(CBOrdnerKomplett, &QCheckBox::toggled, this, [this](bool on) {
        if (m_currentFolder && !m_filling && m_currentFolder->FullPaths != on) {
            m_currentFolder->FullPaths = on;
            setModified();
        }
    });
    connect(CBDateiKomplett, &QCheckBox::toggled, this, [this](bool on) {
        if (m_currentFile && !m_filling && m_currentFile->FullPaths != on) {
            m_currentFile->FullPaths = on;
            setModified();
        }
    });
}

bool SourcesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MmPlatzhalter && event->type() == QEvent::FocusOut)
        CommitWildcards();
    // The event is passed on, so the text box still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

void SourcesPage::setModified()
{
    m_job.Modified = true;
}

// Shows another archive job, or none for null. The pointer is borrowed, and the folder that was
// current until now must still exist, because its wildcards are committed first.
void SourcesPage::ShowArchiveJob(TArchiveJob *archiveJob)
{
    CommitWildcards();
    m_filling = true;
    m_archiveJob = archiveJob;
    const bool shown = archiveJob != nullptr;
    for (QAction *action : {AcQuellenAddPath, AcQuellenAddFile})
        action->setEnabled(shown);
    GBZipDatei->setEnabled(shown);
    EdtZipBemerkung->setEnabled(shown);
    // Radio buttons of one group cannot all be unchecked while exclusive.
    for (QRadioButton *radio : {RBCreate, RBUpdate}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    if (shown) {
        (archiveJob->CreateNew ? RBCreate : RBUpdate)->setChecked(true);
        CBVerify->setChecked(archiveJob->Verify);
        EdtZipBemerkung->setText(archiveJob->Remark);
    } else {
        CBVerify->setChecked(false);
        EdtZipBemerkung->clear();
    }
    TVQuellen->setCanAcceptFiles(shown);
    // Reset before the rebuild because ShowFolderSource() and ShowFileSource() set and clear the
    // flag themselves. It is a plain bool, not a counter, so calls to them from inside a filling
    // section would end that section early.
    m_filling = false;
    RebuildSourcesTree();
}

void SourcesPage::RebuildSourcesTree()
{
    // Clears the wildcard box without saving it. ShowArchiveJob() has committed the text before;
    // another caller has to do the same.
    ShowFolderSource(nullptr);
    ShowFileSource(nullptr);
    TVQuellen->clear();
    if (!m_archiveJob)
        return;
    // Folders come first, then files. Entries added later are appended at the end whatever their
    // kind, so they can change place at the next rebuild.
    for (const auto &folder : m_archiveJob->Folders)
        addFolderEntry(folder.get());
    for (const auto &file : m_archiveJob->Files)
        addFileEntry(file.get());
}

// The entry keeps a plain pointer to a source that belongs to the archive job. The job's list
// holds smart pointers, so a growing list does not move the sources, but an entry must not be used
// once its source is removed.
QTreeWidgetItem *SourcesPage::addFolderEntry(TSourceFolder *source)
{
    auto *entry = new QTreeWidgetItem(TVQuellen, {source->Path});
    // Stored as void * because value<void *>() reads it back as exactly that type.
    entry->setData(0, SourceRole, QVariant::fromValue(static_cast<void *>(source)));
    entry->setData(0, KindRole, source->Kind);
    const bool exists = QFileInfo(folderPath(source->Path)).isDir();
    entry->setIcon(0, exists ? SourceIcons::folder(folderPath(source->Path))
                             : SourceIcons::missingFolder());
    setExpandButton(entry, *source);
    return entry;
}

QTreeWidgetItem *SourcesPage::addFileEntry(TSourceFile *source)
{
    auto *entry = new QTreeWidgetItem(TVQuellen, {source->Path});
    entry->setData(0, SourceRole, QVariant::fromValue(static_cast<void *>(source)));
    entry->setData(0, KindRole, source->Kind);
    entry->setIcon(0, QFileInfo::exists(source->Path) ? SourceIcons::file(source->Path)
                                                      : SourceIcons::missingFile());
    return entry;
}

// Puts an entry back to the state before its first expansion: the listed subfolders are deleted
// and loadSubfolders() will read them anew. The arrow is shown although there are no children yet,
// provided the source is recursive and has a visible subfolder. The current entry should not lie
// among the children, as they are deleted here.
void SourcesPage::setExpandButton(QTreeWidgetItem *entry, const TSourceFolder &source)
{
    // takeChildren() hands the items over to the caller, so they have to be deleted here.
    qDeleteAll(entry->takeChildren());
    entry->setData(0, LoadedRole, false);
    const bool expandable = source.Recursive && hasVisibleSubfolder(folderPath(source.Path));
    entry->setChildIndicatorPolicy(expandable ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void SourcesPage::loadSubfolders(QTreeWidgetItem *entry)
{
    // File entries have nothing to list, and a folder that was listed before keeps its children
    // when it is collapsed and expanded again.
    if (entry->data(0, KindRole).toInt() != FolderSourceKind || entry->data(0, LoadedRole).toBool())
        return;
    entry->setData(0, LoadedRole, true);
    // The path is put together from the texts of the entries, the full source path at the top and
    // plain names below. "/data", "docs" and "old" give "/data/docs/old/"; below the root, "" and
    // "etc" give "/etc/". The text of a top entry therefore has to be kept equal to its source's
    // path.
    QStringList parts;
    for (QTreeWidgetItem *item = entry; item; item = item->parent())
        parts.prepend(item->text(0));
    const QString folder = IncludeTrailingChar(parts.join(PathDelimiter), PathDelimiter);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const QString &name : visibleSubfolders(folder)) {
        auto *child = new QTreeWidgetItem(entry, {name});
        // A subfolder carries the pointer of its source, so selecting it shows and changes the
        // options of the whole source folder.
        child->setData(0, SourceRole, entry->data(0, SourceRole));
        child->setData(0, KindRole, FolderSourceKind);
        child->setData(0, LoadedRole, false);
        child->setIcon(0, SourceIcons::folder(folder + name));
        // Looks one level further down only to decide on the arrow; the children of this child are
        // added when it is expanded itself.
        child->setChildIndicatorPolicy(hasVisibleSubfolder(folder + name)
                                           ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    entry->sortChildren(0, Qt::AscendingOrder);
    QApplication::restoreOverrideCursor();
    TVQuellen->scrollToItem(entry);
}

// Finds the entry of the source itself. Subfolder entries carry the same pointer, so only
// top-level entries are compared; the current one is tried first to save the search. Returns null
// when the tree does not hold the source.
QTreeWidgetItem *SourcesPage::topLevelEntryOf(const TSourceFolder *source) const
{
    QTreeWidgetItem *current = TVQuellen->currentItem();
    if (current && !current->parent() && current->data(0, SourceRole).value<void *>() == source)
        return current;
    for (int i = 0; i < TVQuellen->topLevelItemCount(); ++i) {
        QTreeWidgetItem *entry = TVQuellen->topLevelItem(i);
        if (entry->data(0, SourceRole).value<void *>() == source)
            return entry;
    }
    return nullptr;
}

void SourcesPage::RefreshSubfolders()
{
    if (!m_currentFolder)
        return;
    if (QTreeWidgetItem *entry = topLevelEntryOf(m_currentFolder)) {
        // setExpandButton() deletes the subfolder entries, so a selection among them is moved up
        // to the source first. The current folder stays the same, because both entries carry the
        // same pointer.
        const bool wasCurrentBelow = TVQuellen->currentItem() && TVQuellen->currentItem()->parent();
        if (wasCurrentBelow)
            TVQuellen->setCurrentItem(entry);
        setExpandButton(entry, *m_currentFolder);
    }
}

void SourcesPage::selectEntry(QTreeWidgetItem *entry)
{
    // The tree takes the focus before the current entry changes, so a wildcard box that had the
    // focus commits its text to the folder it still shows.
    TVQuellen->setFocus();
    TVQuellen->setCurrentItem(entry);
}

void SourcesPage::entrySelected(QTreeWidgetItem *entry)
{
    // Has to come first: m_currentFolder still names the folder the text belongs to, and the calls
    // below replace both.
    CommitWildcards();
    if (!entry) {
        ShowFolderSource(nullptr);
        ShowFileSource(nullptr);
        return;
    }
    void *source = entry->data(0, SourceRole).value<void *>();
    // A subfolder entry also has the folder kind and so leads to its source folder.
    if (entry->data(0, KindRole).toInt() == FolderSourceKind)
        ShowFolderSource(static_cast<TSourceFolder *>(source));
    else
        ShowFileSource(static_cast<TSourceFile *>(source));
}

// Makes source the current folder and fills its options, or clears them for null. It does not save
// the wildcards shown before, so callers commit them first.
void SourcesPage::ShowFolderSource(TSourceFolder *source)
{
    // A folder and a file are not current together. The call with null does not call back, so the
    // two methods cannot recurse without end. It stands before m_filling is set because it leaves
    // the flag false.
    if (source)
        ShowFileSource(nullptr);
    m_filling = true;
    m_currentFolder = source;
    const bool shown = source != nullptr;
    // ShowFileSource() works out the same states from the same two pointers, so the result does
    // not depend on which of the two runs last.
    AcQuellenEntfernen->setEnabled(shown || m_currentFile);
    AcQuellenAendern->setEnabled(shown);
    GBOrdnerOptionen->setEnabled(shown);
    if (shown) {
        (source->AllFiles ? RBAlleDateien : RBPlatzhalter)->setChecked(true);
        // Set explicitly, because setChecked() on a button that is already checked sends no
        // toggled signal and the box would keep its old state.
        MmPlatzhalter->setEnabled(!source->AllFiles);
        MmPlatzhalter->setPlainText(source->Wildcards);
        CBSysAndHidden->setChecked(source->SysAndHidden);
        CBRekursiv->setChecked(source->Recursive);
        CBOrdnerKomplett->setChecked(source->FullPaths);
    } else {
        // Exclusive buttons cannot both be off, so exclusiveness is lifted for a moment, as in
        // ShowArchiveJob().
        for (QRadioButton *radio : {RBAlleDateien, RBPlatzhalter}) {
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
        MmPlatzhalter->clear();
        for (QCheckBox *box : {CBSysAndHidden, CBRekursiv, CBOrdnerKomplett})
            box->setChecked(false);
    }
    m_filling = false;
}

void SourcesPage::ShowFileSource(TSourceFile *source)
{
    if (source)
        ShowFolderSource(nullptr);
    m_filling = true;
    m_currentFile = source;
    GBDateiOptionen->setEnabled(source != nullptr);
    AcQuellenEntfernen->setEnabled(source || m_currentFolder);
    CBDateiKomplett->setChecked(source && source->FullPaths);
    // Only a folder source can be pointed to another place; a file source has to be removed and
    // added again.
    AcQuellenAendern->setEnabled(m_currentFolder != nullptr);
    m_filling = false;
}

// Writes the text box into the current folder if it differs, and does nothing without a folder. It
// is called from many places, often with nothing typed, so it must not mark an unchanged job.
void SourcesPage::CommitWildcards()
{
    if (!m_currentFolder)
        return;
    // The box shows lines with "\n"; the job keeps them joined by CR LF, as typed on Windows.
    const QString typed = MmPlatzhalter->toPlainText();
    // Both sides are compared with plain "\n". Stored "*.txt\r\n*.doc" equals the shown
    // "*.txt\n*.doc" and nothing is written; a third line typed by the user makes them differ, and
    // the whole text is stored with CR LF.
    if (QString(m_currentFolder->Wildcards).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) ==
        typed)
        return;
    m_currentFolder->Wildcards = QString(typed).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    setModified();
}

// Lets the text decide the mode: wildcards switch to RBPlatzhalter, while an empty box or one with
// nothing but blanks and line breaks switches to all files. The toggled handlers then store the
// choice in the folder.
void SourcesPage::SyncWildcardMode()
{
    if (!MmPlatzhalter->toPlainText().trimmed().isEmpty())
        RBPlatzhalter->setChecked(true);
    else
        RBAlleDateien->setChecked(true);
}

void SourcesPage::acceptFiles(const QStringList &paths)
{
    if (!m_archiveJob || paths.isEmpty())
        return;
    setModified();
    TVQuellen->setFocus();
    QTreeWidgetItem *first = nullptr;
    for (const QString &path : paths) {
        QTreeWidgetItem *entry = nullptr;
        // isDir() follows links, so a link to a folder becomes a folder source. A path that does
        // not exist is taken as a file and gets the icon of a missing one. Paths already among the
        // sources are added again.
        if (QFileInfo(path).isDir()) {
            auto folder = NewSourceFolder();
            folder->Path = path;
            entry = addFolderEntry(m_archiveJob->Folders.emplace_back(std::move(folder)).get());
        } else {
            auto file = NewSourceFile();
            file->Path = path;
            entry = addFileEntry(m_archiveJob->Files.emplace_back(std::move(file)).get());
        }
        if (!first)
            first = entry;
    }
    // There is a first entry, as an empty list has returned above. Of several new sources the
    // first one is selected.
    selectEntry(first);
}

void SourcesPage::acQuellenAddPathExecute()
{
    if (!m_archiveJob || !m_chooseFolder)
        return;
    const QString folder =
        m_chooseFolder(QStringLiteral("Wählen Sie einen Ordner aus:"), settings().QuellenDir);
    if (folder.isEmpty())
        return;
    // The chosen folder becomes the starting point of the next choice, here and in
    // acQuellenAendernExecute().
    settings().QuellenDir = folder;
    QTreeWidgetItem *entry =
        addFolderEntry(AddFolderSource(m_job, *m_archiveJob, folder, QString()));
    // On a hidden page the source is added, but neither focus nor selection moves.
    if (isVisible())
        selectEntry(entry);
}

void SourcesPage::acQuellenAddFileExecute()
{
    if (!m_archiveJob)
        return;
    FileChooser::Request request;
    request.mode = FileChooser::Mode::OpenFiles;
    request.title = QStringLiteral("Datei als Quelle auswählen ...");
    request.filters = {QStringLiteral("Alle Dateien (*)")};
    request.acceptLabel = QStringLiteral("Aus&wählen");
    request.rejectLabel = QStringLiteral("&Abbrechen");
    const QStringList files = FileChooser::choose(this, request);
    if (files.isEmpty())
        return;
    // Reached only with at least one file chosen, so a cancelled dialog leaves the job unmodified.
    setModified();
    QTreeWidgetItem *first = nullptr;
    for (const QString &path : files) {
        auto file = NewSourceFile();
        file->Path = path;
        QTreeWidgetItem *entry =
            addFileEntry(m_archiveJob->Files.emplace_back(std::move(file)).get());
        if (!first)
            first = entry;
    }
    selectEntry(first);
}

void SourcesPage::acQuellenAendernExecute()
{
    if (!m_currentFolder || !m_chooseFolder)
        return;
    const QString folder = m_chooseFolder(QStringLiteral("Wählen Sie einen anderen Ordner aus:"),
                                          settings().QuellenDir);
    if (folder.isEmpty())
        return;
    // Stored without the trailing delimiter, "/data/" as "/data", because loadSubfolders() joins
    // the parts with a delimiter of its own. The source object itself stays, and with it the
    // options and wildcards.
    m_currentFolder->Path = ExcludeTrailingChar(folder, PathDelimiter);
    m_currentFolder->IconIndex = -1;
    m_currentFolder->OpenIconIndex = -1;
    setModified();
    if (QTreeWidgetItem *entry = topLevelEntryOf(m_currentFolder)) {
        // Selecting the top entry runs entrySelected(), which sets m_currentFolder anew, so the
        // pointer is held in a local variable.
        TSourceFolder *source = m_currentFolder;
        // The selection may be on a subfolder, whose entry setExpandButton() deletes further down,
        // so it moves to the top first.
        TVQuellen->setCurrentItem(entry);
        entry->setText(0, source->Path);
        const bool exists = QFileInfo(folderPath(source->Path)).isDir();
        entry->setIcon(0, exists ? SourceIcons::folder(folderPath(source->Path))
                                 : SourceIcons::missingFolder());
        setExpandButton(entry, *source);
    }
}

// Removes the source that is current. With a subfolder selected this is its whole source folder,
// not just the subfolder. An answer other than Yes changes nothing.
void SourcesPage::acQuellenEntfernenExecute()
{
    if (m_currentFolder) {
        if (m_dlgQuDelete->ExecuteFmt({m_currentFolder->Path}) != TExtDialog::mrYes)
            return;
        // Kept in a local variable, because clearing the selection runs entrySelected(), which
        // commits the wildcards and sets m_currentFolder to null.
        TSourceFolder *source = m_currentFolder;
        QTreeWidgetItem *entry = topLevelEntryOf(source);
        TVQuellen->setCurrentItem(nullptr);
        delete entry;
        ShowFolderSource(nullptr);
        // Comes last, when neither an entry of the tree nor m_currentFolder refers to the source
        // any more.
        RemoveFolderSource(m_archiveJob, source);
        setModified();
    } else if (m_currentFile) {
        if (m_dlgQuDelete->ExecuteFmt({m_currentFile->Path}) != TExtDialog::mrYes)
            return;
        TSourceFile *source = m_currentFile;
        // File entries have no children, so the current item is the entry of the file itself.
        QTreeWidgetItem *entry = TVQuellen->currentItem();
        TVQuellen->setCurrentItem(nullptr);
        ShowFileSource(nullptr);
        RemoveFileSource(m_archiveJob, source);
        delete entry;
        setModified();
    }
}

void SourcesPage::btnVorlageAuswClick()
{
    // Filled anew at each click, because the templates may have been edited since the last one.
    CBVorlagen->clear();
    const QString shown = MmPlatzhalter->toPlainText();
    QAction *match = nullptr;
    for (const QString &line : settings().Templates) {
        const QString wildcards = templateWildcards(line);
        // "&" is drawn as it is, not as an accelerator.
        QString caption = templateName(line) + QStringLiteral(" (") + wildcards + u')';
        QAction *item = CBVorlagen->addAction(caption.replace(u'&', QStringLiteral("&&")));
        item->setData(wildcards);
        // Marks the first template whose wildcards equal the text in the box exactly; with two
        // equal templates the later one is not marked.
        if (!match && wildcards == shown)
            match = item;
    }
    CBVorlagen->setActiveAction(match);
    // Opens at the lower edge of the button. With a match, Qt places the menu so that the matching
    // item lies at this point; with null it starts there with its top.
    CBVorlagen->popup(BtnVorlageAusw->mapToGlobal(QPoint(0, BtnVorlageAusw->height())), match);
}

void SourcesPage::applyTemplate(const QString &wildcards)
{
    if (!m_currentFolder)
        return;
    MmPlatzhalter->setPlainText(wildcards);
    // Changing the text by code moves no focus, so the commit is made by hand. A template without
    // wildcards then leads to all files in SyncWildcardMode().
    CommitWildcards();
    SyncWildcardMode();
}

// Opens the template dialog, with the shown wildcards as the start of a new template when create
// is set. With syncMode false the choice between all files and wildcards is left as it is.
void SourcesPage::editTemplates(bool create, bool syncMode)
{
    CommitWildcards();
    QString wildcards = create ? MmPlatzhalter->toPlainText() : QString();
    (void)m_dlgVorlagen->Execute(m_currentFolder ? m_currentFolder->Path : QString(), wildcards,
                                 create);
    // The text decides here, not the result of the dialog. If a new template is given up and the
    // text comes back unchanged, CommitWildcards() finds no difference and the job is not marked.
    if (m_currentFolder && !wildcards.isEmpty()) {
        MmPlatzhalter->setPlainText(wildcards);
        CommitWildcards();
    }
    if (syncMode && m_currentFolder)
        SyncWildcardMode();
}

// Lets the user pick file types found in the source folder. The dialog works on copies of path,
// wildcards and subfolder choice, so cancelling leaves the folder as it was.
void SourcesPage::btnPHAuswaehlenClick()
{
    if (!m_currentFolder)
        return;
    CommitWildcards();
    TSourceFolder *source = m_currentFolder;
    QString folder = source->Path;
    QString wildcards = source->Wildcards;
    bool subfolders = CBRekursiv->isChecked();
    if (!m_dlgSelectTyps->Execute(folder, wildcards, CountSubfolders(folderPath(folder)) > 0,
                                  subfolders))
        return;
    MmPlatzhalter->setPlainText(wildcards);
    CommitWildcards();
    SyncWildcardMode();
    // A changed value goes through the handler of the box, which stores it in the folder and
    // resets the subfolder entries.
    CBRekursiv->setChecked(subfolders);
    setModified();
    // A different folder chosen in the dialog is a question of its own: after No the source keeps
    // its path, but the new wildcards and the subfolder choice stay.
    if (folder == source->Path ||
        m_dlgQuOrdnerChanged->ExecuteFmt({source->Path, folder}) != TExtDialog::mrYes)
        return;
    source->Path = folder;
    source->IconIndex = -1;
    source->OpenIconIndex = -1;
    // The text is brought into line with the path because loadSubfolders() builds the paths from
    // it.
    if (QTreeWidgetItem *entry = topLevelEntryOf(source))
        entry->setText(0, folder);
    // Drops the subfolders listed for the old path; it needs the new path to be stored already.
    RefreshSubfolders();
}
