#include "core/util/FolderScan.h"

#include "core/util/DirectoryStream.h"
#include "core/util/PathUtils.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

bool isHiddenName(const char *name)
{
    return name[0] == '.';
}

// The entry is a folder on the scanned file system. AT_SYMLINK_NOFOLLOW: a link is never taken
// for the folder it points to; AT_NO_AUTOMOUNT: looking must not mount an automounted share.
bool isFolderOnDevice(int dirFd, const char *name, dev_t device)
{
    struct stat info;
    if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_dev == device;
}

} // namespace

bool scanFolderTree(const QString &root, QStringList &folders, const std::atomic<bool> &stop,
                    const FolderScanHook &hook)
{
    const QString rootPath = IncludeTrailingChar(root, PathDelimiter);
    struct stat rootInfo;
    if (lstat(QFile::encodeName(rootPath).constData(), &rootInfo) != 0 ||
        !S_ISDIR(rootInfo.st_mode))
        return !stop.load(std::memory_order_relaxed);

    // The order "each folder directly followed by its subfolders" comes from a depth-first walk
    // with an explicit stack: a deep tree cannot overflow the thread's stack.
    std::vector<QString> stack{rootPath};
    while (!stack.empty()) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const QString folder = std::move(stack.back());
        stack.pop_back();
        folders.append(folder);
        if (hook)
            hook(folder);

        const DirectoryStream dir(opendir(QFile::encodeName(folder).constData()));
        if (!dir)
            continue;
        const int dirFd = dirfd(dir.get());
        std::vector<QString> children;
        while (const dirent *entry = readdir(dir.get())) {
            if (stop.load(std::memory_order_relaxed))
                return false;
            // "." and ".." begin with a dot as well.
            if (isHiddenName(entry->d_name))
                continue;
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            if (!isFolderOnDevice(dirFd, entry->d_name, rootInfo.st_dev))
                continue;
            children.push_back(folder + QFile::decodeName(entry->d_name) + PathDelimiter);
        }
        // Reversed onto the stack, so that they come off it in the order they were read.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back(std::move(*child));
    }
    return true;
}
