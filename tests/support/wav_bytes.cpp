/*
 * Builds small WAV files in memory. The tone overload computes samples and passes them to the
 * sample overload, which writes header and data.
 */
#include "wav_bytes.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>
#include <numbers>

namespace tervanis::testsupport {

QByteArray pcmWav(int milliseconds, double toneHz)
{
    constexpr int rate = 8000;
    // Widening to qsizetype before multiplying avoids int overflow; 250 ms gives 2000 samples, and
    // 0 ms a file with only its header.
    QVector<qint16> samples(qsizetype(rate) * milliseconds / 1000);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        samples[i] = toneHz > 0 ? qint16(2000 * std::sin(2 * std::numbers::pi * toneHz * double(i) / rate)) : 0;
    }
    return pcmWav(samples);
}

QByteArray pcmWav(const QVector<qint16> &samples)
{
    constexpr quint32 rate = 8000;
    const quint32 dataBytes = quint32(samples.size()) * 2;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Bytes after this field: WAVE 4, format chunk 24, data chunk header 8, then samples.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (const qint16 sample : samples) {
        out << sample;
    }
    return wav;
}

} // namespace tervanis::testsupport
