/*
 * Talks to the contact-center, call-record and CRM endpoints through one shared HTTP client,
 * turning loosely shaped JSON into disposition entries and a call-record id, and building the
 * bodies of the two posts. Each operation sends a single request, and the client is the only state
 * they share. Request failures are not caught here, so they reach whoever awaits the task.
 */
#include "data/repositories/api_wrapup_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiWrapUpRepository::ApiWrapUpRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<wrapup::Disposition>> ApiWrapUpRepository::dispositions()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/contact-center/dispositions"));
    QList<wrapup::Disposition> out;
    for (const QJsonObject &element : api::asList(body.toObject().value(QLatin1StringView("data")))) {
        const QString code = json::text(element, QLatin1StringView("code"));
        if (code.isEmpty()) {
            continue;
        }
        const QString name = json::textFirstPresent(
            element, {QLatin1StringView("name"), QLatin1StringView("description"), QLatin1StringView("code")});
        out.append(wrapup::Disposition {code, name, json::text(element, QLatin1StringView("category"))});
    }
    co_return out;
}

QCoro::Task<> ApiWrapUpRepository::applyDisposition(QString callId, QString disposition, QString notes)
{
    QJsonObject request {{QStringLiteral("call_id"), callId}, {QStringLiteral("disposition"), disposition}};
    if (!notes.isEmpty()) {
        request.insert(QStringLiteral("notes"), notes);
    }
    co_await api::post(*m_client, QStringLiteral("/pbx/cdr/disposition"), request);
}

QCoro::Task<> ApiWrapUpRepository::addNote(QString contactId, QString content)
{
    const QJsonObject body {{QStringLiteral("entity_type"), QStringLiteral("contact")},
        {QStringLiteral("entity_id"), contactId}, {QStringLiteral("content"), content}};
    co_await api::post(*m_client, QStringLiteral("/crm/notes"), body);
}

QCoro::Task<std::optional<QString>> ApiWrapUpRepository::latestCdrId(QString extensionId)
{
    // The limit of 1 relies on the server listing the newest record first, since nothing here
    // compares dates.
    const kit::HttpQuery query {
        {QStringLiteral("extension_id"), extensionId}, {QStringLiteral("limit"), QStringLiteral("1")}};
    const QJsonValue answer = co_await api::get(*m_client, QStringLiteral("/pbx/cdr"), query);
    if (!answer.isObject()) {
        throw AppFailure(FailureKind::unknown, QStringLiteral("respuesta inesperada de /pbx/cdr"));
    }
    const QJsonObject body = answer.toObject();
    const QJsonValue cdrs = body.value(QLatin1StringView("cdrs"));
    // Only a missing or null "cdrs" falls back to "data"; an empty "cdrs" list ends in no id even
    // if "data" holds records.
    const QJsonValue list = json::isAbsent(cdrs) ? body.value(QLatin1StringView("data")) : cdrs;
    if (!list.isArray() || list.toArray().isEmpty() || !list.toArray().first().isObject()) {
        co_return std::nullopt;
    }
    const QJsonObject newest = list.toArray().first().toObject();
    // The order is the preference: a record with both "uniqueid" and "id" answers with "uniqueid".
    for (const char *key : {"uniqueid", "unique_id", "call_id", "id"}) {
        const QJsonValue value = newest.value(QLatin1StringView(key));
        if (!json::isAbsent(value)) {
            co_return json::text(value);
        }
    }
    co_return std::nullopt;
}

} // namespace tervanis
