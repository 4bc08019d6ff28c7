#pragma once

#include <QList>
#include <QString>
#include <QTime>

// When a job runs on its own: the choices of the dialog "Zeitplan".
struct Schedule
{
    enum class Kind
    {
        Off,
        Daily,    // every day at time
        Weekdays, // on the chosen weekdays at time
        Hourly,   // at the full hour
        AtLogin,  // when the user's session starts
    };

    Kind kind = Kind::Off;
    QTime time{1, 30};
    QList<int> weekdays; // 1 Monday .. 7 Sunday, ascending
    // A notification after every run, not only after one that failed or had problems.
    bool notifyAlways = false;

    bool operator==(const Schedule &) const = default;

    // The timer's OnCalendar= expression; empty for Off and AtLogin.
    QString onCalendar() const;
    // The five time fields of a crontab line (or "@reboot", cron's nearest to a login).
    QString cronTime() const;
    // The schedule in German, for the dialog and the history ("täglich um 01:30").
    QString description() const;

    // The schedule as the timer unit keeps it (without notifyAlways), and back; Off for text
    // that is none of ours.
    QString toText() const;
    static Schedule fromText(const QString &text);
};
