/*
 * Loads the user's embedded pages over HTTP and offers them to the reactive layer. The repository
 * provider builds on the shared HTTP client, and the future provider watches it and awaits
 * myPages(), which unwraps, parses and sorts the answer. The selected page lives in its own state
 * provider, which starts empty and isn't changed by anything here when the list reloads.
 */
#include "api_embedded_pages_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"

#include <algorithm>

namespace tervanis {

ApiEmbeddedPagesRepository::ApiEmbeddedPagesRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<EmbeddedPage>> ApiEmbeddedPagesRepository::myPages()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/embedded-pages/my"));
    QList<QJsonObject> objects;
    // An object may carry its rows under "data" or "pages", and "pages" is tried when "data"
    // yields no objects. Any other answer goes to asList whole, so a top-level list needs no
    // wrapper.
    if (body.isObject()) {
        objects = api::asList(body.toObject().value("data"));
        if (objects.isEmpty()) {
            objects = api::asList(body.toObject().value("pages"));
        }
    } else {
        objects = api::asList(body);
    }
    QList<EmbeddedPage> pages;
    for (const QJsonObject &object : objects) {
        pages.append(EmbeddedPage::fromJson(object));
    }
    std::stable_sort(pages.begin(), pages.end(),
        [](const EmbeddedPage &a, const EmbeddedPage &b) { return a.sortOrder < b.sortOrder; });
    co_return pages;
}

const kit::Provider<std::shared_ptr<ApiEmbeddedPagesRepository>> embeddedPagesRepositoryProvider {
    "embeddedPagesRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiEmbeddedPagesRepository>(ref.watch(httpClientProvider)); }};

const kit::FutureProvider<QList<EmbeddedPage>> myEmbeddedPagesProvider {
    "myEmbeddedPagesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<EmbeddedPage>> {
        const auto repository = ref.watch(embeddedPagesRepositoryProvider);
        co_return co_await repository->myPages();
    }};

const kit::StateProvider<std::optional<EmbeddedPage>> selectedEmbeddedPageProvider {
    "selectedEmbeddedPageProvider", std::optional<EmbeddedPage>()};

} // namespace tervanis
