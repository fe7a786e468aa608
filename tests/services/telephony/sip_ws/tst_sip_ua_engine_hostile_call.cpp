#include "kit/sip_ws/webrtc_media.h"
#include "scripted_pbx.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// kPbxOffer grown to about `size` bytes by `filler` lines repeated before its audio section. It asks for hold at
// the session level (a=sendonly as the last session line), so a reader looks through all of the session part.
QByteArray grownOffer(const QByteArray &filler, qsizetype size)
{
    const qsizetype media = kPbxOffer.indexOf("m=audio");
    const QByteArray audio = QByteArray(kPbxOffer.mid(media)).replace("a=sendrecv\r\n", "");
    const QByteArray hold = "a=sendonly\r\n";
    const QByteArray fill
        = filler.repeated((size - kPbxOffer.left(media).size() - hold.size() - audio.size()) / filler.size());
    const bool sections = filler.startsWith("m=");
    return kPbxOffer.left(media) + (sections ? hold + fill : fill + hold) + audio;
}

// kPbxOffer's audio line offering `count` more payload types, each with an rtpmap line, grown to about `size` bytes
// with session lines.
QByteArray offerWithPayloadTypes(int count, qsizetype size)
{
    QByteArray sdp = grownOffer("a=z\r\n", size - count * 23);
    sdp.replace("SAVPF 0 101", "SAVPF 0 101" + QByteArray(" 96").repeated(count));
    const QByteArray pcmu = "a=rtpmap:0 PCMU/8000\r\n";
    return sdp.replace(pcmu, pcmu + QByteArray("a=rtpmap:96 X/8000\r\n").repeated(count));
}

QList<SipMessage> requestsOf(const RawSipPeer &peer, const QString &method)
{
    QList<SipMessage> found;
    for (const SipMessage &message : peer.received) {
        if (message.isRequest() && message.method() == method) {
            found << message;
        }
    }
    return found;
}

// A response of the PBX to the engine's request, the PBX's dialog tag in To.
QByteArray taggedResponse(const SipMessage &request, int status, const char *reason, const QString &tag)
{
    SipMessage response = SipMessage::response(status, QString::fromLatin1(reason));
    for (const char *name : {"Via", "From", "Call-ID", "CSeq"}) {
        response.addHeader(QLatin1String(name), request.header(QLatin1String(name)));
    }
    response.addHeader(QStringLiteral("To"), request.header("To") + QStringLiteral(";tag=") + tag);
    return response.toBytes();
}

} // namespace

