/*
 * Keeps the unit files of a job file's schedule and the timer in the user's systemd in step.
 * Setting a schedule writes the units before enabling the timer, and removing one disables the
 * timer before deleting them. Without systemd no timer is touched and no unit written, though
 * existing units can still be removed.
 */
#include "core/schedule/JobSchedule.h"

#include "core/schedule/SystemdUser.h"

#include <QFileInfo>

JobSchedule::JobSchedule(ScheduleUnits units, bool systemdAvailable)
    : m_units(std::move(units)), m_systemd(systemdAvailable)
{}

void JobSchedule::disable(const QString &unitName)
{
    if (m_systemd)
        SystemdUser::disableTimer(unitName);
}

bool JobSchedule::apply(const QString &jobFile, const Schedule &schedule, QString *error)
{
    const QString name = ScheduleUnits::unitName(jobFile);
    if (schedule.kind == Schedule::Kind::Off || !m_systemd) {
        disable(name);
        const bool removed = m_units.remove(jobFile);
        // systemd keeps loaded units in memory, so it must reread the folder after the files are
        // gone.
        if (m_systemd)
            SystemdUser::reload();
        if (!removed && error)
            *error = QStringLiteral("Der Zeitplan konnte nicht entfernt werden.");
        return removed;
    }
    QString reason;
    // The timer is enabled only once the units are written; whichever step fails supplies the
    // reason, and both cases are rolled back alike.
    if (!m_units.write(jobFile, schedule, &reason) || !SystemdUser::enableTimer(name, &reason)) {
        disable(name);
        (void)m_units.remove(jobFile);
        if (error)
            *error = QStringLiteral("Der Zeitplan konnte nicht eingerichtet werden: ") + reason;
        return false;
    }
    return true;
}

QDateTime JobSchedule::nextRun(const QString &jobFile) const
{
    if (!m_systemd || m_units.read(jobFile).kind == Schedule::Kind::Off)
        return {};
    return SystemdUser::nextElapse(ScheduleUnits::unitName(jobFile));
}

QList<ScheduleUnits::Entry> JobSchedule::orphans() const
{
    QList<ScheduleUnits::Entry> gone = m_units.entries();
    gone.removeIf(
        [](const ScheduleUnits::Entry &entry) { return QFileInfo::exists(entry.jobFile); });
    return gone;
}

void JobSchedule::removeOrphan(const ScheduleUnits::Entry &entry)
{
    disable(entry.unitName);
    (void)m_units.remove(entry.jobFile);
    if (m_systemd)
        SystemdUser::reload();
}

bool JobSchedule::repoint(const ScheduleUnits::Entry &entry, const QString &newJobFile,
                          QString *error)
{
    // The entry still carries the schedule in memory after its units are deleted, so it can be
    // applied to the new path, which gets its own unit name.
    removeOrphan(entry);
    return apply(newJobFile, entry.schedule, error);
}
