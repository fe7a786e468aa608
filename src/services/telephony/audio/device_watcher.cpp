/*
 * Detects audio devices coming and going by comparing successive listings. The stream at the end
 * takes a snapshot, sleeps, takes another and compares signatures; a difference goes through
 * applyDeviceChange, which updates the shared provider cells before listeners receive the event.
 * The baseline moves only when a change is reported.
 */
#include "services/telephony/audio/device_watcher.h"

#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_service.h"

#include <algorithm>

namespace tervanis {

DeviceSnapshot DeviceSnapshot::of(const QList<AudioDevice> &devices)
{
    DeviceSnapshot snapshot;
    for (const AudioDevice &device : devices) {
        // The kind prefix keeps a microphone and a speaker with the same id apart. Labels are left
        // out, so a renamed device is no change, and entries sharing kind and id count once.
        snapshot.keys.insert(mediaKindName(device.kind) + QLatin1Char(':') + device.id);
    }
    QStringList sorted(snapshot.keys.begin(), snapshot.keys.end());
    // QSet has no fixed iteration order; without the sort, equal sets could give different
    // signatures and report a change that never happened.
    std::sort(sorted.begin(), sorted.end()); // by character code
    snapshot.signature = sorted.join(QLatin1Char(','));
    return snapshot;
}

QCoro::Task<std::optional<DeviceSnapshot>> takeDeviceSnapshot(kit::Ref &ref)
{
    try {
        co_return DeviceSnapshot::of(co_await enumerateDevicesFor(ref));
    } catch (const kit::ProviderCancelled &) {
        // Cancellation must pass through ahead of the catch-all, or it would be logged as a failed
        // listing and the polling loop would carry on.
        throw;
    } catch (...) {
        CrashReporter::logError(QStringLiteral("AudioService.watch"), describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

namespace {

// Clears the cell when it names a device whose key is no longer listed.
bool dropVanished(kit::ProviderContainer &container, const kit::StateProvider<std::optional<QString>> &cell,
    MediaKind kind, const DeviceSnapshot &next)
{
    const std::optional<QString> chosen = container.read(cell);
    // An unset or empty choice names no device, so it cannot be lost and the cell stays as it is.
    if (!chosen || chosen->isEmpty() || next.keys.contains(mediaKindName(kind) + QLatin1Char(':') + *chosen)) {
        return false;
    }
    container.set(cell, std::nullopt);
    return true;
}

} // namespace

AudioDeviceChange applyDeviceChange(
    kit::ProviderContainer &container, const std::optional<DeviceSnapshot> &previous, const DeviceSnapshot &next)
{
    // Without an earlier snapshot, every listed device counts as added and none as removed.
    const QSet<QString> before = previous ? previous->keys : QSet<QString>();
    // Going from keys {a, b} to {b, c, d} gives 2 added and 1 removed.
    const qsizetype added = std::count_if(
        next.keys.begin(), next.keys.end(), [&](const QString &key) { return !before.contains(key); });
    const qsizetype removed
        = std::count_if(before.begin(), before.end(), [&](const QString &key) { return !next.keys.contains(key); });

    container.invalidate(audioDevicesProvider);
    AudioDeviceChange change;
    change.inputLost = dropVanished(container, selectedInputProvider, MediaKind::input, next);
    change.outputLost = dropVanished(container, selectedOutputProvider, MediaKind::output, next);

    QString line = QStringLiteral("cambio de dispositivos (+%1/-%2)").arg(added).arg(removed);
    if (change.inputLost) {
        line += QStringLiteral(" · micrófono seleccionado desconectado");
    }
    if (change.outputLost) {
        line += QStringLiteral(" · salida seleccionada desconectada");
    }
    CrashReporter::logInfo(QStringLiteral("AudioService"), line);
    return change;
}

const kit::AutoDisposeStreamProvider<AudioDeviceChange> audioDevicesChangedProvider {
    "audioDevicesChangedProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<AudioDeviceChange> {
        // The first look is never reported: only what changes while someone watches.
        std::optional<DeviceSnapshot> previous = co_await takeDeviceSnapshot(ref);
        for (;;) {
            co_await ref.sleep(deviceWatchPeriod);
            const std::optional<DeviceSnapshot> next = co_await takeDeviceSnapshot(ref);
            // A failed look keeps the old baseline, so a change that happened meanwhile is still
            // found by the next successful one.
            if (!next || (previous && previous->signature == next->signature)) {
                continue;
            }
            AudioDeviceChange change = applyDeviceChange(ref.container(), previous, *next);
            // Set before yielding, so that the next round compares with the state just reported.
            previous = next;
            co_yield change;
        }
    }};

} // namespace tervanis
