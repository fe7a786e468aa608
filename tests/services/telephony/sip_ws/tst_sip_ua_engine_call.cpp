#include "engine_party.h"
#include "core/network/app_failure.h"
#include "kit/sip_ws/webrtc_media.h"
#include "services/observability/crash_reporter.h"
#include "support/sip_ws/raw_sip_peer.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// What a PBX offers a WebRTC client: G.711, ICE and DTLS written out.
const QByteArray kPbxOffer
    = "v=0\r\n"
      "o=pbx 1000 1000 IN IP4 127.0.0.1\r\n"
      "s=-\r\n"
      "c=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\n"
      "m=audio 40000 UDP/TLS/RTP/SAVPF 0 101\r\n"
      "a=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\n"
      "a=ice-ufrag:pbxu\r\n"
      "a=ice-pwd:pbxpasswordpbxpasswordxx\r\n"
      "a=fingerprint:sha-256 "
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89\r\n"
      "a=setup:actpass\r\n"
      "a=rtcp-mux\r\n"
      "a=candidate:1 1 UDP 2130706431 127.0.0.1 40000 typ host\r\n"
      "a=sendrecv\r\n";

// A request of the PBX's call "pbx-call-1" to the user agent under test.
QByteArray pbxRequest(const QByteArray &method, int cseq, const QByteArray &toTag, const QByteArray &extra,
    const QByteArray &body, const QByteArray &contentType)
{
    QByteArray frame = method + " sip:alice@ua.invalid;transport=ws SIP/2.0\r\n";
    frame += "Via: SIP/2.0/WSS pbx.invalid;branch=z9hG4bKpbx" + QByteArray::number(cseq) + "\r\n";
    frame += "From: \"Front Desk\" <sip:100@localhost>;tag=pbxtag\r\n";
    frame += "To: <sip:alice@localhost>" + (toTag.isEmpty() ? QByteArray() : ";tag=" + toTag) + "\r\n";
    frame += "Call-ID: pbx-call-1\r\n";
    frame += "CSeq: " + QByteArray::number(cseq) + ' ' + method + "\r\n";
    frame += "Contact: <sip:100@pbx.invalid;transport=ws>\r\n" + extra;
    if (!body.isEmpty()) {
        frame += "Content-Type: " + contentType + "\r\n";
    }
    return frame + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray responseTo(const kit::sip::SipMessage &request, int status, const char *reason)
{
    kit::sip::SipMessage response = kit::sip::SipMessage::response(status, QString::fromLatin1(reason));
    for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        response.addHeader(QLatin1String(name), request.header(QLatin1String(name)));
    }
    response.addHeader(QStringLiteral("Contact"), QStringLiteral("<sip:100@pbx.invalid;transport=ws>"));
    return response.toBytes();
}

std::optional<kit::sip::SipMessage> lastRequest(const RawSipPeer &peer, const QString &method)
{
    for (auto it = peer.received.crbegin(); it != peer.received.crend(); ++it) {
        if (it->isRequest() && it->method() == method) {
            return *it;
        }
    }
    return std::nullopt;
}

} // namespace

class TestSipUaEngineCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<KamailioWss> m_server;
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

    std::unique_ptr<EngineParty> party(const QString &user, int hz)
    {
        auto p = std::make_unique<EngineParty>(*m_server, m_dir->path(), user, hz);
        p->registerWith(*m_server);
        return p;
    }

    // Waits until every party is registered; what each one went through when not.
    QString registered(std::initializer_list<EngineParty *> parties) const
    {
        const bool all = QTest::qWaitFor(
            [&] {
                return std::all_of(parties.begin(), parties.end(),
                    [](EngineParty *p) { return p->state() == RegistrationState::registered; });
            },
            15000);
        if (all) {
            return {};
        }
        QString text;
        for (EngineParty *p : parties) {
            text += p->user + ':';
            for (RegistrationState state : p->states) {
                text += ' ' + registrationStateText(state);
            }
            text += '\n';
        }
        return text + CrashReporter::readRecent(3000) + m_server->log().right(3000);
    }

    // `from` dials `to` by its user name and `to` answers its newest line; both lines end up confirmed.
    static void connectCall(EngineParty &from, EngineParty &to, QString &id)
    {
        const int fromIndex = from.lines().size();
        const int toIndex = to.lines().size();
        QVERIFY(!finish(from.engine->dial(to.user)));
        QTRY_VERIFY_WITH_TIMEOUT(to.lineIs(CallState::incoming, toIndex), 10000);
        id = to.line(toIndex)->id;
        QVERIFY(!finish(to.engine->answer(id)));
        QTRY_VERIFY_WITH_TIMEOUT(from.lineIs(CallState::confirmed, fromIndex), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(to.lineIs(CallState::confirmed, toIndex), 5000);
        QCOMPARE(from.line(fromIndex)->id, id);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
        KamailioWss::Options options;
        m_server = std::make_unique<KamailioWss>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanupTestCase() { m_server.reset(); }

    void callWithMuteHoldDtmfAndHangup()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        if (const QString failed = registered({alice.get(), bob.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }

        QVERIFY(!finish(alice->engine->dial(QStringLiteral(" bob "))));
        QTRY_VERIFY_WITH_TIMEOUT(bob->lineIs(CallState::incoming), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::outgoing), 5000);
        const ActiveCall ringing = *bob->line();
        QCOMPARE(ringing.direction, CallDirection::inbound);
        QCOMPARE(ringing.remoteName, QStringLiteral("Alice"));
        QCOMPARE(ringing.remoteNumber, QStringLiteral("alice"));
        QVERIFY(!ringing.startedAt);
        QVERIFY(!ringing.muted && !ringing.recording);
        const QString id = ringing.id;
        QCOMPARE(alice->line()->id, id);
        QCOMPARE(alice->line()->direction, CallDirection::outbound);
        QCOMPARE(alice->line()->remoteNumber, QStringLiteral("bob"));

        QVERIFY(!alice->line()->startedAt);

        // The call's time counts from the answer on both sides, not from the first ring.
        const QDateTime answering = QDateTime::currentDateTime();
        QVERIFY(!finish(bob->engine->answer(id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::confirmed), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->lineIs(CallState::confirmed), 5000);
        const QDateTime started = *alice->line()->startedAt;
        QVERIFY(started >= answering);
        QVERIFY(bob->line()->startedAt && *bob->line()->startedAt >= answering);
        const qint64 aliceMark = alice->mark();
        const qint64 bobMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(440, bobMark), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->hears(880, aliceMark), 10000);

        // A listener that comes late is told the lines as they are.
        int lateLists = 0;
        QList<ActiveCall> lateFirst;
        QObject::connect(
            alice->engine.get(), &TelephonyEngine::callsChanged, this, [&](const QList<ActiveCall> &calls) {
                if (lateLists++ == 0) {
                    lateFirst = calls;
                }
            });
        QTRY_VERIFY(lateLists > 0);
        QCOMPARE(lateFirst.size(), 1);
        QCOMPARE(lateFirst.first().state, CallState::confirmed);
        QObject::disconnect(alice->engine.get(), &TelephonyEngine::callsChanged, this, nullptr);

        // Mute shows at once and silences only alice's microphone.
        QVERIFY(!finish(alice->engine->setMuted(id, true)));
        QVERIFY(alice->line()->muted);
        QCOMPARE(alice->line()->state, CallState::confirmed);
        const qint64 mutedMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(recordedSince(bob->recording, mutedMark).size() >= probeSampleRate * 2, 5000);
        QVERIFY(!bob->hears(440, mutedMark));
        QVERIFY(!finish(alice->engine->setMuted(id, false)));
        QVERIFY(!alice->line()->muted);

        // Hold: the holding side's line is held; the far end's stays confirmed (it has nothing to resume).
        QVERIFY(!finish(alice->engine->setHold(id, true)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::held), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->engine->userAgent()->call(id)->isRemoteHeld(), 5000);
        QCOMPARE(bob->line()->state, CallState::confirmed);
        // Muting a held line keeps it held.
        QVERIFY(!finish(alice->engine->setMuted(id, true)));
        QCOMPARE(alice->line()->state, CallState::held);
        QVERIFY(alice->line()->muted);
        QVERIFY(!finish(alice->engine->setMuted(id, false)));

        QVERIFY(!finish(alice->engine->setHold(id, false)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::confirmed), 10000);
        QCOMPARE(*alice->line()->startedAt, started);
        const qint64 resumed = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(440, resumed), 10000);

        QVERIFY(!finish(alice->engine->sendDtmf(id, QStringLiteral("15#"))));
        QTRY_COMPARE_WITH_TIMEOUT(bob->dtmfReceived, QStringLiteral("15#"), 5000);

        QVERIFY(!finish(bob->engine->hangup(id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty(), 10000);
        QVERIFY(bob->lines().isEmpty());
        QVERIFY(alice->published.last().isEmpty());
        QVERIFY(bob->published.last().isEmpty());

        // Operations on a line that is gone do nothing.
        QVERIFY(!finish(alice->engine->setMuted(id, true)));
        QVERIFY(!finish(alice->engine->hangup(id)));
        QVERIFY(alice->lines().isEmpty());
    }

    void endsBeforeAnswer_data()
    {
        QTest::addColumn<bool>("callerHangsUp");
        QTest::newRow("caller cancels") << true;
        QTest::newRow("callee rejects") << false;
    }

    void endsBeforeAnswer()
    {
        QFETCH(bool, callerHangsUp);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        if (const QString failed = registered({alice.get(), bob.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QVERIFY(!finish(alice->engine->dial(QStringLiteral("bob"))));
        QTRY_VERIFY_WITH_TIMEOUT(bob->lineIs(CallState::incoming), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::outgoing), 5000);
        const QString id = bob->line()->id;
        QVERIFY(!finish((callerHangsUp ? alice : bob)->engine->hangup(id)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty() && bob->lines().isEmpty(), 10000);
    }

    void blindTransfer()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        if (const QString failed = registered({alice.get(), bob.get(), carol.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QString id;
        connectCall(*alice, *bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }
        QObject::connect(
            carol->engine.get(), &TelephonyEngine::callsChanged, this, [&carol](const QList<ActiveCall> &calls) {
                for (const ActiveCall &call : calls) {
                    if (call.state == CallState::incoming) {
                        auto answering = carol->engine->answer(call.id);
                    }
                }
            });

        QVERIFY(!finish(bob->engine->blindTransfer(id, QStringLiteral("carol"))));
        // bob leaves; alice is now talking to carol.
        QTRY_VERIFY_WITH_TIMEOUT(bob->lines().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().size() == 1 && alice->lineIs(CallState::confirmed)
                && alice->line()->remoteNumber == QLatin1String("carol"),
            15000);
        QTRY_VERIFY_WITH_TIMEOUT(carol->lineIs(CallState::confirmed), 5000);
        QCOMPARE(carol->line()->remoteNumber, QStringLiteral("alice"));
        const qint64 carolMark = carol->mark();
        QTRY_VERIFY_WITH_TIMEOUT(carol->hears(440, carolMark), 10000);
    }

    // The transferee takes the REFER but cannot reach the target: the transfer fails, and both ends keep the call.
    void blindTransferThatTheFarEndCannotCompleteFails_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::newRow("nobody registered there") << QStringLiteral("nobody") << 404;
        QTest::newRow("target declines") << QStringLiteral("carol") << 486;
    }
    void blindTransferThatTheFarEndCannotCompleteFails()
    {
        QFETCH(QString, target);
        QFETCH(int, status);
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        if (const QString failed = registered({alice.get(), bob.get(), carol.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QString id;
        connectCall(*alice, *bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }
        QObject::connect(
            carol->engine.get(), &TelephonyEngine::callsChanged, this, [&carol](const QList<ActiveCall> &calls) {
                for (const ActiveCall &call : calls) {
                    if (call.state == CallState::incoming) {
                        auto declining = carol->engine->hangup(call.id);
                    }
                }
            });
        QList<int> reports;
        QObject::connect(bob->engine->userAgent()->call(id), &kit::sip::SipCall::transferProgress, this,
            [&reports](int report) { reports << report; });

        const std::exception_ptr failure = finish(bob->engine->blindTransfer(id, target));
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const AppFailure &error) {
            QCOMPARE(error.message().value_or(QString()), QStringLiteral("transfer_refused"));
        } catch (...) {
            QFAIL("not the transfer's failure");
        }
        QVERIFY2(reports.contains(status), qPrintable(QString::number(reports.value(reports.size() - 1))));
        QCOMPARE(bob->engine->userAgent()->call(id)->transferStatus(), status);
        // bob still talks to alice, and alice to bob only.
        QVERIFY(bob->lineIs(CallState::confirmed));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().size() == 1, 10000);
        QVERIFY(alice->lineIs(CallState::confirmed));
        QCOMPARE(alice->line()->id, id);
        const qint64 aliceMark = alice->mark();
        QTRY_VERIFY_WITH_TIMEOUT(alice->hears(880, aliceMark), 10000);
        QObject::disconnect(carol->engine.get(), &TelephonyEngine::callsChanged, this, nullptr);
    }

    // A report that comes after the transfer was given up is refused (481) and changes nothing: what the caller was
    // told (not transferred) stays true.
    void transferReportAfterTheWaitChangesNothing()
    {
        RawSipPeer pbx;
        QString error;
        QVERIFY2(pbx.listen(&error), qPrintable(error));
        SipUaEngineOptions options;
        options.extraCaFile = pbx.caFile();
        options.media.iceAddresses = {QStringLiteral("127.0.0.1")};
        options.media.sourceDescription = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=440");
        options.media.sinkDescription = recordingSink(m_dir->path() + QStringLiteral("/alice.raw"));
        SipUaTelephonyEngine engine(options);
        QVERIFY(!finish(engine.registerAccount(EngineParty::credentials(pbx.url(), "alice", "alicepw"))));
        QVERIFY(pbx.waitForClient(10000));
        QTRY_COMPARE_WITH_TIMEOUT(pbx.received.size(), 1, 10000);
        const kit::sip::SipMessage reg = pbx.received.takeFirst();
        kit::sip::SipMessage registered = kit::sip::SipMessage::response(200, QStringLiteral("OK"));
        for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq", "Contact"}) {
            registered.addHeader(QLatin1String(name), reg.header(QLatin1String(name)));
        }
        pbx.send(registered.toBytes());
        QTRY_COMPARE_WITH_TIMEOUT(
            engine.currentRegistrationState(), std::optional(RegistrationState::registered), 5000);

        pbx.send(pbxRequest("INVITE", 1, {}, {}, kPbxOffer, "application/sdp"));
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentCalls().size() == 1, 5000);
        const QString id = engine.currentCalls().first().id;
        QVERIFY(!finish(engine.answer(id)));
        QTRY_VERIFY_WITH_TIMEOUT(pbx.response(QStringLiteral("pbx-call-1"), 200).has_value(), 10000);
        const QByteArray toTag
            = kit::sip::NameAddr::parse(pbx.response(QStringLiteral("pbx-call-1"), 200)->header("To"))
                  .param("tag")
                  .toUtf8();
        pbx.send(pbxRequest("ACK", 1, toTag, {}, {}, {}));
        QTRY_COMPARE_WITH_TIMEOUT(engine.currentCalls().first().state, CallState::confirmed, 5000);

        auto outcome = std::make_shared<std::pair<bool, std::exception_ptr>>();
        auto transfer = detail::settle(engine.blindTransfer(id, QStringLiteral("carol")), outcome);
        QTRY_VERIFY_WITH_TIMEOUT(lastRequest(pbx, "REFER").has_value(), 5000);
        const kit::sip::SipMessage refer = *lastRequest(pbx, "REFER");
        QCOMPARE(kit::sip::NameAddr::parse(refer.header("Refer-To")).uri, QStringLiteral("sip:carol@localhost"));
        pbx.send(responseTo(refer, 202, "Accepted"));
        pbx.send(pbxRequest("NOTIFY", 2, toTag,
            "Event: refer;id=" + QByteArray::number(refer.cseq()) + "\r\nSubscription-State: active;expires=60\r\n",
            "SIP/2.0 100 Trying\r\n", "message/sipfrag;version=2.0"));

        // Nothing more comes in time: the transfer is reported as not done and the call stays.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->first, int(kit::sip::SipCall::transferOutcomeWait.count()) + 10000);
        QVERIFY(outcome->second);
        try {
            std::rethrow_exception(outcome->second);
        } catch (const AppFailure &failure) {
            QCOMPARE(failure.message().value_or(QString()), QStringLiteral("transfer_refused"));
        } catch (...) {
            QFAIL("not the transfer's failure");
        }
        QCOMPARE(engine.currentCalls().size(), 1);

        // The far end reaches the target after all: its report is refused and the call is not ended.
        pbx.send(pbxRequest("NOTIFY", 3, toTag,
            "Event: refer;id=" + QByteArray::number(refer.cseq())
                + "\r\nSubscription-State: terminated;reason=noresource\r\n",
            "SIP/2.0 200 OK\r\n", "message/sipfrag;version=2.0"));
        QTRY_VERIFY_WITH_TIMEOUT(pbx.response(QStringLiteral("pbx-call-1"), 481).has_value(), 5000);
        QCOMPARE(pbx.response(QStringLiteral("pbx-call-1"), 481)->cseqMethod(), QStringLiteral("NOTIFY"));
        // A round trip on the same connection: anything the report had set off would have arrived before its answer.
        pbx.send(pbxRequest("OPTIONS", 4, toTag, {}, {}, {}));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(pbx.received.cbegin(), pbx.received.cend(),
                                     [](const kit::sip::SipMessage &m) { return m.cseqMethod() == u"OPTIONS"; }),
            5000);
        QVERIFY(!lastRequest(pbx, "BYE").has_value());
        QCOMPARE(engine.currentCalls().size(), 1);
        QCOMPARE(engine.currentCalls().first().state, CallState::confirmed);
        QVERIFY(!finish(engine.hangup(id)));
        QTRY_VERIFY_WITH_TIMEOUT(lastRequest(pbx, "BYE").has_value(), 5000);
    }

    void attendedTransfer()
    {
        auto alice = party("alice", 440);
        auto bob = party("bob", 880);
        auto carol = party("carol", 1320);
        if (const QString failed = registered({alice.get(), bob.get(), carol.get()}); !failed.isEmpty()) {
            QFAIL(qPrintable(failed));
        }
        QString toBob;
        connectCall(*alice, *bob, toBob);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!finish(alice->engine->setHold(toBob, true)));
        QTRY_VERIFY_WITH_TIMEOUT(alice->lineIs(CallState::held), 10000);
        QString toCarol;
        connectCall(*alice, *carol, toCarol);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(alice->lines().size(), 2);

        QVERIFY(!finish(alice->engine->attendedTransfer(toBob, toCarol)));
        // bob's call replaces the consultation at carol's end; alice drops out of both.
        QTRY_VERIFY_WITH_TIMEOUT(alice->lines().isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            carol->lines().size() == 1 && carol->line()->id != toCarol && carol->lineIs(CallState::confirmed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bob->lines().size() == 1 && bob->lineIs(CallState::confirmed)
                && bob->line()->remoteNumber == QLatin1String("carol"),
            10000);
        const qint64 carolMark = carol->mark();
        QTRY_VERIFY_WITH_TIMEOUT(carol->hears(880, carolMark), 10000);
        const qint64 bobMark = bob->mark();
        QTRY_VERIFY_WITH_TIMEOUT(bob->hears(1320, bobMark), 10000);
    }
};

QTEST_GUILESS_MAIN(TestSipUaEngineCall)
#include "tst_sip_ua_engine_call.moc"
