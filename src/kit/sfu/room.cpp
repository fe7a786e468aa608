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

void VideoTrack::setDisplaySize(const void *view, QSize size)
{
    const QSize before = displaySize();
    if (size.isEmpty()) {
        m_views.remove(view);
    } else {
        m_views.insert(view, size);
        m_everDisplayed = true;
    }
    if (displaySize() != before) {
        Q_EMIT displaySizeChanged();
    }
}

QSize VideoTrack::displaySize() const
{
    QSize largest;
    for (const QSize &size : m_views) {
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height()) {
            largest = size;
        }
    }
    return largest;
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

QCoro::Task<bool> Room::switchAudioOutput(QString deviceId)
{
    setAudioOutputDevice(deviceId);
    co_return true;
}

} // namespace kit::sfu
