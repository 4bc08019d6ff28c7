#pragma once

#include "core/schedule/ScheduleUnits.h"

#include <QDateTime>

// The schedule of one job file as the dialog "Zeitplan" changes it: the units in the user's
// folder and the timer in the user's systemd. Without a systemd user instance nothing is
// written (a unit nobody runs would pretend a schedule); the crontab line stands in.
class JobSchedule
{
public:
    JobSchedule(ScheduleUnits units, bool systemdAvailable);

    bool systemdAvailable() const { return m_systemd; }
    const ScheduleUnits &units() const { return m_units; }

    Schedule current(const QString &jobFile) const { return m_units.read(jobFile); }
    // Off disables the timer and removes both units; every other choice writes them and
    // enables the timer. False with a German reason when that failed; the old units are then
    // removed rather than left half changed.
    [[nodiscard]] bool apply(const QString &jobFile, const Schedule &schedule, QString *error);
    // When the timer runs next; invalid without systemd or schedule.
    QDateTime nextRun(const QString &jobFile) const;

    // Timers of ours whose job file is gone (moved, renamed, deleted).
    QList<ScheduleUnits::Entry> orphans() const;
    // Removes the schedule of a job file that no longer exists.
    void removeOrphan(const ScheduleUnits::Entry &entry);
    // Gives the schedule of a job file that no longer exists to the file at its new place.
    [[nodiscard]] bool repoint(const ScheduleUnits::Entry &entry, const QString &newJobFile,
                               QString *error);

private:
    void disable(const QString &unitName);

    ScheduleUnits m_units;
    bool m_systemd;
};
