#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QVector>

namespace tervanis::test {

// Dates the frames of a recording on CLOCK_MONOTONIC from when its blocks arrive: a frame arrives no sooner than it
// is rendered, so the earliest arrival relative to the frame count, over the ten seconds around a frame, dates it (to
// within the recorder's block).
class RenderDating
{
public:
    explicit RenderDating(int rate) : m_rate(rate) { }

    // The recording has come in up to lastFrame, now.
    void arrived(qint64 lastFrame, double nowMs);
    double renderedAtMs(qint64 frame) const;
    // The frame rendered at that time.
    qint64 frameAtMs(double ms) const;

    static double monotonicMs();

private:
    struct Arrival
    {
        qint64 frame; // the last frame that had come in
        double offsetMs; // when it came in, less its place in the recording
    };
    double offsetNear(qint64 frame) const;

    int m_rate;
    QList<Arrival> m_arrivals;
};

// What one sink of the test's sound server plays (PULSE_SERVER), recorded from its monitor at 8 kHz mono with a
// small latency and dated on CLOCK_MONOTONIC, so that what is heard can be set against when the test acted.
class SinkTimeline
{
public:
    static constexpr int rate = 8000;

    SinkTimeline() = default;
    SinkTimeline(const SinkTimeline &) = delete;
    SinkTimeline &operator=(const SinkTimeline &) = delete;
    ~SinkTimeline();

    // False with the reason when the recording does not come in.
    bool start(const QString &sink, QString *error);
    void stop();

    qint64 frames();
    // Waits until the recording holds what was rendered up to the time (CLOCK_MONOTONIC, ms).
    bool waitUntilMs(double ms, int timeoutMs = 20000);
    QVector<qint16> samples(qint64 from, qint64 to);
    double renderedAtMs(qint64 frame) const { return m_dating.renderedAtMs(frame); }
    qint64 frameAtMs(double ms) const { return m_dating.frameAtMs(ms); }

private:
    void read();

    QProcess m_recorder;
    QByteArray m_recorded;
    RenderDating m_dating {rate};
};

} // namespace tervanis::test
