#include "../audio/pulse_test_daemon.h"
#include "engine_party.h"
#include "kit/sip_ws/webrtc_media.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/tone_analysis.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace tervanis;
using namespace tervanis::test;

namespace {

constexpr int kOurTone = 1000;
constexpr int kFarTone = 440;

// A minute of our tone, as raw 8 kHz samples for pacat.
bool writeTone(const QString &path)
{
    QVector<qint16> samples(8000 * 60);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        samples[i] = qint16(8000.0 * std::sin(2.0 * M_PI * kOurTone * double(i) / 8000.0));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2) == samples.size() * 2;
}

} // namespace

// The WebSocket engine calling, and called by, a WebRTC peer that is not a browser: baresip with ICE and
// DTLS-SRTP, through kamailio's WSS listener. Such a peer writes its DTLS role, fingerprint and ICE credentials once
// for the whole session and offers no BUNDLE group; each side hears the other, whoever called. Our microphone is a
// sound-server device, as the application's is: it starts some time after the pipeline.
class TestWebRtcPeerCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    audiotest::PulseTestDaemon m_sound;
    PeerProcess m_mouth; // plays our tone into the sink our microphone hears
    SipTestbed m_bed;
    quint16 m_webSocketPort = 0;
    std::unique_ptr<BaresipPeer> m_frank;
    std::unique_ptr<EngineParty> m_erin;

    std::optional<ActiveCall> line() const { return m_erin->line(); }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("baresip")).isEmpty()) {
            QSKIP("needs baresip (scripts/packages.txt)");
        }
        QString error;
        QVERIFY2(kit::sip::WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY2(m_sound.start({QStringLiteral("load-module module-null-sink sink_name=mouth rate=8000 channels=1"),
                     QStringLiteral("load-module module-remap-source source_name=mic master=mouth.monitor")}),
            qPrintable(m_sound.errorString()));
        const QString tone = m_dir.filePath(QStringLiteral("tone.raw"));
        QVERIFY(writeTone(tone));
        QVERIFY2(m_mouth.start(QStringLiteral("pacat"),
                     {QStringLiteral("--device=mouth"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                         QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), tone},
                     m_dir.filePath(QStringLiteral("pacat.log")), &error),
            qPrintable(error));
        m_bed.options().users.insert(QStringLiteral("erin"), SipTestbed::password(QStringLiteral("erin")));
        m_bed.options().users.insert(QStringLiteral("frank"), SipTestbed::password(QStringLiteral("frank")));
        m_webSocketPort = findFreePorts(1);
        listenWebSocket(m_bed.options(), m_webSocketPort);
        QVERIFY2(m_bed.startRegistrar(&error), qPrintable(error));

        BaresipOptions frank = m_bed.farEndOptions(QStringLiteral("frank"));
        frank.toneHz = kFarTone;
        frank.mediaEncryption = QStringLiteral("dtls_srtp");
        frank.accountOptions = QStringLiteral(";medianat=ice");
        frank.extraConfig = QStringLiteral("module\tice.so\nmodule\tdtls_srtp.so\nrtcp_mux\tyes\n");
        m_frank = std::make_unique<BaresipPeer>();
        QVERIFY2(m_frank->start(m_bed.path(), frank, &error), qPrintable(error));

        m_erin = std::make_unique<EngineParty>(m_dir.path(), QStringLiteral("erin"), kOurTone, m_bed.caFile(),
            QStringLiteral("mic"));
        QVERIFY(!finish(m_erin->engine->registerAccount(EngineParty::credentials(
            QStringLiteral("wss://localhost:%1/ws").arg(m_webSocketPort), QStringLiteral("erin"),
            SipTestbed::password(QStringLiteral("erin"))))));
        QTRY_VERIFY_WITH_TIMEOUT(m_erin->state() == RegistrationState::registered, 15000);
    }

    void cleanupTestCase()
    {
        m_erin.reset();
        if (m_frank) {
            m_frank->stop();
        }
    }

    void bothSidesHearEachOther_data()
    {
        QTest::addColumn<bool>("placed");
        QTest::newRow("placed by the engine") << true;
        QTest::newRow("answered by the engine") << false;
    }
    void bothSidesHearEachOther()
    {
        QFETCH(bool, placed);
        const int closed = m_frank->eventCount(QStringLiteral("CALL_CLOSED"));
        if (placed) {
            QVERIFY(!finish(m_erin->engine->dial(QStringLiteral("frank"))));
        } else {
            m_frank->command(QStringLiteral("dial"), m_bed.udpUri(QStringLiteral("erin")));
            QTRY_VERIFY_WITH_TIMEOUT(m_erin->lineIs(CallState::incoming), 10000);
            QVERIFY(!finish(m_erin->engine->answer(line()->id)));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(m_erin->lineIs(CallState::confirmed), "the call did not come up", 15000);
        const qint64 mark = m_erin->mark();
        QTRY_VERIFY2_WITH_TIMEOUT(m_erin->hears(kFarTone, mark), "the engine does not hear the far end", 10000);
        // Three seconds of call, then the far end's recording of it is closed and read whole.
        QTest::qWait(3000);
        QVERIFY(!finish(m_erin->engine->hangup(line()->id)));
        QVERIFY(m_frank->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, closed + 1));
        // baresip starts a new recording when the call's media is updated (after ICE, it offers again): the last one
        // holds the end of the call.
        const QVector<qint16> heard = readWavSamples(m_frank->latestRecording(QStringLiteral("dec")));
        const double end = heard.size() / 8000.0;
        QVERIFY2(end >= 1.0, qPrintable(QStringLiteral("%1 s recorded").arg(end)));
        const double share = windowsWithTone(sliceSeconds(heard, end - 1.0, end), kOurTone);
        QVERIFY2(share >= 0.75, qPrintable(QStringLiteral("the far end heard our tone in %1 of the windows").arg(share)));
    }
};

QTEST_GUILESS_MAIN(TestWebRtcPeerCall)
#include "tst_webrtc_peer_call.moc"
