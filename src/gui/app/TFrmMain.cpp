#include "gui/app/TFrmMain.h"

#include "core/model/JobFile.h"
#include "core/settings/TSettings.h"
#include "core/util/PathUtils.h"
#include "gui/app/ErrorReport.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QAction *makeAction(QObject *owner, const QString &caption, const QString &hint = {},
                    const QIcon &icon = {})
{
    auto *action = new QAction(icon, caption, owner);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(QString(hint).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    return action;
}

QLabel *valueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent), m_messages(this)
{
    setMinimumSize(800, 570);
    createActions();
    createMenus();

    auto *toolBar = addToolBar(QStringLiteral("Datei"));
    toolBar->setObjectName(QStringLiteral("TBDatei"));
    toolBar->setMovable(false);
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
    Splitter->addWidget(createLeftSide());
    createPages();
    Splitter->addWidget(PCRegister);
    Splitter->setStretchFactor(0, 35);
    Splitter->setStretchFactor(1, 65);
    layout->addWidget(Splitter, 1);
    setCentralWidget(central);
    connectActions();
    ResetWindow();
}

void TFrmMain::connectActions()
{
    const auto guarded = [this](QAction *action, void (TFrmMain::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { ErrorReport::guard([&] { (this->*handler)(); }); });
    };
    guarded(AcDateiNeu, &TFrmMain::AcDateiNeuExecute);
    guarded(AcDateiOeffnen, &TFrmMain::AcDateiOeffnenExecute);
    connect(AcDateiSpeichern, &QAction::triggered, this,
            [this] { ErrorReport::guard([this] { (void)SaveJob(m_job.Unnamed); }); });
    connect(AcDateiSpeichernUnter, &QAction::triggered, this,
            [this] { ErrorReport::guard([this] { (void)SaveJob(true); }); });
    connect(AcDateiBeenden, &QAction::triggered, this, &QWidget::close);
    connect(EdtDateiBemerkung, &QLineEdit::textEdited, this, [this] { m_job.Modified = true; });
}

void TFrmMain::ResetWindow()
{
    ResetJob(m_job);
    ZipMode = false;
    LVZipDateien->clear();
    EdtDateiBemerkung->clear();
    showJobLayout();
    updateCaptionAndName();
}

void TFrmMain::showJobLayout()
{
    LbDateiArt->setText(QStringLiteral("PWK-Datei:"));
    PCRegister->setTabVisible(PCRegister->indexOf(TSQuellen), true);
    PCRegister->setTabVisible(PCRegister->indexOf(TSProtokoll), true);
    PCRegister->setTabVisible(PCRegister->indexOf(TSInhalt), false);
    PCRegister->setCurrentWidget(TSQuellen);
    MenuInhalt->setEnabled(false);
    for (QAction *save : {AcDateiSpeichern, AcDateiSpeichernUnter})
        save->setEnabled(true);
    MenuZipArchive->setEnabled(true);
    MenuQuellen->setEnabled(true);
}

void TFrmMain::updateCaptionAndName()
{
    TxtDateiName->setText(m_job.FileName);
}

void TFrmMain::fillArchiveList()
{
    LVZipDateien->clear();
    for (const auto &archiveJob : m_job.ArchiveJobs) {
        auto *item = new QTreeWidgetItem(LVZipDateien, {archiveJob->ZipName, archiveJob->TargetDir});
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(archiveJob.get())));
    }
    LVZipDateien->resizeColumnToContents(0);
}

bool TFrmMain::OpenFileInWindow(const QString &path)
{
    ResetWindow();
    const SplitPathResult parts = SplitPath(path);
    Settings().FileDir = parts.folder;
    m_job.FileName = parts.name;
    updateCaptionAndName();

    const JobFileLoad result = LoadJobFile(m_job, path);
    if (result == JobFileLoad::NewerVersion) {
        (void)m_messages.MsgWrongVersion.Execute();
        return false;
    }
    if (result == JobFileLoad::ReadError)
        (void)m_messages.MsgReadError.ExecuteFmt({path});
    EdtDateiBemerkung->setText(m_job.Remark);
    fillArchiveList();
    return result == JobFileLoad::Loaded;
}

