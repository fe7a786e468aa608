#include <QTest>
#include <QJsonObject>
#include <QSignalSpy>

#include "core/env/app_env.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_service.h"
#include "support/platform_standin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

using tervanis::AppEnv;
using tervanis::CrashReporter;
using tervanis::RealtimeEvent;
using tervanis::RealtimeEventStream;
using tervanis::RealtimeService;
using tervanis::testsupport::PlatformStandIn;
using State = RealtimeService::State;
using namespace std::chrono_literals;

namespace {

// Reconnect delays run at 1/100: 2 s becomes 20 ms, 30 s becomes 300 ms.
constexpr double kScale = 0.01;

// What the service went through: each state with the moment it was entered and, for waiting, the delay.
struct Trace
{
    struct Step
    {
        State state;
        qint64 atMs;
        // Nominal seconds, before the test scale is applied: a recorded 4 means the timer ran for
        // about 40 ms.
        int delaySeconds;
    };

    QList<Step> steps;
    QElapsedTimer clock;
    QObject context; // ends the recording with the trace

    // Must be created before connect(), or the first steps are missed. Times count from here.
    explicit Trace(RealtimeService *service)
    {
        clock.start();
        QObject::connect(service, &RealtimeService::stateChanged, &context, [this, service](State state) {
            // The delay is read while the signal is being handled, so the service must have set it
            // before announcing the new state.
            steps.append({state, clock.elapsed(), int(service->reconnectDelay().count())});
        });
    }

    // One entry for each wait, repeats included, so that the schedule can be compared as a list.
    QList<int> delays() const
    {
        QList<int> out;
        for (const auto &step : steps) {
            if (step.state == State::waiting) {
                out << step.delaySeconds;
            }
        }
        return out;
    }

    // The gap between two entries holds the attempt itself as well as the wait after it, so it can
    // prove a minimum delay but not an exact one.
    QList<qint64> attemptTimes() const
    {
        QList<qint64> out;
        for (const auto &step : steps) {
            if (step.state == State::connecting) {
                out << step.atMs;
            }
        }
        return out;
    }
};

// Gathers what one listener receives. The callbacks keep a pointer to this object, so it must not
// be copied or moved once listen() has been called.
struct Collected
{
    QList<RealtimeEvent> events;
    bool done = false;
    // Declared last and so destroyed first: the listener is cancelled before the members its
    // callbacks write to are gone.
    RealtimeEventStream::Subscription subscription;

    void listen(RealtimeService &service)
    {
        subscription
            = service.events().listen([this](const RealtimeEvent &e) { events << e; }, [this] { done = true; });
    }

    QStringList types() const
    {
        QStringList out;
        for (const auto &e : events) {
            out << e.type;
        }
        return out;
    }
};

// The form the token takes in the query string: "+" becomes "%2B" and "é", two bytes in UTF-8,
// becomes "%C3%A9".
QString encodedToken(const QString &token)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(token));
}

} // namespace

