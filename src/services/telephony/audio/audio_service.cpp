/*
 * Lists microphones, speakers and cameras, and passes a picked device on to whatever uses it. Two
 * sources feed the list: the native engine's text, parsed by parsePjsuaAudioDevices, and the media
 * layer's entries, turned into devices by devicesOfEntries. enumerateDevicesFor combines them, and
 * applyAudioDeviceChoice spreads a choice to the selection state, the store, the engine and the
 * audio service. Because the two sources use different ids, mediaDeviceFor translates between them
 * by label, which works only while both lists pass through withDistinctLabels. Listing failures
 * share one process-wide time stamp that pauses new attempts.
 */
#include "services/telephony/audio/audio_service.h"

#include "kit/audio/sound_server.h"
#include "kit/sip_ws/call_media.h"
#include "kit/sound/sound_player.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_device_prefs_store.h"
#include "services/telephony/audio/unawaited.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"

#include <QRegularExpression>
#include <QSet>

namespace tervanis {

namespace {

// Process-wide, shared by every listing: when the media layer last showed it has no implementation here.
std::optional<QDateTime> s_lastMissing;
// Empty means the system clock in UTC; only setClockForTests fills it.
std::function<QDateTime()> s_now;

QDateTime now()
{
    return s_now ? s_now() : QDateTime::currentDateTimeUtc();
}

QString blankLabel(MediaKind kind)
{
    switch (kind) {
    case MediaKind::input:
        return QStringLiteral("Micrófono");
    case MediaKind::output:
        return QStringLiteral("Salida de audio");
    case MediaKind::camera:
        return QStringLiteral("Cámara");
    }
    return {};
}

std::optional<MediaKind> kindOf(const QString &entryKind)
{
    if (entryKind == u"audioinput") {
        return MediaKind::input;
    }
    if (entryKind == u"audiooutput") {
        return MediaKind::output;
    }
    if (entryKind == u"videoinput") {
        return MediaKind::camera;
    }
    // An unknown kind is no error: devicesOfEntries skips such an entry and keeps the rest.
    return std::nullopt;
}

// The media layer's entries as devices: blank labels named by their kind, and every label told apart.
QList<AudioDevice> devicesOfEntries(const QList<MediaDeviceEntry> &entries)
{
    QList<AudioDevice> devices;
    for (const MediaDeviceEntry &entry : entries) {
        const std::optional<MediaKind> kind = kindOf(entry.kind);
        if (!kind) {
            continue;
        }
        // Only the blank test trims; a label with text is kept as it came. Two unnamed microphones
        // become "Micrófono" and "Micrófono (2)" once the labels are told apart.
        const QString label = entry.label.trimmed().isEmpty() ? blankLabel(*kind) : entry.label;
        devices.append({entry.deviceId, label, *kind});
    }
    return withDistinctLabels(devices);
}

int channelCount(const QString &field)
{
    bool ok = false;
    const int count = field.trimmed().toInt(&ok);
    // An unreadable count is taken as no channels, so it hides that direction of the device but
    // not the other.
    return ok ? count : 0;
}

} // namespace

QString mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::input:
        return QStringLiteral("input");
    case MediaKind::output:
        return QStringLiteral("output");
    case MediaKind::camera:
        return QStringLiteral("camera");
    }
    return {};
}

QList<AudioDevice> parsePjsuaAudioDevices(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]+"));
    QList<AudioDevice> devices;
    for (const QString &line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('|'));
        // The line "3|2|0|USB|Mic" splits into five fields: index 3, two input channels, no output
        // channels, and the name "USB|Mic" joined again from the fourth field on. It yields one
        // input with id "3". Lines with fewer than four fields are skipped.
        if (fields.size() < 4) {
            continue;
        }
        const QString index = fields[0].trimmed();
        const QString name = fields.mid(3).join(QLatin1Char('|')).trimmed();
        if (index.isEmpty() || name.isEmpty()) {
            continue;
        }
        if (channelCount(fields[1]) > 0) {
            devices.append({index, name, MediaKind::input});
        }
        if (channelCount(fields[2]) > 0) {
            devices.append({index, name, MediaKind::output});
        }
    }
    return devices;
}

