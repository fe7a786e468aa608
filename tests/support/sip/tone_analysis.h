#pragma once

#include <QString>
#include <QVector>

namespace tervanis::test {

// 16-bit mono samples of a WAV file (the data chunk, read to the end of the file when its size is unset) or
// of a raw s16le file.
QVector<qint16> readWavSamples(const QString &path, int *sampleRate = nullptr);
QVector<qint16> readRawSamples(const QString &path, qsizetype byteOffset = 0);

// Share of the signal's power at hz (Goertzel), 0..1: about 1 for a pure tone at hz, near 0 without it.
double toneShare(const QVector<qint16> &samples, double hz, int sampleRate = 8000);
// The samples between from and to seconds (clamped to what exists).
QVector<qint16> sliceSeconds(const QVector<qint16> &samples, double from, double to, int sampleRate = 8000);
// The share of quarter-second windows (at 8 kHz) in which hz carries most of the power (or at least the share given:
// one voice of a mix). A single phase jump (a lost or re-timed packet) spoils a whole-signal measure, not this one.
double windowsWithTone(const QVector<qint16> &samples, double hz, double share = 0.5);
// Root mean square level.
double rmsLevel(const QVector<qint16> &samples);

} // namespace tervanis::test
