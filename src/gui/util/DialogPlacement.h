#pragma once

#include "gui/util/MsgDlgTypes.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The program's main window: the first visible main window of the application, or none.
QWidget *programMainWindow();

// Left = bounds' left + (bounds' width - size's width) / 2, the same for top.
QPoint centredOn(const QRect &bounds, const QSize &size);

// The window a dialog belongs to: the active window, else the owner's window, else the main
// window; none when there is none of them.
QWidget *dialogParentWindow(QWidget *owner);

// Top-left corner of a dialog of the given (outer) size under the position rule, kept on the
// screen; none for poDefault, which leaves the placement to the window system.
std::optional<QPoint> dialogPosition(TDlgPos position, const QSize &size, QWidget *owner);

// Waits, at most maxMs milliseconds, until the window system has shown and placed a window that
// was just shown: a message centred on it before that would be centred on where the window
// was asked to appear, not on where the window manager put it.
void waitUntilPlaced(QWidget *window, int maxMs = 1000);