QList<AudioDevice> withDistinctLabels(QList<AudioDevice> devices)
{
    // Collected before any label changes, so a device later in the list keeps a numbered label it
    // already had: "Headset", "Headset", "Headset (2)" becomes "Headset", "Headset (3)", "Headset
    // (2)".
    QSet<QString> carried;
    for (const AudioDevice &device : std::as_const(devices)) {
        carried.insert(device.label);
    }
    QSet<QString> shown; // kind and label
    // The kind is part of the key so that a headset's microphone and speaker may share a label
    // without either being numbered.
    const auto key = [](MediaKind kind, const QString &label) { return mediaKindName(kind) + u':' + label; };
    for (AudioDevice &device : devices) {
        if (shown.contains(key(device.kind, device.label))) {
            const QString label = device.label;
            for (int n = 2;; ++n) {
                const QString numbered = QStringLiteral("%1 (%2)").arg(label).arg(n);
                // The first test avoids labels the list came with, the second those given out in
                // this loop: a third "Headset" finds " (2)" taken by the second and gets " (3)".
                // Both sets are finite, so the search ends.
                if (!carried.contains(numbered) && !shown.contains(key(device.kind, numbered))) {
                    device.label = numbered;
                    break;
                }
            }
        }
        shown.insert(key(device.kind, device.label));
    }
    return devices;
}

QCoro::Task<QList<MediaDeviceEntry>> systemMediaDevices()
{
    QList<kit::SoundServerDevice> audio;
    try {
        audio = co_await kit::listSoundServerDevices(std::chrono::seconds(5));
    } catch (const kit::SoundServerUnavailable &error) {
        // This translation is what lets classifyFailure tell an absent sound server, which starts
        // the pause, from other failures, which are only logged. The cameras below are reached
        // only after the audio listing has returned.
        throw MediaDevicesMissing(error.what());
    }
    QList<MediaDeviceEntry> entries;
    for (const kit::SoundServerDevice &device : audio) {
        const bool source = device.direction == kit::SoundServerDevice::Direction::source;
        entries.append({source ? QStringLiteral("audioinput") : QStringLiteral("audiooutput"), device.name,
            device.description});
    }
    for (const kit::VideoInput &camera : kit::videoInputs()) {
        entries.append({QStringLiteral("videoinput"), camera.id, camera.description});
    }
    co_return entries;
}

AudioService::AudioService(DeviceSource source)
    : m_source(source ? std::move(source) : DeviceSource(&systemMediaDevices))
{
}

void AudioService::resetAbsentLatch()
{
    s_lastMissing.reset();
}

void AudioService::setClockForTests(std::function<QDateTime()> clock)
{
    s_now = std::move(clock);
}

bool AudioService::mediaLayerAbsent()
{
    // With absentFor at 30 s, a failure 29,999 ms ago still counts as absent, and at 30,000 ms the
    // next enumerate tries the source again. Without a recorded failure the answer is false.
    return s_lastMissing && s_lastMissing->msecsTo(now()) < std::chrono::milliseconds(absentFor).count();
}

void AudioService::classifyFailure(std::exception_ptr error)
{
    try {
        // Rethrowing lets the catch clauses sort the error by type. MediaDevicesMissing derives
        // from std::runtime_error, so its clause must stay ahead of the one for std::exception.
        std::rethrow_exception(error);
    } catch (const MediaDevicesMissing &) {
        const bool first = !s_lastMissing;
        // Each such failure renews the time and so the pause. A successful listing does not clear
        // it, which is why the notice appears once per process unless resetAbsentLatch is called.
        s_lastMissing = now();
        if (first) {
            CrashReporter::logInfo(QStringLiteral("AudioService"),
                QStringLiteral("el componente de medios (WebRTC) no respondió: se omiten la cámara y las etiquetas "
                               "WebRTC; se reintenta el listado en 30 s (este aviso no se repite)"));
        }
    } catch (const std::exception &other) {
        CrashReporter::logError(QStringLiteral("AudioService"), QString::fromUtf8(other.what()));
    } catch (...) {
        CrashReporter::logError(QStringLiteral("AudioService"), describeException(error));
    }
}

QCoro::Task<QList<AudioDevice>> AudioService::enumerate()
{
    if (mediaLayerAbsent()) {
        co_return {};
    }
    // No warm-up stream: listing reads the sound server's introspection and never opens the microphone.
    QList<MediaDeviceEntry> entries;
    try {
        entries = co_await m_source();
    } catch (...) {
        // The caller cannot tell a failure from a machine without devices: both give an empty
        // list, and only the log differs.
        classifyFailure(std::current_exception());
        co_return {};
    }
    co_return devicesOfEntries(entries);
}

QCoro::Task<> AudioService::selectInput(QString)
{
    co_return;
}

QCoro::Task<> AudioService::selectOutput(QString id)
{
    m_mediaOutput = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    // WebRTC calls play to it from now on, the ones in progress included.
    kit::sip::setCallOutputDevice(id);
    co_return;
}

