/*
 * Reads a stored recording from JSON, trying several key spellings for the call id.
 */
#include "domain/entities/call_recording.h"

#include "domain/entities/json_read.h"

namespace tervanis {

CallRecording CallRecording::fromJson(const QJsonObject &json)
{
    CallRecording recording;
    recording.id = json::text(json, QLatin1StringView("id"));
    recording.callId = json::textFirstPresent(json,
        {QLatin1StringView("uniqueid"), QLatin1StringView("unique_id"), QLatin1StringView("call_id"),
            QLatin1StringView("recording_id")});
    recording.duration = json::strictInt(json, QLatin1StringView("duration"));
    // An empty text leaves the optional unset, so callers test has_value() to learn whether the
    // format is known and need not check for an empty string.
    const QString format = json::text(json, QLatin1StringView("format"));
    if (!format.isEmpty()) {
        recording.format = format;
    }
    return recording;
}

} // namespace tervanis
