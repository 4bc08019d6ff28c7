#pragma once

#include <QString>
#include <QtGlobal>

// One file or folder that a name list matched, with what the writer needs to store it.
struct ZipSourceItem
{
    QString storedName; // "/" separators; folder entries end in "/"
    QString sourcePath; // absolute path on disk
    bool isFolder = false;
    qint64 size = 0;
    qint64 mtime = 0; // seconds since 1970, UTC
    quint32 mode = 0; // permission bits of st_mode
};
