/*
 * Turns the JSON about video meetings into value structs and derives states such as live, approved
 * or processing from them. Figures of recordings, sessions and statistics are read leniently and
 * fall back to 0, while room counts and the nested join objects are strict and throw
 * JsonFormatError. A lobby poll reads its join data from the same object through
 * VideoJoinInfo::fromJson, so it can throw as well. Chat runs both ways: composed builds a typed
 * message, toPacket encodes it, and fromPacket decodes a received one through fromJson.
 */
#include "domain/entities/video.h"

#include "domain/entities/json_read.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Lenient reader for figures: numbers are cut to whole ones, other kinds are parsed from their
// text, and what cannot be parsed becomes 0. A caller therefore cannot tell a real 0 from a
// missing or unreadable value.
qint64 videoReadInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Whole numbers are taken as integers directly, because a double holds them exactly only
        // up to 2^53.
        return isInteger(value) ? value.toInteger() : truncateToInt(value.toDouble());
    }
    return parseWholeNumber(textShortest(value)).value_or(0);
}

// Counterpart of videoReadInt for averages: it keeps the fraction and also falls back to zero.
double readDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    return parseReal(textShortest(value)).value_or(0.0);
}

// An absent count is 0, but a present value of the wrong kind throws instead of passing as an
// empty room. The what argument serves only the error text.
qint64 strictRoomInt(const QJsonValue &value, const char *what)
{
    if (isAbsent(value)) {
        return 0;
    }
    if (!isInteger(value)) {
        throw JsonFormatError(std::string("video room: ") + what + " is not an integer");
    }
    return value.toInteger();
}

// An absent key gives an empty object, so lookups in the result simply find nothing and callers
// need no check of their own. Only a present value of another kind throws.
QJsonObject strictJoinObject(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        return {};
    }
    if (!value.isObject()) {
        // The string is built from pointer and size because a string view need not end in a null
        // character.
        throw JsonFormatError("join answer: \"" + std::string(key.data(), key.size()) + "\" is not an object");
    }
    return value.toObject();
}

// One of the two keys is enough. LobbyStatus::fromJson uses this both to decide whether to read
// join data and to infer a missing status.
bool carriesJoinInfo(const QJsonObject &object)
{
    return !isAbsent(object.value("livekit_config"_L1)) || !isAbsent(object.value("token"_L1));
}

// Gives nothing when the text holds no readable instant, so callers must check before showing a
// time.
std::optional<QDateTime> localTimeOf(const QString &isoText)
{
    const std::optional<QDateTime> when = parseIsoInstantUtc(isoText);
    if (!when) {
        return std::nullopt;
    }
    return when->toLocalTime();
}

} // namespace

VideoRoom VideoRoom::fromJson(const QJsonObject &object)
{
    // The defaults "instant" and "high" are given again here because naming a member in the
    // initializer replaces the default from its declaration. A count that throws abandons the
    // whole room, not just that field.
    return VideoRoom {
        .id = textShortestOr(object, "id"_L1),
        .name = textShortestOr(object, "name"_L1),
        .code = textShortestFirstPresent(object, {"room_code"_L1, "code"_L1}),
        .roomType = textShortestOr(object, "room_type"_L1, u"instant"_s),
        .status = textShortestOr(object, "status"_L1),
        .participantCount = strictRoomInt(
            firstPresentValue(object, {"current_participants"_L1, "participant_count"_L1}), "participant count"),
        .maxParticipants = strictRoomInt(object.value("max_participants"_L1), "max_participants"),
        .isActive = isTrue(object.value("is_active"_L1)),
        .audioOnly = isTrue(object.value("audio_only"_L1)),
        .startWithVideoMuted = isTrue(object.value("start_with_video_muted"_L1)),
        .startWithAudioMuted = isTrue(object.value("start_with_audio_muted"_L1)),
        .lobbyEnabled = isTrue(object.value("lobby_enabled"_L1)),
        .isRecording = isTrue(object.value("is_recording"_L1)),
        .waitForModerator = isTrue(object.value("wait_for_moderator"_L1)),
        .allowRecording = isTrue(object.value("allow_recording"_L1)),
        .videoQuality = textShortestOr(object, "video_quality"_L1, u"high"_s),
        .scheduledStart = textShortestOr(object, "scheduled_start"_L1),
        .scheduledEnd = textShortestOr(object, "scheduled_end"_L1),
        .recurrenceRule = textShortestOr(object, "recurrence_rule"_L1),
    };
}

// The status "active" wins even when the flag is false. Otherwise the flag decides, except that
// "ended" overrules it: a set flag with status "scheduled" is live, with "ended" it is not. The
// comparison is case-sensitive, and fromJson keeps the status as received.
bool VideoRoom::isLive() const
{
    if (status == "active"_L1) {
        return true;
    }
    return isActive && status != "ended"_L1;
}

// The stored text is parsed anew on each call; the room keeps no decoded time.
std::optional<QDateTime> VideoRoom::scheduledStartAt() const
{
    return localTimeOf(scheduledStart);
}

