#include <QtTest>

#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

#include "support/platform_standin.h"

using tervanis::testsupport::PlatformStandIn;

// The realtime channel is tested against the stand-in's WebSocket side, so that side must do what a
// real platform does: authenticate on the upgrade, push frames, and end connections in both ways.
class TestStandInWebSocket : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;

    // Only starts the connection; success or failure comes later as a signal, so a test sets up
    // its spy right after this call. Encoding the token keeps +, / and = from being changed in the
    // query, while the header carries it unencoded.
    std::unique_ptr<QWebSocket> openSocket(const QString &token)
    {
        auto socket = std::make_unique<QWebSocket>();
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_standIn->caCertificates());
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(ssl);
        QNetworkRequest request(QUrl("wss://" + m_standIn->webHost() + "/ws?token="
                                     + QString::fromLatin1(QUrl::toPercentEncoding(token))));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket->open(request);
        return socket;
    }

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY(m_standIn->start());
    }

    void cleanup() { m_standIn.reset(); }

    void handshakeIsRecordedAndFramesFlowBothWays()
    {
        auto socket = openSocket("a+b/c=");
        QSignalSpy connected(socket.get(), &QWebSocket::connected);
        QVERIFY(connected.wait());
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);

        const auto handshake = m_standIn->webSocketHandshakes().value(0);
        QCOMPARE(handshake.path, QStringLiteral("/ws"));
        QCOMPARE(handshake.queryValue("token"), QStringLiteral("a+b/c="));
        QCOMPARE(handshake.header("Authorization"), QByteArray("Bearer a+b/c="));

        QSignalSpy received(socket.get(), &QWebSocket::textMessageReceived);
        m_standIn->pushJson(QJsonObject{{"type", "conversation.updated"}, {"payload", QJsonObject{{"id", "7"}}}});
        QVERIFY(received.wait());
        // The expected text has payload first because QJsonObject writes its keys in sorted order,
        // whatever the order of insertion.
        QCOMPARE(received.first().first().toString(),
                 QStringLiteral(R"({"payload":{"id":"7"},"type":"conversation.updated"})"));

        socket->sendTextMessage(R"({"type":"typing"})");
        QTRY_COMPARE(m_standIn->webSocketMessages(), QStringList{R"({"type":"typing"})"});
    }

    void refusedUpgradeReportsTheStatus()
    {
        m_standIn->setWebSocketRefusal(401);
        auto socket = openSocket("expired");
        QSignalSpy failed(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        QVERIFY(failed.wait());
        QVERIFY2(socket->errorString().contains("401"), qPrintable(socket->errorString()));
        QCOMPARE(m_standIn->webSocketCount(), 0);
        // The handshake is kept even when refused, so a test can still see what was tried.
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 1);
    }

    void endingConnections_data()
    {
        QTest::addColumn<bool>("withCloseFrame");
        QTest::newRow("dropped without close frame") << false;
        QTest::newRow("closed with close frame") << true;
    }

    void endingConnections()
    {
        QFETCH(bool, withCloseFrame);
        auto socket = openSocket("t");
        QSignalSpy connected(socket.get(), &QWebSocket::connected);
        QVERIFY(connected.wait());
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);
        // The spy is set up before the server ends the connection, so the signal cannot slip past
        // it.
        QSignalSpy disconnected(socket.get(), &QWebSocket::disconnected);
        if (withCloseFrame) {
            m_standIn->closeWebSockets(4001);
        } else {
            m_standIn->dropWebSockets();
        }
        QVERIFY(disconnected.wait());
        if (withCloseFrame) {
            // No named close code has the value 4001, so the number is cast to the enum to compare
            // like with like.
            QCOMPARE(socket->closeCode(), QWebSocketProtocol::CloseCode(4001));
        }
        QTRY_COMPARE(m_standIn->webSocketCount(), 0);
    }

    // Plain HTTP routes keep working beside WebSocket upgrades on the same port.
    void httpAndWebSocketShareThePort()
    {
        m_standIn->on("GET", "/ws").json(QJsonObject{});
        auto socket = openSocket("t");
        QSignalSpy connected(socket.get(), &QWebSocket::connected);
        QVERIFY(connected.wait());
        // Stays 0 although a GET route for the same path exists, since the upgrade does not count
        // as an ordinary request.
        QCOMPARE(m_standIn->requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStandInWebSocket)
#include "tst_standin_websocket.moc"
