#pragma once

#include <QByteArray>
#include <QString>

namespace tervanis::test {

// Audio written by a test sink as 16-bit little-endian mono PCM at sampleRate.
constexpr int probeSampleRate = 8000;

// The sink description that records a call's received audio into path, in the format above.
QString recordingSink(const QString &path);

// Share of the signal's energy at frequency (Goertzel), 0..1; about 1 for a pure tone at that frequency.
double toneShare(const QByteArray &pcm, double frequency, int sampleRate = probeSampleRate);

// The recording at path from byte offset on (empty when it does not exist yet).
QByteArray recordedSince(const QString &path, qint64 offset);
qint64 recordedSize(const QString &path);

} // namespace tervanis::test
