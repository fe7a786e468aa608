/*
 * Gives the call enums a fixed text form and derives changed copies of a call line, leaving the
 * original untouched.
 */
#include "domain/entities/active_call.h"

namespace tervanis {

QString toText(CallState state)
{
    switch (state) {
    case CallState::incoming:
        return QStringLiteral("CallState.incoming");
    case CallState::outgoing:
        return QStringLiteral("CallState.outgoing");
    case CallState::early:
        return QStringLiteral("CallState.early");
    case CallState::confirmed:
        return QStringLiteral("CallState.confirmed");
    case CallState::held:
        return QStringLiteral("CallState.held");
    case CallState::transferring:
        return QStringLiteral("CallState.transferring");
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a case; a
    // value outside the enum ends here as a null string.
    return {};
}

QString toText(CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound:
        return QStringLiteral("CallDirection.inbound");
    case CallDirection::outbound:
        return QStringLiteral("CallDirection.outbound");
    case CallDirection::missed:
        return QStringLiteral("CallDirection.missed");
    }
    return {};
}

// An absent argument keeps the current value. copyWith(false) really unmutes, because value_or
// tests whether a value is present and not whether it is true.
ActiveCall ActiveCall::copyWith(
    std::optional<bool> newMuted, std::optional<bool> newRecording, std::optional<CallState> newState) const
{
    ActiveCall copy = *this;
    copy.muted = newMuted.value_or(muted);
    copy.recording = newRecording.value_or(recording);
    copy.state = newState.value_or(state);
    return copy;
}

} // namespace tervanis
