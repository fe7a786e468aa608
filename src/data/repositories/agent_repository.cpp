/*
 * Turns the agent's presence calls into requests under one "me" path and reads the answers back
 * into plain values. Reads of status, queues and figures go through dataOf, which throws when the
 * body is not an object, while the pause reasons are read leniently and fall back to an empty
 * list. The writes send small JSON bodies built by withQueues and single, and discard the answer.
 * Failures of the request itself are not caught here, so they reach whoever awaits the task.
 */
#include "agent_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

namespace tervanis {

namespace {

// Base of the agent's own endpoints; the methods append their suffix to it. The agent is never
// named by id in the path.
const QString kMe = QStringLiteral("/contact-center/agents/me");
// Queue entries equal to this id are left out of activeQueueIds.
const QString kAllZeroId = QStringLiteral("00000000-0000-0000-0000-000000000000");

// Rejects arrays, strings and null alike. Without the check toObject would turn them into an empty
// object, and a broken answer would look like one with no fields.
QJsonObject expectObject(const QJsonValue &body)
{
    if (!body.isObject()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("Respuesta no es un objeto JSON"));
    }
    return body.toObject();
}

QJsonObject dataOf(const QJsonValue &body)
{
    return json::strictObject(expectObject(body), QLatin1StringView("data"));
}

// The key is written even for an empty list, giving "queue_ids": []. An endpoint that must see no
// key at all needs a different body, as queueLogout does.
QJsonObject withQueues(const QStringList &ids)
{
    QJsonObject body;
    body.insert(QStringLiteral("queue_ids"), QJsonArray::fromStringList(ids));
    return body;
}

QJsonObject single(const QString &key, const QString &value)
{
    QJsonObject body;
    body.insert(key, value);
    return body;
}

} // namespace

ApiAgentRepository::ApiAgentRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QString> ApiAgentRepository::currentStatus()
{
    const QJsonObject data = dataOf(co_await api::get(*m_client, kMe));
    // The order matters: current_status wins when both are there. A null counts as absent, so
    // {"current_status": null, "status": "busy"} gives busy, and an answer with neither gives
    // offline.
    for (const auto key : {QLatin1StringView("current_status"), QLatin1StringView("status")}) {
        if (!json::isAbsent(data.value(key))) {
            co_return json::text(data.value(key));
        }
    }
    co_return QStringLiteral("offline");
}

QCoro::Task<> ApiAgentRepository::setStatus(QString status)
{
    co_await api::put(*m_client, kMe + QStringLiteral("/status"), single(QStringLiteral("status"), status));
}

QCoro::Task<> ApiAgentRepository::pause(QString reason, QStringList queueIds)
{
    // Reason and queues travel in one object; an empty reason is still sent.
    QJsonObject body = withQueues(queueIds);
    body.insert(QStringLiteral("reason"), reason);
    co_await api::post(*m_client, kMe + QStringLiteral("/pause"), body);
}

QCoro::Task<> ApiAgentRepository::unpause(QStringList queueIds)
{
    co_await api::post(*m_client, kMe + QStringLiteral("/unpause"), withQueues(queueIds));
}

QCoro::Task<> ApiAgentRepository::queueLogin(QStringList queueIds)
{
    co_await api::post(*m_client, kMe + QStringLiteral("/queue-login"), withQueues(queueIds));
}

QCoro::Task<> ApiAgentRepository::queueLogout(QStringList queueIds)
{
    // No ids means every queue at once.
    const QJsonObject body = queueIds.isEmpty() ? QJsonObject {} : withQueues(queueIds);
    // An empty list sends {} here, whereas queueLogin and unpause would send an empty queue_ids
    // array for it.
    co_await api::post(*m_client, kMe + QStringLiteral("/queue-logout"), body);
}

QCoro::Task<QStringList> ApiAgentRepository::activeQueueIds()
{
    const QJsonObject data = dataOf(co_await api::get(*m_client, kMe));
    QStringList ids;
    const QJsonValue queues = data.value(QLatin1StringView("queues"));
    // A missing or malformed queue list reads as membership of none, not as an error; only the
    // outer object is checked strictly.
    if (!queues.isArray()) {
        co_return ids;
    }
    for (const QJsonValue &element : queues.toArray()) {
        const QString id = json::text(element);
        // Unusable ids are dropped one by one, so the rest of the list survives. Order and
        // duplicates are kept as the server sent them.
        if (!id.isEmpty() && id != kAllZeroId) {
            ids.append(id);
        }
    }
    co_return ids;
}

QCoro::Task<AgentMetrics> ApiAgentRepository::metrics()
{
    const QJsonObject data = dataOf(co_await api::get(*m_client, kMe + QStringLiteral("/metrics")));
    AgentMetrics metrics;
    metrics.totalHandledToday = json::strictInt(data, QLatin1StringView("total_handled_today"));
    metrics.avgHandleTimeSeconds = json::strictInt(data, QLatin1StringView("avg_handle_time_seconds"));
    metrics.breakTimeSeconds = json::strictInt(data, QLatin1StringView("break_time_seconds"));
    metrics.onlineTimeSeconds = json::strictInt(data, QLatin1StringView("online_time_seconds"));
    // Read for their type only: a malformed figure makes the whole answer suspect.
    for (const auto key : {QLatin1StringView("calls_handled_today"), QLatin1StringView("chats_handled_today"),
             QLatin1StringView("utilization_percentage"), QLatin1StringView("current_active_conversations"),
             QLatin1StringView("csat_score")}) {
        (void)json::strictInt(data, key);
    }
    co_return metrics;
}

QCoro::Task<QList<PauseReason>> ApiAgentRepository::pauseReasons()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/pbx/pause-reasons"));
    QList<PauseReason> reasons;
    // A body that is not an object becomes a null value, which the next check turns into an empty
    // list. Unlike the other reads, this one does not go through dataOf and so does not throw on
    // an odd shape.
    const QJsonValue data = body.isObject() ? body.toObject().value(QLatin1StringView("data")) : QJsonValue();
    if (!data.isArray()) {
        co_return reasons;
    }
    for (const QJsonValue &element : data.toArray()) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        // Only a literal false hides a reason. A missing field compares as undefined and a null, 0
        // or "false" has another type, so reasons carrying those are kept.
        if (object.value(QLatin1StringView("is_active")) == QJsonValue(false)) {
            continue;
        }
        PauseReason reason;
        reason.code = json::text(object, QLatin1StringView("code"));
        // The name is looked for first and the code second, so a reason sent without a name can
        // still be labelled.
        reason.name = json::textFirstPresent(object, {QLatin1StringView("name"), QLatin1StringView("code")});
        reason.color = json::textOr(object, QLatin1StringView("color"), QStringLiteral("#8A93A1"));
        reasons.append(reason);
    }
    co_return reasons;
}

} // namespace tervanis
