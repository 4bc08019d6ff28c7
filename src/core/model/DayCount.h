#pragma once

#include <QDateTime>

// Local date-times as a day count since 30 December 1899 with the time of day as fraction
// (the form the last-backup register keeps on disk). 0 stands for "no time known".
double dateTimeToDayCount(const QDateTime &dateTime);
// Invalid for 0, for non-finite values and outside the years 100 to 9999.
QDateTime dayCountToDateTime(double dayCount);
