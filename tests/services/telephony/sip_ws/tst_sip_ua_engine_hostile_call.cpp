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

// Whether the time for ten times the input stays within what linear work allows: twice ten times the time for the
// small one, plus room for a busy machine's pauses. Work that goes over the input once per line takes a hundred times.
bool growsLinearly(qint64 smallMs, qint64 largeMs)
{
    return largeMs <= 2 * 10 * smallMs + 300;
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

    // A description is read in time linear in its size: ten times the description answers in about ten times the
    // time (a reader that goes over it once per line takes a hundred times), and what it says (here: hold) is still
    // found after the filler.
    void largeSessionDescriptions_data()
    {
        QTest::addColumn<QByteArray>("filler");
        QTest::newRow("re-INVITE, 6 kB and 60 kB SDP: 1,200 and 12,000 session lines, then the m= line")
            << QByteArray("a=z\r\n");
        QTest::newRow("re-INVITE, 6 kB and 60 kB SDP: 270 and 2,700 video sections, then the audio one")
            << QByteArray("m=video 0 RTP/AVP 96\r\n");
    }
    void largeSessionDescriptions()
    {
        QFETCH(QByteArray, filler);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(call.callId);

        QList<qint64> times;
        for (const qsizetype size : {qsizetype(6000), qsizetype(60000)}) {
            const QByteArray offer = grownOffer(filler, size);
            QVERIFY(offer.size() >= size - 1000 && offer.size() <= size);
            QElapsedTimer answered;
            answered.start();
            pbx.peer.send(pbxRequest(call, "INVITE", {}, offer, "application/sdp"));
            const auto answer = pbx.finalAnswer(call, QStringLiteral("INVITE"), 30000);
            times << answered.elapsed();
            QVERIFY(answer);
            QCOMPARE(answer->status(), 200);
            QCOMPARE(kit::sip::sdp::direction(answer->body()), kit::sip::sdp::Direction::RecvOnly);
            pbx.peer.send(pbxRequest(call, "ACK"));
            QVERIFY(pbx.settled(call));
        }
        QVERIFY2(growsLinearly(times.first(), times.last()),
            qPrintable(
                QStringLiteral("6 kB answered after %1 ms, 60 kB after %2 ms").arg(times.first()).arg(times.last())));
        QVERIFY(alice.engine->userAgent()->call(id)->isRemoteHeld());
        QVERIFY(alice.lineIs(CallState::confirmed));
        QVERIFY(requests(pbx.peer, "BYE", call.callId).isEmpty());
    }

    // A new call whose offer is as large rings and is answered in time that grows with the offer's size no faster than
    // the size: the call is answered, or refused as not acceptable when the media cannot take the offer.
    void largeSessionDescriptionInANewCall_data()
    {
        QTest::addColumn<QByteArray>("filler"); // empty: payload types
        QTest::addColumn<int>("answer");
        QTest::newRow("6 kB and 60 kB SDP: 1,200 and 12,000 session lines, then the m= line")
            << QByteArray("a=z\r\n") << 200;
        QTest::newRow("6 kB and 60 kB SDP: 240 and 2,400 payload types with rtpmap lines") << QByteArray() << 200;
        QTest::newRow("6 kB and 60 kB SDP: 270 and 2,700 video sections, then the audio one")
            << QByteArray("m=video 0 RTP/AVP 96\r\n") << 488;
    }
    void largeSessionDescriptionInANewCall()
    {
        QFETCH(QByteArray, filler);
        QFETCH(int, answer);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        QList<qint64> rang;
        QList<qint64> answered;
        for (const int size : {6000, 60000}) {
            const QByteArray offer
                = filler.isEmpty() ? offerWithPayloadTypes(size / 25, size) : grownOffer(filler, size);
            PbxCall call {"pbx-call-large-" + QByteArray::number(size), "201", {}, 0};
            const QString id = QString::fromLatin1(call.callId);
            QElapsedTimer timer;
            timer.start();
            pbx.peer.send(pbxRequest(call, "INVITE", {}, offer, "application/sdp"));
            QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::incoming, 1), 30000);
            rang << timer.elapsed();

            timer.restart();
            Running answering(alice.engine->answer(id));
            QTRY_VERIFY_WITH_TIMEOUT(pbx.peer.response(id, answer).has_value(), 30000);
            answered << timer.elapsed();
            if (answer == 200) {
                QCOMPARE(
                    kit::sip::sdp::direction(pbx.peer.response(id, 200)->body()), kit::sip::sdp::Direction::RecvOnly);
                QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::confirmed, 1), 5000);
                call.toTag = kit::sip::NameAddr::parse(pbx.peer.response(id, 200)->header("To")).param("tag").toUtf8();
                pbx.peer.send(pbxRequest(call, "ACK"));
                pbx.peer.send(pbxRequest(call, "BYE"));
            }
            QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), 1, 5000);
            QVERIFY(alice.lineIs(CallState::confirmed, 0));
        }
        QVERIFY2(growsLinearly(rang.first(), rang.last()),
            qPrintable(QStringLiteral("6 kB rang after %1 ms, 60 kB after %2 ms").arg(rang.first()).arg(rang.last())));
        QVERIFY2(growsLinearly(answered.first(), answered.last()),
            qPrintable(QStringLiteral("6 kB answered after %1 ms, 60 kB after %2 ms")
                           .arg(answered.first())
                           .arg(answered.last())));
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
        QTest::newRow("status line without a reason phrase: SIP/2.0 180 (11 bytes)")
            << QByteArray("refer") << sipfrag << QByteArray("active;expires=60") << QByteArray("SIP/2.0 180") << 200
            << QList<int> {180};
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

        const auto refer = pbx.acceptedBlindTransfer(call, QStringLiteral("carol"));
        QVERIFY(refer);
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

        // The far end's well-formed final report settles it; one that writes no reason phrase is read too.
        const QByteArray final = body.count(' ') == 1 ? "SIP/2.0 200" : "SIP/2.0 200 OK";
        pbx.peer.send(referNotify(call, *refer, "terminated;reason=noresource", final));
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
        QTest::newRow("host label with _ (28 bytes)")
            << QByteArray("<sip:carol@pbx_1.corp.local>") << false << 202 << "sip:carol@pbx_1.corp.local"
            << "";
        QTest::newRow("unescaped @ in the Call-ID of Replaces (64 bytes)")
            << QByteArray("<sip:carol@localhost?Replaces=abc@h%3Bto-tag%3D1%3Bfrom-tag%3D2>") << false << 202
            << "sip:carol@localhost"
            << "abc@h;to-tag=1;from-tag=2";
        QTest::newRow("unescaped @ and a line break in the Call-ID of Replaces (70 bytes)")
            << QByteArray("<sip:carol@localhost?Replaces=abc@h%0D%0A%3Bto-tag%3D1%3Bfrom-tag%3D2>") << false << 400
            << ""
            << "";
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
    // started; the dialog it replaces ends with BYE or CANCEL. A header that is not one well-formed value is refused
    // with 400, one naming no dialog of ours with 481, and neither changes anything. Sizes are of the header's value.
    void replaces_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("answer");
        QTest::newRow("our confirmed dialog (44 bytes)") << "confirmed" << 200;
        QTest::newRow("our confirmed dialog, tags written the other way round (44 bytes)")
            << "confirmed reversed" << 200;
        QTest::newRow("our confirmed dialog, folded over two lines (45 bytes)") << "confirmed folded" << 200;
        QTest::newRow("our confirmed dialog, an unknown parameter (53 bytes)") << "confirmed param" << 200;
        QTest::newRow("our confirmed dialog with a 1,500-character Call-ID (1,534 bytes)") << "long" << 200;
        QTest::newRow("our confirmed dialog, early-only (55 bytes)") << "confirmed early-only" << 486;
        QTest::newRow("our early dialog (our call ringing there)") << "our early" << 200;
        QTest::newRow("our early dialog, early-only") << "our early early-only" << 200;
        QTest::newRow("an early dialog we did not start (a call ringing here)") << "their early" << 481;
        QTest::newRow("no dialog: unknown Call-ID (47 bytes)") << "unknown" << 481;
        QTest::newRow("no dialog: our Call-ID with a wrong from-tag (43 bytes)") << "wrong tag" << 481;
        QTest::newRow("malformed: empty header (0 bytes)") << "empty" << 400;
        QTest::newRow("malformed: a Call-ID without tags (10 bytes)") << "no tags" << 400;
        QTest::newRow("malformed: to-tag missing (26 bytes)") << "no to-tag" << 400;
        QTest::newRow("malformed: from-tag missing (28 bytes)") << "no from-tag" << 400;
        QTest::newRow("malformed: to-tag twice (62 bytes)") << "to-tag twice" << 400;
        QTest::newRow("malformed: empty to-tag (34 bytes)") << "empty to-tag" << 400;
        QTest::newRow("malformed: two values on one line (79 bytes)") << "two values" << 400;
        QTest::newRow("malformed: a tab in the Call-ID (45 bytes)") << "tab" << 400;
        QTest::newRow("malformed: NUL in the Call-ID (45 bytes)") << "nul" << 400;
        QTest::newRow("malformed: a space in the Call-ID (45 bytes)") << "space" << 400;
        QTest::newRow("two Replaces headers (2 x 44 bytes)") << "twice" << 400;
    }
    void replaces()
    {
        QFETCH(QString, named);
        QFETCH(int, answer);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        pbx.reinviteAnswer = 200;
        EngineParty &alice = *pbx.alice;
        const PbxCall first = pbx.first;

        // The dialog named, and what becomes of it.
        const QByteArray toTag = first.toTag;
        QByteArray replaces = replacesOf(first);
        QByteArray oldCallId = first.callId;
        std::optional<SipMessage> ourInvite;
        QByteArray headers;
        if (named == "confirmed reversed") {
            replaces = first.callId + ";to-tag=pbxtag;from-tag=" + toTag;
        } else if (named == "confirmed folded") {
            headers = "Replaces: " + first.callId + ";to-tag=" + toTag + "\r\n ;from-tag=pbxtag\r\n";
        } else if (named == "confirmed param") {
            replaces += ";x-ours=1";
        } else if (named == "long") {
            const PbxCall longer = pbx.call(QByteArray(1500, 'c'), "203");
            QVERIFY(alice.lineIs(CallState::confirmed, 1));
            oldCallId = longer.callId;
            replaces = replacesOf(longer);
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
            replaces = replacesOf(ringing);
        } else if (named == "unknown") {
            replaces = "nobody-at-all;to-tag=" + toTag + ";from-tag=pbxtag";
        } else if (named == "wrong tag") {
            replaces = first.callId + ";to-tag=" + toTag + ";from-tag=other";
        } else if (named == "empty") {
            replaces.clear();
        } else if (named == "no tags") {
            replaces = first.callId;
        } else if (named == "no to-tag") {
            replaces = first.callId + ";from-tag=pbxtag";
        } else if (named == "no from-tag") {
            replaces = first.callId + ";to-tag=" + toTag;
        } else if (named == "to-tag twice") {
            replaces += ";to-tag=" + toTag;
        } else if (named == "empty to-tag") {
            replaces = first.callId + ";to-tag=;from-tag=pbxtag";
        } else if (named == "two values") {
            replaces += ", nobody-at-all;to-tag=1;from-tag=2";
        } else if (named == "tab" || named == "nul" || named == "space") {
            const char inside = named == "tab" ? '\t' : named == "nul" ? '\0' : ' ';
            replaces = QByteArray(first.callId).insert(3, inside) + ";to-tag=" + toTag + ";from-tag=pbxtag";
        }
        const QList<ActiveCall> linesBefore = alice.lines();
        if (headers.isEmpty()) {
            headers = "Replaces: " + replaces + "\r\n";
        }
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
            QVERIFY(requests(pbx.peer, "INVITE", first.callId).isEmpty()); // nothing was held either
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
        if (oldCallId != first.callId) {
            // The other line was held before the new one was answered, as when the user answers.
            QCOMPARE(alice.lines().first().id, QString::fromLatin1(first.callId));
            QCOMPARE(alice.lines().first().state, CallState::held);
            QCOMPARE(requests(pbx.peer, "INVITE", first.callId).size(), 1);
        }
    }

    // A line taken over keeps the state of the line it replaces: a held one is answered held (sendonly) and stays
    // held, the other lines left as they are; a live one is answered live once the other lines are held, as when the
    // user answers, and held itself when a hold is refused (its party would hear the other one).
    void takeoverKeepsTheLineState_data()
    {
        QTest::addColumn<bool>("replacedHeld");
        QTest::addColumn<int>("holdAnswer"); // how the PBX answers the engine's holds of the other line
        QTest::addColumn<CallState>("taken");
        QTest::addColumn<CallState>("other");
        QTest::newRow("held line, another live line") << true << 200 << CallState::held << CallState::confirmed;
        QTest::newRow("live line, another live line") << false << 200 << CallState::confirmed << CallState::held;
        QTest::newRow("live line, another line whose hold is refused")
            << false << 488 << CallState::held << CallState::confirmed;
    }
    void takeoverKeepsTheLineState()
    {
        QFETCH(bool, replacedHeld);
        QFETCH(int, holdAnswer);
        QFETCH(CallState, taken);
        QFETCH(CallState, other);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        PbxCall consultation = pbx.call("pbx-call-2", "201");
        QVERIFY(alice.lineIs(CallState::confirmed, 1));
        if (replacedHeld) {
            pbx.reinviteAnswer = 200;
            Running holding(alice.engine->setHold(QString::fromLatin1(consultation.callId), true));
            QTRY_VERIFY_WITH_TIMEOUT((pbx.answerReinvites(), alice.lineIs(CallState::held, 1)), 5000);
        }
        pbx.reinviteAnswer = holdAnswer;
        const qsizetype reinvitesBefore = requests(pbx.peer, "INVITE", pbx.first.callId).size();

        PbxCall replacing {"pbx-call-replacing", "202", {}, 0};
        const auto answer = pbx.takeOver(replacing, replacesOf(consultation));
        QVERIFY(answer);
        QCOMPARE(answer->status(), 200);
        QCOMPARE(kit::sip::sdp::direction(answer->body()),
            taken == CallState::held ? kit::sip::sdp::Direction::SendOnly : kit::sip::sdp::Direction::SendRecv);
        replacing.toTag = kit::sip::NameAddr::parse(answer->header("To")).param("tag").toUtf8();
        pbx.peer.send(pbxRequest(replacing, "ACK"));
        const QString id = QString::fromLatin1(replacing.callId);
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().size() == 2 && alice.lines().last().id == id, 5000);
        QVERIFY(pbx.settled(replacing));
        QCOMPARE(alice.lines().last().state, taken);
        QCOMPARE(alice.lines().first().state, other);
        // Shown only in its final state: never live first when it was taken over held.
        QCOMPARE(alice.statesOf(id), QList<CallState> {taken});
        // The other line was asked to hold only when the new one is to be heard.
        QCOMPARE(requests(pbx.peer, "INVITE", pbx.first.callId).size() - reinvitesBefore, replacedHeld ? 0 : 1);
        QVERIFY(!requests(pbx.peer, "BYE", consultation.callId).isEmpty());
        QVERIFY(alice.engine->userAgent()->call(id)->isHeld() == (taken == CallState::held));

        // The user resumes it: the new party is heard from then on.
        if (taken == CallState::held) {
            pbx.reinviteAnswer = 200;
            Running resuming(alice.engine->setHold(id, false));
            QTRY_VERIFY_WITH_TIMEOUT((pbx.answerReinvites(), alice.lines().last().state == CallState::confirmed), 5000);
            QCOMPARE(kit::sip::sdp::direction(requests(pbx.peer, "INVITE", replacing.callId).last().body()),
                kit::sip::sdp::Direction::SendRecv);
        }
    }

    // One dialog is replaced once, whatever the order in which its replacing INVITEs and its own answers come: the
    // first replacing INVITE accepted marks it, a later one gets 603 (as once the dialog is on its way out), and the
    // replaced call is never shown confirmed. Exactly one call is live afterwards besides the PBX's first one.
    void oneDialogIsReplacedOnce_data()
    {
        QTest::addColumn<QString>("race");
        QTest::addColumn<QList<int>>("answers");
        QTest::newRow("confirmed dialog, two replacing INVITEs at once") << "confirmed twice" << QList<int> {200, 603};
        QTest::newRow("confirmed dialog, the second while its BYE waits for an answer")
            << "confirmed after" << QList<int> {200, 603};
        QTest::newRow("our call ringing there, two replacing INVITEs at once")
            << "ringing twice" << QList<int> {200, 603};
        QTest::newRow("our call ringing there and cancelled by the user") << "cancelled" << QList<int> {603};
        QTest::newRow("our call answered there, its answer not applied yet") << "answered" << QList<int> {200};
        QTest::newRow("our call answered there, then two replacing INVITEs at once")
            << "answered twice" << QList<int> {200, 603};
    }
    void oneDialogIsReplacedOnce()
    {
        QFETCH(QString, race);
        QFETCH(QList<int>, answers);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        pbx.reinviteAnswer = 200;
        EngineParty &alice = *pbx.alice;

        // The dialog named: a confirmed call from the PBX, or our call to 300 ringing there.
        QByteArray replaces;
        QByteArray oldCallId;
        std::optional<SipMessage> ourInvite;
        if (race.startsWith("confirmed")) {
            const PbxCall consultation = pbx.call("pbx-call-2", "201");
            QVERIFY(alice.lineIs(CallState::confirmed, 1));
            oldCallId = consultation.callId;
            replaces = replacesOf(consultation);
        } else {
            QVERIFY(!finish(alice.engine->dial(QStringLiteral("300"))));
            QTRY_VERIFY_WITH_TIMEOUT(!requestsOf(pbx.peer, QStringLiteral("INVITE")).isEmpty(), 10000);
            ourInvite = requestsOf(pbx.peer, QStringLiteral("INVITE")).first();
            pbx.peer.send(taggedResponse(*ourInvite, 180, "Ringing", QStringLiteral("ringtag")));
            oldCallId = ourInvite->callId().toLatin1();
            QTRY_VERIFY_WITH_TIMEOUT(alice.lineIs(CallState::outgoing, 1), 5000);
            replaces = oldCallId + ";to-tag="
                + kit::sip::NameAddr::parse(ourInvite->header("From")).param("tag").toLatin1() + ";from-tag=ringtag";
        }
        const QString oldId = QString::fromLatin1(oldCallId);
        if (race == "cancelled") {
            QVERIFY(!finish(alice.engine->hangup(oldId)));
            QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "CANCEL", oldCallId).isEmpty(), 5000);
        } else if (race.startsWith("answered")) {
            // Its 2xx and the replacing INVITE in one go: the answer is applied after the INVITE came.
            SipMessage ok = SipMessage::response(200, QStringLiteral("OK"));
            for (const char *name : {"Via", "From", "Call-ID", "CSeq"}) {
                ok.addHeader(QLatin1String(name), ourInvite->header(QLatin1String(name)));
            }
            ok.addHeader(QStringLiteral("To"), ourInvite->header("To") + QStringLiteral(";tag=ringtag"));
            ok.addHeader(QStringLiteral("Contact"), QStringLiteral("<sip:300@pbx.invalid;transport=ws>"));
            ok.setBody(
                QByteArray(kPbxOffer).replace("a=setup:actpass", "a=setup:active"), QStringLiteral("application/sdp"));
            pbx.peer.send(ok.toBytes());
        }

        QList<PbxCall> replacing;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            replacing.append({"pbx-call-replacing-" + QByteArray::number(i), QByteArray::number(202 + i), {}, 0});
            pbx.sendReplacing(replacing.last(), replaces);
            if (race == "confirmed after" && i == 0) {
                // The first takes over; its BYE to the old dialog stays unanswered.
                QTRY_VERIFY_WITH_TIMEOUT(
                    (pbx.answerReinvites(), !requests(pbx.peer, "BYE", oldCallId).isEmpty()), 10000);
            }
        }
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const auto answer = pbx.finalAnswer(replacing.at(i), QStringLiteral("INVITE"), 10000);
            QVERIFY2(answer, qPrintable(QStringLiteral("no answer to INVITE %1").arg(i)));
            QCOMPARE(answer->status(), answers.at(i));
            if (answer->status() == 200) {
                replacing[i].toTag = kit::sip::NameAddr::parse(answer->header("To")).param("tag").toUtf8();
                pbx.peer.send(pbxRequest(replacing[i], "ACK"));
            }
        }
        if (ourInvite && race != "cancelled") {
            if (race.startsWith("answered")) {
                // The dialog that came up is ended at once.
                QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "BYE", oldCallId).isEmpty(), 10000);
                QVERIFY(requests(pbx.peer, "CANCEL", oldCallId).isEmpty());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!requests(pbx.peer, "CANCEL", oldCallId).isEmpty(), 5000);
                pbx.peer.send(taggedResponse(*ourInvite, 487, "Request Terminated", QStringLiteral("ringtag")));
            }
        }
        if (race == "cancelled") {
            pbx.peer.send(taggedResponse(*ourInvite, 487, "Request Terminated", QStringLiteral("ringtag")));
        }

        // Exactly one live call besides the first: the one that took over, or none when nothing could.
        const QString taker = answers.first() == 200 ? QStringLiteral("pbx-call-replacing-0") : QString();
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().size() == (taker.isEmpty() ? 1 : 2), 10000);
        QVERIFY(pbx.settled(pbx.first));
        QCOMPARE(alice.lines().size(), taker.isEmpty() ? 1 : 2);
        if (!taker.isEmpty()) {
            QCOMPARE(alice.lines().last().id, taker);
            QCOMPARE(alice.lines().last().state, CallState::confirmed);
        }
        QVERIFY(!alice.statesOf(oldId).contains(CallState::confirmed) || race.startsWith("confirmed"));
        const QList<kit::sip::SipCall *> live = alice.engine->userAgent()->calls();
        QCOMPARE(std::count_if(live.cbegin(), live.cend(),
                     [](kit::sip::SipCall *call) { return call->state() == kit::sip::SipCall::State::Confirmed; }),
            taker.isEmpty() ? 1 : 2);
        QCOMPARE(requests(pbx.peer, "BYE", oldCallId).size(),
            race.startsWith("confirmed") || race.startsWith("answered") ? 1 : 0);
    }

    // A call taken over while its own transfer is under way ends that transfer: nobody can tell where its party went.
    void takeoverDuringTheCallsOwnTransfer()
    {
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        PbxCall &call = pbx.first;
        EngineParty &alice = *pbx.alice;
        const QString id = QString::fromLatin1(call.callId);
        const auto refer = pbx.acceptedBlindTransfer(call, QStringLiteral("carol"));
        QVERIFY(refer);
        QCOMPARE(alice.line()->state, CallState::transferring);

        PbxCall replacing {"pbx-call-replacing", "202", {}, 0};
        const auto answer = pbx.takeOver(replacing, replacesOf(call));
        QVERIFY(answer);
        QCOMPARE(answer->status(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(alice.lines().size() == 1 && alice.line()->id == u"pbx-call-replacing", 5000);
        QCOMPARE(alice.line()->state, CallState::confirmed);
        QCOMPARE(alice.transfers.size(), 1);
        QCOMPARE(alice.transfers.first().lineId, id);
        QCOMPARE(alice.transfers.first().outcome, TransferOutcome::unreported);
        QCOMPARE(alice.statesOf(id).last(), CallState::transferring);
        QVERIFY(!requests(pbx.peer, "BYE", call.callId).isEmpty());
    }

    // What RFC 3261, 3891 and 4028 refuse is answered so, and changes nothing; a new INVITE that reuses a Call-ID is
    // a new call, a repeated one is not.
    void requestsAnsweredAsTheStandardsSay_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("answer"); // 0: no answer at all
        QTest::addColumn<int>("lines"); // the engine's lines afterwards
        QTest::newRow("INVITE repeated: same branch and From tag") << "retransmission" << 0 << 1;
        QTest::newRow("new INVITE reusing the Call-ID, other From tag and branch") << "reused Call-ID" << 180 << 2;
        QTest::newRow("INVITE again along another path: same From tag, other branch") << "merged" << 482 << 1;
        QTest::newRow("INVITE with a header ended by LF alone") << "LF INVITE" << 400 << 1;
        QTest::newRow("INVITE ended by LF alone throughout") << "LF only INVITE" << 400 << 1;
        QTest::newRow("BYE with a header ended by LF alone") << "LF BYE" << 400 << 1;
        QTest::newRow("Replaces in a BYE (44 bytes)") << "Replaces BYE" << 400 << 1;
        QTest::newRow("Replaces in an UPDATE (44 bytes)") << "Replaces UPDATE" << 400 << 1;
        QTest::newRow("Replaces in an OPTIONS in the call (44 bytes)") << "Replaces OPTIONS" << 400 << 1;
        QTest::newRow("Replaces in an OPTIONS outside any call (44 bytes)") << "Replaces lone OPTIONS" << 400 << 1;
        QTest::newRow("INVITE, Session-Expires 60") << "SE 60 INVITE" << 422 << 1;
        QTest::newRow("INVITE, Session-Expires 89") << "SE 89 INVITE" << 422 << 1;
        QTest::newRow("INVITE, Session-Expires 90 (taken)") << "SE 90 INVITE" << 180 << 2;
        QTest::newRow("INVITE, Session-Expires 100 below its own Min-SE 120") << "SE 100 MinSE 120 INVITE" << 422 << 1;
        QTest::newRow("re-INVITE, Session-Expires 60") << "SE 60 re-INVITE" << 422 << 1;
        QTest::newRow("UPDATE, Session-Expires 30") << "SE 30 UPDATE" << 422 << 1;
    }
    void requestsAnsweredAsTheStandardsSay()
    {
        QFETCH(QString, shape);
        QFETCH(int, answer);
        QFETCH(int, lines);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        EngineParty &alice = *pbx.alice;
        PbxCall first = pbx.first;
        const QByteArray replaces = "Replaces: " + replacesOf(first) + "\r\n";
        const qsizetype answersBefore = pbx.peer.received.size();

        PbxCall probe; // the call of the request sent, its CSeq that of the request
        QByteArray frame;
        if (shape == "retransmission" || shape == "merged" || shape == "reused Call-ID") {
            PbxCall again {first.callId, "100", {}, 0}; // the first call's INVITE: CSeq 1, same branch
            frame = pbxRequest(again, "INVITE", {}, kPbxOffer, "application/sdp");
            if (shape == "merged") {
                frame.replace("branch=z9hG4bK", "branch=z9hG4bKother");
            } else if (shape == "reused Call-ID") {
                frame.replace("branch=z9hG4bK", "branch=z9hG4bKother").replace("tag=pbxtag", "tag=newcaller");
            }
            probe = again;
        } else if (shape.endsWith(" INVITE") && shape != "LF BYE") {
            PbxCall call {"pbx-call-new", "201", {}, 0};
            QByteArray extra;
            if (shape.startsWith("SE ")) {
                const QStringList words = shape.split(' ');
                extra = "Supported: timer\r\nSession-Expires: " + words.at(1).toLatin1() + "\r\n";
                if (words.at(2) == u"MinSE") {
                    extra += "Min-SE: " + words.at(3).toLatin1() + "\r\n";
                }
            } else {
                extra = "Subject: a\nsecond line\r\n";
            }
            frame = pbxRequest(call, "INVITE", extra, kPbxOffer, "application/sdp");
            if (shape == "LF only INVITE") {
                frame = frame.left(frame.indexOf("\r\n\r\n") + 4).replace("\r\n", "\n") + kPbxOffer;
            }
            probe = call;
        } else if (shape == "LF BYE") {
            frame = pbxRequest(first, "BYE", "Subject: a\nsecond line\r\n");
            probe = first;
        } else if (shape == "Replaces lone OPTIONS") {
            PbxCall lone {"pbx-options", "100", {}, 0};
            frame = pbxRequest(lone, "OPTIONS", replaces);
            probe = lone;
        } else if (shape.startsWith("Replaces ")) {
            frame = pbxRequest(first, shape.section(' ', 1).toLatin1(), replaces);
            probe = first;
        } else if (shape == "SE 60 re-INVITE") {
            frame = pbxRequest(
                first, "INVITE", "Supported: timer\r\nSession-Expires: 60\r\n", kPbxOffer, "application/sdp");
            probe = first;
        } else if (shape == "SE 30 UPDATE") {
            frame = pbxRequest(first, "UPDATE", "Supported: timer\r\nSession-Expires: 30\r\n");
            probe = first;
        }
        pbx.first = first; // its CSeq went up with the requests made on it
        pbx.peer.send(frame);

        const QString method = QString::fromLatin1(frame.left(frame.indexOf(' ')));
        const auto answerOf = [&]() -> std::optional<SipMessage> {
            for (qsizetype i = answersBefore; i < pbx.peer.received.size(); ++i) {
                const SipMessage &m = pbx.peer.received.at(i);
                if (!m.isRequest() && m.callId() == QLatin1String(probe.callId) && m.cseqMethod() == method
                    && m.cseq() == quint32(probe.cseq) && (m.status() >= 180 || m.status() == 100)) {
                    return m;
                }
            }
            return std::nullopt;
        };
        if (answer == 0) {
            QVERIFY(pbx.settled(pbx.first));
            QVERIFY(!QTest::qWaitFor([&] { return answerOf().has_value(); }, 1000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(answerOf().has_value(), 5000);
            QCOMPARE(answerOf()->status(), answer);
            if (answer == 422) {
                const int minimum = shape.contains("MinSE") ? 120 : 90;
                QCOMPARE(answerOf()->header("Min-SE"), QString::number(minimum));
            }
            QVERIFY(pbx.settled(pbx.first));
        }
        QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), lines, 5000);
        QCOMPARE(alice.line(0)->id, QString::fromLatin1(first.callId));
        QCOMPARE(alice.line(0)->state, CallState::confirmed);
        QVERIFY(requests(pbx.peer, "BYE", first.callId).isEmpty());
        if (lines == 2) {
            QCOMPARE(alice.line(1)->state, CallState::incoming);
            QVERIFY(alice.line(1)->id != alice.line(0)->id);
            // Each call answers as itself: the new one is refused, the first stays up.
            QVERIFY(!finish(alice.engine->hangup(alice.line(1)->id)));
            QTRY_COMPARE_WITH_TIMEOUT(alice.lines().size(), 1, 5000);
            QVERIFY(alice.lineIs(CallState::confirmed));
        }
    }

    // A PBX that never answers the engine's last request: the engine goes (the application quits) with it still out.
    // The request's wait ends as the engine goes, so what awaits it ends too without the loop turning again (at exit
    // it never does) and nothing of it is left behind; a BYE has nobody awaiting it, and leaves nothing either.
    void engineGoesWithARequestUnanswered_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("a hold's re-INVITE") << "hold";
        QTest::newRow("the sign-out's REGISTER") << "sign-out";
        QTest::newRow("a hang-up's BYE") << "hang-up";
    }
    void engineGoesWithARequestUnanswered()
    {
        QFETCH(QString, request);
        ScriptedPbx pbx(m_dir->path());
        QVERIFY2(pbx.error.isEmpty(), qPrintable(pbx.error));
        const QString id = QString::fromLatin1(pbx.first.callId);
        std::optional<Running> awaiting;
        QString method;
        if (request == "hold") {
            awaiting.emplace(pbx.alice->engine->setHold(id, true));
            method = QStringLiteral("INVITE");
        } else if (request == "sign-out") {
            pbx.peer.received.clear();
            awaiting.emplace(pbx.alice->engine->unregister());
            method = QStringLiteral("REGISTER");
        } else {
            QVERIFY(!finish(pbx.alice->engine->hangup(id)));
            method = QStringLiteral("BYE");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOf(pbx.peer, method).isEmpty(), 5000);
        QVERIFY(!awaiting || !awaiting->done());

        pbx.alice->engine.reset();
        if (awaiting) {
            QVERIFY(awaiting->done());
        }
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
