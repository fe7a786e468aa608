#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

struct VoicemailMessage
{
    QString id;
    QString boxId;
    QString callerName;
    QString callerNumber;
    qint64 duration = 0; // seconds
    QString timeLabel; // local "dd/MM HH:mm", empty when unknown
    bool unheard = true;

    // Throws json::JsonTypeError when the duration is not a number.
    static VoicemailMessage fromJson(const QJsonObject &json);
    QString durationLabel() const;
    bool unknownCaller() const;
    QString displayName() const;
};

} // namespace tervanis
