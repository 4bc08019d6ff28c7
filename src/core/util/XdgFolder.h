#pragma once

#include <QString>

// A base folder of the desktop (XDG_STATE_HOME, XDG_CONFIG_HOME, ...): the variable's value when it
// is an absolute path, otherwise the default below the home folder ("/.local/state").
QString xdgBaseFolder(const char *variable, const QString &defaultBelowHome);
