#pragma once

#include "support/sink_timeline.h"

#include <QList>
#include <QProcess>
#include <memory>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tervanis::test {

class BaresipPeer;
class SipTestbed;

// How long the voice takes, measured on one sample clock. Every device of a sound server started with modules()
// renders into one four-channel null sink ("clock"): what we say, what we hear, what the far end says and what it
// hears are four channels of one recording, so a click said into one mouth is found in the other party's ear by
// sample count, whatever the devices and streams between them hold. Each mouth hears a click train played into
// it (a sink whose monitor is the party's microphone); the ears are the sinks the parties play to.
class VoiceClock
{
public:
    enum Channel { ourEar = 0, ourMouth = 1, farEar = 2, farMouth = 3 };
    static constexpr int rate = 8000;

    // load-module lines for a sound server of the test's own (tests/services/telephony/audio/pulse_test_daemon.h),
    // with a suspended sink ("stall") besides, which takes nothing played to it. With a serverLog the server writes
    // its log there, down to each time a playback stream runs dry (underruns()).
    static QStringList modules(const QString &serverLog = {});
    // Times the playback stream of that name (media.name) ran dry, as the server's log says so far.
    static int underruns(const QString &serverLog, const QString &mediaName);
    // A loudspeaker with latency of its own (a wireless headset, a network sink): a sink whose device keeps latencyMs
    // before what is played to it reaches our ear (a tunnel with that fixed latency to ourEar, on the sound server
    // PULSE_SERVER names), listed by the native library under the description returned; empty when it was not made.
    static QString addLatentEar(int latencyMs);
    // The sound-server name of a party's ear (a sink) or mouth (its microphone, a source).
    static QString deviceName(Channel channel);
    // What the native library lists it as.
    static QString description(Channel channel);

    VoiceClock() = default;
    VoiceClock(const VoiceClock &) = delete;
    VoiceClock &operator=(const VoiceClock &) = delete;
    ~VoiceClock();

    // Starts the recording and both click trains (a click every periodMs, the far mouth's half a period after
    // ours, for the given seconds) on the sound server PULSE_SERVER names. False with the reason otherwise.
    bool start(const QString &folder, int periodMs, int seconds, QString *error);
    void stop();

    // Frames (one sample of each channel) recorded so far; waits for none.
    qint64 frames();
    // Waits until the recording holds the frame.
    bool waitForFrame(qint64 frame, int timeoutMs = 20000);
    QVector<qint16> samples(Channel channel, qint64 from, qint64 to);

    // Frames at which a click starts (its first sample louder than a tenth of full scale), between from and to.
    QList<qint64> clicks(Channel channel, qint64 from, qint64 to);
    // The same in any 8 kHz samples: the indexes at which a click starts.
    static QList<qsizetype> clickStarts(const QVector<qint16> &samples);
    // For each time in from, how long until the first time in to (both sorted, in ms), within maxMs; -1 when none.
    static QList<double> pairUp(const QList<double> &from, const QList<double> &to, double maxMs);
    // For every click said into mouth between from and to: how long until the ear heard it (ms), -1 when it heard
    // no click within maxMs. The period must be longer than maxMs for the pairing to hold.
    QList<double> delaysMs(Channel mouth, Channel ear, qint64 from, qint64 to, double maxMs);

    // When the frame was rendered, on CLOCK_MONOTONIC in ms, as its arrival times tell (RenderDating): to within the
    // sink's block, about 10 ms here.
    double renderedAtMs(qint64 frame) const { return m_dating.renderedAtMs(frame); }
    // The frame rendered at that time.
    qint64 frameAtMs(double ms) const { return m_dating.frameAtMs(ms); }

    static double monotonicMs() { return RenderDating::monotonicMs(); }
    // When the channel's next click after afterMs is said (CLOCK_MONOTONIC ms), from the clicks recorded in the last
    // few periods; -1 when none was recorded there.
    double nextClickAtMs(Channel channel, int periodMs, double afterMs);
    // Waits, running the event loop, until the monotonic time (a moment to start a stall at).
    static void waitUntilMs(double monotonicMs);

    // Stops a process (the sound server, a far end) for ms, as a busy desktop does; when it ran again
    // (CLOCK_MONOTONIC ms), -1 when it could not be stopped.
    static double pauseProcess(qint64 pid, int ms);
    // This whole process, its audio threads included, stopped for ms by a shell (so that something runs it again).
    static void pauseThisProcess(int ms);

    // The playback stream of that name (media.name) stops being played for ms: it is moved to the suspended sink
    // and back, as a device that stalls would do. False when there is no such stream.
    static bool stallPlayback(const QString &mediaName, int ms);

    // A baresip party of the testbed (G.711, auto-answering) that says what the mouth of one party hears and plays
    // to that party's ear: the far party's, or ours (a reference that stands where the client under test does).
    // accountOptions go on its account line (";mediaenc=srtp"), moreConfig before its configuration.
    static std::unique_ptr<BaresipPeer> startParty(SipTestbed &bed, const QString &user, bool far,
        QString *error, const QString &accountOptions = {}, const QString &moreConfig = {});

private:
    void readRecording();

    QProcess m_recorder;
    QProcess m_ourClicks;
    QProcess m_farClicks;
    QByteArray m_recorded;
    RenderDating m_dating {rate};
};

} // namespace tervanis::test
