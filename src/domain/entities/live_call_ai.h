#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

enum class TranscriptSpeaker { agent, customer, unknown };
enum class CallSentiment { positive, neutral, negative, unknown };

QString toText(TranscriptSpeaker speaker); // "TranscriptSpeaker.<name>"
QString toText(CallSentiment sentiment); // "CallSentiment.<name>"

// One line of the live transcript.
struct TranscriptSegment
{
    TranscriptSpeaker speaker = TranscriptSpeaker::unknown;
    QString text;
    bool isFinal = false;

    static TranscriptSpeaker speakerFrom(const QJsonValue &value);
};

CallSentiment sentimentFrom(const QJsonValue &value);

// The live AI state of the current call; a default-built one is the state at the start of a call.
struct LiveCallAi
{
    QList<TranscriptSegment> segments; // oldest first
    QStringList suggestions;
    CallSentiment sentiment = CallSentiment::unknown;

    LiveCallAi copyWith(std::optional<QList<TranscriptSegment>> newSegments = std::nullopt,
        std::optional<CallSentiment> newSentiment = std::nullopt,
        std::optional<QStringList> newSuggestions = std::nullopt) const;
    bool isEmpty() const;
};

} // namespace tervanis
