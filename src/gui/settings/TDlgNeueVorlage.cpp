/*
 * Asks for the name and wildcards of a new template and hands them back only when the input passes
 * the checks. Execute() fills the fields and keeps copies of the existing lines and the folder,
 * updateOk() blocks OK while a field is blank, and accept() refuses unsuitable names. The
 * wildcards can be typed or picked in the file-type survey, which may also change the folder; that
 * change reaches the caller only with OK.
 */
#include "gui/settings/TDlgNeueVorlage.h"

#include "core/settings/TemplateList.h"
#include "gui/help/HelpWindow.h"
#include "gui/settings/TDlgSelectTyps.h"
#include "gui/util/DialogShowHook.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlgNeueVorlage::TDlgNeueVorlage(TDlgSelectTyps &survey, QWidget *parent)
    : QDialog(parent), m_survey(survey), m_messages(this)
{
    setWindowTitle(QStringLiteral("Neue Vorlage erstellen ..."));
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtPlatzhalter = new QLineEdit(this);
    EdtPlatzhalter->setObjectName(QStringLiteral("EdtPlatzhalter"));
    BtnAuswaehlen = new QPushButton(QStringLiteral("Platzhalter auswählen"), this);
    BtnAuswaehlen->setObjectName(QStringLiteral("BtnAuswaehlen"));
    auto *wildcardRow = new QHBoxLayout;
    wildcardRow->addWidget(EdtPlatzhalter, 1);
    wildcardRow->addWidget(BtnAuswaehlen);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), EdtName);
    // The field is a row of two widgets, so the label gets its buddy by hand; without one Qt
    // shows the "&" instead of underlining the letter.
    auto *wildcardLabel = new QLabel(QStringLiteral("&Platzhalter:"), this);
    wildcardLabel->setBuddy(EdtPlatzhalter);
    form->addRow(wildcardLabel, wildcardRow);

    // updateOk() uses the OK button without a null test, so the box must contain one.
    Buttons = HelpWindow::createDialogButtons(this, QStringLiteral("vorlagen"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Buttons);
    setMinimumWidth(420);

    connect(Buttons, &QDialogButtonBox::accepted, this, &TDlgNeueVorlage::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(EdtName, &QLineEdit::textChanged, this, &TDlgNeueVorlage::updateOk);
    connect(EdtPlatzhalter, &QLineEdit::textChanged, this, &TDlgNeueVorlage::updateOk);
    connect(BtnAuswaehlen, &QPushButton::clicked, this, &TDlgNeueVorlage::btnAuswaehlenClick);
}

bool TDlgNeueVorlage::Execute(const QStringList &templates, QString &folder, QString &wildcards,
                              QString &name)
{
    m_templates = templates;
    m_folder = folder;
    EdtName->clear();
    EdtPlatzhalter->setText(wildcards);
    // Called by hand because textChanged() stays silent when a text is set to what it already was,
    // as with two empty fields on the first showing.
    updateOk();
    EdtName->setFocus();
    if (execDialog(*this) != QDialog::Accepted)
        return false;
    folder = m_folder;
    wildcards = EdtPlatzhalter->text().trimmed();
    name = EdtName->text().trimmed();
    return true;
}

void TDlgNeueVorlage::updateOk()
{
    Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!EdtName->text().trimmed().isEmpty() &&
                     !EdtPlatzhalter->text().trimmed().isEmpty());
}

void TDlgNeueVorlage::accept()
{
    // Only one branch runs, so at most one message appears. A name with "=" gets the first; a name
    // already in m_templates gets the second, with the name filled in; for a new name the search
    // is negative, no message is shown and the dialog closes. After a refusal it stays open with
    // its input.
    const QString name = EdtName->text().trimmed();
    // A line holds name "=" wildcards: an "=" in the name would move the boundary.
    const bool refused = name.contains(QLatin1Char('='))
                             ? m_messages.MsgGleichImNamen.Execute() >= 0
                             : findTemplateName(m_templates, name) >= 0 &&
                                   m_messages.MsgDoppelterBez.ExecuteFmt({name}) >= 0;
    if (refused) {
        EdtName->setFocus();
        return;
    }
    QDialog::accept();
}

void TDlgNeueVorlage::btnAuswaehlenClick()
{
    // The survey writes to its arguments only on OK, so cancelling it keeps field and folder. The
    // subfolder choice is dropped afterwards and starts unchecked on every visit.
    QString wildcards = EdtPlatzhalter->text().trimmed();
    bool subfolders = false;
    if (m_survey.Execute(m_folder, wildcards, true, subfolders))
        EdtPlatzhalter->setText(wildcards);
}
