#include "ListedEntry.h"

#include <cmath>

unsigned CompressionFactor(quint64 size, quint64 compressedSize)
{
    if (size == 0 || compressedSize >= size)
        return 0;
    // double keeps (size - compressed) * 100 from overflowing for sizes near 2^64
    return unsigned(std::llround(double(size - compressedSize) * 100.0 / double(size)));
}
