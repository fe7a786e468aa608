/*
 * Operations that need media fail with a mediaUnavailable error, carrying a general text if no
 * reason was given, while disconnecting and disposing finish at once, so teardown works as for a
 * real room.
 */
#include "kit/sfu/unavailable_room.h"

namespace kit::sfu {

namespace {
RoomError unavailableRoomError(const QString &reason)
{
    return RoomError(reason.isEmpty() ? QStringLiteral("The media client is not available in this build") : reason,
        RoomError::Kind::mediaUnavailable);
}
} // namespace

QCoro::Task<> UnavailableRoom::connect(QString, QString)
{
    throw unavailableRoomError(m_reason);
    // Never reached, but it makes the function a coroutine: the exception is kept in the task and
    // rethrown where the caller awaits it, instead of escaping from the call itself.
    co_return;
}

QCoro::Task<> UnavailableRoom::disconnect()
{
    co_return;
}

QCoro::Task<> UnavailableRoom::dispose()
{
    co_return;
}

QCoro::Task<> UnavailableRoom::setMicrophoneEnabled(bool, std::optional<AudioCaptureOptions>)
{
    throw unavailableRoomError(m_reason);
    co_return;
}

QCoro::Task<> UnavailableRoom::setCameraEnabled(bool, std::optional<VideoCaptureOptions>)
{
    throw unavailableRoomError(m_reason);
    co_return;
}

QCoro::Task<> UnavailableRoom::setScreenShareEnabled(bool, std::optional<VideoCaptureOptions>)
{
    throw unavailableRoomError(m_reason);
    co_return;
}

QCoro::Task<> UnavailableRoom::publishData(QByteArray, QString)
{
    throw unavailableRoomError(m_reason);
    co_return;
}

} // namespace kit::sfu
