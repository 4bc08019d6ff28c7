#pragma once

#include <QtGlobal>

// Bits of information per byte by the bytes' frequencies alone (0 to 8): text has about 4.5,
// compressed or encrypted data nearly 8. It costs a fraction of a trial compression, so it
// decides how hard to compress before any compressor runs.
double bytesEntropy(const char *data, qsizetype length);
