#pragma once

#include "core/zip/UnzipCallbacks.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the password of an encrypted entry. A password given with "Alle" is used for the
// further entries of the same extraction without asking. Created once and reused.
class TDlgPassword : public QDialog
{
    Q_OBJECT

public:
    enum class Attempt
    {
        First,      // the entry's password is asked for the first time
        AfterWrong, // the password given for the entry was wrong
    };

    explicit TDlgPassword(QWidget *parent = nullptr);

    // maxLength: the longest password taken (0: no limit). On Given, password holds it.
    PasswordAnswer Execute(Attempt attempt, const QString &entryName, int maxLength,
                           QString &password);

    // Every extraction starts without a remembered password.
    void forgetPassword() { m_rememberedPassword.clear(); }
    const QString &RememberedPassword() const { return m_rememberedPassword; }

private:
    void answer(PasswordAnswer result, bool remember);

    QString m_rememberedPassword;
    PasswordAnswer m_answer = PasswordAnswer::Skip;

    // Found by these names as object names, too (tests).
    QLabel *LbInfo = nullptr;
    QLineEdit *EdtKennwort = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnAlle = nullptr;
    QPushButton *BtnKeine = nullptr;
    QPushButton *BtnAbbrechen = nullptr;
};
