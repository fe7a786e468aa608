#include "kit/sfu/unavailable_room.h"

namespace kit::sfu {

namespace {
RoomError noTransport()
{
    return RoomError(QStringLiteral("The media client is not available in this build"));
}
} // namespace

QCoro::Task<> UnavailableRoom::connect(QString, QString)
{
    throw noTransport();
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
    throw noTransport();
    co_return;
}

QCoro::Task<> UnavailableRoom::setCameraEnabled(bool, std::optional<VideoCaptureOptions>)
{
    throw noTransport();
    co_return;
}

QCoro::Task<> UnavailableRoom::setScreenShareEnabled(bool, std::optional<VideoCaptureOptions>)
{
    throw noTransport();
    co_return;
}

QCoro::Task<> UnavailableRoom::publishData(QByteArray, QString)
{
    throw noTransport();
    co_return;
}

} // namespace kit::sfu
