/*
 * Tests how the SIP over WebSocket engine registers, and which calls it must refuse, against a
 * real registrar or a raw peer that the test scripts. A typical test makes an EngineParty,
 * registers it, polls, and then checks the recorded list of states and often the crash reporter's
 * log. One server serves the whole run; tests that need other options start their own. init()
 * gives each test, and each data row, an empty log and a new directory, so a match in the log
 * comes from the test under way.
 */
#include "core/network/app_failure.h"
#include "engine_party.h"
#include "services/observability/crash_reporter.h"
#include "support/sip_ws/raw_sip_peer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tervanis;
using namespace tervanis::test;

// Qt needs these as meta types to carry them in a QVariant: the state as a recorded signal
// argument, the optional string as a test table column.
Q_DECLARE_METATYPE(tervanis::RegistrationState)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Turns the outcome of finish() into something QCOMPARE can show. No error gives nullopt, an
// AppFailure its message, and the two placeholder texts keep a failure without message and a
// foreign exception apart from both. So dial("sip:") compares equal to "invalid_number" only for
// an AppFailure with that message.
std::optional<QString> failureMessage(const std::exception_ptr &error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure &failure) {
        return failure.message().value_or(QStringLiteral("<no message>"));
    } catch (...) {
        return QStringLiteral("<not an AppFailure>");
    }
}

