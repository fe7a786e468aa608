#include <QTest>

#include <QFile>
#include <QTemporaryDir>

#include "support/sip/tone_analysis.h"
#include "support/wav_bytes.h"

using tervanis::test::readRawSamples;
using tervanis::test::readWavSamples;
using tervanis::test::toneShare;
using tervanis::testsupport::pcmWav;

namespace {

constexpr int kHeaderBytes = 44; // RIFF, format and data chunk headers of a plain PCM file

// The header of a file a recorder has just opened: the data chunk is there, its size not yet written.
QByteArray openedRecording(const QByteArray &samples = {})
{
    QByteArray wav = pcmWav(0);
    return wav + samples;
}

} // namespace

// The recordings of SIP parties are read while they are still being written: a file may be empty, hold only its
// header, or end in the middle of a sample.
class TestToneAnalysis : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString written(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("recording.wav"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return path;
    }

private Q_SLOTS:
    void wavFilesAsTheyAreWritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("rate"); // -1: not read
        QTest::addColumn<bool>("tone"); // the 440 Hz tone carries the signal

        const QByteArray second = pcmWav(1000, 440);
        QTest::newRow("empty file") << QByteArray() << 0 << -1 << false;
        QTest::newRow("only the start of the header") << second.left(20) << 0 << -1 << false;
        QTest::newRow("format chunk, no data chunk yet") << second.left(36) << 0 << 8000 << false;
        QTest::newRow("header only, data size unset") << openedRecording() << 0 << 8000 << false;
        QTest::newRow("one byte of data") << openedRecording(second.mid(kHeaderBytes, 1)) << 0 << 8000 << false;
        QTest::newRow("data size unset, samples written")
            << openedRecording(second.mid(kHeaderBytes, 4000)) << 2000 << 8000 << true;
        QTest::newRow("truncated in the middle of a sample")
            << second.left(kHeaderBytes + 4001) << 2000 << 8000 << true;
        QTest::newRow("whole file") << second << 8000 << 8000 << true;
        QTest::newRow("not a WAV file") << QByteArray("RIFX0000WAVEfmt ") << 0 << -1 << false;
    }

    void wavFilesAsTheyAreWritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, samples);
        QFETCH(int, rate);
        QFETCH(bool, tone);

        const QString path = written(bytes);
        QVERIFY(!path.isEmpty());
        int readRate = -1;
        const QVector<qint16> read = readWavSamples(path, &readRate);
        QCOMPARE(read.size(), samples);
        QCOMPARE(readRate, rate);
        QCOMPARE(toneShare(read, 440) > 0.9, tone);
        // The samples read are the file's own, from the start of its data.
        const QVector<qint16> whole = readWavSamples(written(pcmWav(1000, 440)));
        QCOMPARE(read, whole.mid(0, samples));

        // Read as raw samples after the header, the same bytes give the same samples.
        if (bytes.size() >= kHeaderBytes && bytes.startsWith("RIFF")) {
            QCOMPARE(readRawSamples(written(bytes), kHeaderBytes), read);
        }
    }

    void missingFilesReadAsNothing()
    {
        const QString missing = m_dir.filePath(QStringLiteral("never-written.wav"));
        QVERIFY(readWavSamples(missing).isEmpty());
        QVERIFY(readRawSamples(missing).isEmpty());
        QVERIFY(readRawSamples(written(QByteArray()), 0).isEmpty());
        QVERIFY(readRawSamples(written(QByteArray(1, '\x7f')), 0).isEmpty());
    }
};

QTEST_MAIN(TestToneAnalysis)
#include "tst_tone_analysis.moc"
