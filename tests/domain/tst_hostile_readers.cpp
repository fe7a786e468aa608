/*
 * Feeds damaged and badly typed JSON to the record readers and fails if one throws anything but
 * the permitted refusal. A table pairs each reader with the keys it is tried on and a function
 * that reads one object. One test runs whole hostile documents through the full table, the other
 * puts hostile values under each reader's own keys. Both go through the same exception check,
 * which turns a fault into a message naming the reader. A last test pins the exact results for
 * numbers beyond 64 bits.
 */
#include <QTest>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include "data/models/pbx_records.h"
#include "data/models/session_record.h"
#include "domain/entities/call_recording.h"
#include "domain/entities/crm_directory_contact.h"
#include "domain/entities/crm_entities.h"
#include "domain/entities/crm_pipeline.h"
#include "domain/entities/json_read.h"
#include "domain/entities/live_call_ai.h"
#include "domain/entities/phone_callback.h"
#include "domain/entities/recording_analysis.h"
#include "domain/entities/voicemail_message.h"
#include "support/hostile_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace tervanis;

namespace {

// One row of the reader table: a label, the keys worth attacking and the call that does the
// reading. Results are thrown away, since these tests ask only whether the call ends without an
// unexpected exception.
struct Reader
{
    // Goes into the failure text, which is the only hint as to which reader broke.
    const char *name;
    // Hostile values are placed under these names, so a key missing here is reached only by the
    // whole-document test.
    QStringList keys;
    // Reads one object and touches every derived value, so a fault in a label or a test shows up too.
    std::function<void(const QJsonObject &)> read;
};

// Builds the table afresh on each call. A new record type needs a row here to be covered by either
// hostile-input test, with its keys spelled as the reader looks them up.
QList<Reader> readers()
{
    return {
        {"CrmDirectoryContact",
            {"id", "contact_id", "uuid", "first_name", "last_name", "email", "phone", "phone_number", "mobile",
                "company", "company_name", "job_title", "is_vip", "lifetime_value", "is_favorite"},
            [](const QJsonObject &json) {
                const auto contact = CrmDirectoryContact::fromJson(json);
                contact.fullName();
                contact.initials();
                contact.valueLabel();
            }},
        {"Deal", {"id", "title", "value", "currency", "status"},
            [](const QJsonObject &json) { Deal::fromJson(json).isOpen(); }},
        {"Ticket", {"id", "ticket_number", "subject", "status", "priority"},
            [](const QJsonObject &json) { Ticket::fromJson(json).isOpen(); }},
        {"Activity", {"id", "type", "subject", "body", "is_completed"},
            [](const QJsonObject &json) { Activity::fromJson(json); }},
        {"Pipeline", {"id", "name", "sort_order"}, [](const QJsonObject &json) { Pipeline::fromJson(json); }},
        {"PipelineStage", {"id", "name", "sort_order", "color"},
            [](const QJsonObject &json) { PipelineStage::fromJson(json).colorValue(); }},
        {"KanbanDeal", {"id", "title", "value", "currency", "status", "stage_id"},
            [](const QJsonObject &json) { KanbanDeal::fromJson(json).valueLabel(); }},
        {"PhoneCallback",
            {"id", "callback_number", "number", "name", "caller_id_name", "status", "scheduled_at", "attempt_count",
                "max_attempts"},
            [](const QJsonObject &json) {
                const auto callback = PhoneCallback::fromJson(json);
                callback.isPending();
                callback.whenLabel();
            }},
        {"VoicemailMessage",
            {"id", "msg_id", "voicemail_box_id", "box_id", "caller_name", "caller_number", "callerid", "duration",
                "origtime", "created_at", "is_read", "recording_path"},
            [](const QJsonObject &json) {
                const auto message = VoicemailMessage::fromJson(json);
                message.durationLabel();
                message.displayName();
            }},
        {"CallRecording",
            {"id", "uniqueid", "unique_id", "call_id", "recording_id", "duration", "format", "transcription_status"},
            [](const QJsonObject &json) { CallRecording::fromJson(json); }},
        {"RecordingAnalysis", {"transcript_text", "analysis_result", "sentiment", "sentiment_confidence"},
            [](const QJsonObject &json) {
                const auto analysis = RecordingAnalysis::fromJob(json);
                // The result can be empty, so it is tested before the members are called.
                if (analysis) {
                    analysis->hasQa();
                    analysis->hasTranscript();
                }
                // The same hostile values one level down, inside the analysis object.
                RecordingAnalysis::fromJob(QJsonObject {{QStringLiteral("analysis_result"), json}});
            }},
        {"LiveCallAi", {"speaker", "sentiment"},
            [](const QJsonObject &json) {
                // These two functions take a single value instead of an object. A missing key
                // hands them an undefined value, which they must cope with as well.
                TranscriptSegment::speakerFrom(json.value(QStringLiteral("speaker")));
                sentimentFrom(json.value(QStringLiteral("sentiment")));
            }},
        {"StoredSession",
            {"userId", "email", "fullName", "roleCode", "permissions", "channelCodes", "channels", "tenant", "tokens",
                "extension"},
            [](const QJsonObject &json) {
                // Give the record a refresh token so the reader goes past its first check.
                QJsonObject record = json;
                // A tokens value that is already an object stays as it came, so hostile content
                // inside it is kept; anything else, including a missing key, is replaced by an
                // object holding just a refresh token.
                if (!record.value(QStringLiteral("tokens")).isObject()) {
                    record.insert(
                        QStringLiteral("tokens"), QJsonObject {{QStringLiteral("refreshToken"), QStringLiteral("r")}});
                }
                sessionFromJson(json);
                const Session session = sessionFromJson(record);
                session.messagingChannels();
                SessionRbac::can(session, QStringLiteral("x"));
                // Writing the session back out checks that whatever the reader let through can
                // also be serialised.
                QJsonDocument(sessionToJson(session)).toJson();
            }},
        {"StoredSessionParts",
            {"accessToken", "refreshToken", "expiresAt", "code", "name", "colorValue", "isActive", "sipPassword"},
            [](const QJsonObject &json) {
                // Here the hostile object takes the place of the nested parts rather than the
                // whole record. The refresh token is overwritten with a valid text, so a bad value
                // under that key reaches the channel, extension and tenant readers but not the
                // token reader.
                QJsonObject tokens = json;
                tokens.insert(QStringLiteral("refreshToken"), QStringLiteral("r"));
                sessionFromJson(
                    QJsonObject {{QStringLiteral("tokens"), tokens}, {QStringLiteral("channels"), QJsonArray {json}},
                        {QStringLiteral("extension"), json}, {QStringLiteral("tenant"), json}});
            }},
        {"CdrDto",
            {"id", "uniqueid", "unique_id", "src", "source", "dst", "destination", "source_extension_id",
                "source_display_name", "caller_id_name", "dest_display_name", "disposition", "duration", "billsec",
                "start", "call_date", "created_at"},
            [](const QJsonObject &json) { CdrDto::fromJson(json).toRecentCall(QStringLiteral("e")); }},
        {"ExtensionDto",
            {"id", "extension", "caller_id_name", "caller_id_number", "display_name", "branch_name", "user_name",
                "is_active", "registration_status"},
            [](const QJsonObject &json) { ExtensionDto::fromJson(json).toContact(0).initials(); }},
        {"QueueStatsDto",
            {"queue_id", "queue_name", "currently_waiting", "longest_wait_seconds", "avg_wait_time_seconds",
                "agents_available", "agents_total", "service_level_percentage"},
            [](const QJsonObject &json) { QueueStatsDto::fromJson(json).toQueue(0); }},
        {"CrmContactDto", {"id", "first_name", "last_name", "email", "job_title", "is_vip", "lifetime_value"},
            [](const QJsonObject &json) { CrmContactDto::fromJson(json).toCrmCard(); }},
    };
}

// Objects a repository would hand to a reader: the document itself, its "data" and the objects of its lists.
QList<QJsonObject> objectsIn(const QJsonDocument &document)
{
    // Order is outer object first, then "data", then list elements. A document such as {"data":
    // [{}, 5]} gives two objects: the document and the empty element, while 5 is skipped.
    QList<QJsonObject> objects;
    QJsonArray list;
    if (document.isObject()) {
        objects.append(document.object());
        const QJsonValue data = document.object().value(QStringLiteral("data"));
        if (data.isObject()) {
            objects.append(data.toObject());
        }
        // toArray gives an empty array when the value is missing or of another type, so no check
        // is needed before the loop below.
        list = data.toArray();
    } else if (document.isArray()) {
        list = document.array();
    }
    // The const view keeps the loop from detaching the shared array.
    for (const QJsonValue element : std::as_const(list)) {
        if (element.isObject()) {
            objects.append(element.toObject());
        }
    }
    // Bytes that do not parse, or a list without objects, would otherwise give the readers nothing
    // to do. The empty object makes each of them run once with all its keys absent.
    if (objects.isEmpty()) {
        objects.append(QJsonObject());
    }
    return objects;
}

// Runs a reader and tells whether it refused the input; any other exception is a fault.
bool survives(const Reader &reader, const QJsonObject &input, QString *failure)
{
    // A refusal ends in true just like a completed read, so the result does not tell the two
    // apart. Its handler has to stay first: if the refusal type derives from std::exception, the
    // next handler would otherwise report it as a fault.
    try {
        reader.read(input);
    } catch (const json::JsonReadError &) {
        // A refusal the record's rules allow.
    } catch (const std::exception &error) {
        *failure = QStringLiteral("%1 threw %2").arg(QLatin1String(reader.name), QString::fromUtf8(error.what()));
        return false;
    } catch (...) {
        *failure = QStringLiteral("%1 threw an unknown exception").arg(QLatin1String(reader.name));
        return false;
    }
    return true;
}

} // namespace

