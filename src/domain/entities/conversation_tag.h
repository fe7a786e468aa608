#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A tag of a conversation; entries may carry the tag nested under "definition" or "tag".
struct ConvTag
{
    QString id;
    QString name;
    QString color; // hex colour such as "#6B7280"

    // Throws json::JsonFormatError when "definition" or "tag" holds something other than an object.
    static ConvTag fromJson(const QJsonObject &map);

    // ARGB colour; an unreadable colour gives opaque grey.
    quint32 colorValue() const;
};

} // namespace tervanis
