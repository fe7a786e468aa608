/*
 * Reads and edits CRM contacts over HTTP and exposes the search as reactive state. The text in
 * crmDirectoryQueryProvider flows through crmDirectoryProvider into list(), which sends it to the
 * server and turns the answer into entities. The two PUT calls discard their answers and leave the
 * loaded list as it is, so a caller that needs the new values must load it again.
 */
#include "api_crm_directory_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"

namespace tervanis {

ApiCrmDirectoryRepository::ApiCrmDirectoryRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<CrmDirectoryContact>> ApiCrmDirectoryRepository::list(QString query)
{
    kit::HttpQuery params {{"limit", "50"}};
    // Blank text leaves "search" out altogether: " ana " sends limit=50 and search=ana, while
    // three spaces send limit=50 alone.
    const QString search = query.trimmed();
    if (!search.isEmpty()) {
        params.append({"search", search});
    }
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/crm/contacts"), params);
    const QJsonObject object = body.toObject();
    // The contacts may sit in data.contacts, in a top-level "contacts" or directly in "data". The
    // next place is tried when the previous one yields nothing, so an empty list also moves on.
    QList<QJsonObject> found;
    if (object.value("data").isObject()) {
        found = api::asList(object.value("data").toObject().value("contacts"));
    }
    if (found.isEmpty()) {
        found = api::asList(object.value("contacts"));
    }
    if (found.isEmpty()) {
        found = api::asList(object.value("data"));
    }
    QList<CrmDirectoryContact> out;
    for (const QJsonObject &contact : found) {
        out.append(CrmDirectoryContact::fromJson(contact));
    }
    co_return out;
}

QCoro::Task<> ApiCrmDirectoryRepository::update(QString contactId, QJsonObject fields)
{
    const QString path = QStringLiteral("/crm/contacts/") + api::seg(contactId);
    co_await api::put(*m_client, path, fields);
}

QCoro::Task<> ApiCrmDirectoryRepository::setFavorite(QString contactId, bool favorite)
{
    const QString path = QStringLiteral("/crm/contacts/%1/favorite").arg(api::seg(contactId));
    const QJsonObject body {{"favorite", favorite}};
    co_await api::put(*m_client, path, body);
}

const kit::Provider<std::shared_ptr<ApiCrmDirectoryRepository>> crmDirectoryRepositoryProvider {
    "crmDirectoryRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiCrmDirectoryRepository>(ref.watch(httpClientProvider)); }};

const kit::StateProvider<QString> crmDirectoryQueryProvider {
    "crmDirectoryQueryProvider", [](kit::Ref &) { return QString(); }, true};

const kit::AutoDisposeFutureProvider<QList<CrmDirectoryContact>> crmDirectoryProvider {
    "crmDirectoryProvider", [](kit::Ref &ref) -> QCoro::Task<QList<CrmDirectoryContact>> {
        const QString query = ref.watch(crmDirectoryQueryProvider);
        // The local shared_ptr keeps the repository alive while list() is suspended, since that
        // coroutine reads m_client through it.
        const auto repository = ref.watch(crmDirectoryRepositoryProvider);
        co_return co_await repository->list(query);
    }};

const kit::StateProvider<std::optional<CrmDirectoryContact>> selectedCrmContactProvider {
    "selectedCrmContactProvider", std::optional<CrmDirectoryContact>()};

} // namespace tervanis
