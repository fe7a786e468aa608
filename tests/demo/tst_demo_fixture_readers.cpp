#include <QTest>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "data/repositories/agent_repository.h"
#include "data/repositories/api_call_recordings_repository.h"
#include "data/repositories/api_callback_repository.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/api_email_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "data/repositories/api_recents_repository.h"
#include "data/repositories/api_sms_repository.h"
#include "data/repositories/api_voicemail_repository.h"
#include "data/repositories/repository_support.h"
#include "data/repositories/supervisor_repository.h"
#include "domain/entities/chat_room.h"
#include "kit/http/http_client.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

// Field texts of the records the product reads, joined, so that two reads can be compared.
QString piece(const QString &text)
{
    // The quotes keep a text apart from other values that print alike: the text 3 gives "3" while
    // the number gives 3, and an empty text still differs from a missing optional, which prints
    // none.
    return QLatin1Char('"') + text + QLatin1Char('"');
}
QString piece(qint64 number)
{
    return QString::number(number);
}
QString piece(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}
QString piece(double number)
{
    // Twelve significant digits hide rounding noise but keep the changes tried below visible: 0.05
    // raised by 7 prints as 7.05.
    return QString::number(number, 'g', 12);
}
QString piece(const QStringList &texts)
{
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}
QString piece(const QDateTime &time)
{
    // Milliseconds are kept so that small shifts show. An invalid time prints as an empty text,
    // which differs from the none of an unset optional.
    return time.toString(Qt::ISODateWithMs);
}
QString piece(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
template<typename T>
QString piece(const std::optional<T> &value)
{
    // The overloads for plain values must stay above this template: numbers and flags bring no
    // namespace of their own, so only overloads already declared here are found for them.
    return value ? piece(*value) : QStringLiteral("none");
}
template<typename... F>
QString fields(const F &...values)
{
    // The braces evaluate the values from left to right, so the order of the arguments is the
    // order in the text: a text a, the number 2 and an unset optional give "a"|2|none.
    return QStringList {piece(values)...}.join(QLatin1Char('|'));
}

// The members named in a describe overload are the ones the test can see. If the product starts to
// read another key into a new member, that member must be added here, or the key is reported as
// ignored.
QString describe(const EmailMessage &m)
{
    QStringList attachments;
    for (const EmailInboxAttachment &a : m.attachments) {
        attachments.append(fields(a.id, a.index, a.filename, a.size, a.contentType));
    }
    return fields(m.id, m.fromEmail, m.fromName, m.toEmails, m.subject, m.bodyHtml, m.bodyText, m.hasAttachments,
        attachments, m.isRead, m.date);
}
QString describe(const EmailServer &s)
{
    return fields(s.id, s.name, s.fromEmail, s.isDefault);
}
QString describe(const SmsMessage &m)
{
    return fields(m.id, m.phoneNumber, m.message, m.status, m.segmentCount, m.cost, m.sentAt);
}
QString describe(const SmsTemplate &t)
{
    return fields(t.name, t.content, t.category, t.isActive);
}
QString describe(const RecentCall &c)
{
    // The cast makes the direction a qint64, for which piece has an exact overload.
    return fields(c.id, qint64(c.direction), c.timeLabel, c.name, c.duration, c.uniqueId, c.number, c.rawStart);
}
QString describe(const CallRecording &r)
{
    return fields(r.id, r.callId, r.duration, r.format);
}
QString describe(const VoicemailMessage &m)
{
    return fields(m.id, m.boxId, m.callerName, m.callerNumber, m.duration, m.timeLabel, m.unheard);
}
QString describe(const ConvMessage &m)
{
    return fields(
        m.id, m.content, m.type, m.senderName, m.senderType, m.time, m.isInternal, m.mediaUrl, m.senderId, m.status);
}
QString describe(const AgentConversation &c)
{
    return fields(c.id, c.channel, c.status, c.customerId, c.customerName, c.customerIdentifier, c.assignedAgentName,
        c.priority, c.slaBreached, c.startedAt, c.originId, c.channelId, c.metadata, c.assignedTeamId);
}
QString describe(const ChatRoom &r)
{
    return fields(
        r.id, r.title, r.type, r.membersCount, r.unreadCount, r.lastMessagePreview, r.lastMessageAt, r.peerId);
}
QString describe(const SupActiveCall &c)
{
    return fields(
        c.id, c.channel, c.status, c.customerName, c.customerIdentifier, c.waitSeconds, c.durationSeconds, c.direction);
}
QString describe(const PhoneCallback &c)
{
    return fields(c.id, c.number, c.name, c.status, c.scheduledAt, c.attemptCount, c.maxAttempts);
}
QString describe(const HistoryPage &page)
{
    // The total comes first, so a page whose count changes differs even when its items stay the
    // same.
    QStringList out {QString::number(page.total)};
    for (const AgentConversation &c : page.items) {
        out.append(describe(c));
    }
    return out.join(QLatin1Char('\n'));
}
// Joins the text of the elements, one to a line and in list order, so a changed order also counts
// as a difference. An empty list gives an empty text, which the test rejects as a baseline. The
// overloads for the element types must be declared above this template to be found by it.
template<typename T>
QString describe(const QList<T> &list)
{
    QStringList out;
    for (const T &item : list) {
        out.append(describe(item));
    }
    return out.join(QLatin1Char('\n'));
}
template<typename A, typename B>
QString describe(const std::pair<A, B> &pair)
{
    // Serves reads that return a list together with a number, such as myMessages.
    return describe(pair.first) + QLatin1Char('\n') + piece(pair.second);
}
QString describe(const QString &text)
{
    return piece(text);
}
// This plain overload wins over the QList template for a list of texts, so the result is one
// bracketed line.
QString describe(const QStringList &texts)
{
    return piece(texts);
}

// What the product made of an answer, or the failure it met.
template<typename T>
QString readWith(QCoro::Task<T> task)
{
    // A failed read becomes a marker text instead of stopping the test. A change that makes the
    // repository reject the answer therefore differs from a good baseline and counts as proof that
    // the key is read.
    const auto outcome = waitForTask(std::move(task));
    return outcome.value ? describe(*outcome.value) : QStringLiteral("<failed>");
}

// One answer of the demo platform and the product's reader of it.
struct ReaderCase
{
    QString path; // under /api/v1, as the repository asks for it
    kit::HttpQuery query;
    // For example, data then messages means the list found under messages inside the object under
    // data.
    QStringList records; // keys leading to the record list, or to one record
    std::function<QString(std::shared_ptr<kit::HttpClient>)> read;
    // A read that asks for the path more often needs its count in the table, because the altered
    // answer is set up for this many requests.
    int requests = 1; // how often one read asks for the path
};

// The values a key is given in turn; a key whose every change leaves the read unchanged is ignored by the reader.
QList<std::optional<QJsonValue>> changesOf(const QJsonValue &value)
{
    // The empty optional stands for removing the key. Removal and null alone prove little, as a
    // reader often falls back to a default that equals the value sent: a flag of false usually
    // reads as false when it is absent too. The changes by type below cover that case.
    QList<std::optional<QJsonValue>> changes {std::nullopt, QJsonValue(QJsonValue::Null)};
    switch (value.type()) {
    case QJsonValue::String:
        // From "abc" these are "abcx7", an empty text and the number 3, so a reader that only
        // looks at whether the text is empty, or at its type, is caught as well.
        changes << QJsonValue(value.toString() + QStringLiteral("x7")) << QJsonValue(QString()) << QJsonValue(3);
        break;
    case QJsonValue::Double:
        // From 5 these are 12, 0 and a text. For a value of 0 the second change does nothing, but
        // the first still gives 7.
        changes << QJsonValue(value.toDouble() + 7) << QJsonValue(0) << QJsonValue(QStringLiteral("x"));
        break;
    case QJsonValue::Bool:
        changes << QJsonValue(!value.toBool());
        break;
    case QJsonValue::Array:
        // A list that is empty already is only altered by the second of these.
        changes << QJsonValue(QJsonArray {}) << QJsonValue(QJsonArray {QStringLiteral("x7")});
        break;
    case QJsonValue::Object:
        changes << QJsonValue(QJsonObject {});
        break;
    default:
        // A null sample tells nothing about the type the reader expects, so a text, a number and a
        // flag are all tried.
        changes << QJsonValue(QStringLiteral("x7")) << QJsonValue(7) << QJsonValue(true);
        break;
    }
    return changes;
}

QJsonValue at(const QJsonValue &body, const QStringList &keys)
{
    // A key that is absent, or a step into something that is not an object, leads to an undefined
    // value instead of an error; the test then reports that there are no records.
    QJsonValue value = body;
    for (const QString &key : keys) {
        value = value.toObject().value(key);
    }
    return value;
}

// The counterpart of at: returns a copy of the body with the value at the end of the keys replaced
// and all its siblings kept. With the keys data and messages, the outer call replaces data by a
// copy of itself in which the inner call has replaced messages.
QJsonValue withAt(const QJsonValue &body, const QStringList &keys, const QJsonValue &records)
{
    // The end of the recursion, and also the case of a body that is itself the records.
    if (keys.isEmpty()) {
        return records;
    }
    QJsonObject object = body.toObject();
    object.insert(keys.first(), withAt(object.value(keys.first()), keys.mid(1), records));
    return object;
}

// Each record (one object, or the objects of a list) with key changed, or removed when change is none.
QJsonValue changed(const QJsonValue &records, const QString &key, const std::optional<QJsonValue> &change)
{
    const auto apply = [&](QJsonObject record) {
        // A record that lacks the key stays as it was, so the altered answer never gains a key the
        // platform did not send there.
        if (record.contains(key)) {
            if (change) {
                record.insert(key, *change);
            } else {
                record.remove(key);
            }
        }
        return record;
    };
    // The result keeps the shape of the input, one object or a list, because withAt puts it back
    // in the same place.
    if (records.isObject()) {
        return apply(records.toObject());
    }
    QJsonArray out;
    for (const QJsonValue &record : records.toArray()) {
        // Entries that are not objects pass through unaltered, which keeps the length and order of
        // the list.
        out.append(record.isObject() ? QJsonValue(apply(record.toObject())) : record);
    }
    return out;
}

} // namespace

