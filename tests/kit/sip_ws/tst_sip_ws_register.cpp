/*
 * Checks how SipUserAgent registers over secure WebSockets. Several tests share one KamailioWss,
 * started in initTestCase and kept in m_server; each of them starts an agent of its own with
 * uaSettings and follows it through waitForState or a signal spy. They cover success, refusal and
 * a lost connection, while the test for a wrong certificate name starts a second server. The
 * malformed-frame test runs a plain QWebSocketServer, which lets it write broken frames and choose
 * when the REGISTER is answered.
 */
#include "kit/sip_ws/sip_message.h"
#include "kit/sip_ws/sip_user_agent.h"
#include "support/sip_ws/kamailio_wss.h"
#include "support/sip_ws/test_certificates.h"
#include "support/sip_ws/ua_fixture.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace kit::sip;
using tervanis::test::KamailioWss;

// QSignalSpy stores signal arguments as QVariant; this declaration lets the tests read the state
// back with value<RegistrationState>().
Q_DECLARE_METATYPE(kit::sip::RegistrationState)

class TestSipWsRegister : public QObject
{
    Q_OBJECT

    std::unique_ptr<KamailioWss> m_server;

    // Returns true at once if the agent is already in the wanted state, so a true result does not
    // prove that a new change took place. Each signal ends one wait; the state is then read from
    // the agent, and if it is a different one the loop waits again with the time that is left. If
    // Registering comes after 4000 ms of 15000, the next wait gets about 11000.
    static bool waitForState(SipUserAgent &ua, RegistrationState wanted, int timeoutMs = 15000)
    {
        QSignalSpy spy(&ua, &SipUserAgent::registrationStateChanged);
        if (ua.registrationState() == wanted) {
            return true;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (!spy.wait(int(timeoutMs - timer.elapsed()))) {
                break;
            }
            if (ua.registrationState() == wanted) {
                return true;
            }
        }
        return ua.registrationState() == wanted;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<kit::sip::RegistrationState>();
        m_server = std::make_unique<KamailioWss>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase() { m_server.reset(); }

    void registersRefreshesAndUnregisters()
    {
        SipUserAgent ua;
        QSignalSpy states(&ua, &SipUserAgent::registrationStateChanged);
        auto settings = tervanis::test::uaSettings(m_server->url(), m_server->caFile(), "alice", "alicepw");
        settings.registerExpires = 60; // a refresh falls due after 48 s: too slow here, so re-register by hand
        ua.start(settings);
        QVERIFY2(waitForState(ua, RegistrationState::Registered), qPrintable(m_server->log().right(2000)));
        QCOMPARE(states.first().at(0).value<RegistrationState>(), RegistrationState::Registering);
        // Argument 0 of the signal is the state and argument 1 a status code; refusals() also
        // reads argument 2, a text.
        QCOMPARE(states.last().at(1).toInt(), 200);

        ua.reregister();
        QTRY_COMPARE_WITH_TIMEOUT(states.last().at(0).value<RegistrationState>(), RegistrationState::Registered, 10000);
        QCOMPARE(states.at(states.size() - 2).at(0).value<RegistrationState>(), RegistrationState::Registering);

        auto task = ua.unregister();
        QVERIFY(waitForState(ua, RegistrationState::Unregistered));
        QVERIFY(!ua.isConnected());
    }

    // Each row breaks one thing and leaves the rest valid. 401 is the server's SIP answer to the
    // password; 0 goes with the rows where the path or the certificate keeps the connection from
    // coming up.
    void refusals_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("trustedCa");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password") << "nope" << "/ws" << true << 401;
        QTest::newRow("wrong path") << "alicepw" << "/other" << true << 0;
        QTest::newRow("untrusted certificate") << "alicepw" << "/ws" << false << 0;
    }

