/*
 * Holds one Messenger or Instagram message as text fields and raw attachment objects. The inline
 * checks compare direction and status by exact, case-sensitive match, so an unexpected word simply
 * reads as not outbound or not failed.
 */
#pragma once

#include "domain/entities/channel_msg.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tervanis {

// A Messenger or Instagram message through Meta.
struct MetaChannelMessage
{
    QString id;
    QString direction;
    QString type;
    QString text;
    QList<QJsonObject> attachments;
    QString status;
    QString timestamp;

    static MetaChannelMessage fromJson(const QJsonObject &map);

    bool outbound() const { return direction == QLatin1String("outbound"); }
    bool failed() const { return status == QLatin1String("failed"); }
    ChannelMsg toChannelMsg() const;

private:
    QString firstAttachmentUrl() const;
    QString mediaUrl() const;
};

} // namespace tervanis
