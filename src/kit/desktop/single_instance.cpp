#include "kit/desktop/single_instance.h"

#include <QCoroLocalSocket>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {

using namespace std::chrono_literals;

// A hand-off is a few links; anything bigger is not from us.
constexpr qint64 maxMessageBytes = 64 * 1024;
constexpr auto timeout = 2000ms;
constexpr char ack = '\x06';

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

bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString applicationId, QObject *parent)
    : QObject(parent)
    , m_applicationId(std::move(applicationId))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const
{
    return m_applicationId + QStringLiteral("-instance-") + QString::number(::getuid());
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
    if (!co_await qCoro(socket).connectToServer(serverName(), QIODevice::ReadWrite, timeout)) {
        co_return false;
    }
    // The abstract namespace has no permissions: a name held by another user's process is not our instance.
    if (!peerIsSameUser(socket)) {
        qWarning("single instance: %s is held by another user", qPrintable(serverName()));
        co_return false;
    }
    socket.write(encode(arguments));
    while (socket.bytesAvailable() < 1) {
        if (!co_await qCoro(socket).waitForReadyRead(timeout)) {
            co_return false;
        }
    }
    co_return socket.read(1) == QByteArray(1, ack);
}

QCoro::Task<> SingleInstance::serve(QLocalSocket *socket)
{
    QPointer<QLocalSocket> guard(socket);
    auto readExactly = [&guard](qint64 size) -> QCoro::Task<std::optional<QByteArray>> {
        while (guard && guard->bytesAvailable() < size) {
            if (!co_await qCoro(guard.data()).waitForReadyRead(timeout)) {
                co_return std::nullopt;
            }
        }
        if (!guard) {
            co_return std::nullopt;
        }
        co_return guard->read(size);
    };

    const auto header = co_await readExactly(4);
    if (header) {
        QDataStream headerStream(*header);
        quint32 size = 0;
        headerStream >> size;
        const auto payload = size <= maxMessageBytes ? co_await readExactly(size) : std::nullopt;
        if (payload) {
            QDataStream stream(*payload);
            QStringList arguments;
            stream >> arguments;
            if (stream.status() == QDataStream::Ok && guard) {
                guard->write(QByteArray(1, ack));
                guard->flush();
                emit argumentsReceived(arguments);
            }
        }
    }
    if (guard) {
        guard->disconnectFromServer();
        guard->deleteLater();
    }
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

} // namespace kit
