#pragma once

#include <memory>
#include <zip.h>

// libzip's handles with the functions that free them, so that no path forgets one. One alias
// template for every handle type: a new handle is one line, and no two deleters can disagree.
template <auto freeFunction> struct LibzipFree
{
    template <class Handle> void operator()(Handle *handle) const noexcept { freeFunction(handle); }
};
template <class Handle, auto freeFunction>
using LibzipHandle = std::unique_ptr<Handle, LibzipFree<freeFunction>>;

// An archive handle that is dropped is discarded: nothing is written unless zip_close() took it
// over (release() before the call).
using ZipArchiveHandle = LibzipHandle<zip_t, zip_discard>;
using ZipFileHandle = LibzipHandle<zip_file_t, zip_fclose>;
using ZipSourceHandle = LibzipHandle<zip_source_t, zip_source_free>;
