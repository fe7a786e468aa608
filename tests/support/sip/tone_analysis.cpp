/*
 * Loads 16-bit samples from raw or WAV files and measures how loud they are and how much of them
 * is one frequency. The readers share one helper that copies bytes to samples, and return an empty
 * vector when a file cannot be used. The measures accept that empty vector and answer 0, so a
 * missing recording shows up as silence rather than as a crash. The windowed measure applies the
 * single-frequency one to consecutive slices.
 */
#include "support/sip/tone_analysis.h"

#include <QFile>

#include <cmath>
#include <cstring>

namespace tervanis::test {

namespace {

// The whole 16-bit samples in count bytes from `from`; none (and no copy from an empty buffer) when fewer than two.
QVector<qint16> toneSamplesFrom(const char *from, qsizetype count)
{
    // Integer division drops a trailing odd byte: 5 bytes give 2 samples. The copy keeps the
    // host's byte order, so little-endian files need a little-endian host.
    QVector<qint16> samples(count / 2);
    if (!samples.isEmpty()) {
        std::memcpy(samples.data(), from, size_t(samples.size()) * 2);
    }
    return samples;
}

} // namespace

QVector<qint16> readRawSamples(const QString &path, qsizetype byteOffset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(byteOffset)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return toneSamplesFrom(bytes.constData(), bytes.size());
}

QVector<qint16> readWavSamples(const QString &path, int *sampleRate)
{
    QFile file(path);
    QVector<qint16> samples;
    if (!file.open(QIODevice::ReadOnly)) {
        return samples;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return samples;
    }
    // Chunks start after the 12-byte RIFF/WAVE header; each has a 4-byte id and a 4-byte size
    // before its body.
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        quint32 size = 0;
        std::memcpy(&size, bytes.constData() + pos + 4, 4);
        pos += 8;
        // The sample rate lies 4 bytes into the fmt body, after the format tag and channel count.
        if (id == "fmt " && sampleRate && pos + 8 <= bytes.size()) {
            quint32 rate = 0;
            std::memcpy(&rate, bytes.constData() + pos + 4, 4);
            *sampleRate = int(rate);
        }
        if (id == "data") {
            // The size is only written when the recording is closed.
            const qsizetype available = bytes.size() - pos;
            const qsizetype length = (size == 0 || size > available) ? available : qsizetype(size);
            return toneSamplesFrom(bytes.constData() + pos, length);
        }
        // RIFF pads chunks to an even length, so a body of 5 bytes moves the position by 6.
        pos += size + (size & 1);
    }
    return samples;
}

double toneShare(const QVector<qint16> &samples, double hz, int sampleRate)
{
    if (samples.isEmpty()) {
        return 0.0;
    }
    // For 1000 Hz at 8000 samples a second this is 2 cos(pi/4), about 1.414. The loop below needs
    // only this factor and the last two states.
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / sampleRate);
    double s1 = 0.0;
    double s2 = 0.0;
    double energy = 0.0;
    for (const qint16 sample : samples) {
        const double x = sample;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    // All-zero samples have no energy to divide by.
    if (energy <= 0.0) {
        return 0.0;
    }
    // Squared magnitude at hz, taken from the final two states. Two equally strong tones each come
    // out near 0.5.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A pure tone of amplitude A over N samples gives power (A N / 2)^2 and energy A^2 N / 2.
    return std::min(1.0, 2.0 * power / (double(samples.size()) * energy));
}

QVector<qint16> sliceSeconds(const QVector<qint16> &samples, double from, double to, int sampleRate)
{
    const qsizetype first = std::clamp<qsizetype>(qsizetype(from * sampleRate), 0, samples.size());
    // Using first as the lower bound keeps the length from going negative when to lies before
    // from.
    const qsizetype last = std::clamp<qsizetype>(qsizetype(to * sampleRate), first, samples.size());
    return samples.mid(first, last - first);
}

double rmsLevel(const QVector<qint16> &samples)
{
    if (samples.isEmpty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const qint16 sample : samples) {
        sum += double(sample) * sample;
    }
    return std::sqrt(sum / samples.size());
}

double windowsWithTone(const QVector<qint16> &samples, double hz, double share)
{
    constexpr int window = 2000;
    int windows = 0;
    int withTone = 0;
    // Only whole windows count: 5000 samples give two, and the last 1000 are ignored.
    for (qsizetype at = 0; at + window <= samples.size(); at += window) {
        ++windows;
        withTone += toneShare(samples.mid(at, window), hz) > share ? 1 : 0;
    }
    return windows > 0 ? double(withTone) / windows : 0.0;
}

} // namespace tervanis::test
