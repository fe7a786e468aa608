#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tervanis {

enum class CallState { incoming, outgoing, early, confirmed, held, transferring };

// History rows add `missed`; a live line is never missed.
enum class CallDirection { inbound, outbound, missed };

QString toText(CallState state);
QString toText(CallDirection direction);

// One call line of the telephony engine; a change is a new line.
struct ActiveCall
{
    QString id;
    CallState state = CallState::incoming;
    CallDirection direction = CallDirection::inbound;
    QString remoteName;
    QString remoteNumber;
    bool muted = false;
    bool recording = false;
    std::optional<QDateTime> startedAt; // local time; absent until the engine sets it
    bool encrypted = false; // its voice travels encrypted (SRTP); only then may a screen say so

    ActiveCall copyWith(std::optional<bool> newMuted = std::nullopt, std::optional<bool> newRecording = std::nullopt,
        std::optional<CallState> newState = std::nullopt) const;

    bool operator==(const ActiveCall &) const = default;
};

} // namespace tervanis
