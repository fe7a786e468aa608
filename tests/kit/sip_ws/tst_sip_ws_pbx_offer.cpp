/*
 * Plays the PBX against a real SipUserAgent: a RawSipPeer listens, the agent registers with it,
 * and the test then sends hand-written requests and reads the frames that come back. One call runs
 * from INVITE through answer, resume and BYE, so each step depends on the one before. request()
 * wraps pbxSdp, or an empty body, in headers with a fixed Call-ID and From tag, which ties the
 * requests into one dialog. The To tag is the agent's own choice, so it is taken from the 180 and
 * passed to every later request.
 */
#include "kit/sip_ws/sdp_adapter.h"
#include "kit/sip_ws/sip_call.h"
#include "kit/sip_ws/sip_message.h"
#include "kit/sip_ws/sip_user_agent.h"
#include "kit/sip_ws/webrtc_media.h"
#include "support/sip_ws/raw_sip_peer.h"
#include "support/sip_ws/ua_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace kit::sip;
using tervanis::test::RawSipPeer;

Q_DECLARE_METATYPE(kit::sip::RegistrationState)

namespace {

// What a PBX offers: G.711 and telephone events, no a=mid, candidates written out, the caller on hold.
const QByteArray pbxSdp = "v=0\r\n"
                          "o=pbx 1000 1000 IN IP4 127.0.0.1\r\n"
                          "s=-\r\n"
                          "c=IN IP4 127.0.0.1\r\n"
                          "t=0 0\r\n"
                          "m=audio 40000 UDP/TLS/RTP/SAVPF 0 8 101\r\n"
                          "a=rtpmap:0 PCMU/8000\r\n"
                          "a=rtpmap:8 PCMA/8000\r\n"
                          "a=rtpmap:101 telephone-event/8000\r\n"
                          "a=fmtp:101 0-16\r\n"
                          "a=ptime:20\r\n"
                          "a=ice-ufrag:pbxu\r\n"
                          "a=ice-pwd:pbxpasswordpbxpasswordxx\r\n"
                          "a=fingerprint:sha-256 "
                          "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89\r\n"
                          "a=setup:actpass\r\n"
                          "a=rtcp-mux\r\n"
                          "a=candidate:1 1 UDP 2130706431 127.0.0.1 40000 typ host\r\n"
                          "a=end-of-candidates\r\n"
                          "a=sendonly\r\n";

// Builds one frame from the PBX side. An empty toTag leaves the To header without a tag, as the
// first INVITE needs. extra is inserted as it stands, so each header line in it must end with its
// own CRLF. The CSeq number also makes the Via branch: cseq 2 gives z9hG4bKpbx2, so a new number
// means a new transaction.
QByteArray request(const QByteArray &method, int cseq, const QByteArray &toTag, const QByteArray &extra,
                   const QByteArray &body)
{
    QByteArray frame = method + " sip:alice@ua.invalid;transport=ws SIP/2.0\r\n"
                       "Via: SIP/2.0/WSS pbx.invalid;branch=z9hG4bKpbx" + QByteArray::number(cseq) + "\r\n"
                       "From: \"Front Desk\" <sip:100@localhost>;tag=pbxtag\r\n"
                       "To: <sip:alice@localhost>" + (toTag.isEmpty() ? QByteArray() : ";tag=" + toTag) + "\r\n"
                       "Call-ID: pbx-call-1\r\n"
                       "CSeq: " + QByteArray::number(cseq) + ' ' + method + "\r\n"
                       "Contact: <sip:100@pbx.invalid;transport=ws>\r\n"
                       "Allow: INVITE, ACK, BYE, CANCEL, UPDATE\r\n" + extra;
    if (!body.isEmpty()) {
        frame += "Content-Type: application/sdp\r\n";
    }
    return frame + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

class TestSipWsPbxOffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<kit::sip::RegistrationState>();
        QString error;
        QVERIFY2(WebRtcMedia::initialize(&error), qPrintable(error));
    }

    // The SDP adapter between a PBX and webrtcbin, exercised through a real answer and a re-INVITE.
    void answersPbxOfferAndFollowsItsHold()
    {
        RawSipPeer pbx;
        QString error;
        QVERIFY2(pbx.listen(&error), qPrintable(error));
        SipUserAgent ua;
        auto settings = tervanis::test::uaSettings(pbx.url(), pbx.caFile(), "alice", "alicepw");
        ua.start(settings);
        QVERIFY(pbx.waitForClient(10000));
        QTRY_COMPARE_WITH_TIMEOUT(pbx.received.size(), 1, 10000);
        const SipMessage reg = pbx.received.takeFirst();
        SipMessage ok = SipMessage::response(200, "OK");
        // A SIP client matches a response by its Via branch and CSeq, so these are copied from the
        // REGISTER unchanged.
        for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq", "Contact"}) {
            ok.addHeader(QLatin1String(name), reg.header(QLatin1String(name)));
        }
        pbx.send(ok.toBytes());
        QTRY_COMPARE_WITH_TIMEOUT(ua.registrationState(), RegistrationState::Registered, 5000);

