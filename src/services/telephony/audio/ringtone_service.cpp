#include "services/telephony/audio/ringtone_service.h"

#include "data/heap_release.h"
#include "kit/async/owned_sleep.h"
#include "kit/audio/mpv_audio_player.h"
#include "kit/audio/mpv_library.h"
#include "kit/sound/sound_player.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/audio_device.h"
#include "services/telephony/audio/bundled_sounds.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tervanis {

namespace {

const QString autoDevice = QStringLiteral("auto");

// libmpv's outputs but its automatic entry, under the labels the settings list them by: the description (the name
// when it has none), told apart the way every device list tells identical devices apart.
QList<RingOutput> ringOutputsOf(const QList<kit::MpvAudioPlayer::Device> &devices)
{
    QList<AudioDevice> listed;
    for (const auto &device : devices) {
        if (device.name != autoDevice) {
            listed.append({device.name, device.description.trimmed().isEmpty() ? device.name : device.description,
                MediaKind::output});
        }
    }
    QList<RingOutput> outputs;
    for (const AudioDevice &device : withDistinctLabels(listed)) {
        outputs.append({device.id, device.label});
    }
    return outputs;
}

// The entry named id (also as the sound server names it, after libmpv's "<driver>/"), else the one listed under
// exactly that label, else the first (not the automatic one) whose description holds the label or is held by it.
std::optional<kit::MpvAudioPlayer::Device> matchDevice(
    const QList<kit::MpvAudioPlayer::Device> &devices, const QString &id, const std::optional<QString> &label)
{
    for (const auto &device : devices) {
        if (device.name == id) {
            return device;
        }
    }
    for (const auto &device : devices) {
        if (device.name != autoDevice && device.name.section(QLatin1Char('/'), 1, -1) == id) {
            return device;
        }
    }
    const QString wanted = label.value_or(QString()).toLower().trimmed();
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    for (const RingOutput &output : ringOutputsOf(devices)) {
        if (output.label.toLower().trimmed() == wanted) {
            for (const auto &device : devices) {
                if (device.name == output.id) {
                    return device;
                }
            }
        }
    }
    for (const auto &device : devices) {
        const QString description = device.description.toLower().trimmed();
        if (device.name != autoDevice && !description.isEmpty()
            && (description.contains(wanted) || wanted.contains(description))) {
            return device;
        }
    }
    return std::nullopt;
}

QString errorText(std::exception_ptr error)
{
    return describeException(error);
}

} // namespace

RingtoneService::RingtoneService(QObject *parent)
    : QObject(parent), m_assetPath(QString::fromLatin1(defaultRingtoneAsset))
{ }

// Made by the first ring: a player starts the multimedia backend and its media framework, which listing the
// outputs (the settings page) does not need.
kit::SoundPlayer *RingtoneService::loopingPlayer()
{
    if (m_looping) {
        return m_looping;
    }
    m_looping = kit::createSoundPlayer(this);
    if (!m_looping) {
        return nullptr;
    }
    m_looping->setLoops(kit::SoundPlayer::infinite);
    // The default player failing (a file it cannot open or decode) ends the ringing quietly.
    connect(m_looping, &kit::SoundPlayer::errorOccurred, this, [this] {
        if (m_ringing) {
            m_ringing = false;
        }
    });
    return m_looping;
}

RingtoneService::~RingtoneService() = default;

QCoro::Task<QList<kit::MpvAudioPlayer::Device>> RingtoneService::mpvDevices()
{
    if (!m_mpv) {
        m_mpv = std::make_unique<kit::MpvAudioPlayer>(QStringLiteral("Tervanis"));
    }
    QPointer<RingtoneService> self(this);
    QList<kit::MpvAudioPlayer::Device> devices = m_mpv->audioDevices();
    // libmpv fills its list while it probes the outputs: give it up to 1.5 s.
    for (int wait = 0; devices.size() <= 1 && wait < deviceListWaits; ++wait) {
        if (!co_await kit::sleepFor(self.data(), std::chrono::milliseconds(deviceListWaitMs)) || !m_mpv) {
            throw std::runtime_error("ringtone player disposed");
        }
        devices = m_mpv->audioDevices();
    }
    co_return devices;
}

