// Ring after ring with a long ringtone against a real PulseAudio daemon of the test's own: what the process keeps.
// Fifty rings take minutes, so they run here, apart from the other sound-server tests and their time limit.
#include "pulse_test_daemon.h"

#include "core/storage/app_secure_store.h"
#include "data/heap_release.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/sound/sound_player.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/ringtone_service.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/process_memory.h"
#include "support/standin_wait.h"
#include "support/wav_bytes.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

#ifdef __SANITIZE_ADDRESS__
// The test bounds resident memory. AddressSanitizer holds freed memory back in a quarantine, which would count here
// as if the code kept it; without the quarantine the bound measures what it means under the sanitizer too.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

using namespace tervanis;
using audiotest::PulseTestDaemon;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::waitForTask;

namespace {

// The heap as the application's start-up sets it, before any thread runs: what the rings keep depends on it (with
// glibc's own settings libmpv's threads leave some 40 MiB more in its heaps over the first ten rings, then no more).
[[maybe_unused]] const bool heapTunedAsAtStartUp = [] {
    tervanis::tuneHeapForLargeLists();
    return true;
}();

const QString ours = QStringLiteral("Tervanis");

QString nullSink(const QString &name, const QString &description)
{
    QString escaped = description;
    escaped.replace(QLatin1Char(' '), QStringLiteral("\\ "));
    return QStringLiteral("load-module module-null-sink sink_name=%1 sink_properties=device.description=\"%2\"")
        .arg(name, escaped);
}

// A song picked as the ringtone, seconds long, as a WAV file in folder: the shipped ringtone's two tones for its
// first second (what tells a ring apart in the recording), then one steady tone to its end. Empty when not written.
QString writeSong(const QString &folder, int seconds)
{
    constexpr int rate = audiotest::SinkRecording::rate;
    QVector<qint16> samples(qsizetype(seconds) * rate);
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const double at = double(i) / rate;
        const auto wave = [at](double hz) { return std::sin(2 * std::numbers::pi * hz * at); };
        samples[i] = at < 1.0 ? qint16(5000 * (wave(440) + wave(480))) : qint16(8000 * wave(1000));
    }
    const QString path = folder + QStringLiteral("/song.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(tervanis::testsupport::pcmWav(samples)) <= 0) {
        return {};
    }
    return path;
}

void run(QCoro::Task<> task)
{
    QVERIFY(!waitForTask([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task))).error);
}

} // namespace

class TestRingtoneMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    PulseTestDaemon m_pulse;
    std::shared_ptr<kit::MemorySecureStore> m_store;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::shared_ptr<RingtoneService> m_ringtone;

private slots:
    void initTestCase()
    {
        qputenv("APPDATA", m_home.filePath(QStringLiteral("appdata")).toUtf8());
        const QString runtime = m_home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        QVERIFY2(m_pulse.start({nullSink(QStringLiteral("tervanis_default"), QStringLiteral("Default Out")),
                     nullSink(QStringLiteral("desk_b"), QStringLiteral("Desk Speakers")),
                     QStringLiteral("set-default-sink tervanis_default")}),
            qPrintable(m_pulse.errorString()));
        m_store = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(m_store);
    }

    void init()
    {
        CrashReporter::resetForTests();
        CrashReporter::clear();
        AudioService::resetAbsentLatch();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::make_shared<FakeTelephonyEngine>())});
        m_ringtone = std::make_shared<RingtoneService>();
    }

    void cleanup()
    {
        if (m_ringtone) {
            run(m_ringtone->stop());
            m_ringtone->dispose();
        }
        m_ringtone.reset();
        m_container->dispose();
        m_container.reset();
        // A stream that was asleep when it was disposed ends on the next turn of the loop: let it, so nothing of
        // it is left when the last test returns.
        QCoreApplication::processEvents();
        QTRY_VERIFY(m_pulse.sinksOf(ours).isEmpty());
    }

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
        const QString song = writeSong(folder.path(), 240);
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
