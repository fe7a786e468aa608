// The device watcher's cost: one snapshot (a full device listing from the sound server) against a PulseAudio
// daemon of its own with four null sinks and two null sources, and proof that no microphone was opened for it.
#include "services/telephony/audio/device_watcher.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/standin_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

namespace {

// One snapshot per computation; invalidating it takes the next.
const kit::FutureProvider<int> snapshotProvider {"snapshotProvider", [](kit::Ref &ref) -> QCoro::Task<int> {
    const std::optional<tervanis::DeviceSnapshot> snapshot = co_await tervanis::takeDeviceSnapshot(ref);
    co_return snapshot ? int(snapshot->keys.size()) : -1;
}};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    audiotest::PulseTestDaemon pulse;
    QStringList modules;
    for (const char *sink : {"bench_a", "bench_b", "bench_c", "bench_d"}) {
        modules << QStringLiteral("load-module module-null-sink sink_name=%1").arg(QLatin1String(sink));
    }
    modules << QStringLiteral("load-module module-null-source source_name=mic_1")
            << QStringLiteral("load-module module-null-source source_name=mic_2");
    if (!pulse.start(modules)) {
        out << "no sound server: " << pulse.errorString() << "\n";
        return 1;
    }
    kit::ProviderContainer container({tervanis::telephonyEngineProvider.overrideWithValue(
        std::make_shared<tervanis::testsupport::FakeTelephonyEngine>())});

    // Every stream the server sees created while the snapshots run; a capture stream would be a microphone opened.
    QProcess events;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.serverAddress());
    events.setProcessEnvironment(env);
    events.start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    events.waitForStarted();
    const int rounds = 50;
    int keys = 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < rounds; ++round) {
        container.invalidate(snapshotProvider);
        const auto outcome = tervanis::testsupport::waitForTask(container.readFuture(snapshotProvider));
        keys = outcome.value.value_or(-1);
    }
    const double perSnapshot = double(timer.nsecsElapsed()) / rounds / 1e6;
    pulse.pactl({QStringLiteral("info")}); // its own client events mark the end of the run
    events.waitForReadyRead(2000);
    events.terminate();
    events.waitForFinished(2000);
    const QString seen = QString::fromUtf8(events.readAllStandardOutput());
    const int recordings = int(seen.count(QStringLiteral("'new' on source-output")));
    out << "one device snapshot (" << keys << " devices): " << perSnapshot << " ms; one every "
        << tervanis::deviceWatchPeriod.count() << " s costs " << perSnapshot / 40.0
        << " % of one core; capture streams opened: " << recordings << "\n";
    container.dispose();
    return recordings == 0 ? 0 : 1;
}
