#include "core/zip/ZipTimestamp.h"

#include <QDateTime>
#include <QtEndian>

#include <limits>

namespace ZipTimestamp {

namespace {
constexpr quint8 HasModificationTime = 0x01;
}

QByteArray fieldData(qint64 mtime)
{
    // The field holds a signed 32-bit time; later times are clamped rather than wrapped.
    const qint64 clamped = qBound(qint64(std::numeric_limits<qint32>::min()), mtime,
                                  qint64(std::numeric_limits<qint32>::max()));
    QByteArray data(5, '\0');
    data[0] = char(HasModificationTime);
    qToLittleEndian<qint32>(qint32(clamped), data.data() + 1);
    return data;
}

std::optional<qint64> modificationTime(const quint8 *data, quint16 length)
{
    if (data == nullptr || length < 5 || (data[0] & HasModificationTime) == 0)
        return std::nullopt;
    return qint64(qFromLittleEndian<qint32>(data + 1));
}

qint64 representable(qint64 mtime)
{
    // A day after the earliest DOS time in UTC is after it in every time zone. Asking for the
    // local time costs the C library a look at the zone file, which a run over 100,000 files
    // would do 100,000 times.
    constexpr qint64 surelyLater = 315532800 + 86400; // 1980-01-02 00:00 UTC
    if (mtime >= surelyLater && mtime <= qint64(std::numeric_limits<qint32>::max()))
        return mtime;
    const qint64 earliestDosTime =
        QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    return qBound(earliestDosTime, mtime, qint64(std::numeric_limits<qint32>::max()));
}

qint64 dosRounded(qint64 mtime)
{
    return (mtime + 1) & ~qint64(1);
}

} // namespace ZipTimestamp
