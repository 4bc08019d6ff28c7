#pragma once

#include <QtGlobal>

// Bytes the C library's allocator has handed out and not yet taken back, large blocks included:
// what a test compares before and after an operation to see what it keeps per entry.
quint64 heapInUse();
