#pragma once

#include <QIcon>

// The icon of an action by its name in the freedesktop icon naming ("document-new",
// "document-save-as", "list-remove" ...): the desktop's icon theme where it has one, otherwise
// a drawn icon of our own, so that every action shows a coloured picture that greys when the
// action is disabled.
QIcon actionIcon(const QString &themeName);
// Our own drawn icon even where the theme has one: for the actions that start a run, whose
// theme pictures are pale outlines that look disabled when they are not, and where a theme
// shows two neighbouring actions alike (its "folder-open" falls back on "folder").
QIcon drawnActionIcon(const QString &themeName);