    void refusals()
    {
        QFETCH(QString, password);
        QFETCH(QString, path);
        QFETCH(bool, trustedCa);
        QFETCH(int, status);
        SipUserAgent ua;
        QSignalSpy states(&ua, &SipUserAgent::registrationStateChanged);
        ua.start(tervanis::test::uaSettings(m_server->url(path), trustedCa ? m_server->caFile() : m_server->otherCaFile(),
                                            "alice", password));
        QVERIFY(waitForState(ua, RegistrationState::Failed));
        QCOMPARE(states.last().at(1).toInt(), status);
        QVERIFY(!states.last().at(2).toString().isEmpty());
        if (status == 0) {
            QVERIFY(!ua.isConnected());
        }
    }

    void refusesCertificateForAnotherName()
    {
        KamailioWss::Options options;
        options.certificateHost = "wrong.invalid";
        KamailioWss other(options);
        QVERIFY2(other.start(), qPrintable(other.errorText()));
        SipUserAgent ua;
        // The agent gets this server's own CA file, so the host name in the certificate is the
        // part that does not match.
        ua.start(tervanis::test::uaSettings(other.url(), other.caFile(), "alice", "alicepw"));
        QVERIFY(waitForState(ua, RegistrationState::Failed));
        QVERIFY(!ua.isConnected());
    }

