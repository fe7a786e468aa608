#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// One event received on the realtime channel.
struct RealtimeEvent
{
    QString type; // never empty
    QJsonObject payload; // empty when the frame carried no object under "payload" or "data"
};

} // namespace tervanis
