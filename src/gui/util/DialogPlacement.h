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
