#pragma once

#include <QString>

// Shows a folder in the desktop's file manager. False when none is set up to show folders, or
// when it could not be started: the caller then tells the user instead of failing silently.
bool showFolderInFileManager(const QString &folder);

// The message of a folder that could not be shown, with "%s" for the folder.
QString folderNotShownText();
