/*
 * Translates the agent's inbox actions into HTTP requests and the JSON answers into entities. Most
 * methods follow one path: build the address and an optional body, start the call, await it, then
 * convert the rows. The two conversation lists share a reader that receives rows while the answer
 * is parsed, keeps a sort key beside each row and reorders them at the end; message threads are
 * sorted by their parsed time instead. No state is kept between calls apart from the client, and
 * request errors reach the caller except for the read mark, which swallows them.
 */
#include "api_conversation_repository.h"

#include "data/repositories/repository_support.h"
#include "data/repositories/storage_upload.h"
#include "domain/entities/ai_assistant.h"
#include "domain/entities/canned_response.h"
#include "domain/entities/conversation.h"
#include "domain/entities/conversation_tag.h"
#include "domain/entities/customer.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <utility>

namespace tervanis {

// Each request is started on its own line and then awaited: GCC 12 rejects string literals inside the braced
// arguments of a co_await expression.

namespace {

using L = QLatin1StringView;

// Only the id goes through api::seg. The rest is appended as it stands, so it must bring its own
// leading slash, and an id inside it has to pass through api::seg first, as removeTag() does.
QString conversationPath(const QString &id, const QString &rest = {})
{
    return QStringLiteral("/contact-center/conversations/") + api::seg(id) + rest;
}

// body[first], else body[second] when the first is absent or null; a value that is no list gives nothing.
QList<QJsonObject> convListUnder(const QJsonValue &body, L first, L second = {})
{
    const QJsonObject object = body.toObject();
    QJsonValue value = object.value(first);
    // An empty list under the first key is present, so it is returned as the answer and the second
    // key is not looked at.
    if (json::isAbsent(value) && !second.isEmpty()) {
        value = object.value(second);
    }
    return api::asList(value);
}

// Actions that carry no body at all.
QCoro::Task<QJsonValue> postEmpty(kit::HttpClient &client, const QString &path)
{
    // This is not a coroutine: it hands back the task of send(), and the caller has to await it to
    // learn of a failure.
    return api::send(client, kit::HttpRequest("POST", path));
}

// The sort key of an inbox row, kept as text. A conversation without a last message falls back to
// its update time, then to its start.
QString recency(const QJsonObject &item)
{
    return json::textFirstPresent(item, {L("last_message_at"), L("updated_at"), L("started_at")});
}

// Newest first by the parsed "created_at"; items without a readable time compare equal.
bool apiConversationRepositoryNewerFirst(const QJsonObject &a, const QJsonObject &b)
{
    const auto ta = json::parseIsoDateTime(json::text(a.value(L("created_at"))));
    const auto tb = json::parseIsoDateTime(json::text(b.value(L("created_at"))));
    if (!ta || !tb) {
        return false;
    }
    return *ta > *tb;
}

// Builds an inbox from its answer's rows, read one at a time; take() gives them most recent activity first.
class ApiConversationInboxReader
{
public:
    // Optional hint before the first add(): it only reserves room, so a count that turns out wrong
    // does not change the result.
    void expect(qsizetype rows);
    void add(const QJsonObject &item, QByteArrayView text);
    // Call it once, after the last add(); it empties the reader, and the rows are moved out rather
    // than copied.
    QList<AgentConversation> take();

private:
    QList<AgentConversation> m_rows;
    // Runs parallel to m_rows: entry i is the sort key of row i, so add() has to append to both
    // lists.
    QList<QString> m_recencies;
    // Holds one copy of each repeated text. QString shares its buffer on assignment, so the rows
    // can all point at that copy.
    QSet<QString> m_shared;
};

QString normalizedStatus(const QJsonValue &value)
{
    return ConvMessage::normalizedStatus(json::text(value));
}

} // namespace

ApiConversationRepository::ApiConversationRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

ConvMessage ApiConversationRepository::readMessage(const QJsonObject &item)
{
    ConvMessage message;
    message.id = json::text(item, L("id"));
    message.content = json::text(item, L("content"));
    message.mediaUrl = json::textFirstPresent(item, {L("attachment_url"), L("media_url"), L("attachment")});
    QString type = json::textOr(item, L("content_type"), QStringLiteral("text"));
    const QString attachmentType = json::text(item, L("attachment_type"));
    // The attachment's own type is used only when there is media and the content type says nothing
    // more than text. With content type "text" and attachment type "image" the message becomes
    // "image"; a content type of "video" stays as it is.
    if (!message.mediaUrl.isEmpty() && (type.isEmpty() || type == QLatin1String("text")) && !attachmentType.isEmpty()) {
        type = attachmentType;
    }
    message.type = type;
    message.senderName = json::text(item, L("sender_name"));
    message.senderType = json::text(item, L("sender_type"));
    message.time = json::shortWhenFromText(json::text(item, L("created_at")));
    message.isInternal = json::flag(item, L("is_internal"));
    message.senderId = json::text(item, L("sender_id"));
    message.status = normalizedStatus(item.value(L("status")));
    return message;
}

QCoro::Task<QList<AgentConversation>> ApiConversationRepository::inbox(QString path)
{
    // Rows are read one at a time from the answer's text; values most rows repeat are held once.
    auto reader = std::make_shared<ApiConversationInboxReader>();
    // Both callbacks hold their own shared pointer to the reader, so it stays alive for as long as
    // the call may still deliver rows.
    auto call = api::getRows(
        *m_client, path, L("data"), [reader](const QJsonObject &item, QByteArrayView text) { reader->add(item, text); },
        [reader](qsizetype rows) { reader->expect(rows); });
    co_await std::move(call);
    // Taken only after the call has finished, because the order cannot be settled before the last
    // row is in.
    co_return reader->take();
}

void ApiConversationInboxReader::add(const QJsonObject &item, QByteArrayView text)
{
    AgentConversation conversation = AgentConversation::fromJson(item);
    // The bot's captured data is shown in the order the platform wrote it.
    if (conversation.botCapturedData().size() > 1 && !text.isEmpty()) {
        // QJsonObject keeps its keys sorted, so the written order can only be recovered from the
        // row's raw text. With fewer than two entries there is nothing to order and the scan is
        // skipped.
        conversation.botCapturedOrder
            = api::jsonKeysInTextOrder(text, {QStringLiteral("metadata"), QStringLiteral("bot_captured_data")});
    }
    conversation.startedAt = json::shortWhenFromText(json::text(item, L("started_at")));
    // When an equal text is already in the set, insert() returns that element, so the row takes
    // over its buffer and drops its own. A hundred rows with the status "active" then hold that
    // text once. Only fields whose values tend to repeat are worth this.
    for (QString *text : {&conversation.channel, &conversation.status, &conversation.priority,
             &conversation.assignedAgentName, &conversation.assignedTeamId}) {
        if (!text->isEmpty()) {
            *text = *m_shared.insert(*text);
        }
    }
    m_rows.append(std::move(conversation));
    // The key is read from the JSON item, not from the conversation, which has just been moved
    // away.
    m_recencies.append(recency(item));
}

void ApiConversationInboxReader::expect(qsizetype rows)
{
    m_rows.reserve(rows);
    m_recencies.reserve(rows);
}

QList<AgentConversation> ApiConversationInboxReader::take()
{
    // Most recent activity first; rows with the same time keep the server's order.
    QList<qsizetype> order(m_rows.size());
    // After the sort, order[i] is the index of the row that belongs at place i. Sorting indices
    // leaves the rows and their keys in step while they are compared.
    std::iota(order.begin(), order.end(), qsizetype(0));
    // The keys are compared as text. That matches the order in time as long as the server writes
    // them in one fixed ISO form and zone; rows with an empty key go last.
    std::stable_sort(
        order.begin(), order.end(), [this](qsizetype a, qsizetype b) { return m_recencies.at(a) > m_recencies.at(b); });
    // Both helpers are released before the rows move. The shared texts survive, since each row
    // holds its own reference to the buffer.
    m_recencies = {};
    m_shared = {};
    // Rows move into their places along the cycles of the order, without a second list of them.
    for (qsizetype start = 0; start < order.size(); ++start) {
        // The row is in its place, either from the start or because an earlier cycle settled it
        // and set the entry to its own index.
        if (order.at(start) == start) {
            continue;
        }
        // With rows A, B, C and order {2, 0, 1}, A is held, C moves to place 0, B to place 2, and
        // A is put into place 1, giving C, A, B. Only one row is ever held outside the list.
        AgentConversation held = std::move(m_rows[start]);
        qsizetype at = start;
        // Each step fills the gap at one place and opens a new one where that row came from. The
        // cycle closes at the place that wants the held row, whose old slot has been overwritten
        // by then.
        while (order.at(at) != start) {
            const qsizetype from = order.at(at);
            m_rows[at] = std::move(m_rows[from]);
            order[at] = at;
            at = from;
        }
        m_rows[at] = std::move(held);
        order[at] = at;
    }
    // Leaves the member empty, so a second take() returns an empty list.
    return std::exchange(m_rows, {});
}

QCoro::Task<QList<AgentConversation>> ApiConversationRepository::queue()
{
    return inbox(QStringLiteral("/contact-center/queue"));
}

QCoro::Task<QList<AgentConversation>> ApiConversationRepository::list()
{
    return inbox(QStringLiteral("/contact-center/conversations/me/active"));
}

QCoro::Task<QList<ConvMessage>> ApiConversationRepository::messages(QString conversationId)
{
    const QString path = conversationPath(conversationId, QStringLiteral("/messages"));
    // One request for up to 100 messages; there is no paging here, so a longer thread is not read
    // in full.
    const kit::HttpQuery query {{QStringLiteral("limit"), QStringLiteral("100")}};
    auto call = api::get(*m_client, path, query);
    const QJsonValue body = co_await std::move(call);
    QList<QJsonObject> items = api::asList(body.toObject().value(L("data")));
    std::stable_sort(items.begin(), items.end(), &apiConversationRepositoryNewerFirst);
    QList<ConvMessage> out;
    out.reserve(items.size());
    for (const QJsonObject &item : items) {
        out.append(readMessage(item));
    }
    co_return out;
}

QCoro::Task<> ApiConversationRepository::reply(QString conversationId, QString content)
{
    auto call = api::post(
        *m_client, conversationPath(conversationId, QStringLiteral("/messages")), QJsonObject {{"content", content}});
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::addNote(QString conversationId, QString content)
{
    // The note has its own address and also carries the internal flag, which keeps it apart from
    // what reply() sends.
    auto call = api::post(*m_client, conversationPath(conversationId, QStringLiteral("/notes")),
        QJsonObject {{"content", content}, {"is_internal", true}});
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::sendAttachment(
    QString conversationId, QString url, QString type, QString name, qint64 size, QString content)
{
    QJsonObject body;
    // Uses the same address as reply(). An empty text is left out of the body, so an attachment
    // can go without a caption.
    if (!content.isEmpty()) {
        body.insert("content", content);
    }
    body.insert("attachment_url", url);
    body.insert("attachment_type", type);
    body.insert("attachment_name", name);
    // A size of zero or less is treated as not known and is not sent.
    if (size > 0) {
        body.insert("attachment_size", size);
    }
    auto call = api::post(*m_client, conversationPath(conversationId, QStringLiteral("/messages")), body);
    co_await std::move(call);
}

QCoro::Task<QString> ApiConversationRepository::uploadFile(QString path, QString name)
{
    return uploadToStorage(*m_client, std::move(path), std::move(name));
}

QCoro::Task<> ApiConversationRepository::accept(QString conversationId)
{
    auto call = postEmpty(*m_client, conversationPath(conversationId, QStringLiteral("/accept")));
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::reject(QString conversationId)
{
    auto call = postEmpty(*m_client, conversationPath(conversationId, QStringLiteral("/reject")));
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::close(QString conversationId, QString disposition, QString notes)
{
    QJsonObject body;
    // Empty fields are omitted. When both are empty the request still carries an empty JSON
    // object, unlike the calls made through postEmpty().
    if (!disposition.isEmpty()) {
        body.insert("disposition", disposition);
    }
    if (!notes.isEmpty()) {
        body.insert("notes", notes);
    }
    auto call = api::post(*m_client, conversationPath(conversationId, QStringLiteral("/close")), body);
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::transfer(
    QString conversationId, QString reason, QString targetId, QString targetKind)
{
    QJsonObject body;
    // Only the exact text "agent" addresses an agent; every other kind, an empty one included, is
    // sent as a team id.
    body.insert(targetKind == QLatin1String("agent") ? "to_agent_id" : "to_team_id", targetId);
    if (!reason.isEmpty()) {
        body.insert("reason", reason);
    }
    auto call = api::post(*m_client, conversationPath(conversationId, QStringLiteral("/transfer")), body);
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::setPriority(QString conversationId, qint64 priority)
{
    auto call = api::put(*m_client, conversationPath(conversationId), QJsonObject {{"priority", priority}});
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::markConversationRead(QString conversationId)
{
    // A read mark is best effort: nothing the agent does depends on it.
    try {
        // Starting and awaiting both sit inside the try block, so a failure at either point is
        // dropped and the caller cannot tell it from success.
        auto call = postEmpty(*m_client, conversationPath(conversationId, QStringLiteral("/read")));
        co_await std::move(call);
    } catch (...) { }
}

// Shared by the tag definitions and the tags of one conversation, which differ only in their
// address. The rows may sit under "data" or "tags".
QCoro::Task<QList<ConvTag>> ApiConversationRepository::tags(QString path)
{
    auto call = api::get(*m_client, path);
    const QJsonValue body = co_await std::move(call);
    QList<ConvTag> out;
    for (const QJsonObject &item : convListUnder(body, L("data"), L("tags"))) {
        out.append(ConvTag::fromJson(item));
    }
    co_return out;
}

QCoro::Task<QList<ConvTag>> ApiConversationRepository::tagDefinitions()
{
    return tags(QStringLiteral("/contact-center/tags"));
}

QCoro::Task<QList<ConvTag>> ApiConversationRepository::conversationTags(QString conversationId)
{
    return tags(conversationPath(conversationId, QStringLiteral("/tags")));
}

QCoro::Task<> ApiConversationRepository::addTags(QString conversationId, QStringList tagIds)
{
    // Several tags are added at once through a list in the body, while removeTag() names a single
    // tag in the address.
    auto call = api::post(*m_client, conversationPath(conversationId, QStringLiteral("/tags")),
        QJsonObject {{"tag_ids", QJsonArray::fromStringList(tagIds)}});
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::removeTag(QString conversationId, QString tagId)
{
    auto call = api::del(*m_client, conversationPath(conversationId, QStringLiteral("/tags/") + api::seg(tagId)));
    co_await std::move(call);
}

QCoro::Task<QList<CannedResponse>> ApiConversationRepository::cannedResponses()
{
    auto call = api::get(*m_client, QStringLiteral("/contact-center/canned-responses"));
    const QJsonValue body = co_await std::move(call);
    QList<CannedResponse> out;
    for (const QJsonObject &item : api::asList(body.toObject().value(L("data")))) {
        CannedResponse canned = CannedResponse::fromJson(item);
        // A quick reply without content has nothing to insert, so it is not offered.
        if (!canned.content.isEmpty()) {
            out.append(canned);
        }
    }
    co_return out;
}

QCoro::Task<> ApiConversationRepository::createCanned(QString title, QString content, QString category)
{
    auto call = api::post(*m_client, QStringLiteral("/contact-center/canned-responses"),
        QJsonObject {{"title", title}, {"content", content}, {"category", category}});
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::updateCanned(
    QString cannedId, QString title, QString content, QString category)
{
    // All three fields are sent each time, changed or not, so the caller must pass the current
    // values of those it wants to keep.
    auto call = api::put(*m_client, QStringLiteral("/contact-center/canned-responses/") + api::seg(cannedId),
        QJsonObject {{"title", title}, {"content", content}, {"category", category}});
    co_await std::move(call);
}

QCoro::Task<> ApiConversationRepository::deleteCanned(QString cannedId)
{
    auto call = api::del(*m_client, QStringLiteral("/contact-center/canned-responses/") + api::seg(cannedId));
    co_await std::move(call);
}

QCoro::Task<QList<TransferTeam>> ApiConversationRepository::teams()
{
    auto call = api::get(*m_client, QStringLiteral("/teams"));
    const QJsonValue body = co_await std::move(call);
    QList<TransferTeam> out;
    for (const QJsonObject &item : convListUnder(body, L("data"), L("teams"))) {
        TransferTeam team = TransferTeam::fromJson(item);
        // A team without an id cannot be named as a transfer target, so it is skipped.
        if (!team.id.isEmpty()) {
            out.append(team);
        }
    }
    co_return out;
}

QCoro::Task<QList<TransferAgent>> ApiConversationRepository::agents()
{
    auto call = api::get(*m_client, QStringLiteral("/contact-center/agents/active"));
    const QJsonValue body = co_await std::move(call);
    QList<TransferAgent> out;
    // Here "agents" is tried before "data", the reverse of the order in teams().
    for (const QJsonObject &item : convListUnder(body, L("agents"), L("data"))) {
        out.append(TransferAgent::fromJson(item));
    }
    co_return out;
}

QCoro::Task<CustomerCard> ApiConversationRepository::lookupCustomer(
    std::optional<QString> email, std::optional<QString> phone)
{
    kit::HttpQuery query;
    // Phone and email are both sent when both are given; a missing or empty one is left out of the
    // query.
    if (phone && !phone->isEmpty()) {
        query.append({QStringLiteral("phone"), *phone});
    }
    if (email && !email->isEmpty()) {
        query.append({QStringLiteral("email"), *email});
    }
    auto call = api::get(*m_client, QStringLiteral("/contact-center/customers/lookup"), query);
    const QJsonValue body = co_await std::move(call);
    const QJsonObject data = json::strictObject(body.toObject(), L("data"));
    // Only the JSON value true counts as a hit. A missing field, the number 1 or the text "true"
    // all give the not-found card.
    if (data.value(L("found")) != QJsonValue(true)) {
        co_return CustomerCard::notFound();
    }
    // The card may be nested under "contact" or "customer", with "contact" winning when both are
    // present. If neither is there, the fields are read from "data" itself.
    for (const L key : {L("contact"), L("customer")}) {
        if (!json::isAbsent(data.value(key))) {
            co_return CustomerCard::fromJson(json::strictObject(data, key));
        }
    }
    co_return CustomerCard::fromJson(data);
}

QCoro::Task<QList<CustomerInteraction>> ApiConversationRepository::customerInteractions(QString customerId)
{
    QList<CustomerInteraction> out;
    // Without an id the address would have an empty segment, so no request is made and the list is
    // empty.
    if (customerId.isEmpty()) {
        co_return out;
    }
    auto call
        = api::get(*m_client, QStringLiteral("/contact-center/customers/%1/interactions").arg(api::seg(customerId)));
    const QJsonValue body = co_await std::move(call);
    for (const QJsonObject &item : api::asList(body.toObject().value(L("data")))) {
        out.append(CustomerInteraction::fromJson(item));
    }
    co_return out;
}

QCoro::Task<QString> ApiConversationRepository::createSurvey(
    QString conversationId, QString channel, QString customerId)
{
    QJsonObject request {{"conversation_id", conversationId}, {"channel", channel}};
    if (!customerId.isEmpty()) {
        request.insert("customer_id", customerId);
    }
    auto call = api::post(*m_client, QStringLiteral("/contact-center/surveys"), request);
    const QJsonObject body = (co_await std::move(call)).toObject();
    // A ready path from the server wins. Otherwise one is built from the token, so "abc" gives
    // "/survey/abc"; with neither, the result is empty.
    const QString path = json::text(body, L("survey_path"));
    if (!path.isEmpty()) {
        co_return path;
    }
    QJsonValue token = body.value(L("survey_token"));
    // The nested token is consulted only when the top-level one is absent or null; an empty text
    // there is present and ends the search.
    if (json::isAbsent(token)) {
        token = json::strictObject(body, L("data")).value(L("survey_token"));
    }
    const QString text = json::text(token);
    co_return text.isEmpty() ? QString() : QStringLiteral("/survey/") + text;
}

QCoro::Task<QList<AiSuggestion>> ApiConversationRepository::aiSuggestions(
    QString channel, QString conversationId, QString customerMessage, QJsonArray history)
{
    // An empty channel is sent as "chat" here, whereas aiSentiment() passes its channel on
    // unchanged.
    const QJsonObject request {{"conversation_id", conversationId},
        {"channel", channel.isEmpty() ? QStringLiteral("chat") : channel}, {"customer_message", customerMessage},
        {"conversation_history", history}};
    auto call = api::post(*m_client, QStringLiteral("/ai/suggestions"), request);
    const QJsonValue body = co_await std::move(call);
    QList<AiSuggestion> out;
    for (const QJsonObject &item : convListUnder(body, L("suggestions"), L("data"))) {
        out.append(AiSuggestion::fromJson(item));
    }
    co_return out;
}

QCoro::Task<QList<AiKbArticle>> ApiConversationRepository::aiKbSuggestions(QString conversationId, QString query)
{
    auto call = api::post(*m_client, QStringLiteral("/ai/kb-suggestions"),
        QJsonObject {{"conversation_id", conversationId}, {"query", query}});
    const QJsonValue body = co_await std::move(call);
    QList<AiKbArticle> out;
    for (const QJsonObject &item : convListUnder(body, L("articles"), L("data"))) {
        out.append(AiKbArticle::fromJson(item));
    }
    co_return out;
}

QCoro::Task<std::optional<AiSentiment>> ApiConversationRepository::aiSentiment(
    QString channel, QString conversationId, QStringList messages)
{
    const QJsonObject request {{"conversation_id", conversationId}, {"messages", QJsonArray::fromStringList(messages)},
        {"channel", channel}, {"source", "auto"}};
    auto call = api::post(*m_client, QStringLiteral("/ai/sentiment"), request);
    const QJsonValue body = co_await std::move(call);
    // Presence of the score decides, not its value: a score of 0 is still a result, while a null
    // score gives none.
    if (!body.isObject() || json::isAbsent(body.toObject().value(L("score")))) {
        co_return std::nullopt;
    }
    co_return AiSentiment::fromJson(body.toObject());
}

QCoro::Task<std::optional<AiTransferSummary>> ApiConversationRepository::aiTransferSummary(QString conversationId)
{
    auto call = api::get(*m_client, QStringLiteral("/ai/conversations/%1/summary").arg(api::seg(conversationId)));
    const QJsonValue body = co_await std::move(call);
    const QJsonValue data = body.toObject().value(L("data"));
    // A summary made only of spaces counts as missing, so the caller gets no value instead of a
    // blank text.
    if (!data.isObject() || json::text(data.toObject(), L("summary")).trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return AiTransferSummary::fromJson(data.toObject());
}

} // namespace tervanis
