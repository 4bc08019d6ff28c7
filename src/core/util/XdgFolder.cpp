#include "core/util/XdgFolder.h"

#include <QDir>

QString xdgBaseFolder(const char *variable, const QString &defaultBelowHome)
{
    // A relative path is ignored, as every desktop program does: it would depend on the
    // folder the program happens to start in.
    const QString base = qEnvironmentVariable(variable);
    if (!base.isEmpty() && QDir::isAbsolutePath(base))
        return base;
    return QDir::homePath() + defaultBelowHome;
}
