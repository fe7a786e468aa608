#pragma once

#include "domain/entities/channel_msg.h"

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A message of a WhatsApp number linked as a web session.
struct WaChannelMessage
{
    QString id;
    QString direction;
    bool fromMe = false;
    QString text;
    QString type;
    QString mediaUrl;
    QString caption;
    QString senderName;
    QString timestamp;

    static WaChannelMessage fromJson(const QJsonObject &map);

    bool outbound() const { return direction == QLatin1String("outbound") || fromMe; }
    ChannelMsg toChannelMsg() const;
};

} // namespace tervanis
