/*
 * Measures voice delay by playing clicks into two virtual mouths and finding them again in a
 * four-channel recording of everything the virtual devices play. modules() describes the devices
 * and has to be loaded into the sound server before start() launches the recorder and the two
 * players. Recorder output is appended to one growing buffer, and every later query cuts a channel
 * out of it, detects click starts and pairs or dates them. Other helpers disturb the system on
 * purpose, by stopping processes, stalling a stream or adding latency, so that the effect can be
 * read from the same recording.
 */
#include "support/sip/voice_clock.h"

#include "support/process_lifetime.h"
#include "support/sip/baresip_peer.h"
#include "support/sip/sip_testbed.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tervanis::test {

namespace {

constexpr int kClockChannels = 4;
constexpr int kClickSamples = 80; // 10 ms: a Hann-shaped burst of 1 kHz
constexpr double kClickPeak = 10000.0;
constexpr int kClickThreshold = 3277; // a tenth of full scale
constexpr int kClickRefractory = VoiceClock::rate / 12; // 83 ms: one click, however it rings

// These three tables are indexed by Channel, so their order must follow the enum. The ears have no
// microphone, hence the empty names.
const char *const kClockSinkNames[] = {"ourEar", "ourMouth", "farEar", "farMouth"};
const char *const kClockMicNames[] = {"", "ourMic", "", "farMic"};
const char *const kClockDescriptions[] = {"OurEar", "OurMic", "FarEar", "FarMic"};

bool writeClickTrain(const QString &path, int periodMs, int seconds, int phaseMs)
{
    QVector<qint16> samples(qsizetype(seconds) * VoiceClock::rate, 0);
    const qsizetype period = qsizetype(periodMs) * VoiceClock::rate / 1000;
    // A click is written only if it fits whole before the end. A phase of 250 ms puts the first
    // one at sample 2000.
    for (qsizetype at = qsizetype(phaseMs) * VoiceClock::rate / 1000; at + kClickSamples < samples.size();
         at += period) {
        for (int i = 0; i < kClickSamples; ++i) {
            // The squared sine rises from 0 to 1 at sample 40 and falls again, so the burst has no
            // hard edge. Unaltered, it first passes kClickThreshold at sample 18 (about 4218),
            // some 2 ms in; mouth and ear share that offset, so it cancels out of a delay as long
            // as level and shape are kept.
            const double window = std::sin(M_PI * i / kClickSamples);
            samples[at + i] = qint16(kClickPeak * window * window * std::sin(2.0 * M_PI * 1000.0 * i / VoiceClock::rate));
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(samples.constData()), samples.size() * 2) == samples.size() * 2;
}

const QStringList kPacatRawMono {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
    QStringLiteral("--channels=1")};

} // namespace

QStringList VoiceClock::modules(const QString &serverLog)
{
    // The clock sink comes first because the remap devices below name it, or its monitor, as their
    // master.
    QStringList lines {QStringLiteral("load-module module-null-sink sink_name=clock rate=8000 channels=4 "
                                      "channel_map=aux0,aux1,aux2,aux3 sink_properties=device.description=Clock")};
    for (int channel = 0; channel < kClockChannels; ++channel) {
        // Each one-channel sink feeds exactly one channel of the clock; remix=no keeps its sound
        // out of the other three.
        lines.append(QStringLiteral("load-module module-remap-sink sink_name=%1 master=clock channels=1 "
                                    "master_channel_map=aux%2 channel_map=mono remix=no "
                                    "sink_properties=device.description=%3")
                         .arg(QLatin1String(kClockSinkNames[channel]))
                         .arg(channel)
                         .arg(channel == ourEar || channel == farEar ? QLatin1String(kClockDescriptions[channel])
                                                                     : QLatin1String(kClockSinkNames[channel])));
    }
    // A mouth's microphone is its own channel of the clock's monitor, so a party captures just
    // what is played into that mouth. The microphone takes the table's description, which is why
    // the mouth's sink above is described by its plain name.
    for (const Channel mouth : {ourMouth, farMouth}) {
        lines.append(QStringLiteral("load-module module-remap-source source_name=%1 master=clock.monitor channels=1 "
                                    "master_channel_map=aux%2 channel_map=mono remix=no "
                                    "source_properties=device.description=%3")
                         .arg(QLatin1String(kClockMicNames[mouth]))
                         .arg(int(mouth))
                         .arg(QLatin1String(kClockDescriptions[mouth])));
    }
    lines.append(QStringLiteral("load-module module-null-sink sink_name=stall rate=8000 channels=1 "
                                "sink_properties=device.description=Stall"));
    // Suspended, the sink still accepts streams but does not consume them; stallPlayback() relies
    // on this.
    lines.append(QStringLiteral("suspend-sink stall 1"));
    if (!serverLog.isEmpty()) {
        // Debug level: the server says when a stream runs dry only there.
        lines.append(QStringLiteral("set-log-target newfile:") + serverLog);
        lines.append(QStringLiteral("set-log-level 4"));
    }
    return lines;
}

// Leaving off the first letter matches both spellings in the log. An unreadable log counts as 0,
// the same as a log without underruns. The server writes these lines only when modules() was given
// a serverLog.
int VoiceClock::underruns(const QString &serverLog, const QString &mediaName)
{
    QFile log(serverLog);
    if (!log.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // "Underrun of 'x'", or "Implicit underrun of 'x'" when the stream was written past what was played.
    return int(log.readAll().count(QStringLiteral("nderrun of '%1'").arg(mediaName).toUtf8()));
}

// A mouth resolves to the source a party records from, not to the sink the clicks are played into;
// start() names those sinks itself.
QString VoiceClock::deviceName(Channel channel)
{
    return QLatin1String(channel == ourMouth || channel == farMouth ? kClockMicNames[channel] : kClockSinkNames[channel]);
}

QString VoiceClock::description(Channel channel)
{
    return QLatin1String(kClockDescriptions[channel]);
}

VoiceClock::~VoiceClock()
{
    stop();
}

// Needs a running server with the devices from modules() and a non-null error, which is written
// without a check. With a period of 500 ms the far clicks fall 250 ms after ours, which helps tell
// the two trains apart.
bool VoiceClock::start(const QString &folder, int periodMs, int seconds, QString *error)
{
    const QString ours = folder + QStringLiteral("/our-clicks.raw");
    const QString theirs = folder + QStringLiteral("/far-clicks.raw");
    if (!writeClickTrain(ours, periodMs, seconds, 0) || !writeClickTrain(theirs, periodMs, seconds, periodMs / 2)) {
        *error = QStringLiteral("cannot write the click trains in ") + folder;
        return false;
    }
    QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput, &m_recorder, [this] { readRecording(); });
    for (QProcess *process : {&m_recorder, &m_ourClicks, &m_farClicks}) {
        testsupport::endWithThisProcess(*process);
        // The recorder's standard output is sample data, so its messages must stay on a separate
        // channel; mixed in, they would shift all later frames.
        process->setProcessChannelMode(process == &m_recorder ? QProcess::SeparateChannels : QProcess::MergedChannels);
    }
    // The channel count and map match the clock sink, so the recording interleaves in Channel
    // order. The low latency makes data arrive in small pieces, which the dating by arrival time
    // depends on.
    m_recorder.start(QStringLiteral("parec"),
        {QStringLiteral("--device=clock.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=8000"), QStringLiteral("--channels=4"),
            QStringLiteral("--channel-map=aux0,aux1,aux2,aux3"), QStringLiteral("--latency-msec=10")});
    m_ourClicks.start(QStringLiteral("pacat"), QStringList {QStringLiteral("--device=ourMouth")} + kPacatRawMono + QStringList {ours});
    m_farClicks.start(QStringLiteral("pacat"), QStringList {QStringLiteral("--device=farMouth")} + kPacatRawMono + QStringList {theirs});
    for (QProcess *process : {&m_recorder, &m_ourClicks, &m_farClicks}) {
        if (!process->waitForStarted(5000)) {
            *error = process->program() + QStringLiteral(" did not start: ") + process->errorString();
            return false;
        }
    }
    // Half a second of recording proves that the clock sink is really running; a started process
    // alone does not.
    if (!waitForFrame(rate / 2, 10000)) {
        *error = QStringLiteral("nothing recorded from the clock sink: ") + QString::fromUtf8(m_recorder.readAllStandardError());
        return false;
    }
    return true;
}

void VoiceClock::stop()
{
    for (QProcess *process : {&m_recorder, &m_ourClicks, &m_farClicks}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

// Reached both from the ready-read signal and from frames(), so it may find nothing new; returning
// then avoids dating old frames with a later time.
void VoiceClock::readRecording()
{
    const QByteArray bytes = m_recorder.readAllStandardOutput();
    if (bytes.isEmpty()) {
        return;
    }
    m_recorded += bytes;
    // A frame is 8 bytes, four 16-bit samples: 16000 bytes make 2000 frames, the last being number
    // 1999.
    const qint64 last = m_recorded.size() / (2 * kClockChannels) - 1;
    m_dating.arrived(last, monotonicMs());
}

qint64 VoiceClock::frames()
{
    readRecording();
    return m_recorded.size() / (2 * kClockChannels);
}

bool VoiceClock::waitForFrame(qint64 frame, int timeoutMs)
{
    // Frames count from 0, so holding frame 4000 takes 4001 of them. The wait runs the event loop,
    // which lets recorder output come in.
    return QTest::qWaitFor([&] { return frames() > frame; }, timeoutMs);
}

QVector<qint16> VoiceClock::samples(Channel channel, qint64 from, qint64 to)
{
    // The range is half-open and cut to what is recorded, so the result can be shorter than asked,
    // or empty.
    from = std::max<qint64>(from, 0);
    to = std::min(to, frames());
    QVector<qint16> out;
    if (to <= from) {
        return out;
    }
    out.resize(to - from);
    const auto *frame = reinterpret_cast<const qint16 *>(m_recorded.constData());
    for (qint64 i = from; i < to; ++i) {
        // Picks one channel from the interleaved data: frame 10 of channel 2 is sample 42.
        out[i - from] = frame[i * kClockChannels + channel];
    }
    return out;
}

QList<qsizetype> VoiceClock::clickStarts(const QVector<qint16> &samples)
{
    QList<qsizetype> found;
    qsizetype quietUntil = -1;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) < kClickThreshold) {
            continue;
        }
        if (i >= quietUntil) {
            found.append(i);
        }
        // Every loud sample pushes the quiet time on, so a long ringing stays one click. Loud
        // samples at 100 and 104 set it to 770; one at 900 then starts a new click. Clicks must
        // therefore lie more than 666 samples apart, counted from the last loud sample.
        quietUntil = i + kClickRefractory;
    }
    return found;
}

