#pragma once

#include "core/model/Source.h"

// A folder source: all files of a folder, or those matching the wildcards.
struct TSourceFolder : Source
{
    TSourceFolder() : Source(FolderSourceKind) {}

    bool AllFiles = true;
    QString Wildcards; // exactly as typed, possibly several lines; kept while AllFiles is true
    bool SysAndHidden = false;
    bool Recursive = false;
    qint32 OpenIconIndex = -1; // runtime only
};
