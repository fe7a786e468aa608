// Ring after ring with a long ringtone against a real PulseAudio daemon of the test's own: what the process keeps.
// Fifty rings take minutes, so they run here, apart from the other sound-server tests and their time limit.
#include "ringtone_pulse_fixture.h"

#include "data/heap_release.h"
#include "kit/sound/sound_player.h"
#include "support/process_memory.h"

#include <QTemporaryDir>
#include <QTest>

#ifdef __SANITIZE_ADDRESS__
// The test bounds resident memory. AddressSanitizer holds freed memory back in a quarantine, which would count here
// as if the code kept it; without the quarantine the bound measures what it means under the sanitizer too.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

using namespace tervanis;

namespace {

// The heap as the application's start-up sets it, before any thread runs: what the rings keep depends on it (with
// glibc's own settings libmpv's threads leave some 40 MiB more in its heaps over the first ten rings, then no more).
[[maybe_unused]] const bool heapTunedAsAtStartUp = [] {
    tervanis::tuneHeapForLargeLists();
    return true;
}();

} // namespace

class TestRingtoneMemory : public QObject, audiotest::RingtonePulseFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startPulse(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // An agent takes hundreds of calls a day: ring after ring with a long ringtone, the process keeps what the first
    // ring took (the song's opening, decoded; libmpv's player and threads) and nothing more. Fifty rings, each
    // heard, leave its resident memory where the first left it.
    void ringsLeaveMemoryWhereItWas_data()
    {
        QTest::addColumn<QString>("output"); // a chosen output plays through libmpv
        QTest::newRow("four-minute WAV, default output") << "";
        QTest::newRow("four-minute WAV, chosen output") << "pulse/desk_b";
    }
    void ringsLeaveMemoryWhereItWas()
    {
        QFETCH(QString, output);
        constexpr int rings = 50;
        // Far below the half MiB a ring used to keep on the default output (25 MiB over fifty rings), and above what
        // the heap and the sound server's client move by on their own between two measures.
        constexpr qint64 grownAtMostMiB = 4;
        QTemporaryDir folder;
        const QString song = audiotest::writeSong(folder.path(), QStringLiteral("wav"), 240);
        QVERIFY(!song.isEmpty());
        const QString sink = output.isEmpty() ? QStringLiteral("tervanis_default") : QStringLiteral("desk_b");
        audiotest::SinkRecording heard(sink, m_home.filePath(QStringLiteral("rings-%1.raw").arg(sink)));
        QVERIFY(heard.running());
        m_ringtone->setCustomFile(song);
        m_ringtone->setOutputId(output.isEmpty() ? std::nullopt : std::optional<QString>(output));
        // Who plays the ring: the sound module's stream, or libmpv's.
        const auto playing = [&]() {
            return output.isEmpty() ? m_pulse.sinksNotOf(ours) : m_pulse.sinksOf(ours);
        };

        // The first ring plays long enough for the kept part to be decoded: the next rings reuse it.
        {
            // How soon the first ring sounds is the sound-server tests' matter (libmpv's waits for its list of
            // outputs first).
            const qsizetype from = heard.bytes();
            run(m_ringtone->start());
            QVERIFY(heard.waitFor(from, 3));
            QVERIFY(!audiotest::ringBursts(heard.since(from)).isEmpty());
        }
        run(m_ringtone->stop());
        QTRY_VERIFY(playing().isEmpty());
        if (output.isEmpty()) {
            QCOMPARE(m_ringtone->loopingPlayer()->mediaStatus(), kit::SoundPlayer::Status::loaded);
        }
        const qint64 afterFirst = tervanis::test::resetPeakResident();

        QStringList resident;
        for (int ring = 2; ring <= rings; ++ring) {
            const qsizetype from = heard.bytes();
            run(m_ringtone->start());
            QTRY_COMPARE(playing(), QStringList {sink});
            // Heard: the song's opening sounds.
            QVERIFY2(QTest::qWaitFor(
                         [&] { return !audiotest::ringBursts(heard.since(from)).isEmpty(); }, 5000),
                qPrintable(QStringLiteral("ring %1 not heard").arg(ring)));
            run(m_ringtone->stop());
            QTRY_VERIFY(playing().isEmpty());
            if (ring % 10 == 0) {
                QCoreApplication::processEvents();
                resident.append(QString::number(tervanis::test::resetPeakResident()));
            }
        }
        const qint64 grown = tervanis::test::resetPeakResident() - afterFirst;
        qInfo("%s: resident after the first ring %lld MiB; after rings 10, 20...: %s MiB", QTest::currentDataTag(),
            afterFirst, qPrintable(resident.join(QStringLiteral(", "))));
        QVERIFY2(grown < grownAtMostMiB,
            qPrintable(QStringLiteral("grew by %1 MiB over %2 rings after the first").arg(grown).arg(rings - 1)));
    }
};

QTEST_MAIN(TestRingtoneMemory)
#include "tst_ringtone_memory.moc"
