#pragma once

#include "kit/sfu/room.h"

namespace kit::sfu {

// The room of a build without a media transport (or whose media module cannot be loaded): every connect fails
// with a clear error, so callers take their failure path instead of waiting.
class UnavailableRoom : public Room
{
    Q_OBJECT
public:
    explicit UnavailableRoom(RoomOptions options, QObject *parent = nullptr) : Room(parent), m_options(std::move(options)) { }
    // `reason` is the error every connect fails with.
    UnavailableRoom(RoomOptions options, QString reason, QObject *parent = nullptr)
        : Room(parent), m_options(std::move(options)), m_reason(std::move(reason))
    { }

    QCoro::Task<> connect(QString url, QString token) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> dispose() override;
    std::optional<Participant> localParticipant() const override { return std::nullopt; }
    QList<Participant> remoteParticipants() const override { return {}; }
    QCoro::Task<> setMicrophoneEnabled(bool enabled, std::optional<AudioCaptureOptions> options = {}) override;
    QCoro::Task<> setCameraEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) override;
    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) override;
    QCoro::Task<> publishData(QByteArray payload, QString topic = {}) override;

private:
    RoomOptions m_options;
    QString m_reason;
};

} // namespace kit::sfu
