// The media of WebSocket calls (WebRTC: ICE, DTLS-SRTP, G.711 here, whose lost frames are silence) through a path
// that holds each packet a random time, as the internet does. Both parties are the calls' own media, on a sound
// server of the test's own whose mouths and ears are channels of one recording (tests/support/sip/voice_clock.h):
// the far mouth says a click a second over a steady tone, and our ear is where both are found.
#include "pulse_test_daemon.h"

#include "kit/sip_ws/webrtc_media.h"
#include "support/jitter_relay.h"
#include "support/process_lifetime.h"
#include "support/sip/voice_clock.h"
#include "support/standin_wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace tervanis::test;
using kit::sip::MediaSettings;
using kit::sip::WebRtcMedia;
using tervanis::testsupport::waitForTask;

namespace {

constexpr int kClickPeriodMs = 1000;
constexpr double kMaxDelayMs = 900;
constexpr int kToneAmplitude = 1500; // below the clicks' threshold (a tenth of full scale)
constexpr int kWindow = VoiceClock::rate / 100; // 10 ms

const QRegularExpression kLoopbackCandidate(
    QStringLiteral("(a=candidate:\\S+ \\d+ UDP \\d+ 127\\.0\\.0\\.1 )(\\d+)( typ)"),
    QRegularExpression::CaseInsensitiveOption);

quint16 candidatePort(const QByteArray &sdp)
{
    return quint16(kLoopbackCandidate.match(QString::fromUtf8(sdp)).captured(2).toUInt());
}

// The description with its loopback candidates moved to port: the party that reads it reaches the other through
// the relay.
QByteArray throughRelay(const QByteArray &sdp, quint16 port)
{
    QString text = QString::fromUtf8(sdp);
    text.replace(kLoopbackCandidate, QStringLiteral("\\1%1\\3").arg(port));
    return text.toUtf8();
}

MediaSettings party(VoiceClock::Channel mouth, VoiceClock::Channel ear)
{
    MediaSettings settings;
    settings.iceAddresses = {QStringLiteral("127.0.0.1")};
    settings.codecs = {QStringLiteral("PCMU")};
    settings.inputDevice = VoiceClock::deviceName(mouth);
    settings.outputDevice = VoiceClock::deviceName(ear);
    return settings;
}

double median(QList<double> values)
{
    values.removeAll(-1.0);
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int heard(const QList<double> &delays)
{
    return int(std::count_if(delays.cbegin(), delays.cend(), [](double d) { return d >= 0; }));
}

} // namespace

class TestWebRtcJitterCall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    audiotest::PulseTestDaemon m_pulse;
    VoiceClock m_clock;
    QProcess m_tone;

    // The share of 10 ms windows between the frames in which our ear hears no tone: the far end's sound lost.
    double silentShare(qint64 from, qint64 to)
    {
        const QVector<qint16> samples = m_clock.samples(VoiceClock::ourEar, from, to);
        int windows = 0;
        int silent = 0;
        for (qsizetype at = 0; at + kWindow <= samples.size(); at += kWindow) {
            double sum = 0;
            for (qsizetype i = at; i < at + kWindow; ++i) {
                sum += double(samples[i]) * samples[i];
            }
            ++windows;
            silent += std::sqrt(sum / kWindow) < kToneAmplitude / 4 ? 1 : 0;
        }
        return windows ? double(silent) / windows : 1.0;
    }

