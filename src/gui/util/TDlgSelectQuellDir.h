#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// Lets the user pick the source folder of an archive's folder when several folders of the
// machine fit it. Created once and reused.
class TDlgSelectQuellDir : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgSelectQuellDir(QWidget *parent = nullptr);

    // The index of the chosen candidate, or -1 on Cancel.
    int Execute(const QString &pathPart, const QStringList &candidates);

private:
    int markedRow() const;
    void lbFoldersChange();
    void btnShowClick();

    // Found by these names as object names, too (tests).
    QLabel *LbInfo = nullptr;
    QListWidget *LbFolders = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnShow = nullptr;
};
