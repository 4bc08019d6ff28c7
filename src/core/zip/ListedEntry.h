#pragma once

#include <QString>

// What the listing delivers for one entry of the central directory (the values the directory of
// an archive is built from), plus the few facts extraction needs.
struct ListedEntry
{
    qsizetype index = 0; // position in the central directory
    QString name;   // stored name as libzip decodes it; "/" separates folders (also for the "\"
                    // of entries made on DOS/Windows hosts), any other "\" is part of a name
    QString method; // "Stored", "Deflate", ...
    quint64 size = 0;
    quint64 compressedSize = 0;
    unsigned factor = 0; // share of size that compression saved, whole percent
    int day = 0;
    int month = 0;
    int year = 0; // years since 1900
    int hour = 0;
    int minute = 0;
    int second = 0;
    quint32 crc = 0;
    QChar cryptMark = QLatin1Char(' '); // 'E' for an encrypted entry
    bool hasExactTime = false;          // from the extended timestamp, not the 2-second DOS time
    qint64 exactTime = 0;               // with hasExactTime: seconds since 1970 (UTC)
    bool crcOmitted = false;            // AES entry of vendor version 2: its CRC field is always 0
    bool isFolder = false;
    bool isLink = false;  // unix mode S_IFLNK: never restored as a link
    quint32 unixMode = 0; // permission bits when the entry was made on a unix system, else 0
    // The stored name is not valid UTF-8 and was written on a system whose names are bytes:
    // the file is restored under those bytes, not under the name as decoded.
    bool keepsRawName = false;

    bool isEncrypted() const { return cryptMark == QLatin1Char('E'); }
};

// Seconds since 1970 (UTC) of the entry's last change, for extracted files. Converting a DOS
// time from local time costs a time zone check per call, so it is done only for the entries
// that are extracted, not for the whole listing.
qint64 modificationTime(const ListedEntry &entry);

// Whole percent of size that compression saved; entries that grew count as 0.
unsigned compressionFactor(quint64 size, quint64 compressedSize);
