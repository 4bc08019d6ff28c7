#pragma once

#include "core/schedule/Schedule.h"

#include <QList>
#include <QString>

// The systemd user timer and service of a scheduled job file in the user's unit folder
// ($XDG_CONFIG_HOME/systemd/user). The names come from the job file's absolute path, so that
// two jobs never share a unit; the service runs the program headless with "--run JOBFILE".
class ScheduleUnits
{
public:
    // unitFolder: where the units go (defaultFolder() unless a test says otherwise);
    // program: the absolute path of the program the service starts.
    ScheduleUnits(QString unitFolder, QString program);

    static QString defaultFolder();

    // "packwart-<name>-<hash of the path>", without suffix.
    static QString unitName(const QString &jobFile);
    QString timerPath(const QString &jobFile) const;
    QString servicePath(const QString &jobFile) const;

    QString serviceText(const QString &jobFile, const Schedule &schedule) const;
    static QString timerText(const QString &jobFile, const Schedule &schedule);

    // Writes both units (each replaced as a whole); false with the reason when one could not
    // be written, in which case neither is left behind.
    [[nodiscard]] bool write(const QString &jobFile, const Schedule &schedule,
                             QString *error) const;
    // Removes both units; false when one of them is still there.
    [[nodiscard]] bool remove(const QString &jobFile) const;
    // The schedule the timer of the job file holds; Off when there is none.
    Schedule read(const QString &jobFile) const;

    // A timer of ours and the job file it runs.
    struct Entry
    {
        QString unitName;
        QString jobFile;
        Schedule schedule;
    };
    // Every timer of ours in the folder.
    QList<Entry> entries() const;

    // The arguments of the program for a scheduled run of the job file.
    static QStringList runArguments(const QString &jobFile, const Schedule &schedule);
    // The line for a crontab that runs the job file as the timer would.
    QString crontabLine(const QString &jobFile, const Schedule &schedule) const;

    // The command of ExecStart=: each word in double quotes with C escapes and "%" as "%%";
    // in the arguments "$" as "$$" too (systemd expands variables there, not in the program's
    // own path, where "$$" would stay two characters). A program path systemd refuses is
    // started through /usr/bin/env.
    static QString execCommand(const QString &program, const QStringList &arguments);
    // A value where systemd expands specifiers but splits nothing (Description=).
    static QString escapedSpecifiers(const QString &text);
    // A word for sh, in single quotes unless it is plain, with "%" escaped as cron needs it.
    static QString quotedCronWord(const QString &word);

private:
    QString m_folder;
    QString m_program;
};