        // The spy has to exist before the INVITE goes out, or callAdded could be missed.
        QSignalSpy added(&ua, &SipUserAgent::callAdded);
        pbx.send(request("INVITE", 1, {}, "Supported: timer\r\nSession-Expires: 120;refresher=uac\r\n", pbxSdp));
        QTRY_VERIFY_WITH_TIMEOUT(pbx.response("pbx-call-1", 180).has_value(), 5000);
        QCOMPARE(added.size(), 1);
        auto *call = added.first().at(0).value<SipCall *>();
        QCOMPARE(call->state(), SipCall::State::Ringing);
        QCOMPARE(call->remoteDisplayName(), QStringLiteral("Front Desk"));
        QCOMPARE(call->remoteUser(), QStringLiteral("100"));
        const QString toTag = NameAddr::parse(pbx.response("pbx-call-1", 180)->header("To")).param("tag");
        QVERIFY(!toTag.isEmpty());

        call->answer();
        QTRY_VERIFY_WITH_TIMEOUT(pbx.response("pbx-call-1", 200).has_value(), 10000);
        const SipMessage answer = *pbx.response("pbx-call-1", 200);
        const QByteArray sdp = answer.body();
        QVERIFY2(sdp.contains("a=mid:0\r\n"), sdp.constData());
        QVERIFY2(sdp.contains(" UDP/TLS/RTP/SAVPF 0 101\r\n"), sdp.constData()); // PCMU chosen, events kept
        QVERIFY(sdp.contains("a=rtpmap:101 telephone-event/8000\r\n"));
        QVERIFY(sdp.contains("a=recvonly\r\n")); // the PBX holds us: we only listen
        QVERIFY(sdp.contains("a=candidate:") && sdp.contains(" 127.0.0.1 "));
        QVERIFY(sdp.contains("c=IN IP4 127.0.0.1\r\n"));
        // The answer must carry an origin line of its own, not a copy of the PBX's.
        QVERIFY(!sdp.contains("o=pbx"));
        // The interval offered in the INVITE, 120 s with the caller refreshing, must come back
        // unchanged.
        QCOMPARE(answer.header("Session-Expires"), QStringLiteral("120;refresher=uac"));
        QCOMPARE(answer.header("Require"), QStringLiteral("timer"));
        QCOMPARE(call->state(), SipCall::State::Confirmed);
        QVERIFY(call->isRemoteHeld());

        // Resume: same transport, so the media keeps running and only the SIP direction changes.
        QSignalSpy hold(call, &SipCall::holdChanged);
        // The ACK takes the number of the INVITE it confirms, so 1 is used twice and the re-INVITE
        // gets 2.
        pbx.send(request("ACK", 1, toTag.toUtf8(), {}, {}));
        // replace() works on a copy, as pbxSdp is const. The second 1000 in the origin line is the
        // session version; raising it to 1001 marks the description as changed.
        pbx.send(request("INVITE", 2, toTag.toUtf8(), {},
                         QByteArray(pbxSdp).replace("a=sendonly", "a=sendrecv").replace("1000 1000", "1000 1001")));
        // The 200 to the first INVITE is still in the list, so response() alone would pass at
        // once; the CSeq of the last frame shows that the new answer has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(pbx.response("pbx-call-1", 200) && pbx.received.last().cseq() == 2, 5000);
        const SipMessage resumed = pbx.received.last();
        QCOMPARE(resumed.status(), 200);
        QCOMPARE(sdp::direction(resumed.body()), sdp::Direction::SendRecv);
        QVERIFY(resumed.body().contains("a=candidate:"));
        QCOMPARE(sdp::codecs(resumed.body()).size(), 2);
        QVERIFY(!call->isRemoteHeld());
        QCOMPARE(hold.size(), 1);

        // Created after the resume, so it records only the changes that the BYE brings.
        QSignalSpy states(call, &SipCall::stateChanged);
        pbx.send(request("BYE", 3, toTag.toUtf8(), {}, {}));
        QTRY_VERIFY_WITH_TIMEOUT(pbx.received.last().cseq() == 3, 5000);
        QCOMPARE(pbx.received.last().status(), 200);
        QCOMPARE(states.last().at(0).value<SipCall::State>(), SipCall::State::Ended);
    }
};

QTEST_GUILESS_MAIN(TestSipWsPbxOffer)
#include "tst_sip_ws_pbx_offer.moc"
