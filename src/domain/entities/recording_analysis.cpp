/*
 * Turns a transcription job into the analysis shown for a recording, or into nothing when the job
 * has no content to show. RecordingAnalysis::fromJob reads the transcript, then the optional
 * analysis object, and hands both job and analysis to RecordingSentiment::fromJob, because the
 * sentiment word sits on the job while its summary sits in the analysis. Blank texts become absent
 * values along the way, so the has... checks can rely on presence. A wrong type in the places that
 * must be objects throws, while wrong types in lists or the score are skipped.
 */
#include "domain/entities/recording_analysis.h"

#include "domain/entities/json_read.h"

#include <QJsonArray>

namespace tervanis {

namespace {

std::optional<QString> trimmedOrNone(const QJsonValue &value)
{
    const QString text = json::text(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Keeps two cases apart: an absent value gives none, while a value of another type throws, so a
// malformed job is not mistaken for one without analysis.
std::optional<QJsonObject> optionalObject(const QJsonObject &json, QLatin1StringView key)
{
    const QJsonValue value = json.value(key);
    if (json::isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        // The view carries its own length and need not end in a null character, so the string is
        // built from pointer and size.
        throw json::JsonTypeError("expected an object under \"" + std::string(key.data(), key.size()) + "\"");
    }
    return value.toObject();
}

// Non-blank element texts, kept untrimmed and in order; anything but an array gives nothing.
QStringList textList(const QJsonValue &value)
{
    QStringList result;
    if (!value.isArray()) {
        return result;
    }
    const QJsonArray array = value.toArray();
    for (const QJsonValue element : array) {
        const QString text = json::text(element);
        if (!text.trimmed().isEmpty()) {
            result.append(text);
        }
    }
    return result;
}

// Case is ignored, so "Positive" matches, but the text is not trimmed here and any other word
// gives none rather than neutral.
std::optional<Sentiment> parseSentiment(const QJsonValue &value)
{
    const QString text = json::text(value).toLower();
    if (text == QLatin1String("positive")) {
        return Sentiment::positive;
    }
    if (text == QLatin1String("neutral")) {
        return Sentiment::neutral;
    }
    if (text == QLatin1String("negative")) {
        return Sentiment::negative;
    }
    return std::nullopt;
}

} // namespace

QString toText(Sentiment sentiment)
{
    switch (sentiment) {
    case Sentiment::positive:
        return QStringLiteral("Sentiment.positive");
    case Sentiment::neutral:
        return QStringLiteral("Sentiment.neutral");
    case Sentiment::negative:
        return QStringLiteral("Sentiment.negative");
    }
    return {};
}

std::optional<RecordingSentiment> RecordingSentiment::fromJob(
    const QJsonObject &job, const std::optional<QJsonObject> &analysis)
{
    // The known sentiment word comes first: without it the summary is dropped and the confidence
    // is not looked at, so a malformed confidence throws only for a job whose sentiment is
    // recognised.
    const auto sentiment = parseSentiment(job.value(QLatin1StringView("sentiment")));
    if (!sentiment) {
        return std::nullopt;
    }
    RecordingSentiment result;
    result.sentiment = *sentiment;
    if (analysis) {
        result.summary = trimmedOrNone(analysis->value(QLatin1StringView("summary")));
    }
    const QJsonValue confidence = job.value(QLatin1StringView("sentiment_confidence"));
    if (!json::isAbsent(confidence) && !confidence.isDouble()) {
        throw json::JsonTypeError("expected a number under \"sentiment_confidence\"");
    }
    return result;
}

std::optional<RecordingAnalysis> RecordingAnalysis::fromJob(const QJsonObject &job)
{
    RecordingAnalysis result;
    result.transcript = trimmedOrNone(job.value(QLatin1StringView("transcript_text")));
    // Read before the sentiment, which needs it for the summary. A job without it can still give a
    // transcript and a sentiment.
    const auto analysis = optionalObject(job, QLatin1StringView("analysis_result"));
    result.sentiment = RecordingSentiment::fromJob(job, analysis);
    if (analysis) {
        const auto performance = optionalObject(*analysis, QLatin1StringView("agent_performance"));
        if (performance) {
            const QJsonValue score = performance->value(QLatin1StringView("score"));
            // A missing or non-numeric score leaves qaScore unset instead of 0, since 0 would show
            // as a real result.
            if (score.isDouble()) {
                result.qaScore = json::looseInt(score);
            }
        }
        result.customerSatisfaction = trimmedOrNone(analysis->value(QLatin1StringView("customer_satisfaction")));
        result.callOutcome = trimmedOrNone(analysis->value(QLatin1StringView("call_outcome")));
        QJsonValue topics = analysis->value(QLatin1StringView("key_topics"));
        // The second key is used only when the first is absent. A "key_topics" that is present but
        // an empty array stays empty and does not fall back to "topics".
        if (json::isAbsent(topics)) {
            topics = analysis->value(QLatin1StringView("topics"));
        }
        result.keyTopics = textList(topics);
        result.actionItems = textList(analysis->value(QLatin1StringView("action_items")));
        result.agentRecommendations = textList(analysis->value(QLatin1StringView("agent_recommendations")));
        result.customerHandlingTips = textList(analysis->value(QLatin1StringView("customer_handling_tips")));
    }
    // A job whose only content is a summary ends here as none: without a sentiment word the
    // summary was never stored, and no other field is set.
    if (result.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

bool RecordingAnalysis::hasCoaching() const
{
    return !agentRecommendations.isEmpty() || !customerHandlingTips.isEmpty();
}

bool RecordingAnalysis::hasQa() const
{
    // The optionals are tested for presence, not value, so a score of 0 still counts as something
    // to show.
    return qaScore || callOutcome || customerSatisfaction || !keyTopics.isEmpty() || !actionItems.isEmpty()
        || hasCoaching();
}

bool RecordingAnalysis::hasTranscript() const
{
    return transcript && !transcript->isEmpty();
}

bool RecordingAnalysis::isEmpty() const
{
    // Coaching lists are covered through hasQa, which includes hasCoaching. A new field must be
    // added to one of these checks, or fromJob will discard a job that carries only that field.
    return !transcript && !sentiment && !hasQa();
}

} // namespace tervanis
