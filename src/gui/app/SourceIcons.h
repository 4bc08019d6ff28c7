#pragma once

#include <QIcon>

// Icons of the sources tree: the system's icons of files and folders, and marked icons for
// sources that no longer exist.
namespace SourceIcons {
QIcon folder(const QString &path);
QIcon openFolder(const QString &path);
QIcon file(const QString &path);
QIcon missingFolder();
QIcon missingFile();
} // namespace SourceIcons
