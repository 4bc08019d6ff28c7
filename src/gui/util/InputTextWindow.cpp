#include "gui/util/InputTextWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window is at least this wide, and wide enough for its caption beside the title bar's
// buttons and for the widest line of its prompt.
constexpr int SmallestClientWidth = 232;
// Window managers draw the caption in bold beside an icon and up to four buttons (openbox:
// icon, iconify, maximise, close), which take about this much of the title bar.
constexpr int CaptionAllowance = 130;
constexpr int PromptAllowance = 20;

} // namespace

InputTextWindow::InputTextWindow(const QString &caption, const QString &prompt,
                                 const QString &value, int maxLength, int minWidth, QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    const QMargins margins = root->contentsMargins();
    const int contentWidth =
        clientWidth(caption, prompt, minWidth) - margins.left() - margins.right();

    // The window is wide enough for the prompt's widest line, so its lines stay as given.
    auto *promptLabel = new QLabel(prompt);
    promptLabel->setTextFormat(Qt::PlainText);
    root->addWidget(promptLabel);

    m_edit = new QLineEdit;
    if (maxLength > 0)
        m_edit->setMaxLength(maxLength);
    m_edit->setText(value);
    m_edit->selectAll();
    m_edit->setMinimumWidth(contentWidth);
    promptLabel->setBuddy(m_edit);
    root->addWidget(m_edit);

    auto *buttons = new QDialogButtonBox;
    buttons->setCenterButtons(true);
    m_okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    root->addWidget(buttons);

    m_okButton->setDefault(true);
    m_edit->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::textChanged, this, &InputTextWindow::updateOkButton);
    updateOkButton();
}

QString InputTextWindow::text() const
{
    return m_edit->text();
}

void InputTextWindow::updateOkButton()
{
    m_okButton->setEnabled(!m_edit->text().trimmed().isEmpty());
}

int InputTextWindow::clientWidth(const QString &caption, const QString &prompt, int minWidth) const
{
    const QFontMetrics metrics = fontMetrics();
    int promptWidth = 0;
    for (const QString &line : prompt.split(QLatin1Char('\n')))
        promptWidth = std::max(promptWidth, metrics.horizontalAdvance(line));
    QFont captionFont = font();
    captionFont.setBold(true);
    return std::max({minWidth, SmallestClientWidth,
                     QFontMetrics(captionFont).horizontalAdvance(caption) + CaptionAllowance,
                     promptWidth + PromptAllowance});
}
