#pragma once

#include <QByteArray>
#include <QVector>

namespace tervanis::testsupport {

// A mono 16-bit 8 kHz WAV file of the given length: silence, or a quiet sine tone at `toneHz`.
QByteArray pcmWav(int milliseconds, double toneHz = 0);
// A mono 16-bit 8 kHz WAV file of these samples.
QByteArray pcmWav(const QVector<qint16> &samples);

} // namespace tervanis::testsupport