std::optional<QDateTime> VideoRoom::scheduledEndAt() const
{
    return localTimeOf(scheduledEnd);
}

// Server address and token come from "livekit_config", the names and the moderator flag from its
// "user_info", and the lobby flag from the answer itself. With no config at all the first two stay
// empty and canConnect is false.
VideoJoinInfo VideoJoinInfo::fromJson(const QJsonObject &object)
{
    const QJsonObject config = strictJoinObject(object, "livekit_config"_L1);
    strictJoinObject(config, "settings"_L1); // not kept, but a wrong kind is still a malformed answer
    const QJsonObject user = strictJoinObject(config, "user_info"_L1);
    QString participantId = textShortestFirstPresent(object, {"participant_id"_L1});
    // The ids in "user_info" count only when the answer itself has no "participant_id"; a present
    // one is kept.
    if (isAbsent(object.value("participant_id"_L1))) {
        participantId = textShortestFirstPresent(user, {"participant_id"_L1, "id"_L1});
    }
    return VideoJoinInfo {
        .serverUrl = textShortestOr(config, "server_url"_L1),
        .token = textShortestOr(config, "token"_L1),
        .displayName = textShortestFirstPresent(user, {"display_name"_L1, "name"_L1}),
        .isModerator = isTrue(user.value("is_moderator"_L1)),
        .inLobby = isTrue(object.value("in_lobby"_L1)),
        .participantId = participantId,
    };
}

// A missing status is inferred from the join data: an answer with only "livekit_config" becomes
// "approved", an empty object becomes "waiting" without joinInfo. An explicit status is kept as it
// is.
LobbyStatus LobbyStatus::fromJson(const QJsonObject &object)
{
    const bool carries = carriesJoinInfo(object);
    const QJsonValue status = object.value("status"_L1);
    return LobbyStatus {
        .status = isAbsent(status) ? (carries ? u"approved"_s : u"waiting"_s) : textShortest(status),
        .joinInfo = carries ? std::optional<VideoJoinInfo>(VideoJoinInfo::fromJson(object)) : std::nullopt,
    };
}

// Join data with both token and server address counts as approval whatever the status text says,
// so a poll still marked "waiting" can let the user in.
bool LobbyStatus::isApproved() const
{
    return status == "approved"_L1 || status == "admitted"_L1 || (joinInfo && joinInfo->canConnect());
}

bool LobbyStatus::isRejected() const
{
    return status == "rejected"_L1 || status == "denied"_L1;
}

VideoParticipant VideoParticipant::fromJson(const QJsonObject &object)
{
    // The identity is the last choice for both id and name, so a participant known only by
    // identity gets the same text in both. Either the flag or the role "moderator" makes a
    // moderator, and either mute key is enough.
    return VideoParticipant {
        .id = textShortestFirstPresent(object, {"id"_L1, "participant_id"_L1, "identity"_L1}),
        .name = textShortestFirstPresent(object, {"name"_L1, "display_name"_L1, "identity"_L1}),
        .isModerator = isTrue(object.value("is_moderator"_L1)) || textShortestOr(object, "role"_L1) == "moderator"_L1,
        .audioMuted = isTrue(object.value("audio_muted"_L1)) || isTrue(object.value("is_muted"_L1)),
    };
}

VideoPending VideoPending::fromJson(const QJsonObject &object)
{
    // The fallback name has to be repeated here, since this initializer overrides the member's
    // default.
    return VideoPending {
        .id = textShortestFirstPresent(object, {"id"_L1, "participant_id"_L1}),
        .name = textShortestFirstPresent(object, {"name"_L1, "display_name"_L1}, u"Invitado"_s),
        .email = textShortestOr(object, "email"_L1),
    };
}

VideoChatMessage VideoChatMessage::fromJson(const QJsonObject &object)
{
    // The last time key, "ts", is the one toWire writes, so a message sent as a packet reads back
    // with its time. Nothing read here tells whose message it is, so mine starts false.
    return VideoChatMessage {
        .sender = textShortestFirstPresent(object, {"sender"_L1, "sender_name"_L1, "from"_L1}),
        .text = textShortestFirstPresent(object, {"text"_L1, "message"_L1, "content"_L1}),
        .sentAt = textShortestFirstPresent(object, {"sent_at"_L1, "created_at"_L1, "ts"_L1}),
        .mine = false,
    };
}

VideoChatMessage VideoChatMessage::composed(
    const QString &displayName, const QString &fallbackName, const QString &input, const QDateTime &now)
{
    // Local time with its offset, so that peers in other zones read the same instant.
    const QDateTime local = now.toLocalTime();
    // Qt writes an offset in ISO text for a time with a fixed offset but not for plain local time,
    // hence the conversion: the text ends like 14:05:09.120-05:00. Blank input gives an empty
    // text, which fromPacket drops on the receiving side.
    return VideoChatMessage {
        .sender = displayName.isEmpty() ? fallbackName : displayName,
        .text = input.trimmed(),
        .sentAt = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs),
        .mine = true,
    };
}

