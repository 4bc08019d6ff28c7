/*
 * Runs a private D-Bus daemon and answers as the desktop's notification service, keeping what each
 * Notify call carries. The bus has to be up first, since the recorder connects by address. The
 * recorder's slots run in a thread of its own, so calls are answered even while the creating
 * thread is blocked; a mutex therefore guards the list that notices() copies out.
 */
#include "common/NotificationRecorder.h"

#include <QDBusMetaType>
#include <QMutexLocker>

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return;
    // The daemon prints its address once it listens.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) {
    }
    // Trimmed because readLine() keeps the line end; with no output the address is empty.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Killed only after ten seconds without an exit, then waited for, so that no running
        // process is left to the QProcess destructor.
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
}

NotificationRecorder::NotificationRecorder(const QString &busAddress, bool offerActions)
    : m_offerActions(offerActions)
{
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-recorder")));
    // Registered first: the bus gives the object helpers of its own, which move along.
    m_registered = m_bus->isConnected() &&
                   m_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                         QDBusConnection::ExportAllSlots |
                                             QDBusConnection::ExportAllSignals) &&
                   m_bus->registerService(QStringLiteral("org.freedesktop.Notifications"));
    m_thread.start();
    // From here on, calls from the bus are delivered in m_thread.
    moveToThread(&m_thread);
}

NotificationRecorder::~NotificationRecorder()
{
    // Back to the thread that destroys it; only the object's own thread may hand it over.
    QThread *owner = QThread::currentThread();
    // Blocking, because the move needs the event loop that quit() ends next.
    QMetaObject::invokeMethod(
        this, [this, owner] { moveToThread(owner); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    // The connection closes only when no QDBusConnection refers to it, so this one goes before the
    // disconnect by name.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-recorder"));
}

QList<RecordedNotice> NotificationRecorder::notices() const
{
    QMutexLocker lock(&m_mutex);
    return m_notices;
}

// A replacing notice is recorded like a new one, with an id of its own.
uint NotificationRecorder::Notify(const QString &appName, uint /*replacesId*/,
                                  const QString & /*appIcon*/, const QString &summary,
                                  const QString &body, const QStringList &actions,
                                  const QVariantMap &hints, int /*expireTimeout*/)
{
    uint id = 0;
    {
        QMutexLocker lock(&m_mutex);
        m_notices.append({appName, summary, body, actions, hints});
        // Incremented before use, as 0 is no valid notification id.
        id = ++m_lastId;
    }
    // Emitted after the lock is released: a directly connected slot may call notices(), which
    // takes the same mutex.
    emit notified();
    return id;
}

QStringList NotificationRecorder::GetCapabilities() const
{
    QStringList capabilities{QStringLiteral("body")};
    if (m_offerActions)
        capabilities.append(QStringLiteral("actions"));
    return capabilities;
}

// Accepted without effect; recorded notices stay in the list.
void NotificationRecorder::CloseNotification(uint /*id*/) {}

QString NotificationRecorder::GetServerInformation(QString &vendor, QString &version,
                                                   QString &specVersion) const
{
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recorder");
}
