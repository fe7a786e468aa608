/*
 * Checks how the AI assistant entities read JSON that is incomplete or has unexpected types. Each
 * case parses a small object, passes it to an entity's fromJson() and compares the fields. Scalars
 * are read leniently with defaults, while some lists of the wrong type are refused with an
 * exception.
 */
#include <QTest>

#include "domain/entities/ai_assistant.h"
#include "domain/entities/json_read.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestAiAssistant : public QObject
{
    Q_OBJECT
private slots:
    // A number counts, also as text with blanks around it. Everything else in the table gives 0.0
    // without throwing, including "inf", which a plain text-to-double conversion could accept.
    void confidence_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("confidence");
        QTest::newRow("number") << QByteArray(R"({"confidence": 0.75})") << 0.75;
        QTest::newRow("numeric text") << QByteArray(R"({"confidence": "0.8"})") << 0.8;
        QTest::newRow("numeric text with blanks") << QByteArray(R"({"confidence": " 0.8 "})") << 0.8;
        QTest::newRow("word") << QByteArray(R"({"confidence": "high"})") << 0.0;
        QTest::newRow("absent") << QByteArray("{}") << 0.0;
        QTest::newRow("null") << QByteArray(R"({"confidence": null})") << 0.0;
        QTest::newRow("list") << QByteArray(R"({"confidence": [0.5]})") << 0.0;
        QTest::newRow("infinity text is no number") << QByteArray(R"({"confidence": "inf"})") << 0.0;
    }
    void confidence()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, confidence);
        QCOMPARE(AiSuggestion::fromJson(jsonObject(json)).confidence, confidence);
    }

    void sentimentDefaultsAndEmotions()
    {
        const auto bare = AiSentiment::fromJson(jsonObject(R"({"score": -0.4})"));
        QCOMPARE(bare.score, -0.4);
        QCOMPARE(bare.label, QStringLiteral("neutral"));
        QVERIFY(bare.emotions.isEmpty());
        QCOMPARE(bare.trend, QStringLiteral("stable"));

        const auto mixed = AiSentiment::fromJson(jsonObject(R"({"emotions": ["anger", "", 5], "emotions_x": 1})"));
        // The empty entry is dropped and the number 5 becomes text.
        QCOMPARE(mixed.emotions, (QStringList {u"anger"_qs, u"5"_qs}));
        QVERIFY(AiSentiment::fromJson(jsonObject(R"({"emotions": null})")).emotions.isEmpty());
        // Null counts as absent, but a text or an object in place of the list is an error.
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, AiSentiment::fromJson(jsonObject(R"({"emotions": "anger"})")));
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, AiSentiment::fromJson(jsonObject(R"({"emotions": {}})")));
    }

    void articlesAndSummary()
    {
        const auto article = AiKbArticle::fromJson(jsonObject(R"({"title": 1, "relevance_score": "0.5"})"));
        QCOMPARE(article.title, QStringLiteral("1"));
        QCOMPARE(article.relevanceScore, 0.5);

        const auto summary = AiTransferSummary::fromJson(
            jsonObject(R"({"summary": "S", "topics": ["a", "", 2], "key_facts_extracted": "not a list"})"));
        QCOMPARE(summary.topics, (QStringList {u"a"_qs, u"2"_qs}));
        // Unlike emotions above, a text here is read as an empty list and doesn't throw.
        QVERIFY(summary.keyFacts.isEmpty());
        QCOMPARE(summary.sentiment, QString());
    }

    void insightsEmptiness()
    {
        QVERIFY(AiInsights {}.isEmpty());
        // One entry is enough, even a default-constructed one: presence counts, not content.
        QVERIFY(!AiInsights {.suggestions = {AiSuggestion {}}}.isEmpty());
        QVERIFY(!AiInsights {.sentiment = AiSentiment {}}.isEmpty());
        QVERIFY(!AiInsights {.articles = {AiKbArticle {}}}.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAiAssistant)
#include "tst_ai_assistant.moc"
