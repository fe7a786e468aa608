#include "domain/entities/ai_assistant.h"

#include "domain/entities/json_read_b.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace jsonb;

namespace {

double toDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    return parseReal(text(value)).value_or(0.0);
}

} // namespace

AiSuggestion AiSuggestion::fromJson(const QJsonObject &map)
{
    return AiSuggestion {
        .text = str(map, "text"_L1),
        .confidence = toDouble(map.value("confidence"_L1)),
    };
}

AiSentiment AiSentiment::fromJson(const QJsonObject &map)
{
    const QJsonValue emotions = map.value("emotions"_L1);
    if (!isAbsent(emotions) && !emotions.isArray()) {
        throw JsonFormatError("sentiment: \"emotions\" is not a list");
    }
    return AiSentiment {
        .score = toDouble(map.value("score"_L1)),
        .label = str(map, "label"_L1, u"neutral"_s),
        .emotions = nonEmptyTexts(emotions),
        .trend = str(map, "trend"_L1, u"stable"_s),
    };
}

AiKbArticle AiKbArticle::fromJson(const QJsonObject &map)
{
    return AiKbArticle {
        .title = str(map, "title"_L1),
        .excerpt = str(map, "excerpt"_L1),
        .relevanceScore = toDouble(map.value("relevance_score"_L1)),
    };
}

AiTransferSummary AiTransferSummary::fromJson(const QJsonObject &map)
{
    return AiTransferSummary {
        .summary = str(map, "summary"_L1),
        .topics = nonEmptyTexts(map.value("topics"_L1)),
        .sentiment = str(map, "sentiment"_L1),
        .keyFacts = nonEmptyTexts(map.value("key_facts_extracted"_L1)),
    };
}

} // namespace tervanis
