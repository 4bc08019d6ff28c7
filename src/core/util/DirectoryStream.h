#pragma once

#include <dirent.h>
#include <memory>

// An open folder listing (opendir) that closes itself.
struct DirectoryStreamClose
{
    void operator()(DIR *dir) const noexcept { ::closedir(dir); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryStreamClose>;
