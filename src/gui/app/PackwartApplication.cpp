/*
 * Wraps Qt's event delivery so that an exception from a handler is reported and its event counts
 * as unhandled.
 */
#include "gui/app/PackwartApplication.h"

#include "gui/app/ErrorReport.h"

PackwartApplication::PackwartApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool PackwartApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReport::reportCurrentException();
    }
    return false;
}
