#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The user's systemd instance through systemctl --user: whether there is one, and the few
// commands a schedule needs. Every call waits for systemctl (it answers at once or fails).
class SystemdUser
{
public:
    // False in a container or under another init: no user manager answers.
    static bool available();
    // daemon-reload, then enable --now of the timer; false with systemctl's message.
    [[nodiscard]] static bool enableTimer(const QString &unitName, QString *error);
    // disable --now of the timer; a timer systemd does not know is fine.
    static void disableTimer(const QString &unitName);
    static void reload();
    // When the timer elapses next; invalid when systemd does not say.
    static QDateTime nextElapse(const QString &unitName);

private:
    // systemctl --user with args; its exit code (-1 when it could not be started).
    static int systemctl(const QStringList &args, QString *output = nullptr);
};
