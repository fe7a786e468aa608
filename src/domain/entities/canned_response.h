#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tervanis {

// A quick reply; an empty channel list means every channel.
struct CannedResponse
{
    QString id;
    QString title;
    QString content;
    QString category;
    QStringList channels;

    static CannedResponse fromJson(const QJsonObject &map);
    bool appliesTo(const QString &channelCode) const;
};

} // namespace tervanis
