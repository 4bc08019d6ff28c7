#pragma once

#include <memory>
#include <zip.h>

// libzip's handles with the functions that free them. An archive handle that is dropped is
// discarded: nothing is written unless zip_close() took it over (release() before the call).
struct ZipArchiveDiscard
{
    void operator()(zip_t *zip) const noexcept { zip_discard(zip); }
};
using ZipArchiveHandle = std::unique_ptr<zip_t, ZipArchiveDiscard>;

struct ZipSourceRelease
{
    void operator()(zip_source_t *source) const noexcept { zip_source_free(source); }
};
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceRelease>;
