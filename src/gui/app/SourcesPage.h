#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QToolBar;
class QTreeWidgetItem;
class TFileTreeView;
struct TArchiveJob;
struct TBackupJob;
struct TSourceFile;
struct TSourceFolder;
class TExtDialog;
class TDlgSelectTyps;
class TDlgVorlagen;

// The page "Quellen": the sources of the current archive job with their options, the archive
// job's group "Zip-Datei:" and its remark. Every change of a control goes at once into the model
// and marks the job modified; filling the controls from the model never does.
class SourcesPage : public QWidget
{
    Q_OBJECT

public:
    SourcesPage(TBackupJob &job, QWidget *parent = nullptr);

    // Folder choice used by the add and change actions (prompt, start folder) -> chosen folder
    // with trailing separator, or empty when cancelled.
    using FolderChooser = std::function<QString(const QString &prompt, const QString &start)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // Shows the archive job (or none): zip group, remark, and the rebuilt sources tree.
    void ShowArchiveJob(TArchiveJob *archiveJob);
    void ShowFolderSource(TSourceFolder *source);
    void ShowFileSource(TSourceFile *source);
    // Takes over pending edits of the wildcards box.
    void CommitWildcards();
    void RefreshSubfolders();
    void SyncWildcardMode();

    TSourceFolder *CurrentFolder() const { return m_currentFolder; }
    TSourceFile *CurrentFile() const { return m_currentFile; }

    // Adds the dropped paths as sources, as a drop on the tree does.
    void acceptFiles(const QStringList &paths);

    // Puts the page's actions into the menu "Quellen": add and change, then apart from them remove.
    void addActionsTo(QMenu &menu) const;

    // The templates dialog on the current folder source, as "Vorlagen ..." of the menu
    // "Extras" opens it; syncMode sets the radio buttons afterwards, as the page's buttons do.
    void editTemplates(bool create, bool syncMode);
    // The file-type survey the page and the templates dialog open.
    TDlgSelectTyps &typeSurvey() const { return *m_dlgSelectTyps; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    QWidget *createTreeSide();
    QWidget *createOptionsSide();
    void connectControls();

    void RebuildSourcesTree();
    QTreeWidgetItem *addFolderEntry(TSourceFolder *source);
    QTreeWidgetItem *addFileEntry(TSourceFile *source);
    QTreeWidgetItem *topLevelEntryOf(const TSourceFolder *source) const;
    void setExpandButton(QTreeWidgetItem *entry, const TSourceFolder &source);
    void loadSubfolders(QTreeWidgetItem *entry);
    void selectEntry(QTreeWidgetItem *entry);
    void entrySelected(QTreeWidgetItem *entry);

    void acQuellenAddPathExecute();
    void acQuellenAddFileExecute();
    void acQuellenAendernExecute();
    void acQuellenEntfernenExecute();
    void setModified();
    void createTemplateControls(QWidget *parent, QHBoxLayout &row);
    void btnPHAuswaehlenClick();
    void btnVorlageAuswClick();
    void applyTemplate(const QString &wildcards);

    // Each control carries its member's name as object name, so that it can be found by it.
    QAction *AcQuellenAddPath = nullptr;
    QAction *AcQuellenAddFile = nullptr;
    QAction *AcQuellenAendern = nullptr;
    QAction *AcQuellenEntfernen = nullptr;

    TFileTreeView *TVQuellen = nullptr;
    QGroupBox *GBZipDatei = nullptr;
    QRadioButton *RBCreate = nullptr;
    QRadioButton *RBUpdate = nullptr;
    QCheckBox *CBVerify = nullptr;
    QGroupBox *GBOrdnerOptionen = nullptr;
    QRadioButton *RBAlleDateien = nullptr;
    QRadioButton *RBPlatzhalter = nullptr;
    QPlainTextEdit *MmPlatzhalter = nullptr;
    QPushButton *BtnPHAuswaehlen = nullptr;
    QPushButton *BtnVorlageAusw = nullptr;
    QMenu *CBVorlagen = nullptr;
    QToolButton *BtnVorlageEdit = nullptr;
    QToolButton *BtnVorlageNew = nullptr;
    QCheckBox *CBRekursiv = nullptr;
    QCheckBox *CBOrdnerKomplett = nullptr;
    QCheckBox *CBSysAndHidden = nullptr;
    QGroupBox *GBDateiOptionen = nullptr;
    QCheckBox *CBDateiKomplett = nullptr;
    QLineEdit *EdtZipBemerkung = nullptr;

    TBackupJob &m_job;
    TArchiveJob *m_archiveJob = nullptr;
    TSourceFolder *m_currentFolder = nullptr;
    TSourceFile *m_currentFile = nullptr;
    bool m_filling = false; // controls are being filled from the model
    FolderChooser m_chooseFolder;
    TExtDialog *m_dlgQuDelete = nullptr;
    TExtDialog *m_dlgQuOrdnerChanged = nullptr;
    TDlgSelectTyps *m_dlgSelectTyps = nullptr;
    TDlgVorlagen *m_dlgVorlagen = nullptr;
};
