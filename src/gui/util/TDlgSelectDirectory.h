#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDirTreeView;

// The program's folder selection dialog; see SelectDirectory.
class TDlgSelectDirectory : public QDialog
{
    Q_OBJECT

public:
    // prompt: may span several lines (CR, LF or CR LF). newFolderAllowed shows BtnCreate.
    TDlgSelectDirectory(const QString &prompt, bool newFolderAllowed, QWidget *parent = nullptr);

    // Starts on the folder, or on its deepest parent that exists, with the keyboard in the path
    // field, where a path can be typed on at once.
    void setStartFolder(const QString &folder);

    // The folder selected in the tree, with trailing separator; empty when there is none.
    QString selectedFolder() const;

private:
    // "&Neues Verzeichnis anlegen ...": asks for a name and creates that folder inside the
    // selected one.
    void btnCreateClick();
    void dirTreeView1Change();
    // The path field: the tree follows what is typed, as far as those folders exist.
    void edtPfadEdited(const QString &text);
    // The folder the path field names, with trailing separator, when it exists; else empty.
    QString typedFolder() const;

    bool m_typing = false; // the tree follows the path field, not the other way round

    // Found by these names as object names, too (tests).
    QLabel *LbInfo = nullptr;
    QLineEdit *EdtPfad = nullptr;
    TDirTreeView *DirTreeView1 = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnCreate = nullptr;
};

// Lets the user choose a folder. folder: the start folder; on OK it becomes the chosen folder
// with trailing separator and the result is true; otherwise it stays as it was.
bool SelectDirectory(const QString &prompt, QString &folder, bool newFolderAllowed = false);
