#pragma once

// A client of a selective forwarding media server: a room object with its local and remote participants, their
// track publications, local microphone/camera/screen toggles and reliable data packets. Everything that changes
// in the room is announced by changed(); callers read the room again rather than follow individual events.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kit::sfu {

enum class TrackKind { audio, video };
enum class TrackSource { unknown, camera, microphone, screenShare, screenShareAudio };

// The pictures of one video track, newest only. Frames may be set from any thread; frameChanged() is queued.
class VideoTrack : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QImage currentFrame() const;
    void setFrame(const QImage &frame);

    // The views that draw the track say how large they draw it (device pixels); an empty size: that view no longer
    // shows it. A room that adapts what it receives asks the server for what the largest shown view needs.
    void setDisplaySize(const void *view, QSize size);
    QSize displaySize() const; // the largest view's; empty when none shows the track
    bool everDisplayed() const { return m_everDisplayed; }

Q_SIGNALS:
    void frameChanged();
    void displaySizeChanged();

private:
    mutable QMutex m_lock;
    QImage m_frame;
    bool m_notifyPending = false;
    QHash<const void *, QSize> m_views; // UI thread only
    bool m_everDisplayed = false;
};

struct TrackPublication
{
    QString sid;
    QString name;
    TrackKind kind = TrackKind::video;
    TrackSource source = TrackSource::unknown;
    bool subscribed = false;
    bool muted = false;
    std::shared_ptr<VideoTrack> track; // video only; none until the media arrives

    bool operator==(const TrackPublication &) const = default;
};

// A participant as the room sees it at one moment; publications in publish order.
struct Participant
{
    QString identity;
    QString name;
    QList<TrackPublication> trackPublications;

    QList<TrackPublication> videoTrackPublications() const;
    // A publication of that source exists and is not muted.
    bool isMicrophoneEnabled() const { return hasLive(TrackSource::microphone); }
    bool isCameraEnabled() const { return hasLive(TrackSource::camera); }
    bool isScreenShareEnabled() const { return hasLive(TrackSource::screenShare); }
    bool hasLive(TrackSource source) const;

    bool operator==(const Participant &) const = default;
};

// A device id that names the system's default device itself. An empty id in capture options keeps the device a
// source already has; this one goes back to whatever the system offers by default.
inline QString systemDefaultDevice()
{
    return QStringLiteral("@system-default");
}

struct VideoCaptureOptions
{
    int width = 0; // 0: the client's default
    int height = 0;
    int fps = 0;
    int maxBitrate = 0; // bit/s
    QString deviceId;
    bool captureAudio = false; // screen capture only
};

struct AudioCaptureOptions
{
    QString deviceId;
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = true;
};

struct RoomOptions
{
    VideoCaptureOptions cameraCapture;
    VideoCaptureOptions screenShareCapture;
    AudioCaptureOptions audioCapture;
    QString videoCodec = QStringLiteral("vp8");
    bool simulcast = false;
    bool dtx = true;
    bool red = false;
    bool adaptiveStream = false;
    bool dynacast = false;
    // PEM authorities trusted for a secure signalling connection besides the system store; the server's
    // certificate is always verified.
    QString extraCaFile;
};

// The failure of a room operation. The text never carries the join token.
class RoomError : public std::exception
{
public:
    enum class Kind {
        other,
        // The media stack is missing or cannot be loaded on this machine; the text is for the log (it may name
        // files), not for the user.
        mediaUnavailable,
        // The device asked for is not on this machine (no camera at all, one unplugged): a state of the machine,
        // not a fault of the room.
        deviceMissing,
    };

    explicit RoomError(QString message, Kind kind = Kind::other)
        : m_message(std::move(message)), m_bytes(m_message.toUtf8()), m_kind(kind)
    { }
    const char *what() const noexcept override { return m_bytes.constData(); }
    const QString &message() const { return m_message; }
    Kind kind() const { return m_kind; }

private:
    QString m_message;
    QByteArray m_bytes;
    Kind m_kind = Kind::other;
};

class Room : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Room() override = default;

    // Joins with the server's URL and a join token, subscribing to every remote track by itself; throws RoomError.
    virtual QCoro::Task<> connect(QString url, QString token) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    // Releases the media; the room is not used afterwards.
    virtual QCoro::Task<> dispose() = 0;

    // None until connected.
    virtual std::optional<Participant> localParticipant() const = 0;
    // In the order the participants joined.
    virtual QList<Participant> remoteParticipants() const = 0;

    // Local toggles; each throws RoomError when the device or the publishing fails.
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled, std::optional<AudioCaptureOptions> options = {}) = 0;
    virtual QCoro::Task<> setCameraEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) = 0;
    virtual QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<VideoCaptureOptions> options = {}) = 0;
    // To every participant, over the reliable channel.
    virtual QCoro::Task<> publishData(QByteArray payload, QString topic = {}) = 0;
    virtual void setAudioOutputDevice(const QString &deviceId); // received audio moves there at once; empty: default
    // As setAudioOutputDevice, once the output has shown that it opens: false (and the output that played plays
    // on) when it does not. The default moves at once and always succeeds.
    virtual QCoro::Task<bool> switchAudioOutput(QString deviceId);
    // Connected, but the media found no way to the server in time (a network that blocks every path offered):
    // the room is up for signalling and nothing else.
    virtual bool mediaUnreachable() const { return false; }

Q_SIGNALS:
    void changed();
    void dataReceived(const QByteArray &payload, const QString &senderIdentity, const QString &topic);
};

using RoomFactory = std::function<std::shared_ptr<Room>(const RoomOptions &options)>;

} // namespace kit::sfu
