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

// A click a second into each mouth (the far one's half a second after ours): a click is paired with the first one
// heard within 900 ms, so a backlog of up to 900 ms is measured as what it is, not as a shorter delay of the next.
constexpr int kPeriodMs = 1000;
constexpr double kMaxDelayMs = 900;
constexpr int kStallMs = 600;
// How soon after the device runs again the voice is as late as before, each way, and by how much it may still differ
// then (the sound server's buffers after a stall and the phases of the clocks move by a frame or two).
constexpr int kBackWithinMs = 500;
constexpr double kLevelMarginMs = 60;
constexpr double kHalfFrameMs = 10;
// At the far end's ear the voice also crosses baresip's playback, which itself keeps 40 to 70 ms more after the sound
// server stalls (as it does in its calls with another baresip).
constexpr double kFarEarMarginMs = 120;
constexpr int kBurstMs = 800; // the far end stopped this long sends 40 packets at once when it runs again
// A loudspeaker that keeps stalling: 300 ms every 900 ms, five times. The room kept for it between its stalls is at
// least 100 ms; it goes once the device has played five seconds without a stall, and the figure is back at its level
// (the queue then gives up the rest within a second or two) within eight seconds.
constexpr int kRepeatedStalls = 5;
constexpr int kRepeatedStallMs = 300;
constexpr int kRepeatedStallEveryMs = 900;
constexpr double kKeptRoomMs = 100;
constexpr double kCalmWithinMs = 9000;

qint64 seconds(double s)
{
    return qint64(s * VoiceClock::rate);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() || values.first() < 0 ? -1 : values.at(values.size() / 2);
}

} // namespace

// Calls on a sound server that stalls, measured on one clock (clicks said into each party's microphone and heard on
// the other's loudspeaker are channels of one recording): when the sound server stops for 600 ms mid-call, the
// voice each way is as late as before from half a second after it runs again; when the far end stops and then
// sends what it said meanwhile at once, every click of it is heard and the delay comes back.
class TestNativeStallDelayCall : public QObject
{
    Q_OBJECT

    audiotest::PulseTestDaemon m_sound;
    QTemporaryDir m_folder;
    VoiceClock m_clock;
    SipTestbed m_bed;
    std::unique_ptr<BaresipPeer> m_bob;
    PjwLibrary *m_lib = nullptr;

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

    // Each click said into the mouth between the two times (CLOCK_MONOTONIC ms): when, and how long until the ear
    // heard it (-1: not within kMaxDelayMs).
    QList<std::pair<double, double>> heard(
        VoiceClock::Channel mouth, VoiceClock::Channel ear, double fromMs, double toMs)
    {
        const qint64 from = m_clock.frameAtMs(fromMs);
        const qint64 to = m_clock.frameAtMs(toMs);
        const QList<qint64> said = m_clock.clicks(mouth, from, to);
        const QList<double> delays = m_clock.delaysMs(mouth, ear, from, to, kMaxDelayMs);
        QList<std::pair<double, double>> out;
        for (qsizetype i = 0; i < said.size() && i < delays.size(); ++i) {
            out.append({m_clock.renderedAtMs(said[i]), delays[i]});
        }
        return out;
    }

    static QString describe(const QList<std::pair<double, double>> &clicks, double sinceMs)
    {
        QStringList parts;
        for (const auto &[at, delay] : clicks) {
            parts.append(QStringLiteral("+%1 ms: %2")
                             .arg(at - sinceMs, 0, 'f', 0)
                             .arg(delay < 0 ? QStringLiteral("unheard") : QString::number(delay, 'f', 0)));
        }
        return parts.join(QStringLiteral(", "));
    }

