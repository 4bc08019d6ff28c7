/*
 * Sends notices to the desktop's notification server over the session bus and turns the server's
 * answers into Qt signals. The constructor subscribes to the server's signals, show() stores the
 * id the server assigns, and the two slots pass on only what carries that id. One id is held at a
 * time, so a later show() or watch() ends the following of the earlier notice.
 */
#include "core/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The urgency hint the notification server reads: 1 normal, 2 critical.
constexpr uchar UrgencyNormal = 1;
constexpr uchar UrgencyCritical = 2;

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

bool DesktopNotifier::sessionBusAvailable()
{
    return QDBusConnection::sessionBus().isConnected();
}

bool DesktopNotifier::show(const Notice &notice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The protocol expects a flat list of key and caption pairs; an empty list offers no action.
    QStringList actions;
    if (!notice.actionKey.isEmpty())
        actions = {notice.actionKey, notice.actionCaption};
    // The urgency has to travel as a D-Bus byte, which is why the constants are uchar and not int.
    const QVariantMap hints{
        {QStringLiteral("urgency"),
         QVariant::fromValue(notice.critical ? UrgencyCritical : UrgencyNormal)},
        {QStringLiteral("desktop-entry"), QStringLiteral("packwart")},
    };
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The order and exact types form the signature of Notify: uint 0 replaces no earlier notice,
    // and int -1 leaves the display time to the server.
    call << QStringLiteral("Packwart") << uint(0) << QStringLiteral("packwart") << notice.title
         << notice.body << actions << hints << int(-1);
    // Blocks until the server replies or the call times out; on an error m_id keeps its former
    // value.
    const QDBusReply<uint> reply = bus.call(call);
    if (!reply.isValid())
        return false;
    m_id = reply.value();
    return true;
}

bool DesktopNotifier::serverOffersActions() const
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    const QDBusReply<QStringList> reply = QDBusConnection::sessionBus().call(call);
    return reply.isValid() && reply.value().contains(QStringLiteral("actions"));
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    // The server broadcasts these signals for the notices of other programs too; 0 means nothing
    // has been shown or watched yet.
    if (m_id != 0 && id == m_id)
        emit actionInvoked(actionKey);
}

void DesktopNotifier::onClosed(uint id, uint /*reason*/)
{
    if (m_id != 0 && id == m_id)
        emit closed();
}
