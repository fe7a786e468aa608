#include "domain/entities/kb_article.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

KbArticle KbArticle::fromJson(const QJsonObject &map)
{
    return KbArticle {
        .id = textShortestOr(map, "id"_L1),
        .title = textShortestOr(map, "title"_L1),
        .content = textShortestOr(map, "content"_L1),
        .category = textShortestOr(map, "category"_L1),
    };
}

QString KbArticle::snippet() const
{
    constexpr qsizetype maxLength = 160;
    const QString flat = content.simplified();
    if (flat.size() <= maxLength) {
        return flat;
    }
    qsizetype cut = maxLength;
    // Never split a surrogate pair: half an emoji would show as a replacement mark.
    if (flat.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return flat.left(cut) + u"…"_s;
}

} // namespace tervanis
