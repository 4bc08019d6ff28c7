#pragma once

#include <QDialog>

class QPlainTextEdit;

// Shows the comment of an archive, read only, and copies it to the clipboard.
class TDlgKommentar : public QDialog
{
    Q_OBJECT

public:
    // Its placement is restored on creation and kept on destruction, under "DlgKommentar".
    explicit TDlgKommentar(QWidget *parent = nullptr);
    ~TDlgKommentar() override;

    // Shows the comment of the archive at that path modally.
    void Execute(const QString &comment, const QString &archivePath);

private:
    QPlainTextEdit *Memo1 = nullptr;
};