QList<qint64> VoiceClock::clicks(Channel channel, qint64 from, qint64 to)
{
    QList<qint64> found;
    for (const qsizetype start : clickStarts(samples(channel, from, to))) {
        // clickStarts() counts from the start of the slice: with from at 8000, index 120 is frame
        // 8120.
        found.append(from + start);
    }
    return found;
}

QList<double> VoiceClock::pairUp(const QList<double> &from, const QList<double> &to, double maxMs)
{
    QList<double> delays;
    for (const double start : from) {
        // The binary search is why to must be sorted. An equal time counts as a delay of 0. With
        // from {100, 600}, to {140, 900} and maxMs 200 the result is {40, -1}. The result keeps
        // one entry for each entry of from.
        const auto next = std::lower_bound(to.cbegin(), to.cend(), start);
        delays.append(next != to.cend() && *next - start <= maxMs ? *next - start : -1.0);
    }
    return delays;
}

QList<double> VoiceClock::delaysMs(Channel mouth, Channel ear, qint64 from, qint64 to, double maxMs)
{
    const auto ms = [](const QList<qint64> &frames) {
        QList<double> out;
        for (const qint64 frame : frames) {
            out.append(frame * 1000.0 / rate);
        }
        return out;
    };
    // The ear is searched further than the mouth, so a click said just before to can still be
    // paired; 200 ms adds 1600 frames. Wait until that much is recorded before calling, or late
    // clicks come out as -1.
    const qint64 reach = qint64(maxMs * rate / 1000.0);
    return pairUp(ms(clicks(mouth, from, to)), ms(clicks(ear, from, to + reach + 1)), maxMs);
}

