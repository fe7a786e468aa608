#include "kit/sip_ws/webrtc_media.h"
#include "scripted_pbx.h"

#include <QElapsedTimer>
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
};

QTEST_GUILESS_MAIN(TestSipUaEngineHostileCall)
#include "tst_sip_ua_engine_hostile_call.moc"
