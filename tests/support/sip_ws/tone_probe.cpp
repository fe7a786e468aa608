/*
 * Records audio to a file and measures how much of it is one tone. A test can note recordedSize(),
 * let the call run, read what was added with recordedSince() and pass that to toneShare().
 */
#include "support/sip_ws/tone_probe.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace tervanis::test {

QString recordingSink(const QString &path)
{
    return QStringLiteral("audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=%1 ! "
                          "filesink location=\"%2\" append=true buffer-mode=unbuffered sync=false async=false")
        .arg(probeSampleRate)
        .arg(path);
}

double toneShare(const QByteArray &pcm, double frequency, int sampleRate)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // Under a twentieth of a second is too little to judge: 400 samples at 8000 Hz.
    if (count < sampleRate / 20) {
        return 0;
    }
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double s1 = 0;
    double s2 = 0;
    double energy = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = samples[i] / 32768.0;
        energy += x * x;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Mean square below 1e-6, an RMS of about 33 out of 32768; this also keeps the division below
    // away from zero.
    if (energy < 1e-6 * count) {
        return 0; // silence
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // For a pure tone of amplitude A over N samples, power is near (N*A/2)^2 and energy near
    // N*A^2/2, so the quotient is near 1.
    return power / (count * energy / 2);
}

QByteArray recordedSince(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        return {};
    }
    QByteArray data = file.readAll();
    // The file may end in the middle of a sample while recording goes on; 801 bytes become 800.
    data.truncate(data.size() & ~qsizetype(1));
    return data;
}

qint64 recordedSize(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace tervanis::test