    // Waits until the clock has recorded seconds more (and the sound said by then had time to be heard).
    qint64 listen(double seconds)
    {
        const qint64 until = m_clock.frames() + qint64(seconds * VoiceClock::rate);
        [&] { QVERIFY(m_clock.waitForFrame(until + qint64(kMaxDelayMs * VoiceClock::rate / 1000), 60000)); }();
        return until;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        QVERIFY2(m_pulse.start(VoiceClock::modules()), qPrintable(m_pulse.errorString()));
        QString error;
        QVERIFY2(WebRtcMedia::initialize(&error), qPrintable(error));
        QVERIFY2(m_clock.start(m_home.path(), kClickPeriodMs, 900, &error), qPrintable(error));
        // The steady tone under the far mouth's clicks: a frame lost is a gap in it.
        QVector<qint16> tone(qsizetype(900) * VoiceClock::rate);
        for (qsizetype i = 0; i < tone.size(); ++i) {
            tone[i] = qint16(kToneAmplitude * std::sin(2 * M_PI * 400.0 * double(i) / VoiceClock::rate));
        }
        QFile file(m_home.filePath(QStringLiteral("tone.raw")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(tone.constData()), tone.size() * 2);
        file.close();
        tervanis::testsupport::endWithThisProcess(m_tone);
        m_tone.start(QStringLiteral("pacat"),
            {QStringLiteral("--device=farMouth"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), file.fileName()});
        QVERIFY(m_tone.waitForStarted(5000));
    }

    void cleanupTestCase()
    {
        m_tone.kill();
        m_tone.waitForFinished(3000);
        m_clock.stop();
    }

    // On a calm path the call keeps its low delay. Once the path holds each packet 0 to 80 ms, the jitter buffer
    // grows within a moment: a few frames at most go missing, every click is heard. When the path calms again the
    // delay comes back to its calm level within seconds.
    void jitterIsAbsorbedAndTheDelayComesBack()
    {
        JitterRelay relay;
        QVERIFY(relay.start());
        WebRtcMedia ours(party(VoiceClock::ourMouth, VoiceClock::ourEar));
        WebRtcMedia far(party(VoiceClock::farMouth, VoiceClock::farEar));
        const QByteArray offer = waitForTask(ours.createOffer()).value.value_or(QByteArray());
        QVERIFY2(candidatePort(offer) != 0, offer.constData());
        const QByteArray answer
            = waitForTask(far.answerOffer(throughRelay(offer, relay.portFacing(false)))).value.value_or(QByteArray());
        QVERIFY2(candidatePort(answer) != 0, answer.constData());
        relay.setParties(candidatePort(offer), candidatePort(answer));
        QVERIFY(waitForTask(ours.acceptAnswer(throughRelay(answer, relay.portFacing(true)))).value.value_or(false));

        // Calm: the call comes up, then its steady delay.
        QVERIFY(QTest::qWaitFor([&] { return relay.packetsPassed() > 100; }, 15000));
        const qint64 calmFrom = listen(2);
        const qint64 calmTo = listen(6);
        const QList<double> calm
            = m_clock.delaysMs(VoiceClock::farMouth, VoiceClock::ourEar, calmFrom, calmTo, kMaxDelayMs);
        const double calmLost = silentShare(calmFrom, calmTo);
        // Two frames, or a frame more when the far end's own sending is uneven enough to lose one now and then.
        const int calmBuffer = ours.jitterBufferMs();
        QVERIFY2(calmBuffer <= 70, qPrintable(QString::number(calmBuffer)));

        // Jitter of 0 to 80 ms on every packet, both ways.
        relay.setJitterMs(80);
        const WebRtcMedia::ReceivedPackets before = ours.receivedPackets();
        const qint64 jitterFrom = m_clock.frames();
        const qint64 jitterTo = listen(15);
        const WebRtcMedia::ReceivedPackets after = ours.receivedPackets();
        const quint64 lost = after.lost - before.lost;
        const quint64 received = after.played - before.played + lost;
        const QList<double> jittered
            = m_clock.delaysMs(VoiceClock::farMouth, VoiceClock::ourEar, jitterFrom, jitterTo, kMaxDelayMs);
        const double jitterLost = silentShare(jitterFrom, jitterTo);
        const int grownTo = ours.jitterBufferMs();

        // Calm again.
        relay.setJitterMs(0);
        const qint64 calmedFrom = m_clock.frames();
        // The window forgets the jitter in 3 s, then the buffer comes down a frame a second.
        QTRY_VERIFY_WITH_TIMEOUT(ours.jitterBufferMs() <= calmBuffer, 15000);
        const qint64 backFrom = listen(1);
        const qint64 backTo = listen(6);
        const QList<double> back
            = m_clock.delaysMs(VoiceClock::farMouth, VoiceClock::ourEar, backFrom, backTo, kMaxDelayMs);
        const double backLost = silentShare(backFrom, backTo);
        qInfo("calm: jitter buffer %d ms, delay %.0f ms, %.1f%% of the sound lost; jitter 0-80 ms: delay %.0f ms, %d of %lld clicks "
              "heard, %llu of %llu frames lost, %.1f%% of the sound lost, jitter buffer %d ms; calm again after "
              "%.1f s: delay %.0f ms, %.1f%% lost",
            calmBuffer, median(calm), 100 * calmLost, median(jittered), heard(jittered), qlonglong(jittered.size()),
            qulonglong(lost), qulonglong(received), 100 * jitterLost, grownTo, double(backFrom - calmedFrom) / VoiceClock::rate - 1, median(back),
            100 * backLost);

#ifdef __SANITIZE_ADDRESS__
        // Under the address sanitizer (full unwinding for GStreamer's stacks) two parties' media in one process fall
        // behind real time: the call ran through the jitter and back for the sanitizer's checks; its timing says
        // nothing here.
        QSKIP("the sound's timing is not held under the address sanitizer");
#endif
        QVERIFY2(heard(calm) == calm.size() && calmLost < 0.01, "the calm call already loses sound");
        // A few frames while the buffer grows (a fixed buffer of two frames loses one in twelve), and a moment of
        // silence as it grows.
        QVERIFY(received > 600);
        QVERIFY2(lost * 100 < received * 3, qPrintable(QStringLiteral("%1 of %2 frames lost").arg(lost).arg(received)));
        QVERIFY2(jitterLost < 0.04, qPrintable(QStringLiteral("%1% lost under jitter").arg(100 * jitterLost)));
        QVERIFY2(jittered.size() >= 14 && heard(jittered) >= jittered.size() - 1, "clicks lost under jitter");
        QVERIFY2(grownTo >= 80 && grownTo <= 160, qPrintable(QString::number(grownTo)));
        QVERIFY2(heard(back) == back.size() && backLost < 0.01, "sound lost once calm again");
        // Back to the calm delay: within a frame and the sound devices' own steps, which grow on a busy machine;
        // still below the delay while the jitter lasted.
        QVERIFY2(median(back) <= median(calm) + 45,
            qPrintable(QStringLiteral("calm %1 ms, after %2 ms").arg(median(calm)).arg(median(back))));
    }
};

QTEST_MAIN(TestWebRtcJitterCall)
#include "tst_webrtc_jitter_call.moc"
