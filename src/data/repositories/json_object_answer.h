#pragma once

// Repositories whose GETs expect a JSON object: any other kind of answer is a malformed reply, reported as
// an AppFailure of kind unknown like any other client-side failure.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tervanis::api {

// The answer as an object (an absent body was already read as {}); throws AppFailure(unknown) otherwise.
QJsonObject requireObject(const QJsonValue &body);

// When object[key] is present and not null it must be an object; throws std::runtime_error otherwise.
// Absent or null gives std::nullopt.
std::optional<QJsonObject> nestedObject(const QJsonObject &object, const QString &key);

} // namespace tervanis::api
