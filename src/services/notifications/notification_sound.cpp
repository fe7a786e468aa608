/*
 * Plays a short alert and cuts it off with a single-shot timer. ping() restarts both sound and
 * timer, creating the player on first use, and dispose() ends the object's use for good.
 */
#include "services/notifications/notification_sound.h"

#include "kit/sound/sound_player.h"

#include <QTimer>
#include <QUrl>

namespace tervanis {

NotificationSound::NotificationSound(QString source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_stopTimer(new QTimer(this))
{
    m_stopTimer->setSingleShot(true);
    // Qt's default coarse timers may be off by 5 percent, here 75 ms of the 1500.
    m_stopTimer->setTimerType(Qt::PreciseTimer);
    m_stopTimer->setInterval(cutAfterMs);
    connect(m_stopTimer, &QTimer::timeout, this, [this] {
        if (m_player) {
            m_player->stop();
        }
        emit stopped();
    });
}

NotificationSound::~NotificationSound() = default;

void NotificationSound::ping()
{
    if (m_disposed) {
        return;
    }
    ++m_pings;
    // With pings at 0 and 1000 ms, the first cut is cancelled and the only one comes at 2500 ms.
    m_stopTimer->stop();
    // The media backend starts with the first sound, not when the app does.
    if (!m_player && !m_source.isEmpty()) {
        m_player = kit::createSoundPlayer(this);
    }
    if (m_player) {
        m_player->stop();
        m_player->setVolume(float(volume));
        // The source is set once and kept, so later pings do not load the file again.
        if (m_player->source().isEmpty()) {
            m_player->setSource(QUrl(m_source));
        }
        m_player->play(); // errors surface as the player's error state; a ping never reports them
    }
    m_stopTimer->start();
}

void NotificationSound::dispose()
{
    // Set for good, otherwise a later ping() would create a new player.
    m_disposed = true;
    m_stopTimer->stop();
    if (m_player) {
        m_player->stop();
        delete m_player;
        m_player = nullptr;
    }
}

bool NotificationSound::isStopPending() const
{
    return m_stopTimer->isActive();
}

const kit::Provider<std::shared_ptr<NotificationSound>> notificationSoundProvider {
    "notificationSoundProvider", [](kit::Ref &ref) {
        auto sound = std::make_shared<NotificationSound>();
        // The lambda shares ownership, so the sound still exists when the provider is disposed.
        ref.onDispose([sound] { sound->dispose(); });
        return sound;
    }};

} // namespace tervanis
