#pragma once

// A PulseAudio daemon of the test's own (null sinks and sources only, no hardware), in a private runtime folder, so
// tests run beside each other. Starting it points this process's sound-server clients at it (PULSE_SERVER).
#include "support/process_lifetime.h"
#include "support/socket_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QVector>

#include "support/sip/tone_analysis.h"

#include <memory>

namespace audiotest {

struct SinkStream
{
    QString sink; // the sink's name
    QString application; // application.name
};

class PulseTestDaemon
{
public:
    ~PulseTestDaemon() { stop(); }

    // modules: "load-module …" lines after the protocol module. False (with errorString) when it will not start.
    bool start(const QStringList &modules)
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return false;
        }
        // The socket's folder: its path must fit in a socket's address, which it may not under a long TMPDIR.
        if (!m_runtime.make(m_dir.path(), &m_error)) {
            return false;
        }
        const QString runtime = m_runtime.path();
        m_socket = m_runtime.filePath(QStringLiteral("native"));
        QFile script(m_dir.filePath(QStringLiteral("daemon.pa")));
        if (!script.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write the daemon script");
            return false;
        }
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
                         .arg(m_socket)
                         .toUtf8());
        for (const QString &line : modules) {
            script.write(line.toUtf8() + '\n');
        }
        script.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("daemon.log")));
        tervanis::testsupport::endWithThisProcess(*m_process);
        m_process->start(QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"), QStringLiteral("-F"),
                script.fileName()});
        if (!m_process->waitForStarted(5000)) {
            m_error = QStringLiteral("pulseaudio did not start: ") + m_process->errorString();
            return false;
        }
        qputenv("PULSE_SERVER", serverAddress().toUtf8());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (QFile::exists(m_socket) && pactl({QStringLiteral("info")}).contains(QLatin1String("Server Name"))) {
                return true;
            }
            if (m_process->state() == QProcess::NotRunning) {
                break;
            }
            QThread::msleep(50);
        }
        QFile log(m_dir.filePath(QStringLiteral("daemon.log")));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("pulseaudio did not answer: ") + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(3000);
            }
        }
        m_process.reset();
    }

    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }
    // The daemon's process id (0 when it is not running), for a test that stops it for a moment.
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    QString errorString() const { return m_error; }

    // pactl against this daemon; its standard output.
    QString pactl(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(5000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Which sink each playing stream goes to.
    QList<SinkStream> sinkStreams() const
    {
        QHash<QString, QString> sinkNames; // index -> name
        for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() > 1) {
                sinkNames.insert(fields[0], fields[1]);
            }
        }
        QList<SinkStream> streams;
        static const QRegularExpression sinkLine(QStringLiteral("^\\s*Sink: (\\d+)"));
        static const QRegularExpression appLine(QStringLiteral("^\\s*application\\.name = \"(.*)\""));
        for (const QString &line :
            pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Sink Input #"))) {
                streams.append(SinkStream {});
            } else if (const auto sink = sinkLine.match(line); sink.hasMatch() && !streams.isEmpty()) {
                streams.last().sink = sinkNames.value(sink.captured(1));
            } else if (const auto app = appLine.match(line); app.hasMatch() && !streams.isEmpty()) {
                streams.last().application = app.captured(1);
            }
        }
        return streams;
    }

    // The sinks that streams of this application play on.
    QStringList sinksOf(const QString &application) const
    {
        QStringList sinks;
        for (const SinkStream &stream : sinkStreams()) {
            if (stream.application == application) {
                sinks.append(stream.sink);
            }
        }
        return sinks;
    }

    // The sinks that streams of any other application play on.
    QStringList sinksNotOf(const QString &application) const
    {
        QStringList sinks;
        for (const SinkStream &stream : sinkStreams()) {
            if (stream.application != application) {
                sinks.append(stream.sink);
            }
        }
        return sinks;
    }

private:
    QTemporaryDir m_dir;
    tervanis::testsupport::SocketDir m_runtime;
    QString m_socket;
    QString m_error;
    std::unique_ptr<QProcess> m_process;
};

// What one sink of the daemon plays, as its recorder takes it from the sink's monitor: 8 kHz, mono, 16-bit.
class SinkRecording
{
public:
    static constexpr int rate = 8000;
    static constexpr qsizetype bytesPerSecond = rate * 2;

