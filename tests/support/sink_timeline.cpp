/*
 * Records what a PulseAudio sink plays by running parec on its monitor, and works out when each
 * recorded frame was rendered. Blocks read from the pipe are appended to one growing buffer and
 * reported to the dating object, which turns frame numbers into CLOCK_MONOTONIC milliseconds and
 * back. A frame number is an index into that buffer, so it stays valid while the buffer grows.
 * Times mean something only once start() has succeeded.
 */
#include "support/sink_timeline.h"

#include "support/process_lifetime.h"

#include <QTest>

#include <time.h>

#include <algorithm>
#include <cmath>

namespace tervanis::test {

namespace {
constexpr qint64 kDatingSpanSeconds = 5; // each side of a frame
} // namespace

double RenderDating::monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void RenderDating::arrived(qint64 lastFrame, double nowMs)
{
    // At 8000 frames a second, frame 8000 arriving at 5000 ms gives an offset of 4000 ms.
    m_arrivals.append({lastFrame, nowMs - lastFrame * 1000.0 / m_rate});
}

double RenderDating::offsetNear(qint64 frame) const
{
    // At 8 kHz this is 40000 frames either way, which keeps slow clock drift out of the minimum.
    const qint64 around = kDatingSpanSeconds * m_rate;
    double offset = 0;
    bool found = false;
    for (const Arrival &arrival : m_arrivals) {
        if (std::abs(arrival.frame - frame) <= around && (!found || arrival.offsetMs < offset)) {
            offset = arrival.offsetMs;
            found = true;
        }
    }
    // Far from every arrival the newest offset stands in; with no arrivals it stays 0.
    if (!found && !m_arrivals.isEmpty()) {
        offset = m_arrivals.last().offsetMs;
    }
    return offset;
}

double RenderDating::renderedAtMs(qint64 frame) const
{
    return offsetNear(frame) + frame * 1000.0 / m_rate;
}

qint64 RenderDating::frameAtMs(double ms) const
{
    // The offset varies slowly with the frame: two rounds settle it.
    qint64 frame = m_arrivals.isEmpty() ? 0 : m_arrivals.last().frame;
    for (int round = 0; round < 2; ++round) {
        frame = qint64(std::floor((ms - offsetNear(frame)) * m_rate / 1000.0));
    }
    return std::max<qint64>(frame, 0);
}

SinkTimeline::~SinkTimeline()
{
    stop();
}

bool SinkTimeline::start(const QString &sink, QString *error)
{
    QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput, &m_recorder, [this] { read(); });
    testsupport::endWithThisProcess(m_recorder);
    m_recorder.start(QStringLiteral("parec"),
        {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=10")});
    if (!m_recorder.waitForStarted(5000)) {
        *error = QStringLiteral("parec did not start: ") + m_recorder.errorString();
        return false;
    }
    // More than 4000 frames, half a second, must be in before start() reports success.
    if (!QTest::qWaitFor([this] { return frames() > rate / 2; }, 10000)) {
        *error = QStringLiteral("nothing recorded from %1: %2")
                     .arg(sink, QString::fromUtf8(m_recorder.readAllStandardError()));
        return false;
    }
    return true;
}

void SinkTimeline::stop()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(3000);
    }
}

void SinkTimeline::read()
{
    const QByteArray bytes = m_recorder.readAllStandardOutput();
    if (bytes.isEmpty()) {
        return;
    }
    m_recorded += bytes;
    // Two bytes make a frame, so 1600 bytes end at frame 799; an odd last byte waits for its other
    // half.
    m_dating.arrived(m_recorded.size() / 2 - 1, RenderDating::monotonicMs());
}

qint64 SinkTimeline::frames()
{
    read();
    return m_recorded.size() / 2;
}

bool SinkTimeline::waitUntilMs(double ms, int timeoutMs)
{
    return QTest::qWaitFor([&] { return frames() > 0 && renderedAtMs(frames() - 1) >= ms; }, timeoutMs);
}

QVector<qint16> SinkTimeline::samples(qint64 from, qint64 to)
{
    from = std::max<qint64>(from, 0);
    // frames() may append and so move the buffer: take the data pointer only after it. The frame
    // at "to" is excluded.
    to = std::min(to, frames());
    QVector<qint16> out;
    if (to > from) {
        const auto *data = reinterpret_cast<const qint16 *>(m_recorded.constData());
        out = QVector<qint16>(data + from, data + to);
    }
    return out;
}

} // namespace tervanis::test
