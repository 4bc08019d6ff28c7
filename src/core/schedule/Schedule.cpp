/*
 * Turns one schedule into the forms others need: a systemd calendar expression, crontab time
 * fields, German wording and a compact text that can be parsed back. Each converter switches on
 * kind, and only the Daily and Weekdays forms use the time. Day numbers pass through validDays
 * before they become text, so the list may arrive unsorted or with duplicates. toText and fromText
 * form a pair: a change to the words or day names of one must be made in the other, or stored
 * timers no longer read back.
 */
#include "core/schedule/Schedule.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// systemd's names of the weekdays; index 0 is Monday.
const std::array<const char *, 7> CalendarDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const std::array<const char *, 7> GermanDays{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

// Works on a copy, so the caller's list stays as it was. {7, 1, 9, 1} becomes {1, 7}: 9 is out of
// range, and the second 1 goes once sorting has put the two side by side, since std::unique drops
// only neighbours.
QList<int> validDays(QList<int> days)
{
    days.removeIf([](int day) { return day < 1 || day > 7; });
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

// Each day must lie in 1..7, because day - 1 indexes the array unchecked; callers pass the result
// of validDays.
QString joinedDays(const QList<int> &days, const std::array<const char *, 7> &names)
{
    QStringList parts;
    for (int day : days)
        parts.append(QString::fromLatin1(names[day - 1]));
    return parts.join(QLatin1Char(','));
}

} // namespace

QString Schedule::onCalendar() const
{
    // The weekday list goes in front of this part: days 1 and 3 at 01:30 give "Mon,Wed *-*-*
    // 01:30:00".
    const QString at = QStringLiteral("*-*-* ") + timeText(time) + QStringLiteral(":00");
    switch (kind) {
    case Kind::Daily:
        return at;
    case Kind::Weekdays:
        // No day chosen is no restriction: the dialog does not offer it.
        if (validDays(weekdays).isEmpty())
            return at;
        return joinedDays(validDays(weekdays), CalendarDays) + QLatin1Char(' ') + at;
    case Kind::Hourly:
        return QStringLiteral("*-*-* *:00:00");
    case Kind::Off:
    case Kind::AtLogin:
        break;
    }
    return {};
}

QString Schedule::cronTime() const
{
    // cron wants the minute before the hour, so 01:30 becomes "30 1".
    const QString minuteHour = QStringLiteral("%1 %2").arg(time.minute()).arg(time.hour());
    switch (kind) {
    case Kind::Daily:
        return minuteHour + QStringLiteral(" * * *");
    case Kind::Weekdays: {
        // cron counts Sunday as 0 or 7; 7 keeps the days in the dialog's order.
        QStringList days;
        for (int day : validDays(weekdays))
            days.append(QString::number(day));
        return minuteHour + QStringLiteral(" * * ") + days.join(QLatin1Char(','));
    }
    case Kind::Hourly:
        return QStringLiteral("0 * * * *");
    case Kind::AtLogin:
        return QStringLiteral("@reboot");
    case Kind::Off:
        break;
    }
    return {};
}

QString Schedule::description() const
{
    switch (kind) {
    case Kind::Daily:
        return QStringLiteral("täglich um %1").arg(timeText(time));
    case Kind::Weekdays:
        return QStringLiteral("%1 um %2")
            .arg(joinedDays(validDays(weekdays), GermanDays), timeText(time));
    case Kind::Hourly:
        return QStringLiteral("stündlich");
    case Kind::AtLogin:
        return QStringLiteral("bei der Anmeldung");
    case Kind::Off:
        break;
    }
    return QStringLiteral("aus");
}

QString Schedule::toText() const
{
    switch (kind) {
    case Kind::Daily:
        return QStringLiteral("daily ") + timeText(time);
    case Kind::Weekdays:
        return QStringLiteral("weekdays ") + joinedDays(validDays(weekdays), CalendarDays) +
               QLatin1Char(' ') + timeText(time);
    case Kind::Hourly:
        return QStringLiteral("hourly");
    case Kind::AtLogin:
        return QStringLiteral("login");
    case Kind::Off:
        break;
    }
    return QStringLiteral("off");
}

Schedule Schedule::fromText(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Schedule schedule;
    if (words.isEmpty())
        return schedule;
    // Parsed before the form is known, as the time is the last word wherever there is one. For
    // "hourly" and "login" it is invalid, and those branches do not look at it.
    const QTime time = QTime::fromString(words.last(), QStringLiteral("HH:mm"));
    if (words.size() == 1 && words[0] == QLatin1String("hourly")) {
        schedule.kind = Kind::Hourly;
    } else if (words.size() == 1 && words[0] == QLatin1String("login")) {
        schedule.kind = Kind::AtLogin;
    } else if (words.size() == 2 && words[0] == QLatin1String("daily") && time.isValid()) {
        schedule.kind = Kind::Daily;
        schedule.time = time;
    } else if (words.size() == 3 && words[0] == QLatin1String("weekdays") && time.isValid()) {
        for (const QString &name : words[1].split(QLatin1Char(','))) {
            const auto found =
                std::find_if(CalendarDays.begin(), CalendarDays.end(),
                             [&name](const char *day) { return name == QLatin1String(day); });
            // One unknown name discards the whole text and yields Off, rather than a schedule that
            // runs on fewer days than were stored.
            if (found == CalendarDays.end())
                return {};
            // The array index counts from 0 and the days from 1, so "Wed" at index 2 becomes 3.
            schedule.weekdays.append(int(found - CalendarDays.begin()) + 1);
        }
        schedule.kind = Kind::Weekdays;
        schedule.time = time;
        schedule.weekdays = validDays(schedule.weekdays);
    }
    return schedule;
}
