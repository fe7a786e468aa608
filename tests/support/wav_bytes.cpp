#include "wav_bytes.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>
#include <numbers>

namespace tervanis::testsupport {

QByteArray pcmWav(int milliseconds, double toneHz)
{
    constexpr quint32 rate = 8000;
    const quint32 samples = rate * quint32(milliseconds) / 1000;
    const quint32 dataBytes = samples * 2;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < samples; ++i) {
        out << (toneHz > 0 ? qint16(2000 * std::sin(2 * std::numbers::pi * toneHz * i / rate)) : qint16(0));
    }
    return wav;
}

} // namespace tervanis::testsupport
