#pragma once

// libzip 1.7 writes a central directory record whose size or offset is exactly 0xFFFFFFFF with
// an empty zip64 extra field, so that no reader (libzip itself included) accepts the archive.
// This repairs such records in a complete archive file before it replaces the old one: the
// zip64 field gets the values it must hold, and the end records follow the grown directory.
class ZipCentralDirectoryFix
{
public:
    // Checks the archive open in fd and repairs it in place. False, with errno set, when the
    // file could not be read or written; an archive that needs nothing is left untouched.
    static bool apply(int fd);
};
