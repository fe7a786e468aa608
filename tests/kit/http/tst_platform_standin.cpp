#include <QTest>
#include <QSignalSpy>

#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

#include "kit/http/http_client.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

// The realtime channel and the sign-in are tested against the stand-in, so it must do what a real platform
// does: authenticate on the upgrade, push frames, end connections in both ways, and answer sign-in requests.
class TestPlatformStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;

    // Returns the socket while it is still connecting, so the caller attaches its signal spies
    // before running the event loop. The token goes out twice, in the query and in the
    // Authorization header. It is percent-encoded for the query, since a bare + may be read there
    // as a space: a+b/c= becomes a%2Bb%2Fc%3D.
    std::unique_ptr<QWebSocket> openSocket(const QString &token)
    {
        auto socket = std::make_unique<QWebSocket>();
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_standIn->caCertificates());
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(ssl);
        QNetworkRequest request(
            QUrl("wss://" + m_standIn->webHost() + "/ws?token=" + QString::fromLatin1(QUrl::toPercentEncoding(token))));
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
        // The server counts the socket on its own side, which need not have happened yet when the
        // client reports connected; hence the polling.
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);

        const auto handshake = m_standIn->webSocketHandshakes().value(0);
        QCOMPARE(handshake.path, QStringLiteral("/ws"));
        QCOMPARE(handshake.queryValue("token"), QStringLiteral("a+b/c="));
        QCOMPARE(handshake.header("Authorization"), QByteArray("Bearer a+b/c="));

        // The spy must exist before the push, or a frame that arrives early would be missed.
        QSignalSpy received(socket.get(), &QWebSocket::textMessageReceived);
        m_standIn->pushJson(QJsonObject {{"type", "conversation.updated"}, {"payload", QJsonObject {{"id", "7"}}}});
        QVERIFY(received.wait());
        // QJsonObject keeps its keys sorted, so payload comes before type although it was inserted
        // second.
        QCOMPARE(received.first().first().toString(),
            QStringLiteral(R"({"payload":{"id":"7"},"type":"conversation.updated"})"));

        socket->sendTextMessage(R"({"type":"typing"})");
        QTRY_COMPARE(m_standIn->webSocketMessages(), QStringList {R"({"type":"typing"})"});
    }

    void refusedUpgradeReportsTheStatus()
    {
        m_standIn->setWebSocketRefusal(401);
        auto socket = openSocket("expired");
        // QWebSocket has both a getter and a signal called error, so the overload has to be named.
        QSignalSpy failed(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        QVERIFY(failed.wait());
        QVERIFY2(socket->errorString().contains("401"), qPrintable(socket->errorString()));
        QCOMPARE(m_standIn->webSocketCount(), 0);
        // A refused upgrade is still recorded as a handshake, though it does not count as an open
        // socket.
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
        QSignalSpy disconnected(socket.get(), &QWebSocket::disconnected);
        if (withCloseFrame) {
            m_standIn->closeWebSockets(4001);
        } else {
            m_standIn->dropWebSockets();
        }
        QVERIFY(disconnected.wait());
        if (withCloseFrame) {
            // 4001 is an application code, outside the enum's named values: compared as the number it is.
            QCOMPARE(int(socket->closeCode()), 4001);
        }
        QTRY_COMPARE(m_standIn->webSocketCount(), 0);
    }

    // An empty role with status 200 marks the account that needs a second factor. The rows also
    // show that the e-mail ignores case while the password does not: demo-1234 is refused.
    void demoSignIn_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("role");
        QTest::newRow("agent") << "agente@demo.tervanis.test"
                               << "Demo-1234" << 200 << "agent";
        QTest::newRow("supervisor, e-mail in capitals") << "SUPERVISOR@demo.tervanis.test"
                                                        << "Demo-1234" << 200 << "supervisor";
        QTest::newRow("second factor") << "dosfactores@demo.tervanis.test"
                                       << "Demo-1234" << 200 << "";
        QTest::newRow("wrong password") << "agente@demo.tervanis.test"
                                        << "demo-1234" << 401 << "";
        QTest::newRow("unknown account") << "nadie@demo.tervanis.test"
                                         << "Demo-1234" << 401 << "";
    }

    // The demo accounts answer in the platform's login shape, with tokens a client can read and renew.
    void demoSignIn()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, role);
        PlatformDemo::install(*m_standIn);
        kit::HttpClientOptions options;
        options.baseUrl = m_standIn->apiBaseUrl();
        options.extraCaCertificates = m_standIn->caCertificates();
        kit::HttpClient client(options);

        const auto login
            = waitForTask(client.post("/auth/login", QJsonObject {{"email", email}, {"password", password}}));
        if (status != 200) {
            const auto error = login.errorAs<kit::HttpError>();
            QVERIFY(error);
            QCOMPARE(error->statusCode().value_or(0), status);
            return;
        }
        QVERIFY(login.value);
        const QJsonObject body = login.value->json.toObject();
        if (role.isEmpty()) {
            QCOMPARE(body.value("requires_2fa").toBool(), true);
            // The pending token ties the code to the password step just made, so it is taken from
            // that reply.
            const auto verified = waitForTask(client.post("/auth/verify-2fa",
                QJsonObject {{"pending_token", body.value("pending_token")}, {"code", PlatformDemo::twoFactorCode()},
                    {"is_backup_code", false}}));
            QVERIFY(verified.value);
            QCOMPARE(verified.value->json["user"]["role_code"].toString(), QStringLiteral("agent"));
            return;
        }
        QCOMPARE(body.value("user").toObject().value("role_code").toString(), role);
        QVERIFY(body.value("phone_extension").isObject());
        const QJsonObject tokens = body.value("tokens").toObject();
        // An access token has three parts joined by dots, the shape of a JSON Web Token:
        // header.payload.signature splits into 3.
        QCOMPARE(tokens.value("access_token").toString().split('.').size(), 3);
        QVERIFY(QDateTime::fromString(tokens.value("expires_at").toString(), Qt::ISODate)
            > QDateTime::currentDateTimeUtc());

        // Renewal needs only the refresh token from the login, and must yield an access token that
        // is neither empty nor the old one.
        const auto refreshed
            = waitForTask(client.post("/auth/refresh", QJsonObject {{"refresh_token", tokens.value("refresh_token")}}));
        QVERIFY(refreshed.value);
        QVERIFY(!refreshed.value->json["tokens"]["access_token"].toString().isEmpty());
        QVERIFY(refreshed.value->json["tokens"]["access_token"] != tokens.value("access_token"));
    }

    // Plain HTTP routes keep working beside WebSocket upgrades on the same port.
    void httpAndWebSocketShareThePort()
    {
        m_standIn->on("GET", "/ws").json(QJsonObject {});
        auto socket = openSocket("t");
        QSignalSpy connected(socket.get(), &QWebSocket::connected);
        QVERIFY(connected.wait());
        // The upgrade is itself a GET for /ws, the same path as the route. A count of 0 shows that
        // it was not handled as an ordinary request.
        QCOMPARE(m_standIn->requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlatformStandIn)
#include "tst_platform_standin.moc"
