/*
 * Counts how often each byte value occurs and sums Shannon's entropy over those shares.
 */
#include "core/zip/ByteEntropy.h"

#include <array>
#include <cmath>

double bytesEntropy(const char *data, qsizetype length)
{
    if (length <= 0)
        return 0;
    std::array<quint32, 256> counts{};
    for (qsizetype i = 0; i < length; ++i)
        ++counts[uchar(data[i])];
    double bitsPerByte = 0;
    for (const quint32 count : counts) {
        // log2(0) is minus infinity, and 0 times that would make the sum NaN.
        if (count != 0) {
            const double share = double(count) / double(length);
            bitsPerByte -= share * std::log2(share);
        }
    }
    return bitsPerByte;
}
