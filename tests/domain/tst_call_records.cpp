/*
 * Checks how call-related entities (callbacks, voicemail, recordings, their analysis and live call
 * state) are built from server JSON. Most cases are table rows whose text goes through object()
 * into a fromJson() reader, after which fields and labels are compared. The expected labels depend
 * on the time zone that initTestCase() sets before the other tests run. Together the rows fix
 * which key wins, what counts as absent, and which wrong types are tolerated or refused.
 */
#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "domain/entities/call_recording.h"
#include "domain/entities/json_read.h"
#include "domain/entities/live_call_ai.h"
#include "domain/entities/phone_callback.h"
#include "domain/entities/recording_analysis.h"
#include "domain/entities/voicemail_message.h"

#include <QJsonDocument>

using namespace tervanis;

namespace {

// Text that doesn't parse gives an empty object without complaint, so a typing error in a row
// behaves as if all its keys were absent.
QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class TestCallRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Voicemail labels are local time; pin the zone so the expected labels hold on any machine.
        qputenv("TZ", "America/Mexico_City");
        // Makes the C library take up the changed TZ at once.
        tzset();
    }

    // Without scheduled_at the label is "Sin programar". A missing status, "scheduled" and
    // "calling" count as pending; "done" does not.
    void callback_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("when");
        QTest::newRow("no status is pending")
            << R"({"id": 1, "callback_number": "555", "number": "666", "caller_id_name": "Ana"})"
            << "555"
            << "Ana" << true << "Sin programar";
        // Null counts as absent, so the next key is used, and its number 777 becomes text.
        QTest::newRow("null first key falls back")
            << R"({"callback_number": null, "number": 777, "name": null, "caller_id_name": "B", "status": "done"})"
            << "777"
            << "B" << false << "Sin programar";
        // An empty text is a value and ends the search, so neither "666" nor "B" is used.
        QTest::newRow("empty first key does not fall back")
            << R"({"callback_number": "", "number": "666", "name": "", "caller_id_name": "B"})"
            << ""
            << "" << true << "Sin programar";
        // Mexico City is UTC-6 all year.
        QTest::newRow("a UTC time is shown in local time")
            << R"({"status": "scheduled", "scheduled_at": "2024-03-15T14:30:00.000Z"})"
            << ""
            << "" << true << "15/03 08:30";
        // 01:30 at +02:00 is 23:30 UTC on the day before, and six hours less gives 17:30 on the
        // 15th.
        QTest::newRow("an offset is shown in local time")
            << R"({"status": "scheduled", "scheduled_at": "2024-03-16T01:30:00+02:00"})"
            << ""
            << "" << true << "15/03 17:30";
        // With no zone the time is taken as local already, so nothing is shifted.
        QTest::newRow("a time without zone is shown as written")
            << R"({"status": "scheduled", "scheduled_at": "2024-03-15T14:30:00"})"
            << ""
            << "" << true << "15/03 14:30";
        QTest::newRow("date only is shown unchanged") << R"({"status": "calling", "scheduled_at": "2024-03-15"})"
                                                      << ""
                                                      << "" << true << "2024-03-15";
        // The date part can't be read, so the label falls back to the text after the "T".
        QTest::newRow("odd date keeps the time") << R"({"scheduled_at": "15.03.2024T09:05"})"
                                                 << ""
                                                 << "" << true << "09:05";
    }
    void callback()
    {
        QFETCH(QString, json);
        const PhoneCallback callback = PhoneCallback::fromJson(object(json));
        QTEST(callback.number, "number");
        QTEST(callback.name, "name");
        QTEST(callback.isPending(), "pending");
        QTEST(callback.whenLabel(), "when");
    }

    // Counts and durations must be JSON numbers. Text or an object is refused, null reads as 0,
    // and a fraction is cut off, not rounded: 2.9 gives 2.
    void countsMustBeNumbers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("refused");
        QTest::newRow("callback count as text") << R"({"kind": "callback", "attempt_count": "2"})" << true;
        QTest::newRow("callback count real") << R"({"kind": "callback", "max_attempts": 2.9})" << false;
        QTest::newRow("voicemail duration as text") << R"({"kind": "voicemail", "duration": "10"})" << true;
        QTest::newRow("recording duration null") << R"({"kind": "recording", "duration": null})" << false;
        QTest::newRow("recording duration object") << R"({"kind": "recording", "duration": {}})" << true;
    }
    void countsMustBeNumbers()
    {
        QFETCH(QString, json);
        QFETCH(bool, refused);
        const QJsonObject input = object(json);
        // "kind" picks the reader for the row.
        const QString kind = input.value(QStringLiteral("kind")).toString();
        bool threw = false;
        // Only JsonTypeError counts as a refusal; another exception would leave the function and
        // fail the test. The comparisons inside run when nothing was thrown, so they matter for
        // the accepted rows.
        try {
            if (kind == QLatin1String("callback")) {
                QCOMPARE(PhoneCallback::fromJson(input).maxAttempts, 2);
            } else if (kind == QLatin1String("voicemail")) {
                VoicemailMessage::fromJson(input);
            } else {
                QCOMPARE(CallRecording::fromJson(input).duration, 0);
            }
        } catch (const json::JsonTypeError &) {
            threw = true;
        }
        // Also catches the opposite mistake, a row that should have been refused but was read
        // without an exception.
        QCOMPARE(threw, refused);
    }

    void voicemail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("timeLabel");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("unknownCaller");
        QTest::addColumn<bool>("unheard");
        // 1710513000 is 2024-03-15 14:30 UTC, 08:30 in Mexico City.
        QTest::newRow("epoch origtime") << R"({"origtime": 1710513000.9, "caller_name": "Ana", "is_read": true})"
                                        << "15/03 08:30"
                                        << "Ana" << false << false;
        // Zero means that no time was given, so created_at is used. With no caller name the label
        // shows the caller id, and the caller still counts as unknown.
        QTest::newRow("origtime 0 uses created_at")
            << R"({"origtime": 0, "created_at": "2024-03-15T14:30:00Z", "callerid": "555"})"
            << "15/03 08:30"
            << "555" << true << true;
        // A text is not accepted as origtime even though it holds digits. The created_at value has
        // no zone and is shown as it stands.
        QTest::newRow("origtime as text uses created_at")
            << R"({"origtime": "1710513000", "created_at": "2024-03-15 10:00:00"})"
            << "15/03 10:00"
            << "" << true << true;
        QTest::newRow("date alone is midnight local") << R"({"created_at": "2024-03-15"})"
                                                      << "15/03 00:00"
                                                      << "" << true << true;
        // A name of blanks counts as no name, so the number is shown instead.
        QTest::newRow("neither gives no label") << R"({"caller_name": "  ", "caller_number": "777"})"
                                                << ""
                                                << "777" << true << true;
        // 0.5 is not zero and so is used, cut to second 0. That is midnight UTC on 1 January 1970,
        // which is 18:00 on 31 December in this zone.
        QTest::newRow("origtime below one second is the epoch") << R"({"origtime": 0.5})"
                                                                << "31/12 18:00"
                                                                << "" << true << true;
        // Far outside the range of dates. With no created_at to turn to, the label stays empty
        // instead of showing a nonsense date.
        QTest::newRow("absurd origtime is ignored") << R"({"origtime": 1e300})"
                                                    << ""
                                                    << "" << true << true;
        // Only a JSON true marks a message as heard. The name keeps its blanks, which are ignored
        // when deciding whether it is empty.
        QTest::newRow("is_read as text stays unheard") << R"({"is_read": "true", "caller_name": " Bo "})"
                                                       << ""
                                                       << " Bo " << false << true;
    }
    void voicemail()
    {
        QFETCH(QString, json);
        const VoicemailMessage message = VoicemailMessage::fromJson(object(json));
        QTEST(message.timeLabel, "timeLabel");
        QTEST(message.displayName(), "displayName");
        QTEST(message.unknownCaller(), "unknownCaller");
        QTEST(message.unheard, "unheard");
    }

    // Covers the alternative keys: msg_id fills the id, and box_id is used because
    // voicemail_box_id is null. 75.8 seconds are cut to 75, shown as 1:15.
    void voicemailKeys()
    {
        const auto message = VoicemailMessage::fromJson(
            object(R"({"msg_id": "m1", "box_id": 3, "voicemail_box_id": null, "duration": 75.8})"));
        QCOMPARE(message.id, QStringLiteral("m1"));
        QCOMPARE(message.boxId, QStringLiteral("3"));
        QCOMPARE(message.duration, 75);
        QCOMPARE(message.durationLabel(), QStringLiteral("1:15"));
    }

    // The id is taken from uniqueid, then call_id, then recording_id, with nulls passed over. An
    // empty format is the same as no format.
    void recording_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("callId");
        QTest::addColumn<bool>("hasFormat");
        QTest::newRow("uniqueid first") << R"({"uniqueid": "u", "call_id": "c", "format": "wav"})"
                                        << "u" << true;
        QTest::newRow("call_id after nulls") << R"({"uniqueid": null, "call_id": 99, "format": ""})"
                                             << "99" << false;
        QTest::newRow("recording_id last") << R"({"recording_id": "r"})"
                                           << "r" << false;
    }
    void recording()
    {
        QFETCH(QString, json);
        const CallRecording recording = CallRecording::fromJson(object(json));
        QTEST(recording.callId, "callId");
        QTEST(recording.format.has_value(), "hasFormat");
    }

    void analysisFromJob()
    {
        // This sentiment with neither transcript nor analysis gives no result at all, so callers
        // must test the return value before using it.
        QVERIFY(!RecordingAnalysis::fromJob(object(R"({"sentiment": "Mixed"})")));

        // The same sentiment with a transcript does give a result. "Mixed" is not a known
        // sentiment, so that field stays unset, and the transcript loses its outer blanks.
        const auto transcriptOnly
            = RecordingAnalysis::fromJob(object(R"({"sentiment": "Mixed", "transcript_text": "  hola  "})"));
        QVERIFY(transcriptOnly);
        QCOMPARE(*transcriptOnly->transcript, QStringLiteral("hola"));
        QVERIFY(!transcriptOnly->sentiment);
        QVERIFY(transcriptOnly->hasTranscript());
        QVERIFY(!transcriptOnly->hasQa());

        // One object with many irregular values: the sentiment is matched regardless of case, 87.6
        // is cut to 87, and summary and satisfaction are trimmed. Of the topics, the blank one and
        // the null are dropped and 3 becomes text. The action items are a text instead of a list
        // and read as empty, while the handling tips keep their leading blanks.
        const auto full = RecordingAnalysis::fromJob(object(R"({
            "sentiment": "POSITIVE", "sentiment_confidence": 0.9,
            "analysis_result": {"summary": "  Todo bien ", "agent_performance": {"score": 87.6, "feedback": 1},
                                "customer_satisfaction": " alta ", "call_outcome": "resolved",
                                "topics": [" ", "billing", null, 3], "action_items": "call back",
                                "customer_handling_tips": ["  be brief"]}})"));
        // Returns from the test when there is no result, before the lines below dereference it.
        QVERIFY(full);
        QCOMPARE(full->sentiment->sentiment, Sentiment::positive);
        QCOMPARE(*full->sentiment->summary, QStringLiteral("Todo bien"));
        QCOMPARE(*full->qaScore, 87);
        QCOMPARE(*full->customerSatisfaction, QStringLiteral("alta"));
        QCOMPARE(full->keyTopics, (QStringList {"billing", "3"}));
        QCOMPARE(full->actionItems, QStringList());
        QCOMPARE(full->customerHandlingTips, QStringList {"  be brief"});
        QVERIFY(full->hasCoaching());
        QVERIFY(full->hasQa());
        QVERIFY(!full->hasTranscript());

        // key_topics wins over topics whenever it is present, even empty.
        const auto topics = RecordingAnalysis::fromJob(
            object(R"({"analysis_result": {"key_topics": [], "topics": ["x"], "call_outcome": "escalated"}})"));
        QVERIFY(topics);
        QCOMPARE(topics->keyTopics, QStringList());
        QCOMPARE(*topics->callOutcome, QStringLiteral("escalated"));
    }

    // A wrong type for the analysis object, its performance object or the confidence is refused,
    // in contrast to the action items above, where a text is simply read as an empty list.
    void analysisRefusesWrongTypes_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("analysis a text") << R"({"analysis_result": "ok"})";
        QTest::newRow("performance a list") << R"({"analysis_result": {"agent_performance": [1]}})";
        QTest::newRow("confidence a text") << R"({"sentiment": "neutral", "sentiment_confidence": "high"})";
    }
    void analysisRefusesWrongTypes()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, RecordingAnalysis::fromJob(object(json)));
    }

    // Each value goes through both readers, so a row also checks that a speaker word isn't taken
    // for a sentiment and the reverse. Letter case doesn't matter, and a missing value or a number
    // gives unknown without throwing.
    void liveSpeakersAndSentiments_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("speaker");
        QTest::addColumn<int>("sentiment");
        QTest::newRow("Cliente") << QJsonValue("Cliente") << int(TranscriptSpeaker::customer)
                                 << int(CallSentiment::unknown);
        QTest::newRow("LOCAL") << QJsonValue("LOCAL") << int(TranscriptSpeaker::agent) << int(CallSentiment::unknown);
        QTest::newRow("NEUTRO") << QJsonValue("NEUTRO") << int(TranscriptSpeaker::unknown)
                                << int(CallSentiment::neutral);
        QTest::newRow("negativo") << QJsonValue("negativo") << int(TranscriptSpeaker::unknown)
                                  << int(CallSentiment::negative);
        QTest::newRow("no value") << QJsonValue() << int(TranscriptSpeaker::unknown) << int(CallSentiment::unknown);
        QTest::newRow("a number") << QJsonValue(1) << int(TranscriptSpeaker::unknown) << int(CallSentiment::unknown);
    }
    void liveSpeakersAndSentiments()
    {
        QFETCH(QJsonValue, value);
        QTEST(int(TranscriptSegment::speakerFrom(value)), "speaker");
        QTEST(int(sentimentFrom(value)), "sentiment");
    }

    void liveStateCopies()
    {
        const LiveCallAi start;
        QVERIFY(start.isEmpty());
        // An argument that is nullopt or left out means "keep what is there". The start state is
        // const and stays as it was; the change is in the returned copy.
        const LiveCallAi withSentiment = start.copyWith(std::nullopt, CallSentiment::positive);
        QVERIFY(!withSentiment.isEmpty());
        QVERIFY(withSentiment.segments.isEmpty());
        // Passes segments alone, so the sentiment set a step earlier must survive.
        const LiveCallAi withLine = withSentiment.copyWith(
            QList<TranscriptSegment> {{TranscriptSpeaker::agent, QStringLiteral("hola"), false}});
        QCOMPARE(withLine.segments.size(), 1);
        QCOMPARE(withLine.sentiment, CallSentiment::positive);
        // The text form is the type name, a dot and the value name.
        QCOMPARE(toText(withLine.sentiment), QStringLiteral("CallSentiment.positive"));
        QCOMPARE(toText(TranscriptSpeaker::customer), QStringLiteral("TranscriptSpeaker.customer"));
        QCOMPARE(toText(Sentiment::negative), QStringLiteral("Sentiment.negative"));
    }
};

// None of these tests needs a window, so the guiless main runs them without a GUI application.
QTEST_GUILESS_MAIN(TestCallRecords)
#include "tst_call_records.moc"