QCoro::Task<> RingtoneService::start()
{
    if (m_ringing) {
        co_return;
    }
    m_ringing = true;
    const quint64 ring = ++m_ring;
    QPointer<RingtoneService> self(this);

    bool handled = false;
    if (m_outputId && !m_outputId->trimmed().isEmpty()) {
        const QString id = m_outputId->trimmed();
        const std::optional<QString> file = co_await ringFile();
        if (!self) {
            co_return;
        }
        if (file) {
            handled = co_await startRouted(*file, id, ring);
            if (!self) {
                co_return;
            }
        }
    }
    if (!handled && stillWanted(ring)) {
        co_await playDefault(ring);
    }
}

QCoro::Task<bool> RingtoneService::startRouted(QString file, QString id, quint64 ring)
{
    QPointer<RingtoneService> self(this);
    m_mpvPlays = true;
    try {
        const QList<kit::MpvAudioPlayer::Device> devices = co_await mpvDevices();
        if (!self || !stillWanted(ring)) {
            co_return true;
        }
        const auto match = matchDevice(devices, id, m_outputLabel);
        if (!match) {
            QStringList names;
            for (const auto &device : devices) {
                names.append(device.name);
            }
            CrashReporter::logInfo(QStringLiteral("Ringtone"),
                QStringLiteral("timbre: sin match para \"%1\" en mpv (%2); usa default")
                    .arg(id, names.join(QStringLiteral(" | "))));
            co_return false;
        }
        m_mpv->setProperty("loop-file", QStringLiteral("no"));
        m_mpv->setProperty("loop-playlist", QStringLiteral("yes"));
        m_mpv->setProperty("audio-device", match->name);
        if (!stillWanted(ring)) {
            co_return true;
        }
        m_mpv->loadFile(file);
        if (stillWanted(ring)) {
            CrashReporter::logInfo(QStringLiteral("Ringtone"),
                QStringLiteral("timbre → dispositivo mpv \"%1\" (%2)").arg(match->description, match->name));
        } else {
            stopRouted();
        }
        co_return true;
    } catch (...) {
        if (!self) {
            co_return true;
        }
        CrashReporter::logError(QStringLiteral("Ringtone"),
            QStringLiteral("fallo al enrutar el timbre (mpv): ") + errorText(std::current_exception()));
        stopRouted();
        co_return false;
    }
}

// The custom sound when it can be played, else the shipped one from its file (installed beside the program, or
// written out once). Nothing of the service is touched after the wait.
QCoro::Task<std::optional<QString>> RingtoneService::ringFile() const
{
    if (std::optional<QString> custom = usableRingtoneFile(m_customFile)) {
        co_return custom;
    }
    co_return co_await ringtoneAssetPath(m_assetPath);
}

QCoro::Task<> RingtoneService::playDefault(quint64 ring)
{
    try {
        if (!loopingPlayer()) {
            m_ringing = false;
            co_return;
        }
        m_looping->stop();
        m_looping->setVolume(float(std::clamp(m_volume, 0.0, 1.0)));
        QPointer<RingtoneService> self(this);
        const std::optional<QString> file = co_await ringFile();
        if (!self || !stillWanted(ring)) {
            co_return;
        }
        // Every ring opens a stream of its own; the same file as the last ring's keeps what was decoded of it.
        m_looping->setSource(file ? QUrl::fromLocalFile(*file) : QUrl(QStringLiteral("qrc:/assets/") + m_assetPath));
        m_looping->play();
    } catch (...) {
        m_ringing = false;
    }
}

void RingtoneService::stopRouted()
{
    if (!m_mpv) {
        return;
    }
    try {
        m_mpv->stop();
    } catch (...) {
        // Stopping a player that already failed has nothing left to stop.
    }
}

QCoro::Task<> RingtoneService::stop()
{
    if (!m_ringing) {
        co_return;
    }
    m_ringing = false;
    stopRouted();
    if (m_looping) {
        m_looping->stop();
    }
}

QCoro::Task<QList<RingOutput>> RingtoneService::availableOutputs()
{
    QPointer<RingtoneService> self(this);
    QList<kit::MpvAudioPlayer::Device> devices;
    ++m_mpvListings;
    try {
        devices = co_await mpvDevices();
    } catch (...) {
        if (self) {
            --m_mpvListings;
            releaseListingPlayer();
        }
        CrashReporter::logError(QStringLiteral("Ringtone"),
            QStringLiteral("no se pudo enumerar salidas mpv: ") + errorText(std::current_exception()));
        co_return {};
    }
    --m_mpvListings;
    releaseListingPlayer();
    co_return ringOutputsOf(devices);
}

