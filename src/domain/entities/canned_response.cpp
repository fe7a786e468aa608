/*
 * Reads quick replies from JSON and decides on which channels each one is offered.
 */
#include "domain/entities/canned_response.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

CannedResponse CannedResponse::fromJson(const QJsonObject &map)
{
    QStringList channels;
    const QJsonValue list = map.value("channels"_L1);
    // A missing or non-array value leaves the list empty, which appliesTo takes as no restriction.
    if (list.isArray()) {
        const QJsonArray elements = list.toArray();
        for (const QJsonValue &element : elements) {
            channels.append(textShortest(element));
        }
    }
    return CannedResponse {
        .id = textShortestOr(map, "id"_L1),
        .title = textShortestOr(map, "title"_L1),
        .content = textShortestOr(map, "content"_L1),
        .category = textShortestOr(map, "category"_L1),
        .channels = channels,
    };
}

bool CannedResponse::appliesTo(const QString &channelCode) const
{
    if (channels.isEmpty() || channels.contains(channelCode)) {
        return true;
    }
    // The alias works one way: a reply listing "webchat" also serves the channel "web_chat", but
    // one listing "web_chat" does not serve "webchat".
    return channelCode == "web_chat"_L1 && channels.contains("webchat"_L1);
}

} // namespace tervanis
