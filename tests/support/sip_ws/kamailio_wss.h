#pragma once

#include "support/socket_dir.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tervanis::test {

// kamailio as registrar and proxy on 127.0.0.1, reachable only as "wss://localhost:<port>/ws".
// Every run gets its own folder, CA and server certificate; the destructor stops the server.
class KamailioWss
{
public:
    struct Options
    {
        quint16 port = 0; // 0: a free port, chosen at start() and kept by restart()
        QMap<QString, QString> users{{"alice", "alicepw"}, {"bob", "bobpw"}, {"carol", "carolpw"}};
        QString certificateHost = "localhost"; // DNS name in the server certificate
        // user -> how many of its authorised REGISTERs are answered 503 before one is accepted
        QMap<QString, int> refusedRegisters;
        int maxExpires = 3600; // longest registration granted, seconds
    };

    KamailioWss();
    explicit KamailioWss(Options options);
    ~KamailioWss();

    // Starts kamailio and waits until its TLS port accepts connections. Returns false (see errorText) on failure.
    bool start();
    void stop();
    // Stops and starts the same server again (same certificates, port and users); registrations are lost.
    bool restart();

    QString errorText() const { return m_error; }
    QString caFile() const;       // the CA that signed the server certificate
    QString otherCaFile() const;  // a CA that signed nothing the server uses
    QString url(const QString &path = "/ws") const;
    quint16 port() const { return m_options.port; }
    QString log() const;
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // REGISTERs with credentials the server accepted for the user (each logs "register-accepted <user>").
    int acceptedRegisters(const QString &user) const;

private:
    bool launch();

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    testsupport::SocketDir m_control; // for its control socket
    QProcess m_process;
    QString m_error;
};

} // namespace tervanis::test
