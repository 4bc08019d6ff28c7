#include "gui/engine/TProgressLine.h"

#include "core/engine/ProgressPercent.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int LineThickness = 2;
// A full line stays this long, then goes, as a line painted into a window goes with the window's
// next repaint once the operation is over.
constexpr int FullLineLingerMs = 400;

} // namespace

void TProgressLine::start(int total, bool onWindowItself, bool processMessages)
{
    m_position = 0;
    m_total = std::max(total, 1);
    if (m_statusBar) {
        m_statusBar->setRange(0, 100); // a range of 0..0 would be the moving display
        m_statusBar->setValue(0);
        m_statusBar->setVisible(true);
        QCoreApplication::processEvents();
        return;
    }
    QWidget *window = QApplication::activeWindow();
    QWidget *focused = window ? window->focusWidget() : nullptr;
    setTarget(onWindowItself || !focused ? window : focused);
    eraseLine();
    if (processMessages)
        QCoreApplication::processEvents();
}

void TProgressLine::startOn(QWidget *target, int total)
{
    m_position = 0;
    m_total = std::max(total, 1);
    setTarget(target);
    eraseLine();
}

void TProgressLine::setPosition(int value)
{
    const int before = percent();
    m_position = value;
    const int after = percent();
    if (before == after)
        return;
    if (m_statusBar)
        m_statusBar->setValue(after);
    else
        drawLine(after);
    QCoreApplication::processEvents();
}

void TProgressLine::step()
{
    if ((m_statusBar || m_target) && m_position < m_total)
        setPosition(m_position + 1);
}

int TProgressLine::percent() const
{
    return progressPercent(m_position, m_total);
}

// A scroll area draws its content in its viewport; the line belongs on top of that.
QWidget *TProgressLine::surfaceOf(QWidget *target) const
{
    if (auto *scrollArea = qobject_cast<QAbstractScrollArea *>(target))
        return scrollArea->viewport();
    return target;
}

void TProgressLine::setTarget(QWidget *target)
{
    m_target = target;
    QWidget *surface = target ? surfaceOf(target) : nullptr;
    if (m_line && m_line->parentWidget() == surface)
        return;
    delete m_line;
    if (!surface)
        return;
    m_line = new QWidget(surface);
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line->setAutoFillBackground(true);
    // Otherwise the role comes from the parent, and an edit's is its white Base.
    m_line->setBackgroundRole(QPalette::Window);
    QPalette colours = m_line->palette();
    colours.setColor(QPalette::Window, lineColour());
    m_line->setPalette(colours);
    m_line->hide();
    m_lingerTimer = new QTimer(m_line);
    m_lingerTimer->setSingleShot(true);
    m_lingerTimer->setInterval(FullLineLingerMs);
    QObject::connect(m_lingerTimer, &QTimer::timeout, m_line, &QWidget::hide);
}

void TProgressLine::drawLine(int percent)
{
    if (!m_line)
        return;
    const int width = m_line->parentWidget()->width();
    const int length = std::min(width, int(qint64(width) * percent / 100));
    if (length < 1) {
        eraseLine();
        return;
    }
    m_line->setGeometry(0, 0, length, LineThickness);
    m_line->raise();
    m_line->show();
    if (percent >= 100)
        m_lingerTimer->start();
    else
        m_lingerTimer->stop();
}

void TProgressLine::eraseLine()
{
    if (!m_line)
        return;
    m_lingerTimer->stop();
    m_line->hide();
}

TProgressLine &progressLine()
{
    static TProgressLine line;
    return line;
}
