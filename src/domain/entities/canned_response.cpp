#include "domain/entities/canned_response.h"

#include "domain/entities/json_read_b.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace jsonb;

CannedResponse CannedResponse::fromJson(const QJsonObject &map)
{
    QStringList channels;
    const QJsonValue list = map.value("channels"_L1);
    if (list.isArray()) {
        const QJsonArray elements = list.toArray();
        for (const QJsonValue &element : elements) {
            channels.append(text(element));
        }
    }
    return CannedResponse {
        .id = str(map, "id"_L1),
        .title = str(map, "title"_L1),
        .content = str(map, "content"_L1),
        .category = str(map, "category"_L1),
        .channels = channels,
    };
}

bool CannedResponse::appliesTo(const QString &channelCode) const
{
    if (channels.isEmpty() || channels.contains(channelCode)) {
        return true;
    }
    return channelCode == "web_chat"_L1 && channels.contains("webchat"_L1);
}

} // namespace tervanis
