#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ZipItemTable;

// One file or folder that a name list matched, with what the writer needs to store it. A Linux
// file name is a string of bytes that need not be valid UTF-8: the bytes are what is opened and
// stored, the texts are what is shown (with a replacement character where a byte is no UTF-8).
struct ZipSourceItem
{
    QByteArray storedBytes; // the stored name as written into the archive
    QByteArray nativePath;  // absolute path on disk as the file system names it
    QString storedName;     // "/" separators; folder entries end in "/"
    QString sourcePath;     // absolute path on disk
    bool isFolder = false;
    qint64 size = 0;
    qint64 mtime = 0; // seconds since 1970, UTC
    quint32 mode = 0; // permission bits of st_mode
    // Set by the writer: the archive held an entry of this name before the session.
    bool hadEntry = false;
    // Set by the writer: the table that keeps the item, and the item's row in it.
    const ZipItemTable *table = nullptr;
    qint64 record = -1;
};
