/*
 * Works out where a dialog should appear and waits for a window to be really on screen.
 * dialogPosition picks a reference window by the position rule, centres the dialog on it or on the
 * screen, and then moves the result inside the available area. waitUntilPlaced is separate: it
 * runs a short event loop until the window is exposed or the time is up.
 */
#include "gui/util/DialogPlacement.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Includes the title bar and borders, to match the outer dialog size that is centred on it.
QRect outerBounds(const QWidget *window)
{
    return window->frameGeometry();
}

QScreen *screenFor(const QWidget *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The window whose bounds the position rule centres on; none means the screen.
QWidget *referenceWindow(TDlgPos position, QWidget *owner)
{
    QWidget *mainWindow = programMainWindow();
    switch (position) {
    case TDlgPos::poAppCenter:
        return mainWindow;
    case TDlgPos::poParentCenter:
        // A hidden owner window has no place the user can see, so the main window stands in for
        // it. If that is missing too, the result is null and the screen is used.
        return owner && owner->window()->isVisible() ? owner->window() : mainWindow;
    case TDlgPos::poActiveCenter:
        return QApplication::activeWindow() ? QApplication::activeWindow() : mainWindow;
    case TDlgPos::poDefault:
    case TDlgPos::poScreenCenter:
        break;
    }
    return nullptr;
}

} // namespace

QWidget *programMainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.cbegin(), windows.cend(), [](QWidget *window) {
        return qobject_cast<QMainWindow *>(window) && window->isVisible();
    });
    return found == windows.cend() ? nullptr : *found;
}

// With bounds starting at 100 and 800 wide, a width of 300 gives 100 + 500 / 2 = 350. A size
// larger than the bounds sticks out on both sides: a width of 1000 gives 100 - 100 = 0.
QPoint centredOn(const QRect &bounds, const QSize &size)
{
    return {bounds.left() + (bounds.width() - size.width()) / 2,
            bounds.top() + (bounds.height() - size.height()) / 2};
}

QWidget *dialogParentWindow(QWidget *owner)
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (owner)
        return owner->window();
    return programMainWindow();
}

std::optional<QPoint> dialogPosition(TDlgPos position, const QSize &size, QWidget *owner)
{
    if (position == TDlgPos::poDefault)
        return std::nullopt;
    const QWidget *reference = referenceWindow(position, owner);
    // Without a reference window the dialog still goes to the screen of the window it belongs to,
    // which need not be the primary one.
    const QScreen *screen = screenFor(reference ? reference : dialogParentWindow(owner));
    if (!screen)
        return std::nullopt;
    // QRect's right() is the last pixel inside, hence the + 1 below: on an area from 0 to 1919 a
    // 400 wide dialog can start at 1520 at most. For a dialog wider than the area that limit would
    // fall below the left edge, which std::clamp does not allow; std::max raises it to the edge,
    // so the dialog's top-left corner stays visible.
    const QRect available = screen->availableGeometry();
    const QPoint wanted = centredOn(reference ? outerBounds(reference) : available, size);
    // A dialog half off the screen could not be answered: keep it inside.
    return QPoint(std::clamp(wanted.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - size.width())),
                  std::clamp(wanted.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - size.height())));
}

namespace {

// Ends the loop when the window is exposed, that is mapped where the window manager put it.
class ExposeWatch : public QObject
{
public:
    explicit ExposeWatch(QEventLoop &loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An expose event also comes when a window stops being exposed, so the state is checked as
        // well. The cast relies on the filter being installed on a QWindow only.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            m_loop.quit();
        // The event is only watched; the window still has to handle it.
        return false;
    }

private:
    QEventLoop &m_loop;
};

} // namespace

void waitUntilPlaced(QWidget *window, int maxMs)
{
    if (!window || !window->isVisible() || !window->windowHandle())
        return;
    QWindow *handle = window->windowHandle();
    // A window already exposed skips the loop, as its expose event may have passed and the wait
    // would last the full maxMs.
    if (!handle->isExposed()) {
        QEventLoop loop;
        ExposeWatch watch(loop);
        handle->installEventFilter(&watch);
        // The loop is the timer's context object, so a timeout that comes after the loop is gone
        // calls nothing.
        QTimer::singleShot(maxMs, &loop, &QEventLoop::quit); // a window system that never says
        // Key presses and clicks are held back until later, so the user cannot set off anything
        // else during the wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        handle->removeEventFilter(&watch);
    }
    // The frame and the final position arrive right after the first exposure.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