double VoiceClock::nextClickAtMs(Channel channel, int periodMs, double afterMs)
{
    const qint64 last = frames();
    const QList<qint64> recent = clicks(channel, last - qint64(3) * periodMs * rate / 1000, last);
    if (recent.isEmpty()) {
        return -1;
    }
    double at = renderedAtMs(recent.last());
    // Steps on from the last recorded click in whole periods: a click at 1000 with period 500 and
    // afterMs 1700 gives 2000. periodMs must be positive for the loop to end.
    while (at <= afterMs) {
        at += periodMs;
    }
    return at;
}

void VoiceClock::waitUntilMs(double monotonicMs)
{
    // The time left is read anew each round because a wait can overrun. Steps of at most 20 ms
    // limit that, and the minimum of 1 keeps a remainder below 1 ms from becoming a zero wait.
    for (double left = monotonicMs - VoiceClock::monotonicMs(); left > 0;
         left = monotonicMs - VoiceClock::monotonicMs()) {
        QTest::qWait(std::max(1, std::min(20, int(left))));
    }
}

double VoiceClock::pauseProcess(qint64 pid, int ms)
{
    // The check matters because kill() takes 0 and negative numbers as process groups, which could
    // stop the test itself.
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0) {
        return -1;
    }
    // Waiting in the event loop keeps this process reading its recorder while the other one is
    // stopped.
    waitUntilMs(monotonicMs() + ms);
    ::kill(pid_t(pid), SIGCONT);
    return monotonicMs();
}

