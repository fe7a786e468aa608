#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tervanis {

// A stored recording of a call.
struct CallRecording
{
    QString id;
    QString callId;
    qint64 duration = 0; // seconds
    std::optional<QString> format;

    // Throws json::JsonTypeError when the duration is not a number.
    static CallRecording fromJson(const QJsonObject &json);
};

} // namespace tervanis