class TestHostileReaders : public QObject
{
    Q_OBJECT
private slots:
    void everyReaderSurvivesHostileDocuments()
    {
        const QList<QByteArray> documents = test::hostileJsonDocuments();
        // Guards against a helper that returns few or no documents, in which case the loops below
        // would pass without testing much.
        QVERIFY(documents.size() > 20);
        const QList<Reader> all = readers();
        int reads = 0;
        for (const QByteArray &bytes : documents) {
            QJsonParseError error {};
            // Broken bytes are not skipped: fromJson then returns a null document, which objectsIn
            // turns into one empty object.
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            for (const QJsonObject &object : objectsIn(document)) {
                for (const Reader &reader : all) {
                    QString failure;
                    QVERIFY2(survives(reader, object, &failure), qPrintable(failure));
                    ++reads;
                }
            }
        }
        // With the 18 readers of the table, passing 1000 takes at least 56 objects (56 x 18 =
        // 1008), so the documents must hold many nested objects and not just one each. Removing
        // readers or documents can trip this limit.
        QVERIFY(reads > 1000);
    }

    void everyReaderSurvivesHostileValuesUnderItsKeys()
    {
        for (const Reader &reader : readers()) {
            // The objects are made from this reader's own keys, so the bad values land on fields
            // it looks up instead of being ignored as unknown names.
            for (const QJsonObject &object : test::hostileObjectsFor(reader.keys)) {
                QString failure;
                QVERIFY2(survives(reader, object, &failure), qPrintable(failure));
            }
        }
    }

