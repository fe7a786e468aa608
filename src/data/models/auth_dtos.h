#pragma once

#include "domain/entities/auth_result.h"

#include <QJsonObject>

// Readers of the sign-in answers (login, second factor, refresh, single sign-on). The answers are snake_case
// JSON objects; a missing key reads as its default, a wrong type where an object is required throws
// json::JsonTypeError.
namespace tervanis::authwire {

// "tokens" or the top level of a refresh answer.
Tokens readTokens(const QJsonObject &object);
// ISO-8601 text converted to UTC; the current UTC time when it does not parse.
QDateTime readDate(const QJsonValue &value);
// Opaque ARGB from "#RRGGBB" or "#AARRGGBB"; 0xFF8A93A1 when the text does not parse.
quint32 colorFromHex(const QString &text);

AuthResult parseAuthResult(const QJsonObject &answer);
Tokens parseRefresh(const QJsonObject &answer);
SsoCheck parseSsoCheck(const QJsonObject &answer);

} // namespace tervanis::authwire
