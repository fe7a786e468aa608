#pragma once

#include "kit/reactive/reactive.h"
#include "services/telephony/audio/audio_device.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace tervanis {

// What one detected change did to the chosen devices. Deliberately without equality: two alike changes in a
// row are two events to the listener.
struct AudioDeviceChange
{
    bool inputLost = false;
    bool outputLost = false;
};

// One look at the devices: a "<kind>:<id>" key per device and the sorted keys joined with ",".
struct DeviceSnapshot
{
    QSet<QString> keys;
    QString signature;

    static DeviceSnapshot of(const QList<AudioDevice> &devices);
};

// One full listing turned into a snapshot; none (the failure logged under "AudioService.watch") when it fails.
QCoro::Task<std::optional<DeviceSnapshot>> takeDeviceSnapshot(kit::Ref &ref);

// Between two snapshots: reloads the device list, drops a chosen microphone or speaker that is gone (the
// stored choice stays), logs the counts and says which choice was dropped.
AudioDeviceChange applyDeviceChange(
    kit::ProviderContainer &container, const std::optional<DeviceSnapshot> &previous, const DeviceSnapshot &next);

inline constexpr std::chrono::seconds deviceWatchPeriod {4};

// Polls the devices every 4 s after each snapshot while someone listens; one event per change, none at start.
extern const kit::AutoDisposeStreamProvider<AudioDeviceChange> audioDevicesChangedProvider;

} // namespace tervanis
