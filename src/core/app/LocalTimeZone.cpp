/*
 * Sets TZ for the process unless it is already defined, even if defined as empty.
 */
#include "core/app/LocalTimeZone.h"

#include <QByteArray>
#include <QtGlobal>

void pinLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}
