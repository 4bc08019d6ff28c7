/*
 * Adds glibc's separate count of mmapped blocks, which uordblks leaves out.
 */
#include "common/HeapUse.h"

#include <malloc.h>

quint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return quint64(info.uordblks) + quint64(info.hblkhd);
}
