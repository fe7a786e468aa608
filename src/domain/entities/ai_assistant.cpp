/*
 * Builds the AI panel's value types from JSON objects, with defaults for some of the texts. Scores
 * share one lenient number reader that turns unusable input into 0, while the sentiment reader
 * also throws on a wrongly typed list.
 */
#include "domain/entities/ai_assistant.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Numbers may also arrive as text: a value that is not a JSON number is turned into text and
// parsed, and 0.0 stands in when parsing yields nothing.
double toDouble(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    return parseReal(textShortest(value)).value_or(0.0);
}

} // namespace

AiSuggestion AiSuggestion::fromJson(const QJsonObject &map)
{
    return AiSuggestion {
        .text = textShortestOr(map, "text"_L1),
        .confidence = toDouble(map.value("confidence"_L1)),
    };
}

AiSentiment AiSentiment::fromJson(const QJsonObject &map)
{
    const QJsonValue emotions = map.value("emotions"_L1);
    // Absent emotions are accepted, but a present value of another type, such as a string, aborts
    // the whole read instead of passing for an empty list.
    if (!isAbsent(emotions) && !emotions.isArray()) {
        throw JsonFormatError("sentiment: \"emotions\" is not a list");
    }
    return AiSentiment {
        .score = toDouble(map.value("score"_L1)),
        .label = textShortestOr(map, "label"_L1, u"neutral"_s),
        .emotions = nonEmptyTexts(emotions),
        .trend = textShortestOr(map, "trend"_L1, u"stable"_s),
    };
}

AiKbArticle AiKbArticle::fromJson(const QJsonObject &map)
{
    return AiKbArticle {
        .title = textShortestOr(map, "title"_L1),
        .excerpt = textShortestOr(map, "excerpt"_L1),
        .relevanceScore = toDouble(map.value("relevance_score"_L1)),
    };
}

AiTransferSummary AiTransferSummary::fromJson(const QJsonObject &map)
{
    return AiTransferSummary {
        .summary = textShortestOr(map, "summary"_L1),
        .topics = nonEmptyTexts(map.value("topics"_L1)),
        .sentiment = textShortestOr(map, "sentiment"_L1),
        .keyFacts = nonEmptyTexts(map.value("key_facts_extracted"_L1)),
    };
}

} // namespace tervanis
