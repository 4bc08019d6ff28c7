#pragma once

#include <memory>
#include <zip.h>

// libzip's handles with the functions that free them, so that no path forgets one.
struct ZipArchiveDiscard
{
    void operator()(zip_t *archive) const noexcept { zip_discard(archive); }
};
struct ZipFileClose
{
    void operator()(zip_file_t *file) const noexcept { zip_fclose(file); }
};
struct ZipSourceFree
{
    void operator()(zip_source_t *source) const noexcept { zip_source_free(source); }
};

// An archive discarded unless it was closed on purpose (release() before zip_close).
using ZipArchivePtr = std::unique_ptr<zip_t, ZipArchiveDiscard>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;
using ZipSourcePtr = std::unique_ptr<zip_source_t, ZipSourceFree>;
