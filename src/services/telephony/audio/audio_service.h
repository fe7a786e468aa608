#pragma once

#include "kit/reactive/reactive.h"
#include "services/telephony/audio/audio_device.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tervanis {

// One entry of the media layer's device list, as WebRTC names it: kind "audioinput", "audiooutput" or
// "videoinput", the device id and the label.
struct MediaDeviceEntry
{
    QString kind;
    QString deviceId;
    QString label;
};

// Thrown by a media device source that has no implementation on this machine (no sound server at all).
class MediaDevicesMissing : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The media layer's device list and output routing. Microphones and speakers come from the sound server's
// introspection (no microphone is opened to list them), cameras from the camera list.
class AudioService
{
public:
    // Lists the media devices; throws MediaDevicesMissing when there is no implementation, anything else on
    // other failures.
    using DeviceSource = std::function<QCoro::Task<QList<MediaDeviceEntry>>()>;

    static constexpr std::chrono::seconds absentFor {30};

    // source: the sound server and the cameras unless given.
    explicit AudioService(DeviceSource source = {});

    // Never fails: a missing media layer, a time-out or a listing error give a shorter list (maybe empty).
    QCoro::Task<QList<AudioDevice>> enumerate();
    // The microphone is the engine's alone; nothing to route here.
    QCoro::Task<> selectInput(QString id);
    // The output the media layer's own audio uses (empty: the system's default); never fails.
    QCoro::Task<> selectOutput(QString id);
    // The media layer's own id of a microphone or output picked from a device list whose ids may be another
    // engine's: the id itself when the media layer lists a device of that kind and id, else the one it lists under
    // the same label; nothing when it lists neither (the device is gone) or cannot list. An empty id (the default)
    // stays empty.
    QCoro::Task<std::optional<QString>> mediaDeviceFor(MediaKind kind, QString id, QString label);

    std::optional<QString> mediaOutputDevice() const { return m_mediaOutput; }

    // Test support: forget the process-wide time of the last "no implementation" failure.
    static void resetAbsentLatch();
    static void setClockForTests(std::function<QDateTime()> now);

private:
    static bool mediaLayerAbsent();
    static void classifyFailure(std::exception_ptr error);

    DeviceSource m_source;
    std::optional<QString> m_mediaOutput;
};

// The media layer's list: the sound server's sources and sinks (each by name), then the cameras.
QCoro::Task<QList<MediaDeviceEntry>> systemMediaDevices();

// The device list: the native engine's devices and the media layer's cameras while the native engine is in use
// and lists devices, else the media layer's list unchanged. Never fails.
QCoro::Task<QList<AudioDevice>> enumerateDevicesFor(kit::Ref &ref);

// What a device picker does with a choice (nothing = the system default): sets and stores the choice, tells the
// engine (with the label of the first picker device of that id) and, for a chosen device, the audio service.
void applyAudioDeviceChoice(
    kit::ProviderContainer &container, MediaKind kind, std::optional<QString> id, const QList<AudioDevice> &choices);

extern const kit::Provider<std::shared_ptr<AudioService>> audioServiceProvider;
// Computed on first read, kept until invalidated (Refresh, the device watcher); kept across users.
extern const kit::FutureProvider<QList<AudioDevice>> audioDevicesProvider;
// The chosen devices; nothing is the system default. Start-up seeds the microphone and speaker from the store.
extern const kit::StateProvider<std::optional<QString>> selectedInputProvider;
extern const kit::StateProvider<std::optional<QString>> selectedOutputProvider;
extern const kit::StateProvider<std::optional<QString>> selectedCameraProvider;

} // namespace tervanis
