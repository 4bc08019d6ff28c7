#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <memory>

// A session bus of the test's own: a dbus-daemon that lives as long as the object. Its address
// goes into DBUS_SESSION_BUS_ADDRESS of the programs a test starts.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// One call of Notify as the server received it.
struct RecordedNotice
{
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// A notification server that records every Notify call, on a thread of its own, so that a
// test may call Notify synchronously from its main thread.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // offerActions: whether GetCapabilities names "actions".
    NotificationRecorder(const QString &busAddress, bool offerActions);
    ~NotificationRecorder() override;

    bool registered() const { return m_registered; }
    QList<RecordedNotice> notices() const;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities() const;
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) const;

signals:
    void notified();

private:
    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_offerActions;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QList<RecordedNotice> m_notices;
    uint m_lastId = 0;
};
