#pragma once

#include "core/zip/ZipHandles.h"

#include <QByteArray>
#include <QList>
#include <QPair>

// The bytes of an archive file as libzip reads them, with a few bytes replaced in what it sees
// (never in the file). libzip 1.7 refuses a whole archive when one entry's name carries the UTF-8
// flag and a byte it does not accept as UTF-8 (a control character); with the flag taken away in
// its view, it opens the archive, and every other entry stays within reach.
class PatchedArchiveSource
{
public:
    using Patch = QPair<quint64, QByteArray>; // file offset, bytes seen there instead

    // A libzip source over the open file fd (duplicated, so that the caller keeps its own);
    // null with error set when it cannot be made.
    static ZipSourceHandle create(int fd, QList<Patch> patches, zip_error_t *error);
};
