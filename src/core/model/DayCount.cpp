#include "core/model/DayCount.h"

#include <cmath>

namespace {

constexpr double MillisecondsPerDay = 86400000.0;
// 1 January 100 and 31 December 9999, the range of the day count.
constexpr double MinDayCount = -657434.0;
constexpr double MaxDayCount = 2958466.0;

QDate dayZero()
{
    return QDate(1899, 12, 30);
}

} // namespace

double dateTimeToDayCount(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const double days = double(dayZero().daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / MillisecondsPerDay;
    // Before day zero the fraction still counts forward within the day: -1.25 is 29 December
    // 1899, 06:00.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime dayCountToDateTime(double dayCount)
{
    if (!std::isfinite(dayCount) || dayCount == 0.0 || dayCount < MinDayCount ||
        dayCount >= MaxDayCount)
        return {};
    double wholeDays = std::trunc(dayCount);
    qint64 msecs = std::llround(std::fabs(dayCount - wholeDays) * MillisecondsPerDay);
    if (msecs >= qint64(MillisecondsPerDay)) { // rounded up into the next day
        msecs = 0;
        wholeDays += 1;
    }
    return QDateTime(dayZero().addDays(qint64(wholeDays)),
                     QTime::fromMSecsSinceStartOfDay(int(msecs)));
}
