#include "core/util/XdgFolder.h"

#include <QDir>

QString XdgBaseFolder(const char *variable, const QString &defaultBelowHome)
{
    // The specification asks to ignore a relative path.
    const QString base = qEnvironmentVariable(variable);
    if (!base.isEmpty() && QDir::isAbsolutePath(base))
        return base;
    return QDir::homePath() + defaultBelowHome;
}
