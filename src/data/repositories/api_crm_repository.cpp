/*
 * Looks up a CRM contact by phone and creates contacts and notes. Both look-ups share
 * contactByPhone(), which fetches the raw JSON object, and differ in the form that CrmContactDto
 * then gives it. The id returned by createContact() is the kind createNote() takes.
 */
#include "data/repositories/api_crm_repository.h"

#include "data/models/pbx_records.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiCrmRepository::ApiCrmRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<std::optional<QJsonObject>> ApiCrmRepository::contactByPhone(QString phone)
{
    const kit::HttpQuery query {{QStringLiteral("phone"), phone}};
    QJsonValue body;
    try {
        body = co_await api::get(*m_client, QStringLiteral("/crm/contacts/by-phone"), query);
    } catch (const AppFailure &failure) {
        // A 404 is an ordinary "no such contact" and becomes nullopt. Other failures are rethrown
        // unchanged, so callers can tell an unknown number from a failed request.
        if (failure.status() == 404) {
            co_return std::nullopt;
        }
        throw;
    }
    // The variable first holds "data" and then the "contact" inside it, so the second check covers
    // both levels: {"data": {"contact": null}} and a body without "data" both give nullopt.
    QJsonValue contact = body.toObject().value(QLatin1StringView("data"));
    if (contact.isObject()) {
        contact = contact.toObject().value(QLatin1StringView("contact"));
    }
    if (!contact.isObject()) {
        co_return std::nullopt;
    }
    co_return contact.toObject();
}

QCoro::Task<std::optional<CrmCard>> ApiCrmRepository::lookupByPhone(QString phone)
{
    const std::optional<QJsonObject> contact = co_await contactByPhone(phone);
    if (!contact) {
        co_return std::nullopt;
    }
    co_return CrmContactDto::fromJson(*contact).toCrmCard();
}

QCoro::Task<std::optional<CrmContactBrief>> ApiCrmRepository::briefByPhone(QString phone)
{
    const std::optional<QJsonObject> contact = co_await contactByPhone(phone);
    if (!contact) {
        co_return std::nullopt;
    }
    // The brief also receives the phone as the caller wrote it, not just the contact's JSON.
    co_return CrmContactDto::fromJson(*contact).toBrief(phone);
}

QCoro::Task<QString> ApiCrmRepository::createContact(QString firstName, QString phone, QString lastName)
{
    QJsonObject request {{QStringLiteral("first_name"), firstName}, {QStringLiteral("phone"), phone}};
    // The key is left out rather than sent empty.
    if (!lastName.isEmpty()) {
        request.insert(QStringLiteral("last_name"), lastName);
    }
    const QJsonValue body = co_await api::post(*m_client, QStringLiteral("/crm/contacts"), request);
    co_return json::text(api::data(body), QLatin1StringView("id"));
}

QCoro::Task<> ApiCrmRepository::createNote(QString contactId, QString content)
{
    const QJsonObject body {{QStringLiteral("contact_id"), contactId}, {QStringLiteral("content"), content}};
    co_await api::post(*m_client, QStringLiteral("/crm/notes"), body);
}

} // namespace tervanis