std::optional<VideoChatMessage> VideoChatMessage::fromPacket(const QByteArray &packet)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(packet, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // Raised-hand signals arrive in the same kind of packet and must be sorted out before the
    // object is read as chat.
    if (textShortestOr(object, "type"_L1) == "hand"_L1) {
        return std::nullopt;
    }
    VideoChatMessage message = fromJson(object);
    if (message.text.isEmpty()) {
        return std::nullopt;
    }
    return message;
}

// These keys are a contract with fromJson on the receiving side; renaming one needs a matching
// alternative there. The mine flag is left out because it holds only for the sender.
QJsonObject VideoChatMessage::toWire() const
{
    return QJsonObject {{u"sender"_s, sender}, {u"text"_s, text}, {u"ts"_s, sentAt}};
}

QByteArray VideoChatMessage::toPacket() const
{
    return QJsonDocument(toWire()).toJson(QJsonDocument::Compact);
}

VideoRecording VideoRecording::fromJson(const QJsonObject &object)
{
    // Duration and size go through videoReadInt, so a recording without them is still listed, with
    // 0 for each.
    return VideoRecording {
        .id = textShortestFirstPresent(object, {"id"_L1, "recording_id"_L1, "egress_id"_L1, "EgressID"_L1}),
        .status = textShortestOr(object, "status"_L1),
        .startedAt = textShortestFirstPresent(object, {"started_at"_L1, "created_at"_L1}),
        .durationSeconds = videoReadInt(firstPresentValue(object, {"duration_seconds"_L1, "duration"_L1})),
        .sizeBytes = videoReadInt(firstPresentValue(object, {"size_bytes"_L1, "file_size"_L1, "size"_L1})),
        .fileName = textShortestFirstPresent(object, {"filename"_L1, "file_name"_L1, "name"_L1}),
        .roomName = textShortestFirstPresent(object, {"room_name"_L1, "room"_L1, "room_title"_L1}),
    };
}

// Exact match on the status as received; a status unknown to this method, isProcessing and
// isFailed makes all three false.
bool VideoRecording::isRecording() const
{
    return status == "recording"_L1 || status == "active"_L1;
}

bool VideoRecording::isProcessing() const
{
    return status == "processing"_L1 || status == "uploading"_L1 || status == "pending"_L1;
}

VideoInvitation VideoInvitation::fromJson(const QJsonObject &object)
{
    // A missing status is left as read, without a substitute, because isPending counts an empty
    // one as pending.
    return VideoInvitation {
        .id = textShortestOr(object, "id"_L1),
        .email = textShortestOr(object, "email"_L1),
        .name = textShortestFirstPresent(object, {"name"_L1, "invitee_name"_L1}),
        .status = textShortestOr(object, "status"_L1),
    };
}

VideoSession VideoSession::fromJson(const QJsonObject &object)
{
    qint64 minutes = 0;
    const QJsonValue durationMinutes = object.value("duration_minutes"_L1);
    const QJsonValue durationSeconds = object.value("duration_seconds"_L1);
    // "duration_minutes" wins whenever it is present, even at 0. Otherwise numeric seconds are cut
    // to whole minutes: 125.7 gives 125 and then 2, and 59 gives 0.
    if (!isAbsent(durationMinutes)) {
        minutes = videoReadInt(durationMinutes);
    } else if (durationSeconds.isDouble()) {
        minutes = truncateToInt(durationSeconds.toDouble()) / 60;
    }
    return VideoSession {
        .title = textShortestFirstPresent(object, {"title"_L1, "room_name"_L1}),
        .sessionCode = textShortestOr(object, "session_code"_L1),
        .startedAt = textShortestOr(object, "started_at"_L1),
        .endedAt = textShortestOr(object, "ended_at"_L1),
        .durationMinutes = minutes,
        .participants = videoReadInt(object.value("total_participants"_L1)),
        .wasRecorded = isTrue(object.value("was_recorded"_L1)),
    };
}

SessionStats SessionStats::fromJson(const QJsonObject &object)
{
    // The average alone keeps its fraction; the other three figures are whole numbers.
    return SessionStats {
        .totalSessions = videoReadInt(object.value("total_sessions"_L1)),
        .totalDurationSeconds = videoReadInt(object.value("total_duration"_L1)),
        .uniqueUsers = videoReadInt(object.value("unique_users"_L1)),
        .avgDurationSeconds = readDouble(object.value("avg_duration"_L1)),
    };
}

RecordingsStats RecordingsStats::fromJson(const QJsonObject &object)
{
    // Each figure is looked up under several key names, and one that is missing or unreadable ends
    // as 0.
    return RecordingsStats {
        .count = videoReadInt(firstPresentValue(object, {"total"_L1, "count"_L1, "total_recordings"_L1})),
        .totalDurationSeconds
        = videoReadInt(firstPresentValue(object, {"total_duration_seconds"_L1, "total_duration"_L1, "duration"_L1})),
        .totalSizeBytes = videoReadInt(firstPresentValue(object, {"total_size_bytes"_L1, "total_size"_L1, "size"_L1})),
    };
}

} // namespace tervanis
