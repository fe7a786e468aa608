/*
 * Guards that turn a JSON value into an object or throw when its kind is wrong.
 */
#include "json_object_answer.h"

#include "core/network/app_failure.h"

#include <stdexcept>

namespace tervanis::api {

QJsonObject requireObject(const QJsonValue &body)
{
    if (!body.isObject()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("La respuesta no es un objeto JSON"));
    }
    return body.toObject();
}

std::optional<QJsonObject> nestedObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Undefined is how QJsonObject reports a missing key, so a missing key and an explicit null
    // are treated alike.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        throw std::runtime_error(QStringLiteral("\"%1\" no es un objeto").arg(key).toStdString());
    }
    return value.toObject();
}

} // namespace tervanis::api
