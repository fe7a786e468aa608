#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tervanis {

// A meeting room with its options.
struct VideoRoom
{
    QString id;
    QString name;
    QString code; // what people type to join
    QString roomType = QStringLiteral("instant");
    QString status;
    qint64 participantCount = 0;
    qint64 maxParticipants = 0;
    bool isActive = false;
    bool audioOnly = false;
    bool startWithVideoMuted = false;
    bool startWithAudioMuted = false;
    bool lobbyEnabled = false;
    bool isRecording = false;
    bool waitForModerator = false;
    bool allowRecording = false;
    QString videoQuality = QStringLiteral("high");
    QString scheduledStart; // ISO-8601 text as received
    QString scheduledEnd;
    QString recurrenceRule;

    // Throws json::JsonFormatError when a participant count is present and not an integer.
    static VideoRoom fromJson(const QJsonObject &object);

    bool isLive() const;
    std::optional<QDateTime> scheduledStartAt() const; // local time
    std::optional<QDateTime> scheduledEndAt() const;
};

// The answer to joining a room.
struct VideoJoinInfo
{
    QString serverUrl;
    QString token;
    QString displayName;
    bool isModerator = false;
    bool inLobby = false;
    QString participantId;

    // Throws json::JsonFormatError when "livekit_config", "settings" or "user_info" is not an object.
    static VideoJoinInfo fromJson(const QJsonObject &object);
    bool canConnect() const { return !token.isEmpty() && !serverUrl.isEmpty(); }
};

// One answer of the waiting-room poll.
struct LobbyStatus
{
    QString status;
    std::optional<VideoJoinInfo> joinInfo;

    static LobbyStatus fromJson(const QJsonObject &object);
    bool isApproved() const;
    bool isRejected() const;
};

// A person in a room.
struct VideoParticipant
{
    QString id;
    QString name;
    bool isModerator = false;
    bool audioMuted = false;

    static VideoParticipant fromJson(const QJsonObject &object);
};

// A person in the waiting room.
struct VideoPending
{
    QString id;
    QString name = QStringLiteral("Invitado");
    QString email;

    static VideoPending fromJson(const QJsonObject &object);
};

// One meeting chat message; travels live as a media-server data packet and through the REST API.
struct VideoChatMessage
{
    QString sender;
    QString text;
    QString sentAt; // ISO-8601
    bool mine = false;

    static VideoChatMessage fromJson(const QJsonObject &object);
    // A message the user typed: sender is the join name (the fallback when that is empty), text trimmed.
    static VideoChatMessage composed(
        const QString &displayName, const QString &fallbackName, const QString &input, const QDateTime &now);
    // A received data packet; nothing for packets that are no JSON object, raised-hand signals and empty texts.
    static std::optional<VideoChatMessage> fromPacket(const QByteArray &packet);

    QJsonObject toWire() const;
    QByteArray toPacket() const;
};

// A recording of a meeting.
struct VideoRecording
{
    QString id;
    QString status;
    QString startedAt;
    qint64 durationSeconds = 0;
    qint64 sizeBytes = 0;
    QString fileName;
    QString roomName;

    static VideoRecording fromJson(const QJsonObject &object);
    bool isRecording() const;
    bool isProcessing() const;
    bool isFailed() const { return status == QLatin1String("failed"); }
};

// An invitation to a room.
struct VideoInvitation
{
    QString id;
    QString email;
    QString name;
    QString status;

    static VideoInvitation fromJson(const QJsonObject &object);
    bool isPending() const { return status.isEmpty() || status == QLatin1String("pending"); }
};

// One past meeting.
struct VideoSession
{
    QString title;
    QString sessionCode;
    QString startedAt;
    QString endedAt;
    qint64 durationMinutes = 0;
    qint64 participants = 0;
    bool wasRecorded = false;

    static VideoSession fromJson(const QJsonObject &object);
};

struct SessionStats
{
    qint64 totalSessions = 0;
    qint64 totalDurationSeconds = 0;
    qint64 uniqueUsers = 0;
    double avgDurationSeconds = 0;

    static SessionStats fromJson(const QJsonObject &object);
};

struct RecordingsStats
{
    qint64 count = 0;
    qint64 totalDurationSeconds = 0;
    qint64 totalSizeBytes = 0;

    static RecordingsStats fromJson(const QJsonObject &object);
};

} // namespace tervanis