class TestRealtimeService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<RealtimeService> m_service;
    QString m_token;
    int m_tokenReads = 0;
    // Raised by the service's second callback, the one that asks for a token refresh after a 401.
    int m_unauthorized = 0;

    // Starts from the current settings and replaces two of them. Without a second argument any
    // extra CA file is cleared as well. cleanup() undoes it all through resetSettings().
    void pointAt(const QString &webBaseUrl, const QString &extraCaFile = {})
    {
        AppEnv::Settings settings = AppEnv::settings();
        settings.webBaseUrl = webBaseUrl;
        settings.extraCaFile = extraCaFile;
        AppEnv::overrideSettings(settings);
    }

    // The service as the application builds it, reading m_token at every attempt.
    RealtimeService &makeService(RealtimeService::Options options = {})
    {
        // Unless a test brings its own certificates, the service trusts the authority of
        // m_standIn. That does not cover a second server whose certificate comes from an unknown
        // authority.
        if (options.caCertificates.isEmpty() && m_standIn) {
            options.caCertificates = m_standIn->caCertificates();
        }
        options.delayScale = kScale;
        m_service = std::make_unique<RealtimeService>(
            [this] {
                ++m_tokenReads;
                return m_token;
            },
            [this] { ++m_unauthorized; }, options);
        return *m_service;
    }

    // Looks at the current state while running the event loop. It returns at once if the state
    // already holds, so a test waiting for a reconnect must first see the service leave the open
    // state.
    bool waitForState(State state, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_service->state() == state; }, timeoutMs);
    }

    // The stand-in's end of the open connections.
    QList<QWebSocket *> serverSockets() const
    {
        QList<QWebSocket *> out;
        // The server's sockets are found through the object tree. Those already closed may still
        // be there, so they are filtered out by state.
        for (QWebSocket *socket : m_standIn->findChildren<QWebSocket *>()) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                out << socket;
            }
        }
        return out;
    }

    // The limit is far larger than what a test writes, so the line counts are not cut short.
    QString log() const { return CrashReporter::readRecent(1 << 20); }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        // The log is shared by the process. Emptying it here lets a test count its own lines and
        // lets cleanup() search just those.
        CrashReporter::resetForTests();
        CrashReporter::clear();
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        pointAt(m_standIn->baseUrl().toString());
        // Contains characters that need escaping in a query, so a missing or doubled encoding
        // shows up, and the digits 401, so a refusal check that searched text containing the token
        // would be fooled.
        m_token = QStringLiteral("tok-401/secreto+=&?é");
        m_tokenReads = 0;
        m_unauthorized = 0;
    }

    void cleanup()
    {
        const QString token = m_token;
        // The service goes first, while the server is still there to receive its close. The log is
        // read after both are gone, so lines written during shutdown are searched too.
        m_service.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
        // Whatever happened in the test, the token never reaches the log, raw or encoded.
        const QString written = log();
        // An empty text is contained in any text, so the check would fail for a test that ends
        // without a token.
        if (!token.isEmpty()) {
            QVERIFY2(!written.contains(token) && !written.contains(encodedToken(token)), qPrintable(written));
        }
    }

    void handshakeCarriesTheTokenInQueryAndHeader()
    {
        // Trust comes from the build's CA setting here, as in a stand-in build.
        pointAt(m_standIn->baseUrl().toString(), m_standIn->caFile());
        // Built without makeService(), which would pass the certificates in as options and so
        // bypass the setting under test.
        m_service = std::make_unique<RealtimeService>([this] { return m_token; }, [] {});
        m_service->connect();
        QVERIFY(waitForState(State::open));
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);

        const auto handshake = m_standIn->webSocketHandshakes().value(0);
        QCOMPARE(handshake.path, QStringLiteral("/ws"));
        // The raw query proves the encoding on the wire and the decoded value below proves that
        // the server gets the same token back. The header carries it unescaped, as UTF-8.
        QCOMPARE(handshake.rawQuery, ("token=" + encodedToken(m_token)).toLatin1());
        QCOMPARE(handshake.queryValue("token"), m_token);
        QCOMPARE(handshake.header("Authorization"), ("Bearer " + m_token).toUtf8());
        QVERIFY(handshake.header("Sec-WebSocket-Protocol").isEmpty());
        QCOMPARE(m_service->reconnectDelay(), 0s);
        QVERIFY2(log().isEmpty(), "a successful connection is not logged");
    }

    // The rows spell out how a frame is read. The type must be a text that is not empty, or a
    // number, which becomes text (12 gives "12"). A payload that is present and not null decides
    // alone: if it is no object the frame is dropped, even with usable data beside it. Data counts
    // when the payload is missing or null, and with neither the event carries an empty object.
    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("type"); // empty: the frame is dropped
        QTest::addColumn<QJsonObject>("payload");

        const QJsonObject a {{"a", 1}};
        const QJsonObject b {{"b", "2"}};
        QTest::newRow("type and payload") << QByteArray(R"({"type":"chat","payload":{"a":1}})") << false << "chat" << a;
        QTest::newRow("only a type") << QByteArray(R"({"type":"notification"})") << false << "notification"
                                     << QJsonObject();
        QTest::newRow("numeric type") << QByteArray(R"({"type":12,"payload":{"a":1}})") << false << "12" << a;
        QTest::newRow("data when payload missing")
            << QByteArray(R"({"type":"x","data":{"b":"2"}})") << false << "x" << b;
        QTest::newRow("data when payload null")
            << QByteArray(R"({"type":"x","payload":null,"data":{"b":"2"}})") << false << "x" << b;
        QTest::newRow("payload wins over data")
            << QByteArray(R"({"type":"x","payload":{"a":1},"data":{"b":"2"}})") << false << "x" << a;
        QTest::newRow("both null") << QByteArray(R"({"type":"x","payload":null,"data":null})") << false << "x"
                                   << QJsonObject();
        QTest::newRow("payload text") << QByteArray(R"({"type":"x","payload":"a","data":{"b":"2"}})") << false << ""
                                      << QJsonObject();
        QTest::newRow("payload list") << QByteArray(R"({"type":"x","payload":[1],"data":{"b":"2"}})") << false << ""
                                      << QJsonObject();
        QTest::newRow("payload number") << QByteArray(R"({"type":"x","payload":3})") << false << "" << QJsonObject();
        QTest::newRow("data not an object") << QByteArray(R"({"type":"x","data":"b"})") << false << "" << QJsonObject();
        QTest::newRow("empty type") << QByteArray(R"({"type":"","payload":{"a":1}})") << false << "" << QJsonObject();
        QTest::newRow("missing type") << QByteArray(R"({"payload":{"a":1}})") << false << "" << QJsonObject();
        QTest::newRow("null type") << QByteArray(R"({"type":null})") << false << "" << QJsonObject();
        QTest::newRow("json array") << QByteArray(R"([{"type":"chat"}])") << false << "" << QJsonObject();
        QTest::newRow("json text") << QByteArray(R"("chat")") << false << "" << QJsonObject();
        QTest::newRow("invalid json") << QByteArray(R"({"type":"chat",)") << false << "" << QJsonObject();
        // The same bytes as in the first row, which is accepted as text, so the binary kind alone
        // causes the drop.
        QTest::newRow("binary frame") << QByteArray(R"({"type":"chat","payload":{"a":1}})") << true << ""
                                      << QJsonObject();
    }

    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, binary);
        QFETCH(QString, type);
        QFETCH(QJsonObject, payload);

        auto &service = makeService();
        Collected got;
        got.listen(service);
        service.connect();
        QVERIFY(waitForState(State::open));
        QTRY_COMPARE(serverSockets().size(), 1);

        QWebSocket *server = serverSockets().first();
        if (binary) {
            server->sendBinaryMessage(frame);
        } else {
            server->sendTextMessage(QString::fromUtf8(frame));
        }
        // A frame after it shows that everything before it has been read and the connection is still open.
        server->sendTextMessage(R"({"type":"after"})");
        QTRY_VERIFY(got.types().contains("after"));

        // For a good frame this becomes its type followed by "after"; for a dropped one "after"
        // stands alone.
        QStringList expected {"after"};
        if (!type.isEmpty()) {
            expected.prepend(type);
        }
        QCOMPARE(got.types(), expected);
        if (!type.isEmpty()) {
            QCOMPARE(got.events.first().payload, payload);
        }
        QCOMPARE(service.state(), State::open);
        // One handshake in total: a bad frame must not have cost the connection and led to a
        // silent reconnect.
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 1);
    }

    void everyListenerGetsEveryEventInOrder()
    {
        auto &service = makeService();
        Collected first;
        Collected second;
        first.listen(service);
        second.listen(service);
        service.connect();
        QVERIFY(waitForState(State::open));
        // The client may be open before the server has counted the connection, and a push made too
        // early would reach nobody.
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);

        for (const char *type : {"conversation.new", "whatsapp.message", "queue.updated"}) {
            m_standIn->pushJson(QJsonObject {{"type", type}, {"payload", QJsonObject {{"conversation_id", "7"}}}});
        }
        const QStringList expected {"conversation.new", "whatsapp.message", "queue.updated"};
        QTRY_COMPARE(first.types(), expected);
        QTRY_COMPARE(second.types(), expected);
        QCOMPARE(second.events.at(1).payload.value("conversation_id").toString(), QStringLiteral("7"));
    }

    void sendWritesOneFrameOnceOpen()
    {
        auto &service = makeService();
        // Sent before connect(), so there is no connection to hold it for. It is dropped and must
        // not turn up in the expected list.
        service.send("ignored", QJsonObject {{"no", "channel"}});
        service.connect();
        QCOMPARE(service.state(), State::connecting);
        // Written during the handshake: held back until the connection opens.
        service.send("screenshare.request", QJsonObject {{"agent_id", "42"}, {"z", QJsonArray {1, 2}}});
        QVERIFY(waitForState(State::open));
        service.send("screenshare.end", QJsonObject {});

        // Compared as text, which also fixes the order of the keys. QJsonObject sorts its keys and
        // would write "payload" before "type", so the outer frame cannot simply be such an object
        // turned into text.
        const QStringList expected {R"({"type":"screenshare.request","payload":{"agent_id":"42","z":[1,2]}})",
            R"({"type":"screenshare.end","payload":{}})"};
        QTRY_COMPARE(m_standIn->webSocketMessages(), expected);
    }

    void frameWrittenDuringAFailedHandshakeIsLost()
    {
        m_standIn->setWebSocketRefusal(503);
        auto &service = makeService();
        service.connect();
        // Written while the handshake that is about to fail is still running. It belongs to that
        // attempt and is not carried over to the next.
        service.send("screenshare.request", QJsonObject {{"agent_id", "42"}});
        QVERIFY(waitForState(State::waiting));
        // 0 ends the refusal, so the retry after the scaled 40 ms gets through. The frame sent
        // then must be the only one the server sees.
        m_standIn->setWebSocketRefusal(0);
        QVERIFY(waitForState(State::open));
        service.send("screenshare.end", QJsonObject {});
        QTRY_COMPARE(m_standIn->webSocketMessages(), QStringList {R"({"type":"screenshare.end","payload":{}})"});
    }

    void refusedTokenAsksForARefreshAndFollowsTheFailureSchedule()
    {
        m_standIn->setWebSocketRefusal(401);
        auto &service = makeService();
        Trace trace(&service);
        service.connect();

        QTRY_VERIFY_WITH_TIMEOUT(trace.delays().size() >= 4, 10000);
        // The delay doubles from 2 s with each step and stops at 30 s, and a failed attempt takes
        // two steps. The first failure passes 2 and lands on 4, the second passes 8 and lands on
        // 16, and the third would reach 32 and is held at 30.
        QCOMPARE(trace.delays().mid(0, 4), (QList<int> {4, 16, 30, 30}));
        // The timer really waits the (scaled) delay before the next attempt; event-loop timers may fire up to 5 %
        // early.
        const auto attempts = trace.attemptTimes();
        QVERIFY(attempts.size() >= 4);
        // With the scale and the 5 % timer tolerance, rounded to a factor of 0.94, the three
        // minimum gaps are 37.6 ms, 150.4 ms and 282 ms.
        QVERIFY2(
            attempts[1] - attempts[0] >= 4000 * kScale * 0.94, qPrintable(QString::number(attempts[1] - attempts[0])));
        QVERIFY(attempts[2] - attempts[1] >= 16000 * kScale * 0.94);
        QVERIFY(attempts[3] - attempts[2] >= 30000 * kScale * 0.94);

        // Compared with the trace rather than with 4, since further attempts may have failed by
        // now. The loop does not run between these checks, so the numbers belong together.
        QCOMPARE(m_unauthorized, trace.delays().size());
        const QString line = QStringLiteral("(Realtime) WS no conectó (401: token rechazado); reintento programado");
        QCOMPARE(log().count(line), trace.delays().size());
        // As many line ends as refusals, so nothing else was logged.
        QCOMPARE(log().count('\n'), trace.delays().size());

        // A refresh that succeeds lets the next attempt through, and the handshake resets the schedule.
        m_standIn->setWebSocketRefusal(0);
        QVERIFY(waitForState(State::open));
        QCOMPARE(service.reconnectDelay(), 0s);
    }

    void otherFailuresAreLoggedWithoutRefresh_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("detail"); // what the log line must name
        QTest::newRow("nothing listening") << "closed port"
                                           << "Connection refused";
        QTest::newRow("certificate of an unknown authority") << "untrusted"
                                                             << "certificate";
        QTest::newRow("upgrade refused with 503") << "503"
                                                  << "503";
    }

    void otherFailuresAreLoggedWithoutRefresh()
    {
        QFETCH(QString, place);
        QFETCH(QString, detail);
        std::unique_ptr<PlatformStandIn> untrusted;
        if (place == "closed port") {
            // Listening on a free port and letting the probe go at the end of this block gives a
            // port number on which nothing answers when the service connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            pointAt("https://127.0.0.1:" + QString::number(probe.serverPort()));
        } else if (place == "untrusted") {
            PlatformStandIn::Options options;
            // The service is still given the authority of m_standIn, so it must turn this server
            // down while checking the certificate.
            options.certificate = PlatformStandIn::Certificate::unknownAuthority;
            untrusted = std::make_unique<PlatformStandIn>(options);
            QVERIFY(untrusted->start());
            pointAt(untrusted->baseUrl().toString());
        } else {
            m_standIn->setWebSocketRefusal(503);
        }

        auto &service = makeService();
        Trace trace(&service);
        service.connect();
        QTRY_VERIFY_WITH_TIMEOUT(trace.delays().size() >= 2, 10000);
        // The same steps as for a refused token; what differs is that no refresh is asked for.
        QCOMPARE(trace.delays().mid(0, 2), (QList<int> {4, 16}));
        QCOMPARE(m_unauthorized, 0);
        for (const auto &step : trace.steps) {
            QVERIFY(step.state != State::open);
        }
        const QStringList lines = log().split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 2);
        for (const QString &line : lines) {
            // The wording around the reason is fixed and the reason must name the cause, but a
            // line must not claim a refused token.
            QVERIFY2(line.contains("(Realtime) WS no conectó (") && line.endsWith("); reintento programado")
                    && line.contains(detail) && !line.contains("401: token rechazado"),
                qPrintable(line));
        }
        if (untrusted) {
            // The connection broke off before the upgrade, so this server never came to hold a
            // WebSocket.
            QCOMPARE(untrusted->webSocketCount(), 0);
        }
    }

    void droppedConnectionIsRetriedAfterTwoSeconds_data()
    {
        QTest::addColumn<bool>("withCloseFrame");
        QTest::newRow("dropped by the network") << false;
        QTest::newRow("closed by the server") << true;
    }

    void droppedConnectionIsRetriedAfterTwoSeconds()
    {
        QFETCH(bool, withCloseFrame);
        auto &service = makeService();
        Trace trace(&service);
        service.connect();
        QVERIFY(waitForState(State::open));
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);

        // Both ways of losing an open connection must lead to the same schedule, whether a close
        // frame with a code arrives or the connection just goes away.
        auto endConnections = [&] { withCloseFrame ? m_standIn->closeWebSockets(4001) : m_standIn->dropWebSockets(); };
        endConnections();
        // Once this delay is recorded the service has left the open state, so the wait for open
        // below cannot be satisfied by the old connection.
        QTRY_COMPARE(trace.delays(), QList<int> {2});
        QVERIFY(waitForState(State::open));
        // The server must hold the new connection before it is ended again, or the second call
        // would find nothing to end.
        QTRY_COMPARE(m_standIn->webSocketCount(), 1);
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 2);
        QVERIFY2(log().isEmpty(), "a lost connection is not logged");

        // Lost again, and the retries fail: 2 s, then 8 s and 30 s as failed attempts take two steps.
        m_standIn->setWebSocketRefusal(503);
        endConnections();
        QTRY_VERIFY_WITH_TIMEOUT(trace.delays().size() >= 5, 10000);
        // The first 2 is the first loss. The reconnect then reset the schedule, so the second loss
        // starts at 2 again. The failed retry after it skips 4 and gives 8, the next skips 16 and
        // is held at 30, and there it stays.
        QCOMPARE(trace.delays().mid(0, 5), (QList<int> {2, 2, 8, 30, 30}));
    }

    void disposeWhileWaitingStopsForGood()
    {
        m_standIn->setWebSocketRefusal(401);
        auto &service = makeService();
        Collected got;
        got.listen(service);
        service.connect();
        QVERIFY(waitForState(State::waiting));
        const int handshakes = int(m_standIn->webSocketHandshakes().size());

        // Called while the reconnect timer is pending: the wait must be dropped, its delay cleared
        // and the event stream ended for its listeners.
        service.dispose();
        QCOMPARE(service.state(), State::disposed);
        QCOMPARE(service.reconnectDelay(), 0s);
        QTRY_VERIFY(got.done);
        // Far longer than the pending 40 ms delay: no further attempt follows.
        QSignalSpy changes(&service, &RealtimeService::stateChanged);
        // 400 ms is ten times the pending delay, so a timer that had survived would have shown
        // itself as a change of state.
        QVERIFY(!changes.wait(400));
        QCOMPARE(m_standIn->webSocketHandshakes().size(), handshakes);
        // Disposal is final: a later connect() leaves the state as it is.
        service.connect();
        QCOMPARE(service.state(), State::disposed);
    }

    void disposeOfAnOpenServiceClosesNormally()
    {
        auto &service = makeService();
        Collected first;
        Collected second;
        first.listen(service);
        second.listen(service);
        service.connect();
        QVERIFY(waitForState(State::open));
        QTRY_COMPARE(serverSockets().size(), 1);
        // -1 means that no close has been seen yet.
        int closeCode = -1;
        QWebSocket *server = serverSockets().first();
        // The code is noted at the moment of the disconnect, so the check does not depend on the
        // server's socket object still being there afterwards.
        connect(server, &QWebSocket::disconnected, this, [&closeCode, server] { closeCode = server->closeCode(); });

        m_standIn->pushJson(QJsonObject {{"type", "chat"}});
        QTRY_COMPARE(first.types(), QStringList {"chat"});
        // The service reference above is dead from here on, so what follows looks at the listeners
        // and the server alone.
        m_service.reset(); // the destructor disposes
        QTRY_COMPARE(closeCode, int(QWebSocketProtocol::CloseCodeNormal));
        QTRY_VERIFY(first.done && second.done);
        QTRY_COMPARE(m_standIn->webSocketCount(), 0);
        // Still the first handshake: the service's own close must not be taken for a lost
        // connection and retried.
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 1);
    }

    void tokenIsReadAfreshAtEveryAttempt()
    {
        m_token.clear();
        auto &service = makeService();
        Trace trace(&service);
        service.connect();
        // Without a token nothing is opened and nothing is logged; the token is asked for again.
        QTRY_VERIFY(m_tokenReads >= 3);
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 0);
        QVERIFY(log().isEmpty());
        QVERIFY(trace.attemptTimes().isEmpty());

        // The refusal makes each attempt fail, so another handshake follows soon and shows which
        // token it read. Without it the first connection would stay open and the second token
        // would go unused.
        m_standIn->setWebSocketRefusal(401);
        m_token = QStringLiteral("uno-401");
        QTRY_COMPARE(m_standIn->webSocketHandshakes().size(), 1);
        // Changed after the first handshake was seen, in time for the next attempt, which must
        // carry the new value in both the query and the header.
        m_token = QStringLiteral("dos");
        QTRY_COMPARE(m_standIn->webSocketHandshakes().size(), 2);
        QCOMPARE(m_standIn->webSocketHandshakes().at(0).queryValue("token"), QStringLiteral("uno-401"));
        QCOMPARE(m_standIn->webSocketHandshakes().at(1).queryValue("token"), QStringLiteral("dos"));
        QCOMPARE(m_standIn->webSocketHandshakes().at(1).header("Authorization"), QByteArray("Bearer dos"));
        // cleanup() searches for the token held at the end, which is "dos" by then, so the earlier
        // one has to be checked here.
        QVERIFY(!log().contains("uno-401"));
    }

    void unusableAddressIsLoggedWithoutTheToken()
    {
        AppEnv::Settings settings = AppEnv::settings();
        // With no base URL the address is built from the default host, and a host with spaces
        // makes it unusable before any connection is tried.
        settings.webBaseUrl.clear();
        settings.defaultWebHost = QStringLiteral("no es un host");
        AppEnv::overrideSettings(settings);

        auto &service = makeService();
        Trace trace(&service);
        service.connect();
        QTRY_VERIFY(!trace.delays().isEmpty());
        QCOMPARE(trace.delays().first(), 2); // nothing was attempted: one step only
        const QString line = log().trimmed();
        // The logged address ends at the path, with "…" in place of the query that would have held
        // the token.
        QVERIFY2(
            line.endsWith("(Realtime) WS no conectó (URL no válida: wss://no es un host/ws…); reintento programado"),
            qPrintable(line));
        // The token holds "401", but it is cut before the check: this is no refused token.
        QCOMPARE(m_unauthorized, 0);
    }
};

// The service needs an event loop for its sockets and timers but no GUI.
QTEST_GUILESS_MAIN(TestRealtimeService)
#include "tst_realtime_service.moc"
