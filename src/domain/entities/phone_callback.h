#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A scheduled call-back.
struct PhoneCallback
{
    QString id;
    QString number;
    QString name;
    QString status = QStringLiteral("pending");
    QString scheduledAt; // as received
    qint64 attemptCount = 0;
    qint64 maxAttempts = 0;

    // Throws json::JsonTypeError when a count is not a number.
    static PhoneCallback fromJson(const QJsonObject &json);
    bool isPending() const;
    // "dd/MM HH:mm": in local time when the schedule text carries a zone, else cut from the text as received;
    // "Sin programar" without one.
    QString whenLabel() const;
};

} // namespace tervanis
