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

// Runs what a libzip callback does; an exception (an observer may throw while it processes
// events) must not pass through libzip's C frames and becomes a libzip error instead.
template <class Call> zip_int64_t guardedCallback(zip_error_t &error, Call &&call) noexcept
{
    try {
        return call();
    } catch (...) {
        zip_error_set(&error, ZIP_ER_INTERNAL, 0);
        return -1;
    }
}
