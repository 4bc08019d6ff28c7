/*
 * Runs systemctl for the user's manager as a child process and turns its exit code and output into
 * simple results. Every public call goes through systemctl(), which blocks the calling thread
 * until the child ends or the time limit passes.
 */
#include "core/schedule/SystemdUser.h"

#include <QProcess>

namespace {

// systemctl answers at once or not at all; a manager that hangs must not hang the dialog.
constexpr int SystemctlTimeoutMs = 20000;

} // namespace

int SystemdUser::systemctl(const QStringList &args, QString *output)
{
    QProcess process;
    // Error messages arrive on stderr; merging the channels puts them into output, where
    // enableTimer takes its reason from.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
    if (!process.waitForStarted() || !process.waitForFinished(SystemctlTimeoutMs)) {
        // Wait again after the kill, so that the child has ended before the QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll()).trimmed();
    // After a crash exitCode() means nothing, so it counts as -1, the same as a failed start.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool SystemdUser::available()
{
    return systemctl({QStringLiteral("show-environment")}) == 0;
}

void SystemdUser::reload()
{
    systemctl({QStringLiteral("daemon-reload")});
}

bool SystemdUser::enableTimer(const QString &unitName, QString *error)
{
    // The manager must read the unit files again first, or it would enable the timer from its old
    // state.
    reload();
    QString output;
    if (systemctl({QStringLiteral("enable"), QStringLiteral("--now"),
                   unitName + QStringLiteral(".timer")},
                  &output) == 0)
        return true;
    if (error)
        *error = output;
    return false;
}

void SystemdUser::disableTimer(const QString &unitName)
{
    systemctl(
        {QStringLiteral("disable"), QStringLiteral("--now"), unitName + QStringLiteral(".timer")});
}

QDateTime SystemdUser::nextElapse(const QString &unitName)
{
    QString output;
    if (systemctl({QStringLiteral("show"), QStringLiteral("--property=NextElapseUSecRealtime"),
                   QStringLiteral("--value"), QStringLiteral("--timestamp=unix"),
                   unitName + QStringLiteral(".timer")},
                  &output) != 0 ||
        !output.startsWith(QLatin1Char('@')))
        return {};
    bool ok = false;
    // The unix format puts "@" before the seconds, so "@1700000000" is parsed from its second
    // character.
    const qint64 seconds = output.mid(1).toLongLong(&ok);
    return ok ? QDateTime::fromSecsSinceEpoch(seconds) : QDateTime();
}