// A request from the raw peer to alice, with Call-ID "raw-<n>".
QByteArray rawRequest(const QByteArray &method, int n, const QByteArray &extra, const QByteArray &body)
{
    // The number keeps branch, From tag and Call-ID distinct, so each n is a transaction of its
    // own: n = 3 gives z9hG4bKraw3, r3 and raw-3. To carries no tag, which puts even a BYE outside
    // any dialog. The extra headers must end with their own CRLF, as Content-Length follows
    // directly.
    return method + " sip:alice@localhost SIP/2.0\r\nVia: SIP/2.0/WSS raw.invalid;branch=z9hG4bKraw"
        + QByteArray::number(n) + "\r\nFrom: \"Raw\" <sip:raw@localhost>;tag=r" + QByteArray::number(n)
        + "\r\nTo: <sip:alice@localhost>\r\nCall-ID: raw-" + QByteArray::number(n) + "\r\nCSeq: 1 " + method
        + "\r\nContact: <sip:raw@raw.invalid;transport=ws>\r\n" + extra
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class TestSipUaEngineRegister : public QObject
{
    Q_OBJECT

    std::unique_ptr<KamailioWss> m_server;
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

    std::unique_ptr<EngineParty> party(const QString &user, const QString &caFile = {})
    {
        return std::make_unique<EngineParty>(*m_server, m_dir->path(), user, 440, caFile);
    }

    static QString log() { return CrashReporter::readRecent(1 << 20); }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<tervanis::RegistrationState>();
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        CrashReporter::resetForTests();
        KamailioWss::Options options;
        m_server = std::make_unique<KamailioWss>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        CrashReporter::clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanupTestCase() { m_server.reset(); }

    void sipTargets_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("target");
        QTest::newRow("number with blanks and punctuation") << " 1 (2) 3 "
                                                            << "pbx.example"
                                                            << "sip:123@pbx.example";
        QTest::newRow("plus stays") << "+52 1.55-0"
                                    << "pbx.example"
                                    << "sip:+521550@pbx.example";
        QTest::newRow("address gets the prefix only") << " ana@other.example "
                                                      << "pbx.example"
                                                      << "sip:ana@other.example";
        // A typed scheme switches the clean-up off: the outer blanks go, the one inside stays, and
        // pbx.example is not used.
        QTest::newRow("SIP URI only trimmed") << " sip:100 x@h "
                                              << "pbx.example"
                                              << "sip:100 x@h";
        QTest::newRow("no domain yet") << "100"
                                       << ""
                                       << "sip:100@";
    }

    void sipTargets()
    {
        QFETCH(QString, typed);
        QFETCH(QString, domain);
        QFETCH(QString, target);
        QCOMPARE(sipTarget(typed, domain), target);
    }

    void microphoneChoice_data()
    {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QString>("used");
        QTest::newRow("system default") << std::optional<QString>() << "";
        QTest::newRow("PulseAudio source")
            << std::optional<QString>("alsa_input.usb-headset") << "alsa_input.usb-headset";
        // An id that starts with pw: is not passed on as a source name; the engine then reports
        // the same as for the system default.
        QTest::newRow("PipeWire node left to the audio service") << std::optional<QString>("pw:42") << "";
    }

    void microphoneChoice()
    {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QString, used);
        SipUaTelephonyEngine engine(SipUaEngineOptions {});
        // An earlier choice is set first, so the rows that expect the empty name prove that it is
        // replaced rather than left as it was at the start.
        engine.selectInputDevice(QStringLiteral("earlier.source"), QStringLiteral("Earlier"));
        engine.selectInputDevice(chosen, QStringLiteral("Label"));
        QCOMPARE(engine.microphoneForNextCall(), used);
    }

    void busyRegistrarIsAskedAgainAndRefreshedInTime()
    {
        // The registrar answers dave's first two REGISTERs 503 and grants a minute at most.
        KamailioWss::Options options;
        options.users.insert(QStringLiteral("dave"), QStringLiteral("davepw"));
        options.refusedRegisters.insert(QStringLiteral("dave"), 2);
        options.maxExpires = 60;
        KamailioWss busy(options);
        QVERIFY2(busy.start(), qPrintable(busy.errorText()));
        auto dave = std::make_unique<EngineParty>(busy, m_dir->path(), QStringLiteral("dave"), 440);
        QSignalSpy connected(dave->engine->userAgent(), &kit::sip::SipUserAgent::connectedChanged);
        dave->registerWith(busy);
        QTRY_VERIFY_WITH_TIMEOUT(dave->state() == RegistrationState::registered, 20000);
        // Each 503 shows up as one failed state; registration then succeeds without any further
        // call from the test.
        QCOMPARE(dave->states.count(RegistrationState::failed), 2);
        QCOMPARE(dave->states.first(), RegistrationState::registering);
        QCOMPARE(busy.acceptedRegisters(QStringLiteral("dave")), 1);

        // The granted minute is renewed before it runs out, on the same socket, never
        // passing through registering or failed.
        const int statesBefore = dave->states.size();
        // 58 s leaves 2 s before the 60 s grant ends, so a renewal that waited for expiry would
        // miss the limit.
        QTRY_VERIFY_WITH_TIMEOUT(busy.acceptedRegisters(QStringLiteral("dave")) >= 2, 58000);
        QCOMPARE(dave->state(), std::optional(RegistrationState::registered));
        for (int i = statesBefore; i < dave->states.size(); ++i) {
            QCOMPARE(dave->states.at(i), RegistrationState::registered);
        }
        QCOMPARE(connected.count(), 1); // connected once, never dropped
        QCOMPARE(connected.first().at(0).toBool(), true);
    }

    void registersReregistersAndUnregisters()
    {
        auto alice = party("alice");
        alice->registerWith(*m_server);
        QTRY_VERIFY_WITH_TIMEOUT(alice->state() == RegistrationState::registered, 15000);
        QCOMPARE(alice->states.first(), RegistrationState::registering);
        QVERIFY(log().contains(QStringLiteral("(SIP) registro: Registered")));

        // A listener that comes late is told the current state.
        QSignalSpy late(alice->engine.get(), &TelephonyEngine::registrationStateChanged);
        // wait() counts only signals that arrive while it runs, so the state has to be delivered
        // through the event loop after the connection is made; an emission during the connecting
        // itself would be missed.
        QVERIFY(late.wait(5000));
        QCOMPARE(late.first().at(0).value<RegistrationState>(), RegistrationState::registered);

        // A target the stack cannot turn into a SIP URI is refused out loud as well.
        QCOMPARE(failureMessage(finish(alice->engine->dial(QStringLiteral("sip:")))), QStringLiteral("invalid_number"));
        QVERIFY(alice->lines().isEmpty());

        alice->states.clear();
        finish(alice->engine->reregister());
        // The size check comes first because last() must not be called on the empty list left by
        // clear(). Two entries are the least that show registering followed by registered.
        QTRY_VERIFY_WITH_TIMEOUT(
            alice->states.size() >= 2 && alice->states.last() == RegistrationState::registered, 10000);
        QCOMPARE(alice->states.first(), RegistrationState::registering);

        alice->states.clear();
        // The checks after this do not poll: when the task ends, the state has to be unregistered
        // and the socket closed already.
        QVERIFY(!finish(alice->engine->unregister()));
        QVERIFY(alice->state() == RegistrationState::unregistered);
        QCOMPARE(alice->states.last(), RegistrationState::unregistered);
        QVERIFY(!alice->engine->userAgent()->isConnected());
    }

    void registersAgainAfterTheSocketDrops()
    {
        auto bob = party("bob");
        bob->registerWith(*m_server);
        QTRY_VERIFY_WITH_TIMEOUT(bob->state() == RegistrationState::registered, 15000);
        bob->states.clear();
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
        // The recorded list is searched, not the current state, because failed may already have
        // given way to a new attempt by the time of a poll. The test makes no call to reconnect.
        QTRY_VERIFY_WITH_TIMEOUT(bob->states.contains(RegistrationState::failed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->state() == RegistrationState::registered, 30000);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("trustedCa");
        QTest::addColumn<QString>("logged");
        QTest::newRow("wrong password") << "/ws"
                                        << "nope" << true << "registro: RegistrationFailed 401";
        QTest::newRow("wrong path") << "/other"
                                    << "" << true << "registro: RegistrationFailed";
        QTest::newRow("untrusted certificate") << "/ws"
                                               << "" << false << "registro: RegistrationFailed";
    }

    void refusals()
    {
        QFETCH(QString, path);
        QFETCH(QString, password);
        QFETCH(bool, trustedCa);
        QFETCH(QString, logged);
        // The untrusted row loads a CA file other than the server's, so the certificate cannot be
        // verified and the connection fails before any SIP is exchanged.
        auto alice = party("alice", trustedCa ? m_server->caFile() : m_server->otherCaFile());
        alice->registerWith(*m_server, path, password);
        QTRY_VERIFY_WITH_TIMEOUT(alice->states.contains(RegistrationState::failed), 15000);
        QVERIFY(!alice->states.contains(RegistrationState::registered));
        QVERIFY2(log().contains(logged), qPrintable(log()));
    }

    // A SIP domain that makes no WebSocket address (one that names a port) fails the registration at once, not
    // leaving it under way for good.
    void anAddressNoSocketCanOpenFails()
    {
        auto alice = party("alice");
        finish(alice->engine->registerAccount(EngineParty::credentials(
            QStringLiteral("wss://127.0.0.1:5061:8443/ws"), QStringLiteral("alice"), QStringLiteral("alicepw"))));
        QTRY_VERIFY_WITH_TIMEOUT(alice->states.contains(RegistrationState::failed), 5000);
        // The exact list rules out a second attempt up to this point. The outer parentheses are
        // needed because the preprocessor would split the macro argument at the comma inside the
        // braces.
        QCOMPARE(alice->states, (QList<RegistrationState> {RegistrationState::registering, RegistrationState::failed}));
        QVERIFY2(log().contains(QStringLiteral("registro: RegistrationFailed Invalid URL")), qPrintable(log()));
    }

    void refusesACertificateForAnotherName()
    {
        KamailioWss::Options options;
        // The certificate names a host other than the one alice connects to, so the name check has
        // to fail the connection.
        options.certificateHost = "wrong.invalid";
        KamailioWss other(options);
        QVERIFY2(other.start(), qPrintable(other.errorText()));
        EngineParty alice(other, m_dir->path(), "alice", 440);
        alice.registerWith(other);
        QTRY_VERIFY_WITH_TIMEOUT(alice.states.contains(RegistrationState::failed), 15000);
        QVERIFY(!alice.states.contains(RegistrationState::registered));
        QVERIFY(!alice.engine->userAgent()->isConnected());
    }

    void dialRefusedWhenNotRegistered_data()
    {
        QTest::addColumn<bool>("registerFirst");
        QTest::newRow("never registered") << false;
        QTest::newRow("registration refused") << true;
    }

    void dialRefusedWhenNotRegistered()
    {
        QFETCH(bool, registerFirst);
        auto alice = party("alice");
        if (registerFirst) {
            alice->registerWith(*m_server, QStringLiteral("/ws"), QStringLiteral("nope"));
            // Waits for the refusal, so that dial() meets an engine that has an account but no
            // registration; the other row has no account at all.
            QTRY_VERIFY_WITH_TIMEOUT(alice->states.contains(RegistrationState::failed), 15000);
        }
        QCOMPARE(failureMessage(finish(alice->engine->dial(QStringLiteral("bob")))), QStringLiteral("not_registered"));
        QVERIFY(alice->lines().isEmpty());
        // Stricter than having no lines now: not even an empty list may have been published, so no
        // line came and went.
        QVERIFY(alice->published.isEmpty());
        QVERIFY2(log().contains(QStringLiteral("(SIP.dial)")), qPrintable(log()));
        QVERIFY(log().contains(QStringLiteral("dial → sip:bob@")));
    }

    // Whatever a server writes on the socket, the engine keeps no line it cannot use and stays registered.
    void malformedFramesLeaveNoLines()
    {
        RawSipPeer pbx;
        QString error;
        QVERIFY2(pbx.listen(&error), qPrintable(error));
        SipUaEngineOptions options;
        options.extraCaFile = pbx.caFile();
        options.media.iceAddresses = {QStringLiteral("127.0.0.1")};
        SipUaTelephonyEngine engine(options);
        QList<QList<ActiveCall>> published;
        connect(
            &engine, &TelephonyEngine::callsChanged, this, [&](const QList<ActiveCall> &calls) { published << calls; });
        finish(engine.registerAccount(EngineParty::credentials(pbx.url(), "alice", "alicepw")));
        QVERIFY(pbx.waitForClient(10000));
        QTRY_COMPARE_WITH_TIMEOUT(pbx.received.size(), 1, 10000);
        const kit::sip::SipMessage reg = pbx.received.takeFirst();
        kit::sip::SipMessage ok = kit::sip::SipMessage::response(200, "OK");
        // Via, From, To, Call-ID and CSeq have to come back unchanged for the engine to match the
        // answer to its REGISTER; the echoed Contact confirms the binding.
        for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq", "Contact"}) {
            ok.addHeader(QLatin1String(name), reg.header(QLatin1String(name)));
        }
        pbx.send(ok.toBytes());
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentRegistrationState() == RegistrationState::registered, 5000);

        // These range from no SIP at all to well-formed requests that fit no dialog. 70000 bytes
        // are more than a 16-bit WebSocket frame length can state (65535).
        const QList<QByteArray> frames {"", "garbage", QByteArray(70000, 'x'), "SIP/2.0 200 OK\r\n\r\n",
            "INVITE sip:alice@localhost SIP/2.0\r\nVia: x\r\n\r\n",
            rawRequest("INVITE", 1, "Content-Type: application/sdp\r\n", "not sdp"), rawRequest("BYE", 2, {}, {}),
            rawRequest("REFER", 3, "Refer-To: <sip:carol@localhost>\r\n", {}),
            rawRequest("NOTIFY", 4, "Event: refer\r\n", "SIP/2.0 200 OK")};
        for (const QByteArray &frame : frames) {
            pbx.send(frame);
        }
        // An INVITE whose body is not SDP has to be refused with 488. raw-4 is the last frame
        // sent, so its answer shows that the engine got past the earlier ones.
        QTRY_VERIFY_WITH_TIMEOUT(pbx.response("raw-1", 488).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            pbx.response("raw-4", 481).has_value() || pbx.response("raw-4", 200).has_value(), 5000);
        QVERIFY(engine.currentCalls().isEmpty());
        QVERIFY(published.isEmpty() || published.last().isEmpty());
        QVERIFY(engine.currentRegistrationState() == RegistrationState::registered);
    }

    void disposeLeavesTheStackRegistered()
    {
        auto carol = party("carol");
        carol->registerWith(*m_server);
        QTRY_VERIFY_WITH_TIMEOUT(carol->state() == RegistrationState::registered, 15000);
        QVERIFY(!finish(carol->engine->dispose()));
        // Cleared after dispose(), so the final check shows that the engine passes on no state any
        // more, while the user agent below it is still registered and connected.
        carol->states.clear();
        finish(carol->engine->reregister());
        QTRY_COMPARE_WITH_TIMEOUT(
            carol->engine->userAgent()->registrationState(), kit::sip::RegistrationState::Registered, 10000);
        QVERIFY(carol->engine->userAgent()->isConnected());
        QVERIFY(carol->states.isEmpty());
    }
};

// The guiless main makes a QCoreApplication, so the tests run without a display. The moc include
// below is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestSipUaEngineRegister)
#include "tst_sip_ua_engine_register.moc"
