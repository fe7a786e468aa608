/*
 * Lets the first process of an application serve a local socket and later ones hand it their
 * arguments. start() tries forward() first and listens only if nobody acknowledged, so its result
 * is secondary, primary or standalone. On the primary, onNewConnection() checks the peer and
 * readHandOff() collects one framed message, acknowledges it and emits the arguments. Both ends
 * must agree on serverName(), the frame layout and the acknowledgement byte.
 */
#include "kit/desktop/single_instance.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {

using namespace std::chrono_literals;

// A hand-off is a few links; anything bigger is not from us.
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr auto timeout = 2000ms;
constexpr char ack = '\x06';

// Puts the payload's length, a big-endian quint32, before the payload. The list {"ab"} takes 4
// bytes for the count, 4 for the string length and 4 of UTF-16, so the header says 12 and the
// frame has 16 bytes.
QByteArray encode(const QStringList &arguments)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << arguments;
    QByteArray frame;
    QDataStream header(&frame, QIODevice::WriteOnly);
    header << quint32(payload.size());
    return frame + payload;
}

// Compares user ids using the credentials the kernel holds for the socket, not anything the peer
// sends. A failed query counts as a different user.
bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString applicationId, QObject *parent)
    : QObject(parent), m_applicationId(std::move(applicationId))
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const
{
    QString name = m_applicationId + QStringLiteral("-instance-") + QString::number(::getuid());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        // Hashing the runtime directory gives 12 plain characters whatever the path, and sessions
        // with different directories get separate instances.
        name += QLatin1Char('-')
            + QString::fromLatin1(QCryptographicHash::hash(runtime, QCryptographicHash::Sha256).toHex().left(12));
    }
    return name;
}

QCoro::Task<SingleInstance::Role> SingleInstance::start(QStringList arguments)
{
    // Two tries: a first instance may be just starting or just ending between our connect and our listen.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (co_await forward(arguments)) {
            co_return Role::secondary;
        }
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (server->listen(serverName())) {
            m_server = server;
            connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
            co_return Role::primary;
        }
        const bool inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        qInfo("single instance: listen failed: %s", qPrintable(server->errorString()));
        delete server;
        // Only a name in use is worth another try, since its holder may now accept the hand-off;
        // other errors would recur.
        if (!inUse) {
            break;
        }
    }
    co_return Role::standalone;
}

QCoro::Task<bool> SingleInstance::forward(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(serverName());
    if (socket.state() == QLocalSocket::ConnectingState) {
        co_await qCoro(&socket, &QLocalSocket::connected, timeout);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        co_return false;
    }
    // The abstract namespace has no permissions: a name held by another user's process is not our instance.
    if (!peerIsSameUser(socket)) {
        qWarning("single instance: %s is held by another user", qPrintable(serverName()));
        co_return false;
    }
    socket.write(encode(arguments));
    socket.flush();
    // Looks for the byte before waiting, because it may have arrived already and readyRead would
    // not fire again for it.
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState) {
        if (!co_await qCoro(&socket, &QLocalSocket::readyRead, timeout)) {
            break;
        }
    }
    // Reading nothing also compares unequal, so a timeout or a dropped connection counts as not
    // forwarded.
    co_return socket.read(1) == QByteArray(1, ack);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            continue;
        }
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHandOff(socket); });
        // Data may have come in before readyRead was connected, so it is looked at once directly.
        readHandOff(socket);
    }
}

// Runs again on each arrival until the frame is complete. The header is only peeked, so an early
// return leaves the buffer intact for the next call.
void SingleInstance::readHandOff(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < 4) {
        return;
    }
    QDataStream header(socket->peek(4));
    quint32 size = 0;
    header >> size;
    if (size > maxMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + qint64(size)) {
        return;
    }
    socket->read(4);
    QDataStream stream(socket->read(size));
    QStringList arguments;
    stream >> arguments;
    // One connection carries one hand-off; further bytes must not be parsed as a new header.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (stream.status() != QDataStream::Ok) {
        socket->abort();
        return;
    }
    // Acknowledged before the signal, so slow listeners do not make the sender time out and start
    // on its own.
    socket->write(QByteArray(1, ack));
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(arguments);
}

} // namespace kit
