#pragma once

#include "kit/sfu/room.h"

#include <QStringList>

namespace kit::sfu {

// An in-memory room for tests: operations complete on a later turn of the event loop as scripted, remote
// participants and their publications come and go on demand, and what the local side did is recorded.
class FakeRoom : public Room
{
    Q_OBJECT
public:
    enum class ToggleOutcome { enabled, fails, staysDisabled };

    explicit FakeRoom(RoomOptions options = {}, QObject *parent = nullptr);

    // Scripting.
    void setConnectFailure(const QString &message) { m_connectFailure = message; }
    void setScreenShareOutcome(ToggleOutcome outcome) { m_screenOutcome = outcome; }
    void setMicrophoneFails(bool fails) { m_microphoneFails = fails; }
    void setCameraFails(bool fails) { m_cameraFails = fails; }
    // No camera on the machine: turning the camera on fails as a missing device.
    void setCameraMissing(bool missing) { m_cameraMissing = missing; }
    // Outputs that do not open: switching to one keeps the output that played.
    void setFailingOutputs(const QStringList &outputs) { m_failingOutputs = outputs; }
    void setLocalIdentity(const QString &identity, const QString &name);
    void addRemoteParticipant(const Participant &participant);
    void updateRemoteParticipant(const Participant &participant); // matched by identity
    void removeRemoteParticipant(const QString &identity);
    void receiveData(const QByteArray &payload, const QString &senderIdentity, const QString &topic = {});

    // Records.
    const RoomOptions &options() const { return m_options; }
    QString connectedUrl() const { return m_url; }
    QString connectedToken() const { return m_token; }
    bool isConnected() const { return m_connected; }
    int disconnectCount() const { return m_disconnects; }
    bool isDisposed() const { return m_disposed; }
    QList<QByteArray> publishedData() const { return m_published; }
    // Each local toggle asked for, in order: "microphone on", "camera on 640x360@20 450000 <device>"...
    QStringList toggleLog() const { return m_toggles; }

    QCoro::Task<> connect(QString url, QString token) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> dispose() override;
    std::optional<Participant> localParticipant() const override;
    QList<Participant> remoteParticipants() const override { return m_remote; }
    QCoro::Task<> setMicrophoneEnabled(bool enabled, std::optional<AudioCaptureOptions> options = {}) override;
    QCoro::Task<> setCameraEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) override;
    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) override;
    QCoro::Task<> publishData(QByteArray payload, QString topic = {}) override;
    void setAudioOutputDevice(const QString &deviceId) override { m_audioOutput = deviceId; }
    QCoro::Task<bool> switchAudioOutput(QString deviceId) override;
    QString audioOutputDevice() const { return m_audioOutput; }

private:
    void setLocalSource(TrackSource source, TrackKind kind, bool enabled);

    RoomOptions m_options;
    QString m_connectFailure;
    ToggleOutcome m_screenOutcome = ToggleOutcome::enabled;
    Participant m_local;
    QList<Participant> m_remote;
    QString m_url;
    QString m_token;
    QString m_audioOutput;
    bool m_connected = false;
    bool m_disposed = false;
    int m_disconnects = 0;
    QList<QByteArray> m_published;
    bool m_microphoneFails = false;
    bool m_cameraFails = false;
    bool m_cameraMissing = false;
    QStringList m_failingOutputs;
    QStringList m_toggles;
};

} // namespace kit::sfu
