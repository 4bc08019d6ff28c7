#pragma once

#include <QtGlobal>

// The percent a progress display shows for a position of a total: 100 once the position has
// reached the total, 0 for a position or total of 0 or less, otherwise the share rounded to the
// nearest whole number with halves going to the even neighbour.
int progressPercent(qint64 position, qint64 total);
