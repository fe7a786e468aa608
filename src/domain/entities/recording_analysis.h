#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

enum class Sentiment { positive, neutral, negative };

QString toText(Sentiment sentiment); // "Sentiment.<name>"

struct RecordingSentiment
{
    Sentiment sentiment = Sentiment::neutral;
    std::optional<QString> summary;

    // None unless the job's sentiment is one of the three known words. Throws json::JsonTypeError when the
    // confidence is present but not a number.
    static std::optional<RecordingSentiment> fromJob(
        const QJsonObject &job, const std::optional<QJsonObject> &analysis);
};

// The AI analysis of one recording, read from a completed transcription job.
struct RecordingAnalysis
{
    std::optional<QString> transcript;
    std::optional<RecordingSentiment> sentiment;
    std::optional<qint64> qaScore;
    std::optional<QString> customerSatisfaction;
    std::optional<QString> callOutcome;
    QStringList keyTopics;
    QStringList actionItems;
    QStringList agentRecommendations;
    QStringList customerHandlingTips;

    // None for a job that carries nothing to show. Throws json::JsonTypeError when the analysis or the agent
    // performance is present but not an object.
    static std::optional<RecordingAnalysis> fromJob(const QJsonObject &job);

    bool hasCoaching() const;
    bool hasQa() const;
    bool hasTranscript() const;
    bool isEmpty() const;
};

} // namespace tervanis
