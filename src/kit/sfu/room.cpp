#include "kit/sfu/room.h"

#include <QMetaObject>

namespace kit::sfu {

QImage VideoTrack::currentFrame() const
{
    QMutexLocker locker(&m_lock);
    return m_frame;
}

void VideoTrack::setFrame(const QImage &frame)
{
    bool notify = false;
    {
        QMutexLocker locker(&m_lock);
        m_frame = frame;
        // One queued notice covers every frame that arrives before it is delivered.
        notify = !m_notifyPending;
        m_notifyPending = true;
    }
    if (notify) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    QMutexLocker locker(&m_lock);
                    m_notifyPending = false;
                }
                Q_EMIT frameChanged();
            },
            Qt::QueuedConnection);
    }
}

QList<TrackPublication> Participant::videoTrackPublications() const
{
    QList<TrackPublication> out;
    for (const TrackPublication &publication : trackPublications) {
        if (publication.kind == TrackKind::video) {
            out << publication;
        }
    }
    return out;
}

bool Participant::hasLive(TrackSource source) const
{
    for (const TrackPublication &publication : trackPublications) {
        if (publication.source == source && !publication.muted) {
            return true;
        }
    }
    return false;
}

void Room::setAudioOutputDevice(const QString &)
{
    // Rooms that play nothing themselves have no output to move.
}

} // namespace kit::sfu
