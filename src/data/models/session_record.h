#pragma once

#include "domain/entities/session.h"

#include <QJsonObject>

// The remembered session as kept in the secure credential store: one JSON object with camelCase keys. It holds
// the tokens and the SIP password, so it must never reach a file or a log.
namespace tervanis {

QJsonObject sessionToJson(const Session &session);

// Reads a stored record back. Throws json::JsonFormatError ("sesión guardada sin refresh token") for a record
// without a refresh token and json::JsonTypeError when "channels" or a channel colour has the wrong type.
// A missing or unreadable expiry reads as one minute ago, so the first use refreshes the tokens.
Session sessionFromJson(const QJsonObject &json);

} // namespace tervanis