    void registersAgainAfterTheServerDropsTheSocket()
    {
        SipUserAgent ua;
        ua.start(tervanis::test::uaSettings(m_server->url(), m_server->caFile(), "bob", "bobpw"));
        QVERIFY(waitForState(ua, RegistrationState::Registered));
        // Created after registration, so its first entry is the loss of the connection and not the
        // earlier connect.
        QSignalSpy connected(&ua, &SipUserAgent::connectedChanged);
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty(), 10000);
        QCOMPARE(connected.first().at(0).toBool(), false);
        QVERIFY(ua.registrationState() != RegistrationState::Registered);
        // Nothing here calls start() or reregister() again: the agent has to reconnect and
        // register by itself.
        QVERIFY(waitForState(ua, RegistrationState::Registered, 20000));
        QVERIFY(ua.isConnected());
    }

    void dialRefusedWhileDisconnected()
    {
        // start() is not called, so there is no connection; dial() must return null and leave no
        // call behind.
        SipUserAgent ua;
        QCOMPARE(ua.dial("sip:bob@localhost"), nullptr);
        QVERIFY(ua.calls().isEmpty());
    }

    // A server of our own writes raw frames: the agent must drop or answer them, and keep working.
    void malformedFramesAreAnsweredOrIgnored()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(tervanis::test::makeTestCertificates(dir.path(), "localhost", &error), qPrintable(error));
        QWebSocketServer server("raw", QWebSocketServer::SecureMode);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(QSslCertificate::fromPath(dir.filePath("server.pem")).value(0));
        QFile keyFile(dir.filePath("server-key.pem"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(ssl);
        server.setSupportedSubprotocols({"sip"});
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        SipUserAgent ua;
        // Port 0 in listen() lets the system choose a free port, which is read back here. The host
        // must be localhost, the name the certificates were made for.
        ua.start(tervanis::test::uaSettings(QStringLiteral("wss://localhost:%1/ws").arg(server.serverPort()),
                                            dir.filePath("ca.pem"), "alice", "alicepw"));
        QSignalSpy pending(&server, &QWebSocketServer::newConnection);
        QVERIFY(pending.wait(10000));
        // The socket is a child of server; peer is declared later and so destroyed first, which
        // keeps it from being deleted twice.
        std::unique_ptr<QWebSocket> peer(server.nextPendingConnection());
        QVERIFY(peer);
        QList<SipMessage> received;
        connect(peer.get(), &QWebSocket::textMessageReceived, this, [&](const QString &text) {
            if (const auto message = SipMessage::parse(text.toUtf8())) {
                received << *message;
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        // The REGISTER stays unanswered until the end, so the frames below reach an agent whose
        // registration is still pending.
        const SipMessage reg = received.takeFirst();
        QCOMPARE(reg.method(), QStringLiteral("REGISTER"));

        // %1 is a number used in both the branch and the Call-ID, %2 an optional To tag and %3 the
        // method. Number 1 gives branch z9hG4bKraw1 and Call-ID raw-1, by which responseTo() later
        // finds the answer.
        const QByteArray headers = "Via: SIP/2.0/WSS raw.invalid;branch=z9hG4bKraw%1\r\nFrom: <sip:x@localhost>;tag=9\r\n"
                                   "To: <sip:alice@localhost>%2\r\nCall-ID: raw-%1\r\nCSeq: 7 %3\r\n";
        const auto requestFrame = [&](const char *method, int n, const char *toTag = "") {
            return QByteArray(method) + " sip:alice@localhost SIP/2.0\r\n"
                + QString::fromLatin1(headers).arg(n).arg(QLatin1String(toTag), QLatin1String(method)).toUtf8()
                + "Content-Length: 0\r\n\r\n";
        };
        const QList<QByteArray> garbage{
            "", "\r\n\r\n", "hello", QByteArray(70000, 'x'), "SIP/2.0 200 OK\r\n\r\n",
            "INVITE sip:alice@localhost SIP/2.0\r\nVia: x\r\n\r\n",
            // A response for a transaction that does not exist.
            "SIP/2.0 200 OK\r\n" + QString::fromLatin1(headers).arg(99).arg("", "REGISTER").toUtf8() + "\r\n",
            // An INVITE whose body is not SDP.
            "INVITE sip:alice@localhost SIP/2.0\r\n" + QString::fromLatin1(headers).arg(5).arg("", "INVITE").toUtf8()
                + "Contact: <sip:x@raw.invalid>\r\nContent-Type: application/sdp\r\nContent-Length: 5\r\n\r\nhello"};
        for (const QByteArray &frame : garbage) {
            // Each frame goes out as text and as binary, since SIP over WebSocket allows both.
            peer->sendTextMessage(QString::fromUtf8(frame));
            peer->sendBinaryMessage(frame);
        }
        peer->sendTextMessage(QString::fromUtf8(requestFrame("OPTIONS", 1)));
        peer->sendTextMessage(QString::fromUtf8(requestFrame("FOO", 2)));
        peer->sendTextMessage(QString::fromUtf8(requestFrame("BYE", 3, ";tag=nope")));

        const auto responseTo = [&](const QString &callId) -> std::optional<SipMessage> {
            for (const SipMessage &m : received) {
                if (!m.isRequest() && m.callId() == callId) {
                    return m;
                }
            }
            return std::nullopt;
        };
        // The BYE was sent last, and the answers below are read from the optional without a wait
        // of their own, so this wait has to cover them all.
        QTRY_VERIFY_WITH_TIMEOUT(responseTo("raw-3").has_value(), 10000);
        // 488 is for the body that is not SDP, 405 for the unknown method FOO and 481 for the BYE
        // whose To tag matches no dialog.
        QCOMPARE(responseTo("raw-5")->status(), 488);
        QCOMPARE(responseTo("raw-1")->status(), 200);
        QCOMPARE(responseTo("raw-1")->topViaBranch(), QStringLiteral("z9hG4bKraw1"));
        QCOMPARE(responseTo("raw-2")->status(), 405);
        QCOMPARE(responseTo("raw-3")->status(), 481);
        QVERIFY(ua.calls().isEmpty());

        // The agent still completes its registration after all that.
        SipMessage ok = SipMessage::response(200, "OK");
        // Built from the REGISTER saved at the start, so the Via branch and CSeq still match the
        // transaction the agent is waiting on.
        for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq", "Contact"}) {
            ok.addHeader(QLatin1String(name), reg.header(QLatin1String(name)));
        }
        peer->sendTextMessage(QString::fromUtf8(ok.toBytes()));
        QVERIFY(waitForState(ua, RegistrationState::Registered, 5000));
    }
};

QTEST_GUILESS_MAIN(TestSipWsRegister)
#include "tst_sip_ws_register.moc"