// Every answer the demo platform gives for these records is read through the product's own repositories, and
// each field it sends must count: changing or removing it changes what the product reads. A field under a name
// the product does not read (a wrong fixture, such as a mail's "text" for its body) fails here.
class TestDemoFixtureReaders : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::shared_ptr<kit::HttpClient> m_client;
    // Keyed by the row name shown in the test output. Qt Test calls initTestCase before the data
    // function, so the map is full by the time the rows are made.
    QMap<QString, ReaderCase> m_cases;

    QJsonValue get(const QString &path, const kit::HttpQuery &query)
    {
        // A failed request yields null, in which at finds no records, so the row fails on its
        // first check.
        const auto outcome = waitForTask(api::get(*m_client, path, query));
        return outcome.value ? *outcome.value : QJsonValue();
    }

private slots:
    void initTestCase()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY(m_standIn->start());
        // The demo answers must be in place before the first request, which is made further down
        // in this same function to find a recorded call.
        PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        // The override comes before the client is built, because apiClientOptions() is handed
        // neither the address nor the CA file.
        AppEnv::overrideSettings(settings);
        m_client = std::make_shared<kit::HttpClient>(apiClientOptions());

        using Client = std::shared_ptr<kit::HttpClient>;
        const QString me = QStringLiteral("usr-demo-agent");
        const QString extension = QStringLiteral("ext-demo-1001");
        // The recordings row needs a call the platform knows, so it takes the identifier of the
        // first call listed. It becomes part of that row's path and is also passed to its reader.
        const QString recordedCall
            = at(get("/pbx/cdr", {}), {"cdrs"}).toArray().first().toObject().value("uniqueid").toString();
        // The readers run long after this function has returned, so they capture its local texts
        // by value; a capture by reference would dangle. Both voicemail rows use the same
        // listMessages call, since that one read uses two answers, and each row alters one of
        // them.
        m_cases = {
            {"e-mail inbox",
                {"/email/inbox", {}, {"data", "messages"},
                    [](Client c) { return readWith(ApiEmailRepository(c).inbox()); }}},
            {"e-mail sent",
                {"/email/mailbox/sent", {}, {"data", "messages"},
                    [](Client c) { return readWith(ApiEmailRepository(c).sent()); }}},
            {"e-mail opened",
                {"/email/inbox/m-2", {}, {"data"},
                    [](Client c) { return readWith(ApiEmailRepository(c).message("m-2")); }}},
            {"e-mail accounts",
                {"/email/servers", {}, {"data"}, [](Client c) { return readWith(ApiEmailRepository(c).servers()); }}},
            {"SMS sent",
                {"/sms/messages", {{"limit", "50"}}, {"data"},
                    [](Client c) { return readWith(ApiSmsRepository(c).myMessages(50)); }}},
            {"SMS templates",
                {"/sms/templates", {}, {"data"}, [](Client c) { return readWith(ApiSmsRepository(c).templates()); }}},
            {"call history",
                {"/pbx/cdr", {}, {"cdrs"},
                    [extension](Client c) { return readWith(ApiRecentsRepository(c).listRecents(extension)); }}},
            {"recordings of a call",
                {"/pbx/recordings/call/" + recordedCall, {}, {"data"},
                    [recordedCall](
                        Client c) { return readWith(ApiCallRecordingsRepository(c).forCall(recordedCall)); }}},
            {"voicemail boxes",
                {"/pbx/voicemails", {}, {"boxes"},
                    [extension](Client c) { return readWith(ApiVoicemailRepository(c).listMessages(extension)); }}},
            {"voicemail messages",
                {"/pbx/voicemail/boxes/box-1001/messages", {}, {"messages"},
                    [extension](Client c) { return readWith(ApiVoicemailRepository(c).listMessages(extension)); }}},
            {"callbacks",
                {"/pbx/callbacks", {}, {"data"}, [](Client c) { return readWith(ApiCallbackRepository(c).list()); }}},
            {"agent's conversations",
                {"/contact-center/conversations/me/active", {}, {"data"},
                    [](Client c) { return readWith(ApiConversationRepository(c).list()); }}},
            {"waiting conversations",
                {"/contact-center/queue", {}, {"data"},
                    [](Client c) { return readWith(ApiConversationRepository(c).queue()); }}},
            {"conversation thread",
                {"/contact-center/conversations/conv-2/messages", {}, {"data"},
                    [](Client c) { return readWith(ApiConversationRepository(c).messages("conv-2")); }}},
            {"conversation history",
                {"/contact-center/conversations", {}, {"data"},
                    [me](Client c) {
                        return readWith(ApiConversationHistoryRepository(c).history(me, "all", 1, {}, std::nullopt));
                    }}},
            {"chat rooms",
                {"/chat/rooms", {}, {"rooms"},
                    [](Client c) { return readWith(ApiInternalChatRepository(c).rooms()); }}},
            {"chat room messages",
                {"/conversations/r1/messages", {}, {"messages"},
                    [me](Client c) { return readWith(ApiInternalChatRepository(c).messages("r1", me)); }}},
            {"agent state",
                {"/contact-center/agents/me", {}, {"data"},
                    [](Client c) {
                        // Three reads share this one answer, each using a different part of it.
                        // Their texts are joined, so a key counts when at least one of them
                        // changes, and the row states 3 requests to match.
                        return readWith(ApiAgentRepository(c).currentStatus()) + QLatin1Char('\n')
                            + readWith(ApiAgentRepository(c).activeQueueIds()) + QLatin1Char('\n')
                            + readWith(ApiConversationHistoryRepository(c).myAgentId());
                    },
                    3}},
            {"supervisor's live calls",
                {"/contact-center/supervisor/active-calls", {}, {"data"},
                    [](Client c) { return readWith(ApiSupervisorRepository(c).activeCalls()); }}},
        };
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    void everyFieldSentIsRead_data()
    {
        QTest::addColumn<QString>("name");
        // The row carries just the name; the test looks the case up by it.
        for (auto it = m_cases.cbegin(); it != m_cases.cend(); ++it) {
            QTest::newRow(qPrintable(it.key())) << it.key();
        }
    }
    void everyFieldSentIsRead()
    {
        QFETCH(QString, name);
        const ReaderCase &row = m_cases[name];
        // Fetched before this row sets up any altered answer, so it is the platform's own.
        const QJsonValue body = get(row.path, row.query);
        const QJsonValue records = at(body, row.records);
        // An empty list must fail here: with no records there would be no keys to try, and the row
        // would pass without checking anything.
        QVERIFY2(records.isObject() || !records.toArray().isEmpty(), "no records in the answer");
        const QString read = row.read(m_client);
        // An empty or failed baseline would make the comparisons below meaningless.
        QVERIFY2(!read.isEmpty() && read != u"<failed>", qPrintable(read));

        QStringList keys;
        // A single record is wrapped in a list, so the loops below handle both shapes.
        const QJsonArray list = records.isObject() ? QJsonArray {records} : records.toArray();
        for (const QJsonValue &record : list) {
            // Keys are gathered over the whole list because records may differ: one with a and b
            // and one with a and c give a, b and c. Nested objects and lists are not entered; they
            // are altered as a whole under their own key.
            for (const QString &key : record.toObject().keys()) {
                if (!keys.contains(key)) {
                    keys.append(key);
                }
            }
        }
        QStringList ignored;
        for (const QString &key : std::as_const(keys)) {
            QJsonValue sample;
            for (const QJsonValue &record : list) {
                if (record.toObject().contains(key)) {
                    // The first record that has the key supplies the sample, and its type decides
                    // which changes are tried on all records.
                    sample = record.toObject().value(key);
                    break;
                }
            }
            bool counts = false;
            for (const std::optional<QJsonValue> &change : changesOf(sample)) {
                // Only this key differs from the platform's answer, so a different text can be put
                // down to it. The answer is set up for exactly the requests of the one read that
                // follows; with another count, reads and changes would get out of step.
                m_standIn->on("GET", QStringLiteral("/api/v1") + row.path)
                    .json(withAt(body, row.records, changed(records, key, change)))
                    .times(row.requests);
                // One visible change is enough, so the remaining ones are skipped.
                if (row.read(m_client) != read) {
                    counts = true;
                    break;
                }
            }
            if (!counts) {
                ignored.append(key);
            }
        }
        // Checked after the loop, so a failing row names all its ignored keys at once.
        QVERIFY2(ignored.isEmpty(), qPrintable(QStringLiteral("the product ignores: ") + ignored.join(", ")));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included below for the
// program to link.
QTEST_MAIN(TestDemoFixtureReaders)
#include "tst_demo_fixture_readers.moc"