// Asks the source directly, so neither the pause after a missing media layer nor the failure log
// of enumerate applies here.
QCoro::Task<std::optional<QString>> AudioService::mediaDeviceFor(MediaKind kind, QString id, QString label)
{
    if (id.isEmpty()) {
        co_return QString();
    }
    QList<AudioDevice> devices;
    try {
        QCoro::Task<QList<MediaDeviceEntry>> listing = m_source();
        devices = devicesOfEntries(co_await std::move(listing));
    } catch (...) {
        co_return std::nullopt;
    }
    // The whole list is searched by id before any label counts, so a label decides only when the
    // id is unknown. A native id "3" labelled "USB Mic", for instance, resolves to the sound
    // server's name for the input labelled "USB Mic".
    for (const AudioDevice &device : std::as_const(devices)) {
        if (device.kind == kind && device.id == id) {
            co_return id;
        }
    }
    // Labels are told apart the same way in every list, so the second of two identical headsets is found as such.
    for (const AudioDevice &device : std::as_const(devices)) {
        if (device.kind == kind && !label.isEmpty() && device.label == label) {
            co_return device.id;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<QList<AudioDevice>> enumerateDevicesFor(kit::Ref &ref)
{
    const std::shared_ptr<AudioService> service = ref.read(audioServiceProvider);
    std::shared_ptr<TelephonyEngine> engine;
    try {
        engine = ref.read(telephonyEngineProvider);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("AudioService"), std::current_exception());
    }
    // If the engine lookup failed, the pointer is null and the cast gives null too, so the media
    // layer's list is used as with any other engine.
    if (auto *native = dynamic_cast<PjsipTelephonyEngine *>(engine.get())) {
        const QList<AudioDevice> nativeDevices = withDistinctLabels(parsePjsuaAudioDevices(native->enumAudioDevices()));
        // An empty native list falls through to the media layer's full list, so the picker can
        // still offer microphones and speakers.
        if (!nativeDevices.isEmpty()) {
            QList<AudioDevice> devices = nativeDevices;
            for (const AudioDevice &device : co_await service->enumerate()) {
                if (device.kind == MediaKind::camera) {
                    devices.append(device);
                }
            }
            co_return devices;
        }
    }
    co_return co_await service->enumerate();
}

void applyAudioDeviceChoice(
    kit::ProviderContainer &container, MediaKind kind, std::optional<QString> id, const QList<AudioDevice> &choices)
{
    // A camera choice ends here: it is neither stored nor sent to the engine.
    if (kind == MediaKind::camera) {
        container.set(selectedCameraProvider, id);
        return;
    }
    const bool input = kind == MediaKind::input;
    container.set(input ? selectedInputProvider : selectedOutputProvider, id);
    const auto store = container.read(audioDevicePrefsStoreProvider);
    // Not awaited, so the engine hears of the choice without waiting for storage. An absent id
    // deletes the stored key.
    unawaited(input ? store->saveInput(id) : store->saveOutput(id), QStringLiteral("AudioService"));
    std::optional<QString> label;
    if (id) {
        for (const AudioDevice &device : choices) {
            // The kind must match as well, because one native index can stand for both an input
            // and an output. An id that is not among the choices reaches the engine without a
            // label.
            if (device.kind == kind && device.id == *id) {
                label = device.label;
                break;
            }
        }
    }
    // An engine failure is logged and goes no further, so the audio service below still receives
    // the choice.
    try {
        const std::shared_ptr<TelephonyEngine> engine = container.read(telephonyEngineProvider);
        if (input) {
            engine->selectInputDevice(id, label);
        } else {
            engine->selectOutputDevice(id, label);
        }
    } catch (...) {
        CrashReporter::logException(QStringLiteral("AudioService"), std::current_exception());
    }
    if (id) {
        const std::shared_ptr<AudioService> service = container.read(audioServiceProvider);
        unawaited(input ? service->selectInput(*id) : service->selectOutput(*id), QStringLiteral("AudioService"));
    }
}

const kit::Provider<std::shared_ptr<AudioService>> audioServiceProvider {
    "audioServiceProvider", [](kit::Ref &) { return std::make_shared<AudioService>(); }};

const kit::FutureProvider<QList<AudioDevice>> audioDevicesProvider {
    "audioDevicesProvider", [](kit::Ref &ref) { return enumerateDevicesFor(ref); }};

const kit::StateProvider<std::optional<QString>> selectedInputProvider {
    "selectedInputProvider", std::optional<QString>()};
const kit::StateProvider<std::optional<QString>> selectedOutputProvider {
    "selectedOutputProvider", std::optional<QString>()};
const kit::StateProvider<std::optional<QString>> selectedCameraProvider {
    "selectedCameraProvider", std::optional<QString>()};

} // namespace tervanis
