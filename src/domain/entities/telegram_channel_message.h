/*
 * Holds one Telegram message as strings, which fromJson fills and toChannelMsg turns into a
 * ChannelMsg.
 */
#pragma once

#include "domain/entities/channel_msg.h"

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A message of a Telegram bot conversation.
struct TelegramChannelMessage
{
    QString id;
    QString direction;
    QString type;
    QString fromUsername;
    QString text;
    QString mediaCaption;
    QString timestamp;

    static TelegramChannelMessage fromJson(const QJsonObject &map);

    // Exact match on the lower-cased direction; an empty or unknown one counts as incoming.
    bool outbound() const { return direction == QLatin1String("outbound"); }
    ChannelMsg toChannelMsg() const;
};

} // namespace tervanis