bool TFrmMain::SaveJob(bool askForName)
{
    if (askForName || m_job.Unnamed) {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Speichern unter ..."), Settings().FileDir,
            QStringLiteral("Packwart-Dateien (*.pwk);;Alle Dateien (*)"));
        if (path.isEmpty())
            return false;
        QString chosen = path;
        if (QFileInfo(chosen).suffix().isEmpty())
            chosen += QStringLiteral(".pwk");
        const SplitPathResult parts = SplitPath(chosen);
        Settings().FileDir = parts.folder;
        m_job.FileName = parts.name;
        m_job.Unnamed = false;
        updateCaptionAndName();
    }
    m_job.Remark = EdtDateiBemerkung->text();
    WriteJobFile(m_job, IncludeTrailingChar(Settings().FileDir, PathDelimiter) + m_job.FileName);
    return true;
}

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
    default:
        return false;
    }
}

void TFrmMain::AcDateiNeuExecute()
{
    if (AskSaveChanges(QStringLiteral("Neue Datei ...")))
        ResetWindow();
}

void TFrmMain::AcDateiOeffnenExecute()
{
    if (!AskSaveChanges(QStringLiteral("Datei öffnen ...")))
        return;
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Öffnen ..."), Settings().FileDir,
        QStringLiteral("Packwart-Dateien (*.pwk);;Alle Dateien (*)"));
    if (!path.isEmpty())
        (void)OpenFileInWindow(path);
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    ErrorReport::guard([&] { mayClose = AskSaveChanges(QStringLiteral("Programm beenden ...")); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void TFrmMain::BringToFront()
{
    if (isHidden())
        show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TFrmMain::createActions()
{
    QStyle *s = style();
    AcDateiNeu = makeAction(this, QStringLiteral("&Neu ..."), QStringLiteral("Neue Packwart-Datei erstellen"),
                            s->standardIcon(QStyle::SP_FileIcon));
    AcDateiOeffnen = makeAction(this, QStringLiteral("&Öffnen ..."),
                                QStringLiteral("Vorhandenen Packwart-Datei öffnen"),
                                s->standardIcon(QStyle::SP_DialogOpenButton));
    AcDateiSpeichern = makeAction(this, QStringLiteral("&Speichern"),
                                  QStringLiteral("Daten mit dem aktuellen\nNamen speichern"),
                                  s->standardIcon(QStyle::SP_DialogSaveButton));
    AcDateiSpeichernUnter = makeAction(this, QStringLiteral("Speichern &unter ..."),
                                       QStringLiteral("Daten unter einem\nneuen Namen speichern"),
                                       s->standardIcon(QStyle::SP_DriveFDIcon));
    AcDateiBeenden = makeAction(this, QStringLiteral("&Beenden"), QStringLiteral("Programm beenden"),
                                s->standardIcon(QStyle::SP_DialogCloseButton));

    AcZipHinzufuegen = makeAction(this, QStringLiteral("&Hinzufügen ..."),
                                  QStringLiteral("Fügt ein neues Zip-Archiv hinzu"),
                                  s->standardIcon(QStyle::SP_FileDialogNewFolder));
    AcZipDirNeuA = makeAction(this, QStringLiteral("Anderer Ziel-&Ordner für alle Zip-Archive ..."),
                              QStringLiteral("Für alle Zip-Archiv kann ein\nanderer Ziel-Ordner ausgewäht werden."),
                              s->standardIcon(QStyle::SP_DirIcon));
    AcZipDirNeuE = makeAction(this, QStringLiteral("A&nderen Ziel-Ordner wählen ..."),
                              QStringLiteral("Für das ausgewählte Zip-Archiv kann\nein anderer Ziel-Ordner ausgewäht werden."),
                              s->standardIcon(QStyle::SP_DirOpenIcon));
    AcZipEntfernen = makeAction(this, QStringLiteral("&Entfernen"),
                                QStringLiteral("Entfernt den markierten Eintrag\nund alle dazugehörenden Informationen"),
                                s->standardIcon(QStyle::SP_TrashIcon));
    AcZipAlle = makeAction(this, QStringLiteral("&Alle Zip-Archive erstellen/aktualisieren"),
                           QStringLiteral("Alle Zip-Archive erstellen/aktualisieren"),
                           s->standardIcon(QStyle::SP_MediaSeekForward));
    AcZipEinzeln = makeAction(this, QStringLiteral("Einzelnes &Zip-Archiv erstellen/aktualisieren"),
                              QStringLiteral("Ausgewähltes Zip-Archiv erstellen/aktualisieren"),
                              s->standardIcon(QStyle::SP_MediaPlay));

    AcQuellenAddPath = makeAction(this, QStringLiteral("&Ordner hinzufügen ..."),
                                  QStringLiteral("Hinzufügen eines Ordners\nzu den Quellen"),
                                  s->standardIcon(QStyle::SP_DirIcon));
    AcQuellenAddFile = makeAction(this, QStringLiteral("&Datei hinzufügen ..."),
                                  QStringLiteral("Hinzufügen einer oder mehrerer\nDateien zu den Quellen"),
                                  s->standardIcon(QStyle::SP_FileIcon));
    AcQuellenAendern = makeAction(this, QStringLiteral("Ordner &ändern ..."),
                                  QStringLiteral("Anderen Ordner als Quelle wählen\n(Optionen bleiben erhalten)"),
                                  s->standardIcon(QStyle::SP_DirLinkIcon));
    AcQuellenEntfernen = makeAction(this, QStringLiteral("&Entfernen"),
                                    QStringLiteral("Entfernt dern markierten Eintrag"),
                                    s->standardIcon(QStyle::SP_TrashIcon));

    AcExtrasVorlagen = makeAction(this, QStringLiteral("&Vorlagen ..."));
    AcExtrasOptionen = makeAction(this, QStringLiteral("&Optionen ..."));
    AcHilfeDirekt = makeAction(this, QStringLiteral("Direkte &Hilfe ..."));
    AcHilfeThemen = makeAction(this, QStringLiteral("Hilfe-&Themen ..."));
    AcHilfeInfos = makeAction(this, QStringLiteral("&Infos ..."));

    // What is not built yet stays visibly disabled rather than pretending to work.
    for (QAction *pending : {AcZipHinzufuegen, AcZipDirNeuA, AcZipDirNeuE, AcZipEntfernen, AcZipAlle,
                             AcZipEinzeln, AcQuellenAddPath, AcQuellenAddFile, AcQuellenAendern,
                             AcQuellenEntfernen, AcExtrasVorlagen, AcExtrasOptionen, AcHilfeDirekt,
                             AcHilfeThemen})
        pending->setEnabled(false);
}

void TFrmMain::createMenus()
{
    MenuDatei = menuBar()->addMenu(QStringLiteral("&Datei"));
    MenuDatei->addActions({AcDateiNeu, AcDateiOeffnen, AcDateiSpeichern, AcDateiSpeichernUnter});
    MenuDatei->addSeparator();
    MenuDatei->addAction(AcDateiBeenden);

    MenuZipArchive = menuBar()->addMenu(QStringLiteral("&Zip-Archive"));
    MenuZipArchive->addActions({AcZipHinzufuegen, AcZipDirNeuA, AcZipDirNeuE, AcZipEntfernen});
    MenuZipArchive->addSeparator();
    MenuZipArchive->addActions({AcZipAlle, AcZipEinzeln});

    MenuQuellen = menuBar()->addMenu(QStringLiteral("&Quellen"));
    MenuQuellen->addActions({AcQuellenAddPath, AcQuellenAddFile, AcQuellenAendern});
    MenuQuellen->addSeparator();
    MenuQuellen->addAction(AcQuellenEntfernen);

    MenuInhalt = menuBar()->addMenu(QStringLiteral("Aktueller &Inhalt"));
    MenuInhalt->setEnabled(false);

    MenuExtras = menuBar()->addMenu(QStringLiteral("&Extras"));
    MenuExtras->addActions({AcExtrasVorlagen, AcExtrasOptionen});

    MenuHilfe = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    MenuHilfe->addActions({AcHilfeDirekt, AcHilfeThemen, AcHilfeInfos});
}

QWidget *TFrmMain::createTopBar()
{
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    LbDateiArt = new QLabel(QStringLiteral("PWK-Datei:"), bar);
    TxtDateiName = valueLabel(bar);
    QFont bold = TxtDateiName->font();
    bold.setBold(true);
    TxtDateiName->setFont(bold);
    auto *remarkLabel = new QLabel(QStringLiteral("&Bemerkungen:"), bar);
    remarkLabel->setObjectName(QStringLiteral("LbDateiBemerkung"));
    EdtDateiBemerkung = new QLineEdit(bar);
    remarkLabel->setBuddy(EdtDateiBemerkung);
    layout->addWidget(LbDateiArt);
    layout->addWidget(TxtDateiName, 1);
    layout->addSpacing(12);
    layout->addWidget(remarkLabel);
    layout->addWidget(EdtDateiBemerkung, 2);
    return bar;
}

QWidget *TFrmMain::createLeftSide()
{
    auto *left = new QWidget(this);
    left->setMinimumWidth(266);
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
    LVZipDateien->setSortingEnabled(false);
    LVZipDateien->header()->setSectionsClickable(false);
    layout->addWidget(LVZipDateien, 1);

    layout->addWidget(createDateSuffixControls());
    layout->addWidget(createFolderLabels());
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

QWidget *TFrmMain::createDateSuffixControls()
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    CBAutoName = new QCheckBox(QStringLiteral("Ordnername automatisch erweitern mit ..."), box);
    layout->addWidget(CBAutoName);

    PnAutoName = new QWidget(box);
    auto *row = new QHBoxLayout(PnAutoName);
    row->setContentsMargins(20, 0, 0, 0);
    CBAutoTrenner = new QCheckBox(QStringLiteral("Trenner:"), PnAutoName);
    CobAutoTrenner = new QComboBox(PnAutoName);
    CobAutoTrenner->addItems({QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("\\"),
                              QStringLiteral("#"), QStringLiteral("+"), QStringLiteral("~"),
                              QStringLiteral("!"), QStringLiteral("|"), QStringLiteral("<"),
                              QStringLiteral(">")});
    auto *dateLabel = new QLabel(QStringLiteral("Tagesdatum:"), PnAutoName);
    CBAutoFormat = new QComboBox(PnAutoName);
    CBAutoFormat->addItems({QStringLiteral("JJMMTT"), QStringLiteral("TTMMJJ"), QStringLiteral("JJTTMM"),
                            QStringLiteral("MMTTJJ")});
    dateLabel->setBuddy(CBAutoFormat);
    row->addWidget(CBAutoTrenner);
    row->addWidget(CobAutoTrenner);
    row->addSpacing(8);
    row->addWidget(dateLabel);
    row->addWidget(CBAutoFormat);
    row->addStretch(1);
    layout->addWidget(PnAutoName);
    box->setEnabled(false);
    return box;
}

QWidget *TFrmMain::createFolderLabels()
{
    PnZipArchiv = new QWidget(this);
    auto *form = new QFormLayout(PnZipArchiv);
    form->setContentsMargins(0, 4, 0, 0);
    TxtAktZipOrdner = valueLabel(PnZipArchiv);
    TxtLastZipOrdner = valueLabel(PnZipArchiv);
    TxtLastZipUpdate = valueLabel(PnZipArchiv);
    form->addRow(QStringLiteral("Aktueller Ziel-Ordner:"), TxtAktZipOrdner);
    form->addRow(QStringLiteral("Letzte Sicherung nach:"), TxtLastZipOrdner);
    form->addRow(QStringLiteral("Letzte Sicherung um:"), TxtLastZipUpdate);
    PnZipArchiv->setEnabled(false);
    return PnZipArchiv;
}

void TFrmMain::createPages()
{
    PCRegister = new QTabWidget(this);
    PCRegister->setObjectName(QStringLiteral("PCRegister"));
    TSQuellen = new QWidget(PCRegister);
    TSInhalt = new QWidget(PCRegister);
    TSProtokoll = new QWidget(PCRegister);
    PCRegister->addTab(TSQuellen, QStringLiteral("Quellen"));
    PCRegister->addTab(TSInhalt, QStringLiteral("Aktueller Inhalt"));
    PCRegister->addTab(TSProtokoll, QStringLiteral("Protokoll"));
    PCRegister->setTabVisible(PCRegister->indexOf(TSInhalt), false);
}