QCoro::Task<bool> RingtoneService::playOnceOnDevice(QString file, QString id, std::optional<QString> label)
{
    QPointer<RingtoneService> self(this);
    m_mpvPlays = true;
    try {
        const QList<kit::MpvAudioPlayer::Device> devices = co_await mpvDevices();
        if (!self) {
            co_return false;
        }
        const auto match = matchDevice(devices, id, label);
        if (!match) {
            co_return false;
        }
        m_mpv->setProperty("loop-file", QStringLiteral("no"));
        m_mpv->setProperty("loop-playlist", QStringLiteral("no"));
        m_mpv->setProperty("audio-device", match->name);
        m_mpv->loadFile(file);
        CrashReporter::logInfo(
            QStringLiteral("AudioTest"), QStringLiteral("tono de prueba → mpv \"%1\"").arg(match->description));
        co_return true;
    } catch (...) {
        if (self) {
            CrashReporter::logError(QStringLiteral("AudioTest"),
                QStringLiteral("no se pudo enrutar el tono: ") + errorText(std::current_exception()));
        }
        co_return false;
    }
}

// A player made only to list the outputs goes once no listing needs it, and libmpv with it when nothing else
// of the process holds a handle: a session that never plays a routed sound keeps none of its memory.
void RingtoneService::releaseListingPlayer()
{
    if (m_mpvListings > 0 || m_mpvPlays || !m_mpv) {
        return;
    }
    m_mpv.reset();
    if (kit::unloadMpvLibraryIfUnused()) {
        releaseFreedHeapSoon(qsizetype(8) << 20); // what the player and its decoders allocated
    }
}

void RingtoneService::dispose()
{
    m_ringing = false;
    m_mpvPlays = false;
    m_mpv.reset();
    if (m_looping) {
        m_looping->stop();
        m_looping->setSource(QUrl());
    }
}

const kit::StateProvider<QString> ringtoneAssetProvider {
    "ringtoneAssetProvider", QString::fromLatin1(defaultRingtoneAsset)};
const kit::StateProvider<double> ringtoneVolumeProvider {"ringtoneVolumeProvider", 1.0};
const kit::StateProvider<std::optional<QString>> ringtoneFileProvider {
    "ringtoneFileProvider", std::optional<QString>()};
const kit::StateProvider<std::optional<QString>> ringtoneOutputProvider {
    "ringtoneOutputProvider", std::optional<QString>()};
const kit::StateProvider<std::optional<QString>> ringtoneOutputLabelProvider {
    "ringtoneOutputLabelProvider", std::optional<QString>()};

namespace {

// The cell's value now and at every change, into the service while it lives.
template<typename Cell, typename Apply>
void follow(kit::Ref &ref, const Cell &cell, std::weak_ptr<RingtoneService> service, Apply apply)
{
    apply(*service.lock(), ref.read(cell));
    ref.listen(cell, [service, apply](const auto &, const auto &next) {
        if (const auto alive = service.lock()) {
            apply(*alive, next);
        }
    });
}

} // namespace

const kit::Provider<std::shared_ptr<RingtoneService>> ringtoneServiceProvider {
    "ringtoneServiceProvider", [](kit::Ref &ref) {
        auto service = std::make_shared<RingtoneService>();
        follow(ref, ringtoneOutputProvider, service,
            [](RingtoneService &s, const std::optional<QString> &v) { s.setOutputId(v); });
        follow(ref, ringtoneOutputLabelProvider, service,
            [](RingtoneService &s, const std::optional<QString> &v) { s.setOutputLabel(v); });
        follow(ref, ringtoneFileProvider, service,
            [](RingtoneService &s, const std::optional<QString> &v) { s.setCustomFile(v); });
        follow(ref, ringtoneVolumeProvider, service, [](RingtoneService &s, double v) { s.setVolume(v); });
        follow(ref, ringtoneAssetProvider, service, [](RingtoneService &s, const QString &v) { s.setAssetPath(v); });
        ref.onDispose([weak = std::weak_ptr<RingtoneService>(service)] {
            if (const auto alive = weak.lock()) {
                alive->dispose();
            }
        });
        return service;
    }};

const kit::FutureProvider<QList<RingOutput>> ringtoneOutputsProvider {
    "ringtoneOutputsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<RingOutput>> {
        const std::shared_ptr<RingtoneService> service = ref.read(ringtoneServiceProvider);
        co_return co_await service->availableOutputs();
    }};

} // namespace tervanis
