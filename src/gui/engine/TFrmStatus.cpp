#include "gui/engine/TFrmStatus.h"

#include "gui/controls/ElidedLabel.h"
#include "gui/engine/TExtProgressBar.h"
#include "gui/engine/TProgressLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The box's smallest client area; long messages are shortened rather than widening it.
constexpr int ClientWidth = 441;
constexpr int ClientHeight = 92;

} // namespace

TFrmStatus::TFrmStatus(TProgressLine &progressLine, QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_progressLine(progressLine)
{
    setWindowTitle(QStringLiteral("Status ..."));
    // Without a caption bar (and without a drop shadow where nothing composites windows), a thin
    // dark line is what sets the box off from the windows below it.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette framed = palette();
    const QColor textColour = framed.color(QPalette::WindowText);
    framed.setColor(QPalette::WindowText, framed.color(QPalette::Dark).darker(140));
    setPalette(framed);

    auto *panel = new QFrame;
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette panelColours = panel->palette();
    panelColours.setColor(QPalette::WindowText, textColour); // the message keeps the text colour
    panel->setPalette(panelColours);
    auto *root = new QVBoxLayout(this);
    root->addWidget(panel);

    // A long file name after "Verifiziere " is shortened in the middle, the box keeps its size.
    TxtMsg = new ElidedLabel;
    TxtMsg->setObjectName(QStringLiteral("TxtMsg"));
    TxtMsg->setAlignment(Qt::AlignCenter);
    MyProgressBar = new TExtProgressBar;
    MyProgressBar->setObjectName(QStringLiteral("MyProgressBar"));
    MyProgressBar->setRange(0, 100);

    auto *inner = new QVBoxLayout(panel);
    inner->addWidget(TxtMsg, 1);
    inner->addWidget(MyProgressBar);
    setFixedSize(root->sizeHint().expandedTo(QSize(ClientWidth, ClientHeight)));
}

void TFrmStatus::showStatus(const QString &text, bool movingBar)
{
    TxtMsg->setFullText(text);
    QCoreApplication::processEvents();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show(); // on top of everything by its window flags
    resetBar();
    if (movingBar)
        MyProgressBar->setRange(0, 0);
    QCoreApplication::processEvents();
}

void TFrmStatus::setText(const QString &text)
{
    TxtMsg->setFullText(text);
    QCoreApplication::processEvents();
}

void TFrmStatus::hideStatus(bool)
{
    hide();
}

// Whenever the box shows, also again after a prompt stepped it aside, its bar is the progress
// line's and shows where the line stands.
void TFrmStatus::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    m_progressLine.setStatusBar(MyProgressBar);
    MyProgressBar->setValue(m_progressLine.percent());
}

void TFrmStatus::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    resetBar();
    if (m_progressLine.statusBar() == MyProgressBar)
        m_progressLine.setStatusBar(nullptr);
}

void TFrmStatus::resetBar()
{
    MyProgressBar->setRange(0, 100);
    MyProgressBar->setValue(0);
}
