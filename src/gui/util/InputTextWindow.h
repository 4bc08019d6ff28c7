#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The window of the text input dialog: prompt, one edit, "OK" and "Abbrechen".
class InputTextWindow : public QDialog
{
    Q_OBJECT

public:
    InputTextWindow(const QString &caption, const QString &prompt, const QString &value,
                    int maxLength, int minWidth, QWidget *parent);

    QString text() const;

private:
    void updateOkButton();
    int clientWidth(const QString &caption, const QString &prompt, int minWidth) const;

    QLineEdit *m_edit = nullptr;
    QPushButton *m_okButton = nullptr;
};
