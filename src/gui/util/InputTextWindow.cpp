#include "gui/util/InputTextWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Layout guides, in pixels.
constexpr int Margin = 8;
constexpr int SmallestClientWidth = 232;
constexpr int CaptionAllowance = 70; // room for the title bar's buttons beside the caption
constexpr int PromptAllowance = 20;
constexpr int ButtonWidth = 110;
constexpr int ButtonHeight = 30;

} // namespace

InputTextWindow::InputTextWindow(const QString &caption, const QString &prompt,
                                 const QString &value, int maxLength, int minWidth, QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    const int width = clientWidth(caption, prompt, minWidth);

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(Margin, Margin, Margin, Margin);
    root->setSpacing(Margin);

    auto *promptLabel = new QLabel(prompt);
    promptLabel->setTextFormat(Qt::PlainText);
    promptLabel->setWordWrap(true);
    promptLabel->setFixedSize(width - 2 * Margin, promptLabel->heightForWidth(width - 2 * Margin));
    root->addWidget(promptLabel);

    m_edit = new QLineEdit;
    if (maxLength > 0)
        m_edit->setMaxLength(maxLength);
    m_edit->setText(value);
    m_edit->selectAll();
    m_edit->setFixedWidth(width - 2 * Margin);
    promptLabel->setBuddy(m_edit);
    root->addWidget(m_edit);

    m_okButton = new QPushButton(QStringLiteral("OK"));
    auto *cancelButton = new QPushButton(QStringLiteral("Abbrechen"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Margin);
    buttons->addStretch(1);
    for (QPushButton *button : {m_okButton, cancelButton}) {
        button->setMinimumSize(ButtonWidth, ButtonHeight);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    root->addLayout(buttons);

    m_okButton->setDefault(true);
    m_edit->setFocus();
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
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
    // The edit spans the button pair at least, so that the window looks aligned.
    const int buttonPairWidth = 2 * ButtonWidth + Margin + 2 * Margin;
    return std::max({minWidth, SmallestClientWidth, buttonPairWidth,
                     metrics.horizontalAdvance(caption) + CaptionAllowance,
                     promptWidth + PromptAllowance});
}
