#pragma once

#include "gui/settings/TemplateMessages.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class TDlgSelectTyps;

// "Neue Vorlage erstellen ...": asks for the name and wildcards of one new template.
class TDlgNeueVorlage : public QDialog
{
    Q_OBJECT

public:
    TDlgNeueVorlage(TDlgSelectTyps &survey, QWidget *parent = nullptr);

    // templates: the lines whose names the new one must not repeat. folder: in, and out with
    // a change made in the file-type survey. wildcards: in, and out trimmed on OK, as the name.
    bool Execute(const QStringList &templates, QString &folder, QString &wildcards, QString &name);

    void accept() override;

private:
    void updateOk();
    void btnAuswaehlenClick();

    TDlgSelectTyps &m_survey;
    TemplateMessages m_messages;
    QStringList m_templates;
    QString m_folder;

    // Found by these names as object names, too (tests).
    QLineEdit *EdtName = nullptr;
    QLineEdit *EdtPlatzhalter = nullptr;
    QPushButton *BtnAuswaehlen = nullptr;
    QDialogButtonBox *Buttons = nullptr;
};
