/*
 * Asks for the password of an encrypted entry, or answers from the one remembered through "Alle"
 * without opening a window. Each button passes its result to answer, which stores it in m_answer
 * and ends the dialog; Execute then reads the field and returns the stored answer. The remembered
 * password outlasts a call until a wrong attempt or forgetPassword clears it.
 */
#include "gui/restore/TDlgPassword.h"

#include "core/contents/ArchiveExtractor.h"
#include "core/util/TextUtils.h"
#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int EditWidth = 260;

} // namespace

TDlgPassword::TDlgPassword(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kennwort ..."));

    auto *root = new QVBoxLayout(this);
    // Ties the window to the size its layout needs, so it follows the length of the text in LbInfo
    // and cannot be resized by hand.
    root->setSizeConstraint(QLayout::SetFixedSize);
    LbInfo = new QLabel;
    LbInfo->setObjectName(QStringLiteral("LbInfo"));
    // The text contains the entry name, whose characters must not be read as rich text markup.
    LbInfo->setTextFormat(Qt::PlainText);
    root->addWidget(LbInfo);
    auto *label = new QLabel(QStringLiteral("Kennwort:"));
    root->addWidget(label);
    EdtKennwort = new QLineEdit;
    EdtKennwort->setObjectName(QStringLiteral("EdtKennwort"));
    EdtKennwort->setEchoMode(QLineEdit::Password);
    EdtKennwort->setMinimumWidth(EditWidth);
    label->setBuddy(EdtKennwort);
    root->addWidget(EdtKennwort);

    auto *buttons = new QDialogButtonBox;
    const auto addButton = [&](const QString &caption, const char *name, PasswordAnswer result,
                               bool remember) {
        // Buttons with ActionRole do not close a dialog themselves; closing is left to answer.
        QPushButton *button = buttons->addButton(caption, QDialogButtonBox::ActionRole);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this,
                [this, result, remember] { answer(result, remember); });
        return button;
    };
    BtnOk = addButton(QStringLiteral("OK"), "BtnOk", PasswordAnswer::Given, false);
    BtnAlle = addButton(QStringLiteral("Alle"), "BtnAlle", PasswordAnswer::Given, true);
    BtnKeine = addButton(QStringLiteral("&Keine"), "BtnKeine", PasswordAnswer::SkipAll, false);
    BtnAbbrechen =
        addButton(QStringLiteral("Abbrechen"), "BtnAbbrechen", PasswordAnswer::Skip, false);
    BtnOk->setDefault(true);
    root->addWidget(buttons);
}

PasswordAnswer TDlgPassword::Execute(Attempt attempt, const QString &entryName, int maxLength,
                                     QString &password)
{
    // Only a first attempt may use the remembered password. After a wrong one the same text would
    // fail again, so it is forgotten below and the user is asked.
    if (attempt == Attempt::First && !m_rememberedPassword.isEmpty()) {
        password = m_rememberedPassword;
        return PasswordAnswer::Given;
    }
    m_rememberedPassword.clear();
    password.clear();
    // 32767 is QLineEdit's own default limit. It has to be set again each time, because the reused
    // field may carry the limit of an earlier entry.
    EdtKennwort->setMaxLength(maxLength > 0 ? maxLength : 32767);
    EdtKennwort->clear();
    LbInfo->setText(
        textToLines(ArchiveExtractor::passwordPromptText(entryName, attempt == Attempt::AfterWrong))
            .join(QLatin1Char('\n')));
    m_answer = PasswordAnswer::Skip; // closing the window
    adjustSize();
    winId();
    if (const auto position = dialogPosition(TDlgPos::poAppCenter, frameGeometry().size(), this))
        move(*position);
    EdtKennwort->setFocus();
    (void)execDialog(*this);
    // On the other answers password stays empty, as cleared above.
    if (m_answer == PasswordAnswer::Given)
        password = EdtKennwort->text();
    EdtKennwort->clear(); // no password stays in a hidden window
    return m_answer;
}

void TDlgPassword::answer(PasswordAnswer result, bool remember)
{
    m_answer = result;
    // Has to happen here, since Execute empties the field once the dialog has ended.
    if (remember)
        m_rememberedPassword = EdtKennwort->text();
    done(result == PasswordAnswer::Given ? QDialog::Accepted : QDialog::Rejected);
}
