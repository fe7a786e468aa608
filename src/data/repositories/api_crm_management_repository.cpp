/*
 * Finds the CRM contact behind a customer identifier, loads what hangs from it and posts the
 * actions taken on it. The identifier goes through crmContactProvider to resolveContact(), and the
 * id that comes back is what crmRelatedProvider and the create calls expect. Actions discard the
 * server's answer, so fresh lists need another related() request. Failures are not caught here and
 * reach whoever awaits the task.
 */
#include "api_crm_management_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

namespace tervanis {

namespace {
// The body's "data" when it is a non-empty object, else the body.
QJsonObject level(const QJsonValue &body)
{
    // An empty "data" object counts as absent, so fields placed beside it are still found. A body
    // that is not an object ends as an empty object, which lets callers look up keys without
    // checking first.
    const QJsonValue data = body.toObject().value("data");
    if (data.isObject() && !data.toObject().isEmpty()) {
        return data.toObject();
    }
    return body.toObject();
}

// Prefers "name", then first and last name joined, then the identifier. The outer trim removes the
// joining space when one half is blank: "Ana" and "" give "Ana", and two blanks give "", which
// selects the identifier.
QString contactName(const QJsonObject &contact, const QString &identifier)
{
    const QString name = json::text(contact, QLatin1StringView("name")).trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    const QString full = (json::text(contact, QLatin1StringView("first_name")).trimmed() + QLatin1Char(' ')
        + json::text(contact, QLatin1StringView("last_name")).trimmed())
                             .trimmed();
    return full.isEmpty() ? identifier : full;
}

// T must offer a static fromJson taking a QJsonObject. The server's order is kept.
template<typename T>
QList<T> readList(const QJsonValue &value)
{
    QList<T> out;
    for (const QJsonObject &object : api::asList(value)) {
        out.append(T::fromJson(object));
    }
    return out;
}
} // namespace

ApiCrmManagementRepository::ApiCrmManagementRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<CrmResolvedContact> ApiCrmManagementRepository::resolveContact(QString identifier)
{
    const QString trimmed = identifier.trimmed();
    if (trimmed.isEmpty()) {
        co_return CrmResolvedContact {std::nullopt, QString()};
    }
    const bool byEmail = trimmed.contains(QLatin1Char('@'));
    const QString path = byEmail ? QStringLiteral("/crm/contacts/by-email") : QStringLiteral("/crm/contacts/by-phone");
    const kit::HttpQuery query {{byEmail ? QStringLiteral("email") : QStringLiteral("phone"), trimmed}};
    const QJsonValue body = co_await api::get(*m_client, path, query);
    const QJsonObject top = level(body);
    // The whole body is the last resort. A non-empty "contact" object wins; otherwise the
    // unwrapped level is taken if it has an "id". For {"data": {"id": "7", "name": "Ana"}} there
    // is no "contact", so the data object itself is used and the result is "7" with "Ana".
    QJsonObject contact = body.toObject();
    const QJsonValue nested = top.value("contact");
    if (nested.isObject() && !nested.toObject().isEmpty()) {
        contact = nested.toObject();
    } else if (top.contains("id")) {
        contact = top;
    }
    // A blank id becomes nullopt, yet the name is still filled, falling back to the trimmed
    // identifier, so there is something to show for an unknown customer. Trimming serves the test
    // alone; the id is returned as received.
    const QString id = json::text(contact, QLatin1StringView("id"));
    co_return CrmResolvedContact {
        id.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(id), contactName(contact, trimmed)};
}

QCoro::Task<CrmRelated> ApiCrmManagementRepository::related(QString contactId)
{
    const QString path = QStringLiteral("/crm/contacts/%1/related").arg(api::seg(contactId));
    // One request supplies all three lists, read from the same unwrapped level.
    const QJsonObject top = level(co_await api::get(*m_client, path));
    CrmRelated out;
    out.deals = readList<Deal>(top.value("deals"));
    out.tickets = readList<Ticket>(top.value("tickets"));
    out.activities = readList<Activity>(top.value("activities"));
    co_return out;
}

QCoro::Task<> ApiCrmManagementRepository::createDeal(QString contactId, QString title, double value)
{
    // The currency is fixed, so value must already be an amount in Mexican pesos; nothing converts
    // it.
    const QJsonObject body {{"title", title}, {"contact_id", contactId}, {"value", value}, {"currency", "MXN"}};
    co_await api::post(*m_client, QStringLiteral("/crm/deals"), body);
}

QCoro::Task<> ApiCrmManagementRepository::dealWon(QString dealId)
{
    const QString path = QStringLiteral("/crm/deals/%1/won").arg(api::seg(dealId));
    // Sent through api::send because this action carries no JSON body, unlike dealLost(), which
    // posts one.
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiCrmManagementRepository::dealLost(QString dealId)
{
    const QString path = QStringLiteral("/crm/deals/%1/lost").arg(api::seg(dealId));
    const QJsonObject body {{"lost_reason", ""}};
    co_await api::post(*m_client, path, body);
}

// All six parameters are QString and stand in alphabetical order, so swapped arguments still
// compile. Check call sites against this order, not the order of the JSON keys.
QCoro::Task<> ApiCrmManagementRepository::createTicket(
    QString channel, QString contactId, QString conversationId, QString description, QString priority, QString subject)
{
    const QJsonObject body {{"subject", subject}, {"description", description}, {"priority", priority},
        {"category", ""}, {"contact_id", contactId}, {"conversation_id", conversationId}, {"channel", channel}};
    co_await api::post(*m_client, QStringLiteral("/crm/tickets"), body);
}

QCoro::Task<> ApiCrmManagementRepository::ticketAssign(QString ticketId, QString agentId)
{
    const QString path = QStringLiteral("/crm/tickets/%1/assign").arg(api::seg(ticketId));
    const QJsonObject body {{"agent_id", agentId}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiCrmManagementRepository::ticketResolve(QString ticketId)
{
    const QString path = QStringLiteral("/crm/tickets/%1/resolve").arg(api::seg(ticketId));
    const QJsonObject body {{"resolution", ""}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiCrmManagementRepository::ticketClose(QString ticketId)
{
    const QString path = QStringLiteral("/crm/tickets/%1/close").arg(api::seg(ticketId));
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<> ApiCrmManagementRepository::createActivity(QString body, QString contactId, QString subject, QString type)
{
    // The entity type is fixed to "contact", so contactId must be a contact's id and not that of a
    // deal or ticket. The parameters are alphabetical here too, with the activity's text first.
    const QJsonObject request {
        {"entity_type", "contact"}, {"entity_id", contactId}, {"type", type}, {"subject", subject}, {"body", body}};
    co_await api::post(*m_client, QStringLiteral("/crm/activities"), request);
}

QCoro::Task<> ApiCrmManagementRepository::activityComplete(QString activityId)
{
    const QString path = QStringLiteral("/crm/activities/%1/complete").arg(api::seg(activityId));
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

const kit::Provider<std::shared_ptr<ApiCrmManagementRepository>> crmManagementRepositoryProvider {
    "crmManagementRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiCrmManagementRepository>(ref.watch(httpClientProvider)); }};

// The family argument is the raw identifier; trimming happens later, in resolveContact(). It
// arrives by reference but is copied into that method's by-value parameter before the request
// suspends.
const kit::AutoDisposeFutureProviderFamily<CrmResolvedContact, QString> crmContactProvider {
    "crmContactProvider", [](kit::Ref &ref, const QString &identifier) -> QCoro::Task<CrmResolvedContact> {
        const auto repository = ref.watch(crmManagementRepositoryProvider);
        co_return co_await repository->resolveContact(identifier);
    }};

// Takes the CRM id from CrmResolvedContact, not the phone or e-mail. Callers must handle a missing
// id before asking for this provider.
const kit::AutoDisposeFutureProviderFamily<CrmRelated, QString> crmRelatedProvider {
    "crmRelatedProvider", [](kit::Ref &ref, const QString &contactId) -> QCoro::Task<CrmRelated> {
        const auto repository = ref.watch(crmManagementRepositoryProvider);
        co_return co_await repository->related(contactId);
    }};

} // namespace tervanis
