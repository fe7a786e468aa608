#include "services/telephony/audio/pulse_test_daemon.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/native_call_fixture.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/voice_clock.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tervanis::test;

namespace {

constexpr int kPeriodMs = 400; // between clicks: longer than any delay the pairing has to find
constexpr double kMaxDelayMs = 390;
constexpr int kStallMs = 600; // three times what the playback queue held before it dropped audio
// From the far end's microphone to our loudspeaker on an idle loopback: about 30 ms of baresip's capture, 20 to
// 40 of our receive side, 20 to 60 of playback. A queue stuck at its old cap added 200.
constexpr double kSmallDelayMs = 200;
constexpr int kSmallPlaybackMs = 100; // what the library itself says its playback holds
// After a stall the sound server's buffer may stay fuller than before, and the phases of the clocks change.
constexpr double kRecoveredWithinMs = 60;
constexpr double kHalfFrameMs = 10;
// On a loudspeaker with latency of its own: the call's first seconds (the stream fills and the playback learns its
// usual figure), then the span watched, sampled every 100 ms.
constexpr double kLatentSettleSeconds = 5;
constexpr int kWatchedSeconds = 30;
constexpr int kSampleMs = 100;
// The process stopped this long runs the playback dry, as a busy machine does.
constexpr int kRanDryMs = 250;
// A frame left out this soon after the stream ran dry gives back what its refill put beyond the usual figure.
constexpr int kRefillGoneWithinMs = 3000;
// A stream that runs dry this soon after a frame was left out ran dry for it.
constexpr int kDryAfterCutMs = 2000;

qint64 seconds(double s)
{
    return qint64(s * VoiceClock::rate);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString describe(const QList<double> &delays)
{
    QStringList parts;
    for (const double delay : delays) {
        parts.append(delay < 0 ? QStringLiteral("unheard") : QString::number(delay, 'f', 0));
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" ms");
}

} // namespace

// What a call costs in delay between the wire and the loudspeaker, measured on one clock (clicks said at the far
// end into baresip's microphone, heard on our loudspeaker, both recorded as channels of one null sink): the
// playback keeps a small delay after ten seconds of call, placed or answered, also when its device held back its
// first half second; and a device that stalls for a moment mid-call loses none of what was said meanwhile and comes
// back to the small delay.
class TestNativePlaybackDelayCall : public QObject
{
    Q_OBJECT

    audiotest::PulseTestDaemon m_sound;
    QTemporaryDir m_folder;
    VoiceClock m_clock;
    SipTestbed m_bed;
    std::unique_ptr<BaresipPeer> m_bob;
    PjwLibrary *m_lib = nullptr;

    // The device stops taking what the call plays for a while, then plays again; false while there is no stream.
    static bool stallPlayback() { return VoiceClock::stallPlayback(QStringLiteral("call playback"), kStallMs); }

    // Brings a call with bob up, placed or answered; its id, and the frame of the clock when it came up.
    std::pair<int, qint64> callUp(bool placed)
    {
        m_lib->clearEvents();
        int id = -1;
        if (placed) {
            id = m_lib->call(QStringLiteral("bob"));
        } else {
            m_bob->command(QStringLiteral("dial"), m_bed.udpUri(QStringLiteral("alice")));
            if (QTest::qWaitFor([this] { return !m_lib->incomingCallIds().isEmpty(); }, 10000)) {
                id = m_lib->incomingCallIds().first();
                m_lib->answer(id);
            }
        }
        if (id < 0 || !QTest::qWaitFor([&] { return m_lib->hasEvent(kCallState, id, kConfirmed); }, 10000)) {
            return {-1, 0};
        }
        return {id, m_clock.frames()};
    }

    void hangUp(int id)
    {
        const int closed = m_bob->eventCount(QStringLiteral("CALL_CLOSED"));
        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        QVERIFY(m_bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000, closed + 1));
    }

