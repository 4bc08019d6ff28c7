#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// A desktop notification through org.freedesktop.Notifications on the session bus.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    struct Notice
    {
        QString title;
        QString body;
        bool critical = false; // a failed run rather than one with problems
        // The key and caption of the one action the notice offers; none when empty.
        QString actionKey;
        QString actionCaption;
    };

    explicit DesktopNotifier(QObject *parent = nullptr);

    // Whether a session bus answers at all (plain cron has none).
    static bool sessionBusAvailable();

    // Shows the notice; false when no bus or no notification server answered. The signals
    // below tell what became of it.
    [[nodiscard]] bool show(const Notice &notice);
    // Whether the server shows actions (not every one does).
    bool serverOffersActions() const;
    // Follows a notice another process showed, by its id: the signals below tell of it.
    void watch(uint id) { m_id = id; }
    uint id() const { return m_id; }

signals:
    void actionInvoked(const QString &actionKey);
    void closed();

private slots:
    // Slots by name: QDBusConnection::connect knows no member-function pointers.
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    uint m_id = 0;
};