    SinkRecording(const QString &sink, const QString &file) : m_file(file)
    {
        m_process.setStandardOutputFile(file);
        m_process.start(QStringLiteral("parec"),
            {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--rate=8000"),
                QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=50")});
    }
    ~SinkRecording()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // True once sound (silence included) is coming in.
    bool running()
    {
        return m_process.waitForStarted(5000) && m_process.state() == QProcess::Running && waitFor(0, 0.2);
    }
    qsizetype bytes() const { return QFileInfo(m_file).size(); }
    // Waits until seconds have come in since the byte offset.
    bool waitFor(qsizetype since, double seconds)
    {
        return QTest::qWaitFor([&] { return bytes() - since >= qsizetype(seconds * bytesPerSecond); }, 20000);
    }
    QVector<qint16> since(qsizetype offset) const
    {
        return tervanis::test::readRawSamples(m_file, offset & ~qsizetype(1));
    }

private:
    QString m_file;
    QProcess m_process;
};

// Whether both tones of the shipped ringtone (440 and 480 Hz together) carry the sound of part.
inline bool carriesRing(const QVector<qint16> &part)
{
    return tervanis::test::rmsLevel(part) > 200 && tervanis::test::toneShare(part, 440, SinkRecording::rate) > 0.25
        && tervanis::test::toneShare(part, 480, SinkRecording::rate) > 0.25;
}

// The fifth-of-a-second windows in which the ringtone's tones carry the sound.
inline int ringWindows(const QVector<qint16> &samples)
{
    constexpr int window = SinkRecording::rate / 5;
    int found = 0;
    for (qsizetype at = 0; at + window <= samples.size(); at += window) {
        if (carriesRing(samples.mid(at, window))) {
            ++found;
        }
    }
    return found;
}

// The rings in the samples: when each burst of the ringtone's tones starts and ends, in seconds, read in tenths of
// a second. A burst ends after a second without the tones (the shipped ringtone sounds twice within its first
// second, then rests for two).
struct RingBurst
{
    double start = 0;
    double end = 0;
};
inline QList<RingBurst> ringBursts(const QVector<qint16> &samples)
{
    constexpr int window = SinkRecording::rate / 10;
    QList<RingBurst> bursts;
    for (qsizetype at = 0; at + window <= samples.size(); at += window) {
        if (!carriesRing(samples.mid(at, window))) {
            continue;
        }
        const double start = double(at) / SinkRecording::rate;
        const double end = double(at + window) / SinkRecording::rate;
        if (!bursts.isEmpty() && start - bursts.last().end < 1.0) {
            bursts.last().end = end;
        } else {
            bursts.append({start, end});
        }
    }
    return bursts;
}

inline QString describeBursts(const QList<RingBurst> &bursts)
{
    QStringList parts;
    for (const RingBurst &burst : bursts) {
        parts.append(QStringLiteral("%1-%2 s").arg(burst.start, 0, 'f', 1).arg(burst.end, 0, 'f', 1));
    }
    return parts.isEmpty() ? QStringLiteral("no ring") : parts.join(QStringLiteral(", "));
}

// Listens from the byte offset for a ring, for at most firstWithin seconds of sound (on a busy machine a ring can
// start late), then for the given seconds from where it began; returns what came in from the start of that ring
// (everything listened to when none came).
inline QVector<qint16> listenToRinging(SinkRecording &recording, qsizetype from, double firstWithin, double seconds)
{
    qsizetype ringAt = -1;
    for (double heard = 0.5; heard <= firstWithin && ringAt < 0; heard += 0.5) {
        if (!recording.waitFor(from, heard)) {
            break;
        }
        const QList<RingBurst> bursts = ringBursts(recording.since(from));
        if (!bursts.isEmpty()) {
            ringAt = from + qsizetype(bursts.first().start * SinkRecording::rate) * 2;
        }
    }
    if (ringAt < 0) {
        return recording.since(from);
    }
    recording.waitFor(ringAt, seconds);
    return recording.since(ringAt).mid(0, qsizetype(seconds * SinkRecording::rate));
}

// The failure, when the samples (which begin with a ring) do not ring again and again: a burst every period, as
// long as the samples last, each followed by its pause; empty when they do.
inline QString repeatedRingFault(const QVector<qint16> &samples, double period)
{
    const QList<RingBurst> bursts = ringBursts(samples);
    const double length = double(samples.size()) / SinkRecording::rate;
    // A ring that begins at least half a second before the end is heard.
    const int expected = int((length - 0.5) / period) + 1;
    if (bursts.size() < qMax(2, expected)) {
        return QStringLiteral("%1 rings in %2 s, %3 expected: %4")
            .arg(bursts.size())
            .arg(length, 0, 'f', 1)
            .arg(qMax(2, expected))
            .arg(describeBursts(bursts));
    }
    for (qsizetype i = 1; i < bursts.size(); ++i) {
        const double step = bursts[i].start - bursts[i - 1].start;
        const double pause = bursts[i].start - bursts[i - 1].end;
        if (qAbs(step - period) > 0.75 || pause < period / 2) {
            return QStringLiteral("rings not %1 s apart with a pause between: %2")
                .arg(period)
                .arg(describeBursts(bursts));
        }
    }
    return {};
}

} // namespace audiotest
