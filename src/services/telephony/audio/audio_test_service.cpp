/*
 * Plays the default ringtone as a speaker test. With a device id, a ringtone service and a sound
 * file at hand, it first asks that service to play on the device; if any of these is missing or
 * the service declines, its own player plays the bundled resource without selecting a device.
 */
#include "services/telephony/audio/audio_test_service.h"

#include "services/observability/crash_reporter.h"
#include "services/telephony/audio/bundled_sounds.h"
#include "services/telephony/audio/ringtone_service.h"

#include "kit/sound/sound_player.h"

#include <QPointer>
#include <QUrl>

namespace tervanis {

AudioTestService::AudioTestService(QObject *parent)
    : QObject(parent)
    , m_player(kit::createSoundPlayer(this))
{
    if (m_player) {
        connect(m_player, &kit::SoundPlayer::errorOccurred, this,
            [](const QString &text) { CrashReporter::logError(QStringLiteral("AudioTest"), text); });
    }
}

AudioTestService::~AudioTestService() = default;

QCoro::Task<> AudioTestService::playTestTone(
    std::optional<QString> deviceId, std::optional<QString> deviceLabel, RingtoneService *ringtone)
{
    // Either object may be destroyed while the coroutine is suspended. The guarded pointers then
    // read as null, where a plain pointer would dangle.
    QPointer<AudioTestService> self(this);
    QPointer<RingtoneService> router(ringtone);
    // Always the default ringtone, whatever ringtone the user chose.
    const std::optional<QString> file = co_await ringtoneAssetPath(QString::fromLatin1(defaultRingtoneAsset));
    // An absent or blank id means the default output, so the routed attempt is skipped.
    const QString id = deviceId.value_or(QString()).trimmed();
    if (router && !id.isEmpty() && file) {
        // Matched by the speaker's own label: a speaker libmpv does not list never borrows the ringtone's output.
        if (co_await router->playOnceOnDevice(*file, id, deviceLabel)) {
            co_return;
        }
    }
    // Checked after the last suspension and before the first use of a member. Nothing below
    // suspends again, so one check is enough.
    if (!self) {
        co_return;
    }
    if (!m_player) {
        CrashReporter::logError(QStringLiteral("AudioTest"), QStringLiteral("no sound player"));
        co_return;
    }
    try {
        m_player->stop();
        m_player->setSource(QUrl(QStringLiteral("qrc:/assets/") + QString::fromLatin1(defaultRingtoneAsset)));
        m_player->play();
    } catch (...) {
        CrashReporter::logError(QStringLiteral("AudioTest"), describeException(std::current_exception()));
    }
}

void AudioTestService::dispose()
{
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
}

const kit::Provider<std::shared_ptr<AudioTestService>> audioTestServiceProvider {
    "audioTestServiceProvider", [](kit::Ref &ref) {
        // Created without a parent, so the shared pointer is the only owner; a QObject parent
        // would delete the service a second time.
        auto service = std::make_shared<AudioTestService>();
        // The callback holds a weak pointer so that it does not keep the service alive; if the
        // service has already gone, there is nothing to stop.
        ref.onDispose([weak = std::weak_ptr<AudioTestService>(service)] {
            if (const auto alive = weak.lock()) {
                alive->dispose();
            }
        });
        return service;
    }};

} // namespace tervanis
