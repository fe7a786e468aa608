#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervanis {

struct AiSuggestion
{
    QString text;
    double confidence = 0;

    static AiSuggestion fromJson(const QJsonObject &map);
};

struct AiSentiment
{
    double score = 0;
    QString label = QStringLiteral("neutral");
    QStringList emotions;
    QString trend = QStringLiteral("stable");

    // Throws json::JsonFormatError when "emotions" is present and not a list.
    static AiSentiment fromJson(const QJsonObject &map);
};

struct AiKbArticle
{
    QString title;
    QString excerpt;
    double relevanceScore = 0;

    static AiKbArticle fromJson(const QJsonObject &map);
};

// What the AI side panel shows for an open conversation.
struct AiInsights
{
    QList<AiSuggestion> suggestions;
    std::optional<AiSentiment> sentiment;
    QList<AiKbArticle> articles;

    bool isEmpty() const { return suggestions.isEmpty() && !sentiment && articles.isEmpty(); }
};

// The hand-over summary shown when a conversation is transferred.
struct AiTransferSummary
{
    QString summary;
    QStringList topics;
    QString sentiment;
    QStringList keyFacts;

    static AiTransferSummary fromJson(const QJsonObject &map);
};

} // namespace tervanis
