#pragma once

#include <QString>

// The option record of the zip writer. The archive run sets the run-wide fields before it
// opens a session; the source collection sets the per-source fields before every name list.
struct ZipOptions
{
    // Run-wide (read when a session is opened)
    bool update = false; // keep the archive's entries, store new and newer files only
    int level = 9;       // deflate level 1..9; 0 stores without compression
    // Accepted for the option record's sake. The temporary archive is always written beside the
    // archive, because only a rename within one file system replaces it atomically.
    QString tempFolder;

    // Per source (read by every name list)
    bool recurse = false;         // a matching folder brings everything below it
    bool systemAndHidden = false; // also names beginning with "."
    bool junkFolders = false;     // store the file name only, no folder entries
};
