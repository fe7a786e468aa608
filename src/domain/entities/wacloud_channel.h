#pragma once

#include "domain/entities/channel_msg.h"

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A message of a WhatsApp Cloud business account.
struct WaCloudMessage
{
    QString id;
    QString fromPhone;
    QString direction;
    QString text;
    QString type;
    QString status;
    QString timestamp;
    QString mediaUrl;

    static WaCloudMessage fromJson(const QJsonObject &map);

    // customerPhone: the conversation customer's phone, which tells own messages without a direction apart.
    ChannelMsg toChannelMsg(const QString &customerPhone) const;
};

// One template of a WhatsApp Cloud account as the conversation panel offers it.
struct WaCloudTemplate
{
    QString name;
    QString language;
    QString category; // upper-cased when read
    QString status; // upper-cased when read

    static WaCloudTemplate fromJson(const QJsonObject &map);
    bool isApproved() const { return status == QLatin1String("APPROVED"); }
};

} // namespace tervanis
