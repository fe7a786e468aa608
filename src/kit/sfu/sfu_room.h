#pragma once

#include "kit/sfu/room.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace kit::sfu {

// Where the media of a room comes from and goes to. Sources and the output are GStreamer descriptions (as for
// gst-launch) so that other devices or test signals can stand in; empty means the sound server and X11.
struct SfuMediaSettings
{
    QStringList iceAddresses; // the only local addresses offered; empty: every interface
    QString microphoneSource; // empty: pulsesrc on the chosen device
    QString cameraSource; // empty: v4l2src on the chosen device
    QString screenSource; // empty: ximagesrc on $DISPLAY
    // Stand-ins for devices by their id (a chosen device not listed here uses the source above).
    QHash<QString, QString> microphoneDevices;
    QHash<QString, QString> cameraDevices;
    QString audioOutput; // a sink description; empty: pulsesink on outputDevice
    QString outputDevice; // sound server sink name; empty: the default output. switchAudioOutput() changes it
    int answerTimeoutMs = 15000; // join, track and negotiation answers
    int mediaPathTimeoutMs = 30000; // from joining until both media connections are up
};

// A room on the media server: signalling over a WebSocket (the server's protobuf messages), a publisher and
// a subscriber peer connection (webrtcbin), Opus audio and VP8 video; with simulcast the camera goes out in three
// sizes, with dynacast the sizes nobody receives stop, and with adaptive stream each received picture is asked for
// at the size it is drawn.
class SfuRoom : public Room
{
    Q_OBJECT
public:
    explicit SfuRoom(RoomOptions options, SfuMediaSettings settings = {}, QObject *parent = nullptr);
    ~SfuRoom() override;

    QCoro::Task<> connect(QString url, QString token) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> dispose() override;
    std::optional<Participant> localParticipant() const override;
    QList<Participant> remoteParticipants() const override;
    QCoro::Task<> setMicrophoneEnabled(bool enabled, std::optional<AudioCaptureOptions> options = {}) override;
    QCoro::Task<> setCameraEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) override;
    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) override;
    QCoro::Task<> publishData(QByteArray payload, QString topic = {}) override;
    void setAudioOutputDevice(const QString &deviceId) override;
    QCoro::Task<bool> switchAudioOutput(QString deviceId) override;
    bool mediaUnreachable() const override;

    bool isConnected() const;
    // The newest join token the server handed out (it renews them while connected); empty before joining.
    QString refreshedToken() const;

Q_SIGNALS:
    // Internal steps the room's own operations wait for.
    void joinAnswered();
    void signallingClosed();
    void trackAnswered(const QString &cid);
    void publisherAnswered(bool accepted);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kit::sfu