void VoiceClock::pauseThisProcess(int ms)
{
    // A stopped process cannot wake itself, so the shell sends both signals. execute() returns
    // once the shell has ended, after the CONT; 250 ms becomes sleep 0.25.
    const QString stop = QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1");
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"), stop.arg(QCoreApplication::applicationPid()).arg(ms / 1000.0)});
}

namespace {

// Returns standard output only and reports no failure; callers see from the text whether something
// worked.
QString clockPactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString VoiceClock::addLatentEar(int latencyMs)
{
    // The tunnel names itself after the sink it reaches; a remap sink over it carries a description of our own.
    const QString tunnel = QStringLiteral("ourEarTunnel%1").arg(latencyMs);
    const QString description = QStringLiteral("OurEarLate%1").arg(latencyMs);
    // The tunnel has to be loaded first, since the remap sink names it as master.
    clockPactl({QStringLiteral("load-module"), QStringLiteral("module-tunnel-sink"),
        QStringLiteral("server=") + qEnvironmentVariable("PULSE_SERVER"), QStringLiteral("sink=ourEar"),
        QStringLiteral("sink_name=") + tunnel, QStringLiteral("latency_msec=%1").arg(latencyMs),
        QStringLiteral("rate=8000"), QStringLiteral("channels=1")});
    clockPactl({QStringLiteral("load-module"), QStringLiteral("module-remap-sink"),
        QStringLiteral("sink_name=ourEarLate%1").arg(latencyMs), QStringLiteral("master=") + tunnel,
        QStringLiteral("channels=1"), QStringLiteral("channel_map=mono"), QStringLiteral("remix=no"),
        QStringLiteral("sink_properties=device.description=") + description});
    const QString sinks = clockPactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    // The tab ends the name in the listing, so looking for latency 20 does not match a sink made
    // for 200.
    return sinks.contains(QStringLiteral("ourEarLate%1\t").arg(latencyMs)) ? description : QString();
}

bool VoiceClock::stallPlayback(const QString &mediaName, int ms)
{
    int index = -1;
    QString stream;
    QString sink;
    // Within one entry of the listing the number and sink come before the properties, so both
    // belong to the stream whose media.name matches. Stopping there keeps the next entry from
    // overwriting them; the first match wins.
    for (const QString &line : clockPactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Sink Input #"))) {
            index = line.mid(12).toInt();
        } else if (line.trimmed().startsWith(QLatin1String("Sink: "))) {
            sink = line.trimmed().mid(6);
        } else if (line.contains(QStringLiteral("media.name = \"%1\"").arg(mediaName))) {
            stream = QString::number(index);
            break;
        }
    }
    if (stream.isEmpty()) {
        return false;
    }
    clockPactl({QStringLiteral("move-sink-input"), stream, QStringLiteral("stall")});
    QTest::qWait(ms);
    // Goes back to the sink noted before the move, whichever one the stream was playing to.
    clockPactl({QStringLiteral("move-sink-input"), stream, sink});
    return true;
}

std::unique_ptr<BaresipPeer> VoiceClock::startParty(SipTestbed &bed, const QString &user, bool far, QString *error,
    const QString &accountOptions, const QString &moreConfig)
{
    BaresipOptions options = bed.farEndOptions(user);
    options.accountOptions = accountOptions;
    // ALSA's PulseAudio plug-in opens the sound server's default devices, which the environment names.
    options.extraConfig = moreConfig + QStringLiteral("audio_player\talsa,pulse\naudio_source\talsa,pulse\n"
                                         "ausrc_srate\t8000\nausrc_channels\t1\nauplay_srate\t8000\nauplay_channels\t1\n"
                                         "module\talsa.so\nsip_cafile\t%1\n")
                              .arg(bed.caFile());
    // The child process takes its environment at launch, so the variables are needed only around
    // start(). They are removed afterwards, on failure too, so that programs launched later do not
    // inherit this party's devices.
    qputenv("PULSE_SINK", deviceName(far ? farEar : ourEar).toUtf8());
    qputenv("PULSE_SOURCE", deviceName(far ? farMouth : ourMouth).toUtf8());
    auto peer = std::make_unique<BaresipPeer>();
    const bool started = peer->start(bed.path(), options, error);
    qunsetenv("PULSE_SINK");
    qunsetenv("PULSE_SOURCE");
    // After a failed start the peer is destroyed here and the caller gets null, with the reason
    // left to start() through error.
    return started ? std::move(peer) : nullptr;
}

} // namespace tervanis::test