    QList<double> farToOurEar(qint64 from, qint64 to)
    {
        return m_clock.delaysMs(VoiceClock::farMouth, VoiceClock::ourEar, from, to, kMaxDelayMs);
    }

private slots:
    void initTestCase()
    {
        for (const char *program : {"pulseaudio", "parec", "pacat", "baresip"}) {
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
                QSKIP("needs pulseaudio, pulseaudio-utils and baresip (scripts/packages.txt)");
            }
        }
        QVERIFY(m_folder.isValid());
        QVERIFY2(m_sound.start(VoiceClock::modules()), qPrintable(m_sound.errorString()));
        QString error;
        QVERIFY2(m_clock.start(m_folder.path(), kPeriodMs, 600, &error), qPrintable(error));
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
        registerAliceOverTls(m_lib, &m_bed, QByteArray(), QByteArray()); // the sound server's devices
        if (QTest::currentTestFailed()) {
            return;
        }
        m_bob = VoiceClock::startParty(m_bed, QStringLiteral("bob"), true, &error);
        QVERIFY2(m_bob, qPrintable(error));
        QVERIFY2(m_lib->setPlaybackDevByName(VoiceClock::description(VoiceClock::ourEar)) >= 0,
            qPrintable(m_lib->enumAudDevs()));
        QVERIFY2(m_lib->setCaptureDevByName(VoiceClock::description(VoiceClock::ourMouth)) >= 0,
            qPrintable(m_lib->enumAudDevs()));
    }

    void cleanupTestCase()
    {
        if (m_lib) {
            m_lib->shutdown();
        }
    }

    // A test that failed half-way leaves no call for the next one, and the clock's loudspeaker plays.
    void cleanup()
    {
        m_lib->setPlaybackDevByName(VoiceClock::description(VoiceClock::ourEar));
        for (const PjwEvent &event : m_lib->events()) {
            if (event.type == kCallState && !m_lib->hasEvent(kCallState, event.id, kDisconnected)) {
                m_lib->hangup(event.id);
            }
        }
    }

    // The device takes the call's first frames only after half a second (a sound server slow to start the
    // stream): what queued meanwhile must not stay as delay for the rest of the call.
    void delayStaysSmallAfterASlowStart_data()
    {
        QTest::addColumn<bool>("placed");
        QTest::newRow("placed call") << true;
        QTest::newRow("answered call") << false;
    }
    void delayStaysSmallAfterASlowStart()
    {
        QFETCH(bool, placed);
        const auto [id, start] = callUp(placed);
        QVERIFY2(id >= 0, "the call did not come up");
        QTRY_VERIFY2_WITH_TIMEOUT(stallPlayback(),
            qPrintable(QStringLiteral("no call playback among the streams:\n")
                + m_sound.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})),
            10000);

        QVERIFY(m_clock.waitForFrame(start + seconds(13.5)));
        const QList<double> delays = farToOurEar(start + seconds(10), start + seconds(13));
        const int reported = m_lib->playbackDelayMs();
        hangUp(id);
        QVERIFY2(delays.size() >= 5, qPrintable(describe(delays)));
        // Every click is heard, and small after the slow start: what stayed queued from it would make each one late.
        // A busy machine may hold back one click (the far end's sending or the sound server falling behind for a
        // moment); the clicks after it are small again.
        const QString described = QStringLiteral("far end to our ear after 10 s of call: ") + describe(delays);
        QVERIFY2(std::all_of(delays.cbegin(), delays.cend(), [](double d) { return d >= 0; }), qPrintable(described));
        const auto late = [](double d) { return d > kSmallDelayMs; };
        QVERIFY2(
            std::count_if(delays.cbegin(), delays.cend(), late) <= 1 && !late(delays.last()), qPrintable(described));
        QVERIFY2(reported >= 0 && reported <= kSmallPlaybackMs, qPrintable(QString::number(reported)));
    }

    // Mid-call the device stops taking sound for 600 ms: every click said meanwhile is still heard, none lost,
    // and a few seconds later the delay is what it was before.
    void stalledPlaybackLosesNothing()
    {
        const auto [id, start] = callUp(true);
        QVERIFY2(id >= 0, "the call did not come up");
        QVERIFY(m_clock.waitForFrame(start + seconds(3.2)));
        const double before = median(farToOurEar(start + seconds(1.5), start + seconds(3.0)));
        QVERIFY2(before >= 0 && before <= kSmallDelayMs, qPrintable(QString::number(before)));
        QVERIFY(stallPlayback());

        QVERIFY(m_clock.waitForFrame(start + seconds(10.5)));
        const QList<double> recovered = farToOurEar(start + seconds(8.5), start + seconds(10));
        const double after = median(recovered);
        hangUp(id);
        QVERIFY2(after >= 0, qPrintable(describe(recovered)));

        // Between a click before the stall and one after it, the ear heard as many clicks as the mouth said.
        const QList<qint64> said = m_clock.clicks(VoiceClock::farMouth, start + seconds(2), start + seconds(8));
        QVERIFY(said.size() >= 10);
        const qint64 half = seconds(kPeriodMs / 2000.0);
        const qint64 from = said.first() - half + qint64(before * VoiceClock::rate / 1000);
        const qint64 to = said.last() + half + qint64(after * VoiceClock::rate / 1000);
        const QList<qint64> heard = m_clock.clicks(VoiceClock::ourEar, from, to);
        const auto at = [start](const QList<qint64> &clicks) {
            QStringList times;
            for (const qint64 click : clicks) {
                times.append(QString::number((click - start) * 1000 / VoiceClock::rate));
            }
            return times.join(QStringLiteral(" "));
        };
        QVERIFY2(heard.size() == said.size(),
            qPrintable(QStringLiteral("%1 clicks said (at %3 ms), %2 heard (at %4 ms)")
                           .arg(said.size())
                           .arg(heard.size())
                           .arg(at(said), at(heard))));
        QVERIFY2(after <= before + kRecoveredWithinMs,
            qPrintable(QStringLiteral("%1 ms before the stall, %2 afterwards").arg(before).arg(describe(recovered))));
    }

    // On loudspeakers that keep 20, 60 or 100 ms of their own (a tunnel sink with that fixed latency), over 30 s of
    // call after its start, steady or right after the playback ran dry (the whole process stopped a moment): in
    // steady play no frame is left out, after running dry what the stream's refill put beyond its usual figure goes
    // and the figure is back at its level, and in neither does the stream run dry after a frame was left out. A busy
    // machine can run a 20 ms device dry by itself now and then: that is no fault of the playback, and what the
    // refill then adds may go too.
    void latentDeviceKeepsEveryFrame_data()
    {
        QTest::addColumn<int>("deviceLatencyMs");
        QTest::addColumn<bool>("ranDry");
        for (const int latency : {20, 60, 100}) {
            QTest::addRow("device keeps %d ms, steady", latency) << latency << false;
            QTest::addRow("device keeps %d ms, after running dry", latency) << latency << true;
        }
    }
    void latentDeviceKeepsEveryFrame()
    {
        QFETCH(int, deviceLatencyMs);
        QFETCH(bool, ranDry);
        const QString ear = VoiceClock::addLatentEar(deviceLatencyMs);
        QVERIFY2(!ear.isEmpty() && m_lib->setPlaybackDevByName(ear) >= 0, qPrintable(m_lib->enumAudDevs()));
        const auto [id, start] = callUp(true);
        QVERIFY2(id >= 0, "the call did not come up");
        QVERIFY(m_clock.waitForFrame(start + seconds(kLatentSettleSeconds)));
        QList<double> figures;
        for (int at = 0; at < 1000; at += kSampleMs) {
            QTest::qWait(kSampleMs);
            figures.append(m_lib->playbackDelayMs());
        }
        const double before = median(figures);
        QVERIFY2(before > 0, qPrintable(QString::number(before)));

        // Each frame left out and each time the stream ran dry, at the sample that saw it (ms since the watch
        // began); the figure at each sample.
        QList<int> leftOutAt;
        QList<int> ranDryAt;
        int leftOut = m_lib->playbackFramesLeftOut();
        int underruns = m_lib->playbackUnderruns();
        if (ranDry) {
            VoiceClock::pauseThisProcess(kRanDryMs);
            QTRY_VERIFY_WITH_TIMEOUT(m_lib->playbackUnderruns() > underruns, 2000);
            ranDryAt.append(0);
            leftOut = m_lib->playbackFramesLeftOut();
            underruns = m_lib->playbackUnderruns();
        }
        figures.clear();
        for (int at = kSampleMs; at <= kWatchedSeconds * 1000; at += kSampleMs) {
            QTest::qWait(kSampleMs);
            figures.append(m_lib->playbackDelayMs());
            for (const int now = m_lib->playbackFramesLeftOut(); leftOut < now; ++leftOut) {
                leftOutAt.append(at);
            }
            for (const int now = m_lib->playbackUnderruns(); underruns < now; ++underruns) {
                ranDryAt.append(at);
            }
        }
        hangUp(id);

        const auto within = [](const QList<int> &times, int from, int to) {
            return std::any_of(times.cbegin(), times.cend(), [=](int at) { return at >= from && at <= to; });
        };
        // In steady play a frame is left out only to give back what the stream refilled after running dry (which a
        // busy machine can cause by itself); after the forced run dry, any frame the refill's surplus takes.
        const auto givesBack = [&](int at) { return ranDry || within(ranDryAt, at - kRefillGoneWithinMs, at); };
        const auto afterACut = [&](int at) { return within(leftOutAt, at - kDryAfterCutMs, at); };
        const auto times = [](const QList<int> &at) {
            QStringList list;
            for (const int ms : at) {
                list.append(QString::number(ms));
            }
            return list.isEmpty() ? QStringLiteral("none") : list.join(QLatin1Char(' '));
        };
        const QList<double> last(figures.cend() - 100, figures.cend());
        const QString said = QStringLiteral("frames left out at %1 ms; ran dry at %2 ms; playback figure %3 ms "
                                            "before, %4 ms over the last 10 s")
                                 .arg(times(leftOutAt), times(ranDryAt))
                                 .arg(before)
                                 .arg(median(last));
        qInfo().noquote() << said;
        QVERIFY2(std::all_of(leftOutAt.cbegin(), leftOutAt.cend(), givesBack), qPrintable(said));
        QVERIFY2(std::none_of(ranDryAt.cbegin() + (ranDry ? 1 : 0), ranDryAt.cend(), afterACut), qPrintable(said));
        QVERIFY2(median(last) <= before + kHalfFrameMs, qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestNativePlaybackDelayCall)
#include "tst_native_playback_delay_call.moc"
