#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Called with each folder the scan adds; a test uses it to act in the middle of a scan.
using FolderScanHook = std::function<void(const QString &folder)>;

// Appends the root folder and every ordinary folder below it to folders, each with a trailing
// separator, each folder directly followed by its own subfolders. Like "find -xdev", the scan
// stays on the root's file system; hidden folders (a leading ".") and everything below them
// are skipped, and linked folders are never entered. Folders that cannot be read are listed
// but not entered. Returns false, leaving the folders found so far, when stop was set.
bool scanFolderTree(const QString &root, QStringList &folders, const std::atomic<bool> &stop,
                    const FolderScanHook &hook = {});
