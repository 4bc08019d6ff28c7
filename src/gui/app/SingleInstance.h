#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// Keeps a second copy of the program from starting. The first instance holds a lock file and
// listens on a local socket, both named after the title and the user; a later start connects
// and asks it to bring its main window to the front, handing over the file it was started with
// (file managers start the program anew for every double click). A lock left by a killed
// instance is stale (its process is gone) and is taken over, so it never blocks the next start.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &title, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another instance was found and asked to raise its window: this start must end.
    // False when this is the first instance (it is registered from now on) or when the other
    // instance could not be reached (start-up goes on, as if none were there).
    // file: an absolute path the other instance opens after raising its window; empty for none.
    [[nodiscard]] bool anotherInstanceRaised(const QString &file = {});

signals:
    void raiseRequested();
    // Emitted after raiseRequested when the later start named a file.
    void openRequested(const QString &file);

private:
    bool tryRegister();
    bool askOtherToRaise(const QByteArray &request);
    void readRequest(QLocalSocket *socket);

    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