    // Numbers far outside 64 bits saturate instead of wrapping into nonsense or undefined behaviour.
    void hugeNumbersSaturate()
    {
        // One object serves three readers; each takes its own key from it.
        const QJsonObject huge {{QStringLiteral("ticket_number"), 1e300}, {QStringLiteral("sort_order"), -1e300},
            {QStringLiteral("value"), 1e300}};
        // Converting a double this large straight to qint64 is undefined behaviour in C++, so the
        // reader has to clamp before it converts.
        QCOMPARE(Ticket::fromJson(huge).ticketNumber, std::numeric_limits<qint64>::max());
        QCOMPARE(Pipeline::fromJson(huge).sortOrder, std::numeric_limits<qint64>::min());
        // The amount is clamped to the largest 64-bit integer before it is grouped by thousands.
        // Only the start is compared, which leaves open what follows the digits.
        QVERIFY(KanbanDeal::fromJson(huge).valueLabel().startsWith(QStringLiteral("$9,223,372,036,854,775,807")));
        // The literal is 2^53 + 1, which a double cannot hold, so it is already rounded to the
        // even neighbour before json::text sees it.
        QCOMPARE(json::text(QJsonValue(9007199254740993.0)), QStringLiteral("9007199254740992"));
        // 1e20 does not fit 64 bits and stays a real, so it is written in plain digits with a
        // closing ".0".
        QCOMPARE(json::text(QJsonDocument::fromJson("[1e20, 2.5]").array().at(0)),
            QStringLiteral("100000000000000000000.0"));
        QCOMPARE(json::text(QJsonDocument::fromJson("[1e20, 2.5]").array().at(1)), QStringLiteral("2.5"));
        // Fits 64 bits, so it is written as an integer with no ".0".
        QCOMPARE(
            json::text(QJsonDocument::fromJson("[12345678901234]").array().at(0)), QStringLiteral("12345678901234"));
    }
};

QTEST_GUILESS_MAIN(TestHostileReaders)
#include "tst_hostile_readers.moc"
