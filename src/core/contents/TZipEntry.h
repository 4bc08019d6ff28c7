#pragma once

#include <QString>

// One file entry of the archive directory, made from the listing of the archive.
struct TZipEntry
{
    QString Name;        // file name without any folder
    QString Path;        // folder part as stored, "/" separated and ending in "/"; may be empty
    double DateTime = 0; // days since 30 December 1899, local time; seconds always 0
    quint64 Size = 0;    // uncompressed size
    quint64 CompressedSize = 0;
    quint16 Factor = 0; // share of Size that compression saved, whole percent
    quint32 Crc = 0;
    QChar Encrypted = QLatin1Char(' '); // 'E' for an encrypted entry
    QString TypeName;                   // file type description of the extension
    int IconIndex = -1;                 // index into the file type icon lists

    // The part of Name from its last dot on; empty without a dot.
    QString extension() const
    {
        const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : Name.mid(dot);
    }
    // The name as stored in the archive.
    QString storedName() const { return Path + Name; }
};