    // The library's playback figure over a second, as its median.
    double playbackFigure()
    {
        QList<double> figures;
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(100);
            figures.append(m_lib->playbackDelayMs());
        }
        return median(figures);
    }

    static QString listOf(const QList<double> &values)
    {
        QStringList parts;
        for (const double value : values) {
            parts.append(QString::number(value, 'f', 0));
        }
        return parts.join(QStringLiteral(", "));
    }

    static void placedAndAnsweredRows()
    {
        QTest::addColumn<bool>("placed");
        QTest::newRow("placed call") << true;
        QTest::newRow("answered call") << false;
    }

    static QList<double> delaysOf(const QList<std::pair<double, double>> &clicks)
    {
        QList<double> delays;
        for (const auto &click : clicks) {
            delays.append(click.second);
        }
        return delays;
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

    // A test that failed half-way leaves no call for the next one, and each plays on the clock's loudspeaker.
    void cleanup()
    {
        for (const PjwEvent &event : m_lib->events()) {
            if (event.type == kCallState && !m_lib->hasEvent(kCallState, event.id, kDisconnected)) {
                m_lib->hangup(event.id);
            }
        }
        m_lib->setPlaybackDevByName(VoiceClock::description(VoiceClock::ourEar));
    }

    // The sound server stops for 600 ms twice: once so that the far end's next click is said half a second after it
    // runs again, once so that ours is. From then on, for three seconds, each click is heard as late as before the
    // stalls, both at our ear and at the far end's, and none is lost.
    void soundServerStallIsOverWithinHalfASecond_data()
    {
        placedAndAnsweredRows();
    }
    void soundServerStallIsOverWithinHalfASecond()
    {
        QFETCH(bool, placed);
        const auto [id, start] = callUp(placed);
        QVERIFY2(id >= 0, "the call did not come up");
        const double startMs = m_clock.renderedAtMs(start);
        QVERIFY(m_clock.waitForFrame(start + seconds(6)));
        const double stallsFrom = VoiceClock::monotonicMs();
        const QList<std::pair<double, double>> toUsBefore
            = heard(VoiceClock::farMouth, VoiceClock::ourEar, startMs + 2500, stallsFrom - kMaxDelayMs);
        const QList<std::pair<double, double>> toFarBefore
            = heard(VoiceClock::ourMouth, VoiceClock::farEar, startMs + 2500, stallsFrom - kMaxDelayMs);
        const double toUs = median(delaysOf(toUsBefore));
        const double toFar = median(delaysOf(toFarBefore));
        QVERIFY2(toUs >= 0 && toFar >= 0,
            qPrintable(QStringLiteral("before the stalls: to us %1; to the far end %2")
                           .arg(describe(toUsBefore, startMs), describe(toFarBefore, startMs))));

        QList<double> resumes;
        for (const VoiceClock::Channel mouth : {VoiceClock::farMouth, VoiceClock::ourMouth}) {
            const double earliest = VoiceClock::monotonicMs() + kStallMs + kBackWithinMs + 100;
            const double click = m_clock.nextClickAtMs(mouth, kPeriodMs, earliest);
            QVERIFY2(click > 0, "no click recorded");
            VoiceClock::waitUntilMs(click - kBackWithinMs - kStallMs);
            const double resumed = VoiceClock::pauseProcess(m_sound.pid(), kStallMs);
            QVERIFY(resumed > 0);
            resumes.append(resumed);
            // Three seconds on the clock after the resume, for the clicks said until then to be heard.
            QVERIFY(m_clock.waitForFrame(m_clock.frameAtMs(resumed + 3000 + kMaxDelayMs)));
        }
        hangUp(id);

        for (const double resumed : resumes) {
            const auto check = [&](VoiceClock::Channel mouth, VoiceClock::Channel ear, double level, double margin,
                                   const char *way) {
                const QList<std::pair<double, double>> clicks
                    = heard(mouth, ear, resumed + kBackWithinMs, resumed + 3000);
                const QString said = QStringLiteral("%1, %2 ms before the stall; after the resume: %3")
                                         .arg(QLatin1String(way))
                                         .arg(level)
                                         .arg(describe(heard(mouth, ear, resumed, resumed + 3000), resumed));
                QVERIFY2(clicks.size() >= 2, qPrintable(said));
                for (const auto &[at, delay] : clicks) {
                    QVERIFY2(delay >= 0 && delay <= level + margin, qPrintable(said));
                }
            };
            check(VoiceClock::farMouth, VoiceClock::ourEar, toUs, kLevelMarginMs, "far end to our ear");
            check(VoiceClock::ourMouth, VoiceClock::farEar, toFar, kFarEarMarginMs, "our mouth to the far end");
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        // Nothing said around the stalls was lost on its way to us.
        const QList<std::pair<double, double>> around
            = heard(VoiceClock::farMouth, VoiceClock::ourEar, stallsFrom, resumes.last() + 3000);
        QVERIFY2(std::all_of(around.cbegin(), around.cend(), [](const auto &click) { return click.second >= 0; }),
            qPrintable(describe(around, stallsFrom)));
    }

    // The loudspeaker stalls 600 ms mid-call: from half a second after it plays again the far end's clicks are heard as
    // late as before, and the library's playback figure is back at its level (to within half a frame, taken as the
    // median over those seconds), so no part of the stall stays in the sound server's buffer for the rest of the call;
    // also on a device that keeps 20, 60 or 100 ms of its own (a tunnel sink with that fixed latency).
    void playbackStallIsOverWithinHalfASecond_data()
    {
        QTest::addColumn<bool>("placed");
        QTest::addColumn<int>("deviceLatencyMs"); // 0: the clock's own loudspeaker
        QTest::newRow("placed call") << true << 0;
        QTest::newRow("answered call") << false << 0;
        for (const int latency : {20, 60, 100}) {
            QTest::addRow("placed call, device keeps %d ms", latency) << true << latency;
        }
    }
    void playbackStallIsOverWithinHalfASecond()
    {
        QFETCH(bool, placed);
        QFETCH(int, deviceLatencyMs);
        const QString ear = deviceLatencyMs > 0 ? VoiceClock::addLatentEar(deviceLatencyMs)
                                                : VoiceClock::description(VoiceClock::ourEar);
        QVERIFY2(m_lib->setPlaybackDevByName(ear) >= 0, qPrintable(m_lib->enumAudDevs()));
        const auto [id, start] = callUp(placed);
        QVERIFY2(id >= 0, "the call did not come up");
        const double startMs = m_clock.renderedAtMs(start);
        QVERIFY(m_clock.waitForFrame(start + seconds(5)));
        const double figure = playbackFigure();
        const double stallFrom = VoiceClock::monotonicMs();
        const QList<std::pair<double, double>> before
            = heard(VoiceClock::farMouth, VoiceClock::ourEar, startMs + 2500, stallFrom - kMaxDelayMs);
        const double level = median(delaysOf(before));
        QVERIFY2(figure >= 0 && level >= 0, qPrintable(describe(before, startMs)));

        QVERIFY(VoiceClock::stallPlayback(QStringLiteral("call playback"), kStallMs));
        const double resumed = VoiceClock::monotonicMs();
        VoiceClock::waitUntilMs(resumed + kBackWithinMs);
        QList<double> after;
        while (VoiceClock::monotonicMs() < resumed + 3000) {
            QTest::qWait(100);
            after.append(m_lib->playbackDelayMs());
        }
        QVERIFY(m_clock.waitForFrame(m_clock.frameAtMs(resumed + 3000 + kMaxDelayMs)));
        hangUp(id);

        const QString said = QStringLiteral("%1 ms before the stall (playback figure %2 ms); after the resume: %3; "
                                            "playback figure from %4 ms on: %5")
                                 .arg(level)
                                 .arg(figure)
                                 .arg(describe(heard(VoiceClock::farMouth, VoiceClock::ourEar, resumed,
                                                   resumed + 3000),
                                     resumed))
                                 .arg(kBackWithinMs)
                                 .arg(listOf(after));
        const QList<std::pair<double, double>> clicks
            = heard(VoiceClock::farMouth, VoiceClock::ourEar, resumed + kBackWithinMs, resumed + 3000);
        QVERIFY2(clicks.size() >= 2, qPrintable(said));
        for (const auto &[at, delay] : clicks) {
            QVERIFY2(delay >= 0 && delay <= level + kLevelMarginMs, qPrintable(said));
        }
        QVERIFY2(median(after) <= figure + kHalfFrameMs, qPrintable(said));
    }

    // The far end stops for 800 ms, with a click said 200 ms in, and then sends the 40 packets it held at once: the
    // click is heard, each of four times, and a second after the burst the voice is as late as before again.
    void farEndBurstLosesNoClick()
    {
        const auto [id, start] = callUp(true);
        QVERIFY2(id >= 0, "the call did not come up");
        const double startMs = m_clock.renderedAtMs(start);
        QVERIFY(m_clock.waitForFrame(start + seconds(5)));
        const double burstsFrom = VoiceClock::monotonicMs();
        const QList<std::pair<double, double>> before
            = heard(VoiceClock::farMouth, VoiceClock::ourEar, startMs + 2500, burstsFrom - kMaxDelayMs);
        const double level = median(delaysOf(before));
        QVERIFY2(level >= 0, qPrintable(describe(before, startMs)));

        QList<double> resumes;
        for (int burst = 0; burst < 4; ++burst) {
            const double click
                = m_clock.nextClickAtMs(VoiceClock::farMouth, kPeriodMs, VoiceClock::monotonicMs() + kBurstMs);
            QVERIFY2(click > 0, "no click recorded");
            VoiceClock::waitUntilMs(click - kBurstMs / 4);
            const double resumed = VoiceClock::pauseProcess(m_bob->pid(), kBurstMs);
            QVERIFY(resumed > 0);
            resumes.append(resumed);
            QVERIFY(m_clock.waitForFrame(m_clock.frameAtMs(resumed + 2 * kPeriodMs)));
        }
        QVERIFY(m_clock.waitForFrame(m_clock.frameAtMs(resumes.last() + 2 * kPeriodMs + kMaxDelayMs)));
        hangUp(id);

        // Between a click before the first burst and one after the last, the ear heard as many clicks as the far
        // mouth said (counted, not paired: a click held in a burst is heard more than a period late).
        const QList<std::pair<double, double>> around
            = heard(VoiceClock::farMouth, VoiceClock::ourEar, burstsFrom, resumes.last() + 2 * kPeriodMs);
        const QString said
            = QStringLiteral("%1 ms before; since the first burst: %2").arg(level).arg(describe(around, burstsFrom));
        QVERIFY2(around.size() >= 8, qPrintable(said));
        const double half = kPeriodMs / 2.0;
        const QList<qint64> heardClicks
            = m_clock.clicks(VoiceClock::ourEar, m_clock.frameAtMs(around.first().first + level - half),
                m_clock.frameAtMs(around.last().first + level + half));
        QVERIFY2(heardClicks.size() == around.size(),
            qPrintable(
                QStringLiteral("%1 clicks said, %2 heard; %3").arg(around.size()).arg(heardClicks.size()).arg(said)));
        for (const double resumed : resumes) {
            const QList<std::pair<double, double>> after
                = heard(VoiceClock::farMouth, VoiceClock::ourEar, resumed + kPeriodMs, resumed + 2 * kPeriodMs);
            QVERIFY2(!after.isEmpty() && after.first().second <= level + kLevelMarginMs, qPrintable(said));
        }
    }

    // The loudspeaker stalls 300 ms five times, each within a second of running again: the call keeps room for its
    // next stall (the library's playback figure stays well above its level between the stalls, rather than the
    // backlog being given up and built again each time), and once it has played steadily for a while the room goes
    // and the figure is back at its level.
    void playbackThatKeepsStallingIsGivenRoomUntilItCalms()
    {
        const auto [id, start] = callUp(true);
        QVERIFY2(id >= 0, "the call did not come up");
        QVERIFY(m_clock.waitForFrame(start + seconds(4)));
        const double level = playbackFigure();
        QVERIFY2(level >= 0, "no playback figure");

        QList<double> between;
        for (int stall = 0; stall < kRepeatedStalls; ++stall) {
            QVERIFY(VoiceClock::stallPlayback(QStringLiteral("call playback"), kRepeatedStallMs));
            // The backlog of the stall goes within half a second; what is kept is read until the next stall.
            const double resumed = VoiceClock::monotonicMs();
            VoiceClock::waitUntilMs(resumed + 500);
            if (stall > 0) {
                between.append(m_lib->playbackDelayMs());
            }
            VoiceClock::waitUntilMs(resumed + kRepeatedStallEveryMs - kRepeatedStallMs);
        }
        const double lastResume = VoiceClock::monotonicMs();
        QList<double> after;
        double backAt = -1;
        while (VoiceClock::monotonicMs() < lastResume + kCalmWithinMs) {
            QTest::qWait(100);
            const double figure = m_lib->playbackDelayMs();
            after.append(figure);
            if (figure <= level + kLevelMarginMs) {
                backAt = backAt < 0 ? VoiceClock::monotonicMs() - lastResume : backAt;
            } else {
                backAt = -1;
            }
        }
        hangUp(id);

        const QString said = QStringLiteral("%1 ms before; between the stalls: %2; after the last, every 100 ms: %3")
                                 .arg(level)
                                 .arg(listOf(between), listOf(after));
        // Room kept: each stall held 15 frames, of which the queue keeps up to ten.
        QVERIFY2(between.size() == kRepeatedStalls - 1 && median(between) >= level + kKeptRoomMs, qPrintable(said));
        // Back at its level, and staying there, for the last second of the wait.
        QVERIFY2(backAt >= 0 && backAt <= kCalmWithinMs - 1000, qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestNativeStallDelayCall)
#include "tst_native_stall_delay_call.moc"
