#include "core/engine/ProgressPercent.h"

#include <limits>

int progressPercent(qint64 position, qint64 total)
{
    if (position >= total)
        return 100;
    if (position <= 0 || total <= 0)
        return 0;
    // Byte counts go through here as well: halve both until position * 100 cannot overflow.
    // The halving changes the share by far less than the rounding step of one percent.
    while (total > std::numeric_limits<qint64>::max() / 200) {
        position /= 2;
        total /= 2;
    }
    const qint64 scaled = position * 100;
    qint64 percent = scaled / total;
    const qint64 remainder = scaled % total;
    if (2 * remainder > total || (2 * remainder == total && percent % 2 != 0))
        ++percent;
    return int(percent);
}
