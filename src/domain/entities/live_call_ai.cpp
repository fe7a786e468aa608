/*
 * Maps speaker and sentiment labels, in English or Portuguese spellings, to enum values, and
 * updates the live call state by copying it. Labels outside the known lists become unknown instead
 * of failing. The toText functions are not the inverse of these readers: "CallSentiment.positive"
 * fed to sentimentFrom gives unknown.
 */
#include "domain/entities/live_call_ai.h"

#include "domain/entities/json_read.h"

namespace tervanis {

QString toText(TranscriptSpeaker speaker)
{
    switch (speaker) {
    case TranscriptSpeaker::agent:
        return QStringLiteral("TranscriptSpeaker.agent");
    case TranscriptSpeaker::customer:
        return QStringLiteral("TranscriptSpeaker.customer");
    case TranscriptSpeaker::unknown:
        return QStringLiteral("TranscriptSpeaker.unknown");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new one is left out.
    return {};
}

QString toText(CallSentiment sentiment)
{
    switch (sentiment) {
    case CallSentiment::positive:
        return QStringLiteral("CallSentiment.positive");
    case CallSentiment::neutral:
        return QStringLiteral("CallSentiment.neutral");
    case CallSentiment::negative:
        return QStringLiteral("CallSentiment.negative");
    case CallSentiment::unknown:
        return QStringLiteral("CallSentiment.unknown");
    }
    return {};
}

TranscriptSpeaker TranscriptSegment::speakerFrom(const QJsonValue &value)
{
    // Case is ignored but blanks are not: "Agent" matches, " agent" ends as unknown.
    const QString text = json::text(value).toLower();
    if (text == QLatin1String("agent") || text == QLatin1String("agente") || text == QLatin1String("local")) {
        return TranscriptSpeaker::agent;
    }
    if (text == QLatin1String("customer") || text == QLatin1String("cliente") || text == QLatin1String("remote")
        || text == QLatin1String("caller")) {
        return TranscriptSpeaker::customer;
    }
    return TranscriptSpeaker::unknown;
}

CallSentiment sentimentFrom(const QJsonValue &value)
{
    const QString text = json::text(value).toLower();
    if (text == QLatin1String("positive") || text == QLatin1String("positivo")) {
        return CallSentiment::positive;
    }
    if (text == QLatin1String("negative") || text == QLatin1String("negativo")) {
        return CallSentiment::negative;
    }
    if (text == QLatin1String("neutral") || text == QLatin1String("neutro")) {
        return CallSentiment::neutral;
    }
    return CallSentiment::unknown;
}

// Nullopt keeps the current field, whereas an empty list is a value and clears it. The arguments
// are taken by value, so moving out of them leaves this object untouched.
LiveCallAi LiveCallAi::copyWith(std::optional<QList<TranscriptSegment>> newSegments,
    std::optional<CallSentiment> newSentiment, std::optional<QStringList> newSuggestions) const
{
    LiveCallAi copy = *this;
    if (newSegments) {
        copy.segments = std::move(*newSegments);
    }
    if (newSentiment) {
        copy.sentiment = *newSentiment;
    }
    if (newSuggestions) {
        copy.suggestions = std::move(*newSuggestions);
    }
    return copy;
}

bool LiveCallAi::isEmpty() const
{
    // Neutral is a real reading, so a state holding only that sentiment is not empty.
    return segments.isEmpty() && suggestions.isEmpty() && sentiment == CallSentiment::unknown;
}

} // namespace tervanis
