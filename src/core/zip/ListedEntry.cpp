/*
 * Turns an entry's date fields into seconds since 1970 and works out what compression saved.
 */
#include "core/zip/ListedEntry.h"

#include <cmath>
#include <ctime>

qint64 modificationTime(const ListedEntry &entry)
{
    if (entry.hasExactTime)
        return entry.exactTime;
    struct tm fields
    {
    };
    fields.tm_year = entry.year;
    fields.tm_mon = entry.month - 1;
    fields.tm_mday = entry.day;
    fields.tm_hour = entry.hour;
    fields.tm_min = entry.minute;
    fields.tm_sec = entry.second;
    // -1 lets mktime find out whether daylight saving applied on that date.
    fields.tm_isdst = -1;
    return qint64(mktime(&fields));
}

unsigned compressionFactor(quint64 size, quint64 compressedSize)
{
    // Keeps the division from zero and the unsigned subtraction from wrapping; 1000 bytes packed
    // into 254 give 75.
    if (size == 0 || compressedSize >= size)
        return 0;
    // double keeps (size - compressed) * 100 from overflowing for sizes near 2^64
    return unsigned(std::llround(double(size - compressedSize) * 100.0 / double(size)));
}
