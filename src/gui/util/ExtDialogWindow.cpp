#include "gui/util/ExtDialogWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Every button is at least this high, so that a row of them reads as a row of buttons.
constexpr int ButtonMinHeight = 29;
// A bevel line keeps this distance from the text it frames.
constexpr int BevelDistance = 5;

std::optional<QStyle::StandardPixmap> iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError:
        return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::mtCustom:
        break;
    }
    return std::nullopt;
}

Qt::Alignment alignmentOf(TAlignment alignment)
{
    switch (alignment) {
    case TAlignment::taRightJustify:
        return Qt::AlignRight;
    case TAlignment::taCenter:
        return Qt::AlignHCenter;
    case TAlignment::taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

QFrame *bevelLine(QFrame::Shape shape, TBevelStyle style)
{
    auto *line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(style == TBevelStyle::bsRaised ? QFrame::Raised : QFrame::Sunken);
    return line;
}

// Puts the bevel of the given shape around (or beside) the inner widget, 5 pixels away from it.
QWidget *withBevel(QWidget *inner, TBevelShape shape, TBevelStyle style)
{
    const QFrame::Shadow shadow = style == TBevelStyle::bsRaised ? QFrame::Raised : QFrame::Sunken;
    if (shape == TBevelShape::bsBox || shape == TBevelShape::bsFrame) {
        auto *frame = new QFrame;
        // A box is a 3-D panel, a frame an etched double line.
        frame->setFrameShape(shape == TBevelShape::bsBox ? QFrame::Panel : QFrame::Box);
        frame->setFrameShadow(shadow);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(BevelDistance, BevelDistance, BevelDistance, BevelDistance);
        layout->addWidget(inner);
        return frame;
    }
    auto *holder = new QWidget;
    const bool vertical = shape == TBevelShape::bsTopLine || shape == TBevelShape::bsBottomLine ||
                          shape == TBevelShape::bsSpacer;
    QBoxLayout *layout =
        vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(holder)) : new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(BevelDistance);
    switch (shape) {
    case TBevelShape::bsTopLine:
        layout->addWidget(bevelLine(QFrame::HLine, style));
        layout->addWidget(inner);
        break;
    case TBevelShape::bsBottomLine:
        layout->addWidget(inner);
        layout->addWidget(bevelLine(QFrame::HLine, style));
        break;
    case TBevelShape::bsLeftLine:
        layout->addWidget(bevelLine(QFrame::VLine, style));
        layout->addWidget(inner);
        break;
    case TBevelShape::bsRightLine:
        layout->addWidget(inner);
        layout->addWidget(bevelLine(QFrame::VLine, style));
        break;
    default: // bsSpacer: room for a bevel, nothing drawn
        layout->setContentsMargins(BevelDistance, BevelDistance, BevelDistance, BevelDistance);
        layout->addWidget(inner);
        break;
    }
    return holder;
}

// Width the text needs when wrapped within maxWidth; wider only for a single word that does not
// fit, so that no word is ever cut off.
int wrappedTextWidth(const QString &richText, const QFont &font, int maxWidth)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0); // as inside a QLabel
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap); // as inside a QLabel: words are never broken
    document.setDefaultTextOption(option);
    document.setHtml(richText);
    document.setTextWidth(maxWidth);
    return static_cast<int>(std::ceil(document.idealWidth()));
}

} // namespace

ExtDialogWindow::ExtDialogWindow(const TExtDialog::Message &message, const ExtDialogLook &look,
                                 QWidget *parent)
    : QDialog(parent), m_escapeResult(message.escapeResult)
{
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    // A close button only where closing has an answer.
    if (m_escapeResult != 0)
        flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setWindowTitle(message.title);
    setFont(look.font);

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->addWidget(buildContent(message, look));
    root->addWidget(buildButtonRow(message, look));
    // Only now is the button part of this window, so that the window keeps it as its focus.
    m_defaultButton->setDefault(true);
    m_defaultButton->setFocus();
}

QWidget *ExtDialogWindow::buildTextBlock(const TExtDialog::Message &message,
                                         const ExtDialogLook &look)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("messageText"));
    text->setFont(look.font);
    text->setTextFormat(Qt::RichText);
    text->setText(look.richText);
    text->setWordWrap(true);
    text->setAlignment(alignmentOf(look.alignment) | Qt::AlignVCenter);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    int width = wrappedTextWidth(look.richText, look.font, maxTextWidth());

    if (!message.checkBoxCaption.isEmpty()) {
        m_checkBox = new QCheckBox(message.checkBoxCaption);
        m_checkBox->setChecked(message.checkBoxChecked);
        width = std::max(width, m_checkBox->sizeHint().width());
    }
    text->setFixedSize(width, text->heightForWidth(width));
    layout->addWidget(text);
    if (m_checkBox)
        layout->addWidget(m_checkBox, 0, Qt::AlignHCenter);

    if (look.bevel == TBevelSize::bsTextOnly)
        return withBevel(block, look.bevelShape, look.bevelStyle);
    return block;
}

QWidget *ExtDialogWindow::buildContent(const TExtDialog::Message &message,
                                       const ExtDialogLook &look)
{
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto icon = iconOf(message.type)) {
        auto *iconLabel = new QLabel;
        iconLabel->setObjectName(QStringLiteral("messageIcon"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(*icon, nullptr, this).pixmap(size, size));
        layout->addWidget(iconLabel, 0, Qt::AlignVCenter);
    }
    layout->addWidget(buildTextBlock(message, look), 1, Qt::AlignVCenter);

    if (look.bevel == TBevelSize::bsAll)
        return withBevel(content, look.bevelShape, look.bevelStyle);
    return content;
}

QDialogButtonBox *ExtDialogWindow::buildButtonRow(const TExtDialog::Message &message,
                                                  const ExtDialogLook &look)
{
    // Every button closes the window with its own result, in the order the message gives: the
    // box's roles, which would reorder them per platform, are not used.
    auto *row = new QDialogButtonBox;
    row->setCenterButtons(true);
    QList<QPushButton *> buttons;
    int width = 0;
    for (const TExtDialog::Button &button : message.buttons) {
        auto *pushButton =
            row->addButton(button.accelCaption.isEmpty() ? button.caption : button.accelCaption,
                           QDialogButtonBox::ActionRole);
        pushButton->setFont(look.buttonFont);
        connect(pushButton, &QPushButton::clicked, this,
                [this, result = button.result] { done(result); });
        width = std::max(width, pushButton->sizeHint().width());
        buttons.append(pushButton);
    }
    // All as wide as the widest, so that none stands out.
    for (QPushButton *pushButton : std::as_const(buttons))
        pushButton->setMinimumSize(width,
                                   std::max(ButtonMinHeight, pushButton->sizeHint().height()));

    m_defaultButton = buttons.at(message.defaultButton);
    return row;
}

int ExtDialogWindow::maxTextWidth() const
{
    const QWidget *reference = parentWidget();
    const QScreen *screen = reference ? reference->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() / 2 : 400;
}

bool ExtDialogWindow::checkBoxChecked() const
{
    return m_checkBox && m_checkBox->isChecked();
}

void ExtDialogWindow::reject()
{
    if (m_escapeResult != 0)
        done(m_escapeResult);
}
