/*
 * Builds a voicemail entry from JSON and derives the texts shown for it. fromJson gets the time
 * from leftAt, formats it at once and keeps only the label, so the instant and its year cannot be
 * recovered from the entry.
 */
#include "domain/entities/voicemail_message.h"

#include "domain/entities/json_read.h"

#include <optional>

namespace tervanis {

namespace {

// Seconds a QDateTime can hold without overflow on either side of the epoch.
constexpr qint64 maxEpochSeconds = 8'640'000'000'000LL;

// The numeric "origtime" comes first and the "created_at" text second; a zero, negative or
// non-numeric epoch falls through to the text.
std::optional<QDateTime> leftAt(const QJsonObject &json)
{
    const QJsonValue origtime = json.value(QLatin1StringView("origtime"));
    if (origtime.isDouble() && origtime.toDouble() > 0) {
        const qint64 seconds = json::looseInt(origtime);
        // An absurd epoch value is no time at all; the created_at text may still give one.
        if (seconds < maxEpochSeconds) {
            // Epoch seconds count in UTC, so the value is built as UTC and only then shifted to
            // local time.
            return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime();
        }
    }
    const auto parsed = json::parseIsoDateTime(json::text(json, QLatin1StringView("created_at")));
    if (parsed) {
        return parsed->toLocalTime();
    }
    return std::nullopt;
}

} // namespace

VoicemailMessage VoicemailMessage::fromJson(const QJsonObject &json)
{
    using json::textFirstPresent;
    VoicemailMessage message;
    message.id = textFirstPresent(json, {QLatin1StringView("id"), QLatin1StringView("msg_id")});
    message.boxId = textFirstPresent(json, {QLatin1StringView("voicemail_box_id"), QLatin1StringView("box_id")});
    message.callerName = json::text(json, QLatin1StringView("caller_name"));
    message.callerNumber = textFirstPresent(json, {QLatin1StringView("caller_number"), QLatin1StringView("callerid")});
    // A duration of the wrong kind throws and loses the whole message, while an unreadable time
    // merely leaves the label empty.
    message.duration = json::strictInt(json, QLatin1StringView("duration"));
    const auto when = leftAt(json);
    if (when) {
        message.timeLabel = when->toString(QStringLiteral("dd/MM HH:mm"));
    }
    message.unheard = !json::flag(json, QLatin1StringView("is_read"));
    return message;
}

QString VoicemailMessage::durationLabel() const
{
    return json::minutesSeconds(duration);
}

// A name of blanks only counts as unknown, and displayName then shows the number.
bool VoicemailMessage::unknownCaller() const
{
    return callerName.trimmed().isEmpty();
}

QString VoicemailMessage::displayName() const
{
    return unknownCaller() ? callerNumber : callerName;
}

} // namespace tervanis
