#pragma once

#include "core/settings/FileTypeSurvey.h"
#include "core/util/BackgroundWork.h"
#include "gui/settings/FileTypeListModel.h"

#include <QDialog>

#include <functional>

class ElidedLabel;
class FileTypeScanTask;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeView;
class SurveyFilesModel;
class TFrmStatus;

// "Platzhalter für Datei-Typen auswählen ...": lists the extensions present in a folder with
// their descriptions and file counts, shows the files of one type and turns the checked types
// into a wildcard text. The folder is scanned on a thread of its own with its progress in the
// status window; Escape or "Abbrechen" during a scan stops it and leaves the lists as they were.
class TDlgSelectTyps : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgSelectTyps(QWidget *parent = nullptr);
    ~TDlgSelectTyps() override;

    // folder, wildcards: in, and out on OK (the folder with any change made here, the
    // wildcards as the result box shows them). includeSubfolders: in, and on OK out when the
    // switch could be used. Returns true on OK; Cancel changes nothing.
    bool Execute(QString &folder, QString &wildcards, bool folderChangeAllowed,
                 bool &includeSubfolders);

    // (prompt, start folder) -> chosen folder with trailing separator, empty when cancelled.
    using FolderChooser = std::function<QString(const QString &prompt, const QString &start)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    void setTypeLookup(FileTypeLookup lookup);

    bool isScanning() const;

    void reject() override;

signals:
    // A load ended: with the new lists, or (cancelled) with the lists as they were.
    void loadFinished(bool completed);
    // The files list shows the files of the type chosen last.
    void filesListed();

private:
    void load();
    void scanFinished();
    void buildResult();
    void setScanning(bool scanning);
    void lvSuffixSelectItem(const QModelIndex &current);
    void btnSelectDirClick();
    void btnAlleClick();

    FileTypeSurvey m_survey;
    QStringList m_incoming;
    QString m_folder;
    // What the lists show: restored when a scan is cancelled.
    QString m_shownFolder;
    bool m_shownSubDirs = false;
    FolderChooser m_chooseFolder;
    FileTypeScanTask *m_scan = nullptr;
    TFrmStatus *m_status = nullptr;
    FileTypeListModel *m_typeModel = nullptr;
    SurveyFilesModel *m_filesModel = nullptr;
    // The files of a type are listed off the window's thread: a large tree takes seconds.
    std::vector<SurveyFile> m_listedFiles; // written by that thread until it ends
    BackgroundWork m_fileListing{this};

    // Found by these names as object names, too (tests).
    ElidedLabel *TxtDirPath = nullptr;
    QPushButton *BtnSelectDir = nullptr;
    QCheckBox *CBSubDirs = nullptr;
    QTreeView *LVSuffix = nullptr;
    QTreeView *LVDateien = nullptr;
    QLabel *LbDateien = nullptr;
    QPlainTextEdit *TBSuffixes = nullptr;
    QPushButton *BtnAlle = nullptr;
    QDialogButtonBox *Buttons = nullptr;
};
