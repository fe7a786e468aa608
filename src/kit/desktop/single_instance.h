#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace kit {

// One running instance per user: a later process hands its arguments (e.g. a tel: link) to the first and exits.
// The first instance listens on an abstract-namespace local socket named after the application and the user id:
// a real lock while it runs, nothing stale after a crash. Peers of another user are refused.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        primary, // this process is the instance; later arguments arrive through argumentsReceived
        secondary, // another instance took the arguments; this process should exit
        standalone, // neither could be established; run on without hand-off
    };

    explicit SingleInstance(QString applicationId, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the instance or hands the arguments to the running one.
    QCoro::Task<Role> start(QStringList arguments);

    // One instance per application id, user and session: "<id>-instance-<uid>", then a short digest of the
    // session's runtime folder (XDG_RUNTIME_DIR) where it has one, so that a separate session of the same user (a
    // private test session) is not taken for the desktop's; every login of a desktop user shares /run/user/<uid>.
    QString serverName() const;

signals:
    // The arguments a later process passed to start().
    void argumentsReceived(const QStringList &arguments);

private:
    QCoro::Task<bool> forward(const QStringList &arguments);
    void readHandOff(QLocalSocket *socket);
    void onNewConnection();

    QString m_applicationId;
    QLocalServer *m_server = nullptr;
};

} // namespace kit