// The engine against a PBX that sends what a broken or hostile peer sends: each shape gets the answer the standard
// gives it, the call is kept or ended as the standard says, and nothing holds up the thread the window runs on.
class TestSipUaEngineHostileCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toUtf8());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // A description is read in time linear in its size: the answer comes in milliseconds, and what it says (here:
    // hold) is still found after the filler.
    void largeSessionDescriptions_data()
    {
        QTest::addColumn<QByteArray>("offer");
        QTest::newRow("re-INVITE, 60 kB SDP: 12,000 session lines, then the m= line")
            << grownOffer("a=z\r\n", 60000);
        QTest::newRow("re-INVITE, 60 kB SDP: 2,700 video sections, then the audio one")
            << grownOffer("m=video 0 RTP/AVP 96\r\n", 60000);
    }
    void largeSessionDescriptions()
    {
        QFETCH(QByteArray, offer);
        QVERIFY(offer.size() >= 59000 && offer.size() <= 60000);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(call.callId);

        QElapsedTimer answered;
        answered.start();
        pbx.peer.send(pbxRequest(call, "INVITE", {}, offer, "application/sdp"));
        const auto answer = pbx.finalAnswer(call, QStringLiteral("INVITE"), 30000);
        const qint64 elapsed = answered.elapsed();
        QVERIFY(answer);
        QCOMPARE(answer->status(), 200);
        QVERIFY2(elapsed < 500, qPrintable(QStringLiteral("answered after %1 ms").arg(elapsed)));
        QCOMPARE(kit::sip::sdp::direction(answer->body()), kit::sip::sdp::Direction::RecvOnly);
        pbx.peer.send(pbxRequest(call, "ACK"));
        QVERIFY(pbx.settled(call));
        QVERIFY(alice.engine->userAgent()->call(id)->isRemoteHeld());
        QVERIFY(alice.lineIs(CallState::confirmed));
        QVERIFY(requests(pbx.peer, "BYE", call.callId).isEmpty());
    }

    // A new call whose offer is as large rings at once, and reading the offer does not hold up the answer: the call
    // is answered, or refused as not acceptable when the media cannot take the offer.
    void largeSessionDescriptionInANewCall_data()
    {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<int>("answer");
        QTest::newRow("60 kB SDP: 12,000 session lines, then the m= line") << grownOffer("a=z\r\n", 60000) << 200;
        QTest::newRow("60 kB SDP: 2,400 payload types with rtpmap lines") << offerWithPayloadTypes(2400, 60000)
                                                                          << 200;
        QTest::newRow("60 kB SDP: 2,700 video sections, then the audio one")
            << grownOffer("m=video 0 RTP/AVP 96\r\n", 60000) << 488;
    }
    void largeSessionDescriptionInANewCall()
    {
        QFETCH(QByteArray, offer);
        QFETCH(int, answer);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        PbxCall call {"pbx-call-large", "201", {}, 0};
        const QString id = QString::fromLatin1(call.callId);
        QElapsedTimer timer;
        timer.start();
        pbx.peer.send(pbxRequest(call, "INVITE", {}, offer, "application/sdp"));
        QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::incoming, 1), 30000);
        const qint64 ringing = timer.elapsed();
        QVERIFY2(ringing < 500, qPrintable(QStringLiteral("rang after %1 ms").arg(ringing)));

        timer.restart();
        Running answering(alice.engine->answer(id));
        QTRY_VERIFY_WITH_TIMEOUT(pbx.peer.response(id, answer).has_value(), 30000);
        const qint64 answered = timer.elapsed();
        // Making the media answer itself takes about a tenth of a second.
        QVERIFY2(answered < 1500, qPrintable(QStringLiteral("answered after %1 ms").arg(answered)));
        if (answer == 200) {
            QCOMPARE(kit::sip::sdp::direction(pbx.peer.response(id, 200)->body()), kit::sip::sdp::Direction::RecvOnly);
            QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::confirmed, 1), 5000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), 1, 5000);
        }
        QVERIFY(alice.lineIs(CallState::confirmed, 0));
    }

    // RFC 4028 intervals are held to a day unless the peer's Min-SE asks for more, and never beyond what a timer
    // holds; the call stays up, refreshed at half the interval by whichever side refreshes.
    void sessionTimerValues_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("answered");
        const QByteArray timer = "Supported: timer\r\n";
        QTest::newRow("INVITE, Session-Expires 4295000 (7 digits, over the int of milliseconds)")
            << QByteArray("INVITE") << timer + "Session-Expires: 4295000\r\n" << "86400;refresher=uac";
        QTest::newRow("re-INVITE, Session-Expires 4295000 (7 digits)")
            << QByteArray("re-INVITE") << timer + "Session-Expires: 4295000;refresher=uac\r\n"
            << "86400;refresher=uac";
        QTest::newRow("UPDATE, Session-Expires 4295000 (7 digits)")
            << QByteArray("UPDATE") << timer + "Session-Expires: 4295000;refresher=uac\r\n" << "86400;refresher=uac";
        QTest::newRow("INVITE, Session-Expires 3000000 (7 digits, wraps negative)")
            << QByteArray("INVITE") << timer + "Session-Expires: 3000000\r\n" << "86400;refresher=uac";
        QTest::newRow("re-INVITE, Session-Expires 4295000 (7 digits) with us refreshing")
            << QByteArray("re-INVITE") << timer + "Session-Expires: 4295000;refresher=uas\r\n"
            << "86400;refresher=uas";
        QTest::newRow("UPDATE, Session-Expires of 25 digits")
            << QByteArray("UPDATE") << timer + "Session-Expires: 9999999999999999999999999\r\n"
            << "86400;refresher=uac";
        QTest::newRow("INVITE, Session-Expires 200000 with Min-SE 100000 (over a day)")
            << QByteArray("INVITE") << timer + "Session-Expires: 200000\r\nMin-SE: 100000\r\n"
            << "100000;refresher=uac";
        QTest::newRow("INVITE, Session-Expires 1800 (4 digits, kept)")
            << QByteArray("INVITE") << timer + "Session-Expires: 1800\r\n" << "1800;refresher=uac";
    }
    void sessionTimerValues()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, headers);
        QFETCH(QString, answered);
        // A timer refused for its length is told as a warning: none may come.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer")));
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;

        PbxCall call = pbx.first;
        std::optional<SipMessage> answer;
        if (request == "INVITE") {
            call = pbx.call("pbx-call-timed", "201", true, headers);
            answer = pbx.peer.response(QString::fromLatin1(call.callId), 200);
        } else if (request == "re-INVITE") {
            pbx.peer.send(pbxRequest(pbx.first, "INVITE", headers, kPbxOffer, "application/sdp"));
            answer = pbx.finalAnswer(pbx.first, QStringLiteral("INVITE"));
            pbx.peer.send(pbxRequest(pbx.first, "ACK"));
        } else {
            pbx.peer.send(pbxRequest(pbx.first, "UPDATE", headers));
            answer = pbx.finalAnswer(pbx.first, QStringLiteral("UPDATE"));
        }
        QVERIFY(answer);
        QCOMPARE(answer->status(), 200);
        QCOMPARE(answer->header("Session-Expires"), answered);
        QCOMPARE(answer->header("Require"), QStringLiteral("timer"));

        // The call is not ended as expired (4295000 s taken as an int of milliseconds ends it within a second).
        const QString id = QString::fromLatin1(call.callId);
        QVERIFY(!QTest::qWaitFor([&] { return !requests(pbx.peer, "BYE", call.callId).isEmpty(); }, 3000));
        QVERIFY(alice.engine->userAgent()->call(id));
        QCOMPARE(alice.engine->userAgent()->call(id)->state(), kit::sip::SipCall::State::Confirmed);
        const QList<ActiveCall> lines = alice.lines();
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
            [&](const ActiveCall &line) { return line.id == id && line.state == CallState::confirmed; }));
    }

    // A report on our transfer counts only when it is one: the "refer" package, a message/sipfrag body whose first
    // line is a status line of 100 to 699. Anything else is answered as RFC 6665 and 3515 say and changes nothing;
    // a well-formed report afterwards still settles the transfer.
    void transferReports_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("subscriptionState");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("progress");
        const QByteArray sipfrag = "message/sipfrag;version=2.0";
        const QByteArray over = "terminated;reason=noresource";
        QTest::newRow("Event: referral, final 200 (14 bytes)")
            << QByteArray("referral") << sipfrag << over << QByteArray("SIP/2.0 200 OK") << 481 << QList<int>();
        QTest::newRow("Event: refer with an id, 100 Trying (18 bytes)")
            << QByteArray("refer;id=%ID%") << sipfrag << QByteArray("active;expires=60")
            << QByteArray("SIP/2.0 100 Trying") << 200 << QList<int> {100};
        QTest::newRow("status 99999 (5 digits)") << QByteArray("refer") << sipfrag << over
                                                 << QByteArray("SIP/2.0 99999 Odd") << 400 << QList<int>();
        QTest::newRow("status 700 (3 digits, past 699)")
            << QByteArray("refer") << sipfrag << over << QByteArray("SIP/2.0 700 Odd") << 400 << QList<int>();
        QTest::newRow("status -200 (4 characters)")
            << QByteArray("refer") << sipfrag << QByteArray("active;expires=60") << QByteArray("SIP/2.0 -200 Odd")
            << 400 << QList<int>();
        QTest::newRow("status 1 (1 digit)") << QByteArray("refer") << sipfrag << QByteArray("active;expires=60")
                                            << QByteArray("SIP/2.0 1 Odd") << 400 << QList<int>();
        QTest::newRow("status 2001 (4 digits)")
            << QByteArray("refer") << sipfrag << over << QByteArray("SIP/2.0 2001 OK") << 400 << QList<int>();
        QTest::newRow("status line second, after a line of garbage (23 bytes)")
            << QByteArray("refer") << sipfrag << over << QByteArray("garbage\r\nSIP/2.0 200 OK") << 400
            << QList<int>();
        QTest::newRow("sipfrag sent as text/plain (14 bytes)")
            << QByteArray("refer") << QByteArray("text/plain") << over << QByteArray("SIP/2.0 200 OK") << 415
            << QList<int>();
        QTest::newRow("no Subscription-State") << QByteArray("refer") << sipfrag << QByteArray()
                                               << QByteArray("SIP/2.0 200 OK") << 400 << QList<int>();
        QTest::newRow("Subscription-State expires=4294967297 (10 digits)")
            << QByteArray("refer") << sipfrag << QByteArray("active;expires=4294967297")
            << QByteArray("SIP/2.0 180 Ringing") << 200 << QList<int> {180};
        QTest::newRow("Subscription-State expires of 20 digits")
            << QByteArray("refer") << sipfrag << QByteArray("active;expires=99999999999999999999")
            << QByteArray("SIP/2.0 180 Ringing") << 200 << QList<int> {180};
    }
    void transferReports()
    {
        QFETCH(QByteArray, event);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, subscriptionState);
        QFETCH(QByteArray, body);
        QFETCH(int, answer);
        QFETCH(QList<int>, progress);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer")));
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(call.callId);
        QList<int> reported;
        QObject::connect(alice.engine->userAgent()->call(id), &kit::sip::SipCall::transferProgress, this,
            [&reported](int status) { reported << status; });

        Running transferring(alice.engine->blindTransfer(id, QStringLiteral("carol")));
        const auto refer = pbx.nextRefer(call, 0);
        QVERIFY(refer);
        pbx.peer.send(responseTo(*refer, 202, "Accepted"));
        QTRY_VERIFY_WITH_TIMEOUT(transferring.done(), 5000);
        QCOMPARE(alice.line()->state, CallState::transferring);

        event.replace("%ID%", QByteArray::number(refer->cseq()));
        QByteArray headers = "Event: " + event + "\r\n";
        if (!subscriptionState.isEmpty()) {
            headers += "Subscription-State: " + subscriptionState + "\r\n";
        }
        pbx.peer.send(pbxRequest(call, "NOTIFY", headers, body + "\r\n", contentType));
        const auto notifyAnswer = pbx.finalAnswer(call, QStringLiteral("NOTIFY"));
        QVERIFY(notifyAnswer);
        QCOMPARE(notifyAnswer->status(), answer);
        if (answer == 415) {
            QCOMPARE(notifyAnswer->header("Accept"), QStringLiteral("message/sipfrag"));
        }
        // Nothing is taken from it: the transfer is still under way a while later, the call up.
        QVERIFY(!QTest::qWaitFor([&] { return !alice.transfers.isEmpty(); }, 1000));
        QVERIFY(pbx.settled(call));
        QCOMPARE(reported, progress);
        QCOMPARE(alice.line()->state, CallState::transferring);
        QVERIFY(requests(pbx.peer, "BYE", call.callId).isEmpty());

        // The far end's well-formed final report settles it.
        pbx.peer.send(referNotify(call, *refer, "terminated;reason=noresource", "SIP/2.0 200 OK"));
        QTRY_VERIFY_WITH_TIMEOUT(!alice.transfers.isEmpty(), 5000);
        QCOMPARE(alice.transfers.size(), 1);
        QCOMPARE(alice.transfers.first().outcome, TransferOutcome::transferred);
        QCOMPARE(reported, progress + QList<int> {200});
        QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "BYE", call.callId).isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().isEmpty(), 5000);
    }

    // Asked to transfer, the engine calls one well-formed SIP or tel address and nothing else: a Refer-To that is not
    // one is refused with 400 and nothing is dialled.
    void referToAddresses_data()
    {
        QTest::addColumn<QByteArray>("referTo");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("dialled");
        QTest::addColumn<QString>("replaces");
        QTest::newRow("unclosed < (20 bytes)") << QByteArray("<sip:carol@localhost") << false << 400 << ""
                                               << "";
        QTest::newRow("NUL in the user part (22 bytes)")
            << QByteArray("<sip:ca\0rol@localhost>", 22) << false << 400 << "" << "";
        QTest::newRow("invalid UTF-8 in the user part (23 bytes)")
            << QByteArray("<sip:ca\xff\xferol@localhost>") << true << 400 << "" << "";
        QTest::newRow("bare CR in the user part (22 bytes)") << QByteArray("<sip:ca\rrol@localhost>") << false
                                                             << 400 << "" << "";
        QTest::newRow("[::1 without ] (16 bytes)") << QByteArray("<sip:carol@[::1>") << false << 400 << "" << "";
        QTest::newRow("two addresses (43 bytes)")
            << QByteArray("<sip:carol@localhost>, <sip:dave@localhost>") << false << 400 << "" << "";
        QTest::newRow("60 kB user part") << "<sip:" + QByteArray(60000, 'a') + "@localhost>" << false << 400 << ""
                                         << "";
        QTest::newRow("Replaces hiding a line break (79 bytes)")
            << QByteArray("<sip:carol@localhost?Replaces=x%0D%0AX-Evil%3A%201%3Bto-tag%3D1%3Bfrom-tag%3D2>")
            << false << 400 << "" << "";
        QTest::newRow("no host (12 bytes)") << QByteArray("<sip:carol@>") << false << 400 << "" << "";
        QTest::newRow("http address (24 bytes)") << QByteArray("<http://localhost/carol>") << false << 400 << ""
                                                 << "";
        QTest::newRow("addr-spec without <> (19 bytes)")
            << QByteArray("sip:carol@localhost") << false << 202 << "sip:carol@localhost" << "";
        QTest::newRow("display name and <> (31 bytes)") << QByteArray("\"Carol Q\" <sip:carol@localhost>") << false
                                                        << 202 << "sip:carol@localhost" << "";
        QTest::newRow("< and > quoted in the display name (31 bytes)")
            << QByteArray("\"a<b>\" <sip:carol@localhost>") << false << 202 << "sip:carol@localhost" << "";
        QTest::newRow("an address quoted in the display name (46 bytes)")
            << QByteArray("\"x<sip:evil@h.example>\" <sip:carol@localhost>") << false << 202
            << "sip:carol@localhost" << "";
        QTest::newRow("Replaces escaped in the URI (66 bytes)")
            << QByteArray("<sip:carol@localhost?Replaces=abc%40h%3Bto-tag%3D1%3Bfrom-tag%3D2>") << false << 202
            << "sip:carol@localhost" << "abc@h;to-tag=1;from-tag=2";
        QTest::newRow("tel number (17 bytes)") << QByteArray("<tel:+1-555-0100>") << false << 202
                                               << "sip:+1-555-0100@localhost;user=phone" << "";
    }
    void referToAddresses()
    {
        QFETCH(QByteArray, referTo);
        QFETCH(bool, binary);
        QFETCH(int, answer);
        QFETCH(QString, dialled);
        QFETCH(QString, replaces);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;

        const QByteArray refer
            = pbxRequest(call, "REFER", "Refer-To: " + referTo + "\r\nReferred-By: <sip:100@localhost>\r\n");
        binary ? pbx.peer.sendBinary(refer) : pbx.peer.send(refer);
        const auto referAnswer = pbx.finalAnswer(call, QStringLiteral("REFER"));
        QVERIFY(referAnswer);
        QCOMPARE(referAnswer->status(), answer);
        if (answer != 202) {
            QVERIFY(pbx.settled(call));
            QVERIFY(!QTest::qWaitFor([&] { return !requestsOf(pbx.peer, QStringLiteral("INVITE")).isEmpty(); }, 1000));
            QVERIFY(requests(pbx.peer, "NOTIFY", call.callId).isEmpty());
            QCOMPARE(alice.lines().size(), 1);
            QVERIFY(alice.lineIs(CallState::confirmed));
            return;
        }
        // The engine reports that it is trying, then calls the target.
        QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "NOTIFY", call.callId).isEmpty(), 5000);
        pbx.peer.send(responseTo(requests(pbx.peer, "NOTIFY", call.callId).first(), 200, "OK"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOf(pbx.peer, QStringLiteral("INVITE")).isEmpty(), 10000);
        const SipMessage invite = requestsOf(pbx.peer, QStringLiteral("INVITE")).first();
        QCOMPARE(invite.uri(), dialled);
        QCOMPARE(invite.header("Replaces"), replaces);
        QCOMPARE(invite.header("Referred-By"), QStringLiteral("<sip:100@localhost>"));
        // The target is busy: the report says so.
        pbx.peer.send(taggedResponse(invite, 486, "Busy Here", QStringLiteral("target")));
        QTRY_VERIFY_WITH_TIMEOUT(requests(pbx.peer, "NOTIFY", call.callId).size() == 2, 5000);
        QVERIFY(requests(pbx.peer, "NOTIFY", call.callId).last().body().startsWith("SIP/2.0 486 "));
        pbx.peer.send(responseTo(requests(pbx.peer, "NOTIFY", call.callId).last(), 200, "OK"));
        QVERIFY(pbx.settled(call));
        QVERIFY(alice.lineIs(CallState::confirmed));
    }

    // An INVITE with Replaces (RFC 3891) takes over a confirmed dialog of ours at once, or an early one that we
    // started; the dialog it replaces ends with BYE or CANCEL. Anything else is refused and changes nothing.
    void replaces_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("answer");
        QTest::newRow("our confirmed dialog") << "confirmed" << 200;
        QTest::newRow("our confirmed dialog, tags written the other way round") << "confirmed reversed" << 200;
        QTest::newRow("our confirmed dialog, early-only") << "confirmed early-only" << 486;
        QTest::newRow("our early dialog (our call ringing there)") << "our early" << 200;
        QTest::newRow("our early dialog, early-only") << "our early early-only" << 200;
        QTest::newRow("an early dialog we did not start (a call ringing here)") << "their early" << 481;
        QTest::newRow("no dialog: unknown Call-ID") << "unknown" << 481;
        QTest::newRow("no dialog: our Call-ID with a wrong from-tag") << "wrong tag" << 481;
        QTest::newRow("no dialog: without tags") << "no tags" << 481;
        QTest::newRow("two Replaces headers") << "twice" << 400;
    }
    void replaces()
    {
        QFETCH(QString, named);
        QFETCH(int, answer);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        const PbxCall first = pbx.first;

        // The dialog named, and what becomes of it.
        QByteArray replaces = first.callId + ";to-tag=" + first.toTag + ";from-tag=pbxtag";
        QByteArray oldCallId = first.callId;
        std::optional<SipMessage> ourInvite;
        if (named == "confirmed reversed") {
            replaces = first.callId + ";to-tag=pbxtag;from-tag=" + first.toTag;
        } else if (named == "confirmed early-only") {
            replaces += ";early-only";
        } else if (named.startsWith("our early")) {
            QVERIFY(!finish(alice.engine->dial(QStringLiteral("300"))));
            QTRY_VERIFY_WITH_TIMEOUT(!requestsOf(pbx.peer, QStringLiteral("INVITE")).isEmpty(), 10000);
            ourInvite = requestsOf(pbx.peer, QStringLiteral("INVITE")).first();
            pbx.peer.send(taggedResponse(*ourInvite, 180, "Ringing", QStringLiteral("ringtag")));
            QTRY_VERIFY_WITH_TIMEOUT(alice.engine->userAgent()->call(ourInvite->callId())->state()
                    == kit::sip::SipCall::State::Progress,
                5000);
            oldCallId = ourInvite->callId().toLatin1();
            replaces = oldCallId + ";to-tag="
                + kit::sip::NameAddr::parse(ourInvite->header("From")).param("tag").toLatin1()
                + ";from-tag=ringtag" + (named.endsWith("early-only") ? ";early-only" : "");
        } else if (named == "their early") {
            const PbxCall ringing = pbx.call("pbx-call-ringing", "201", false);
            QVERIFY(alice.lineIs(CallState::incoming, 1));
            oldCallId = ringing.callId;
            replaces = ringing.callId + ";to-tag=" + ringing.toTag + ";from-tag=pbxtag";
        } else if (named == "unknown") {
            replaces = "nobody;to-tag=" + first.toTag + ";from-tag=pbxtag";
        } else if (named == "wrong tag") {
            replaces = first.callId + ";to-tag=" + first.toTag + ";from-tag=other";
        } else if (named == "no tags") {
            replaces = first.callId;
        }
        const QList<ActiveCall> linesBefore = alice.lines();
        QByteArray headers = "Replaces: " + replaces + "\r\n";
        if (named == "twice") {
            headers += headers;
        }

        PbxCall replacing {"pbx-call-replacing", "202", {}, 0};
        pbx.peer.send(pbxRequest(replacing, "INVITE", headers, kPbxOffer, "application/sdp"));
        const auto inviteAnswer = pbx.finalAnswer(replacing, QStringLiteral("INVITE"), 10000);
        QVERIFY(inviteAnswer);
        QCOMPARE(inviteAnswer->status(), answer);
        // Taken over at once, or refused: never rung.
        QVERIFY(!pbx.peer.response(QString::fromLatin1(replacing.callId), 180));
        const QString replacingId = QString::fromLatin1(replacing.callId);
        if (answer != 200) {
            QVERIFY(pbx.settled(pbx.first));
            QCOMPARE(alice.lines().size(), linesBefore.size());
            for (qsizetype i = 0; i < linesBefore.size(); ++i) {
                QCOMPARE(alice.lines().at(i).id, linesBefore.at(i).id);
                QCOMPARE(alice.lines().at(i).state, linesBefore.at(i).state);
            }
            QVERIFY(requests(pbx.peer, "BYE", oldCallId).isEmpty());
            QVERIFY(requests(pbx.peer, "CANCEL", oldCallId).isEmpty());
            return;
        }
        replacing.toTag = kit::sip::NameAddr::parse(inviteAnswer->header("To")).param("tag").toUtf8();
        pbx.peer.send(pbxRequest(replacing, "ACK"));
        if (ourInvite) {
            // Our call that rang there is withdrawn.
            QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "CANCEL", oldCallId).isEmpty(), 5000);
            pbx.peer.send(responseTo(requests(pbx.peer, "CANCEL", oldCallId).first(), 200, "OK"));
            pbx.peer.send(taggedResponse(*ourInvite, 487, "Request Terminated", QStringLiteral("ringtag")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "BYE", oldCallId).isEmpty(), 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().size() == linesBefore.size(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().last().id == replacingId, 5000);
        QCOMPARE(alice.lines().last().state, CallState::confirmed);
        const QList<ActiveCall> lines = alice.lines();
        QVERIFY(std::none_of(lines.cbegin(), lines.cend(),
            [&](const ActiveCall &line) { return line.id == QString::fromLatin1(oldCallId); }));
    }

    // A registrar that grants more than was asked for is held to what was asked: the refresh timer still starts.
    void grantedRegistrationBeyondATimer()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer")));
        ScriptedPbx pbx(m_dir->path(), "4294990");
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        QCOMPARE(pbx.alice->state(), std::optional(RegistrationState::registered));
        // No refresh right away either (a wrapped-around interval comes back within seconds).
        QVERIFY(!QTest::qWaitFor(
            [&] { return !requestsOf(pbx.peer, QStringLiteral("REGISTER")).isEmpty(); }, 2000));
    }
};

QTEST_GUILESS_MAIN(TestSipUaEngineHostileCall)
#include "tst_sip_ua_engine_hostile_call.moc"
