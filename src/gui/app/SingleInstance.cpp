#include "gui/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

// One line per request. A path may hold any character but the zero byte, a line break too, so
// it travels in Base64.
const QByteArray RaiseRequest = QByteArrayLiteral("raise");
const QByteArray OpenRequest = QByteArrayLiteral("open ");
constexpr int ConnectTimeoutMs = 1000;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &title, QObject *parent) : QObject(parent)
{
    // The title holds blanks and a grave accent; a hash keeps socket and lock names plain.
    const QByteArray key = title.toUtf8() + '\0' + QByteArray::number(getuid());
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    // Socket and lock live in the user's runtime folder, out of reach of other users.
    m_serverName = runtimeFolder() + QStringLiteral("/packwart-") + id + QStringLiteral(".socket");
    m_lock = std::make_unique<QLockFile>(runtimeFolder() + QStringLiteral("/packwart-") + id +
                                         QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // only a lock whose process is gone counts as stale
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::anotherInstanceRaised(const QString &file)
{
    if (tryRegister())
        return false;
    return askOtherToRaise(
        (file.isEmpty() ? RaiseRequest : OpenRequest + file.toUtf8().toBase64()) + '\n');
}

bool SingleInstance::tryRegister()
{
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError)
            return true; // the runtime folder is unusable: run without a guard rather than not at
                         // all
        return false;
    }
    // We hold the lock, so a socket file left behind belongs to a dead instance.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName))
        return true;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readRequest(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    // A long path may arrive in pieces: the request is whole once its line is.
    if (!socket->canReadLine())
        return;
    const QByteArray line = socket->readLine().trimmed();
    socket->disconnectFromServer();
    if (line == RaiseRequest) {
        emit raiseRequested();
    } else if (line.startsWith(OpenRequest)) {
        const QString file =
            QString::fromUtf8(QByteArray::fromBase64(line.mid(OpenRequest.size())));
        emit raiseRequested();
        if (!file.isEmpty())
            emit openRequested(file);
    }
}

bool SingleInstance::askOtherToRaise(const QByteArray &request)
{
    // The first instance may still be starting up and not listen yet; give it a moment.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(ConnectTimeoutMs)) {
            socket.write(request);
            const bool sent = socket.waitForBytesWritten(ConnectTimeoutMs);
            socket.disconnectFromServer();
            if (sent)
                return true;
        }
        // The holder may have died meanwhile: then the lock is ours now.
        if (tryRegister())
            return false;
        QThread::msleep(200);
    }
    return false;
}
