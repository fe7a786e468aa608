/*
 * Lists, searches and rates knowledge-base articles, and feeds the article view from two pieces of
 * state, the search text and the category. The articles provider watches the text first and calls
 * search() or list() accordingly, so the two are not combined. Both answers pass through the same
 * unwrapping helper, which accepts several envelope shapes.
 */
#include "api_kb_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

using L = QLatin1StringView;

// "articles", "data.articles", then "data": the first holding at least one object.
QList<KbArticle> articlesOf(const QJsonValue &answer)
{
    const QJsonObject body = answer.toObject();
    QList<QJsonObject> items = api::asList(body.value(L("articles")));
    const QJsonValue data = body.value(L("data"));
    // Here "data" may be an object that wraps the articles or, in the next step, the list itself.
    // A body without any articles ends as an empty list and not as an error.
    if (items.isEmpty() && data.isObject()) {
        items = api::asList(data.toObject().value(L("articles")));
    }
    if (items.isEmpty()) {
        items = api::asList(data);
    }
    QList<KbArticle> out;
    for (const QJsonObject &item : items) {
        out.append(KbArticle::fromJson(item));
    }
    return out;
}

} // namespace

ApiKbRepository::ApiKbRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<KbArticle>> ApiKbRepository::list(QString category)
{
    const QString path = QStringLiteral("/crm/knowledge-base");
    kit::HttpQuery query {{QStringLiteral("limit"), QStringLiteral("50")}};
    // The parameter is left out when empty, so the server doesn't receive a filter on an empty
    // name.
    if (!category.isEmpty()) {
        query.append({QStringLiteral("category"), category});
    }
    const QJsonValue body = co_await api::get(*m_client, path, query);
    co_return articlesOf(body);
}

QCoro::Task<QList<KbArticle>> ApiKbRepository::search(QString query)
{
    const QString path = QStringLiteral("/crm/knowledge-base/search");
    // The text goes in the request body, so it needs no escaping for the URL. Unlike list(), no
    // limit is sent.
    const QJsonObject request {{QStringLiteral("query"), query}};
    const QJsonValue body = co_await api::post(*m_client, path, request);
    co_return articlesOf(body);
}

QCoro::Task<> ApiKbRepository::feedback(QString articleId, bool helpful)
{
    const QString path = QStringLiteral("/crm/knowledge-base/%1/feedback").arg(api::seg(articleId));
    const QJsonObject body {{QStringLiteral("helpful"), helpful}};
    // The answer's content is ignored.
    co_await api::post(*m_client, path, body);
}

const kit::Provider<std::shared_ptr<ApiKbRepository>> kbRepositoryProvider {"kbRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiKbRepository>(ref.watch(httpClientProvider)); }};

const kit::StateProvider<QString> kbQueryProvider {"kbQueryProvider", [](kit::Ref &) { return QString(); }, true};
const kit::StateProvider<QString> kbCategoryProvider {"kbCategoryProvider", [](kit::Ref &) { return QString(); }, true};

const kit::AutoDisposeFutureProvider<QList<KbArticle>> kbArticlesProvider {
    "kbArticlesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<KbArticle>> {
        const auto repository = ref.watch(kbRepositoryProvider);
        // Trimmed before the test, so a query of blanks counts as no query, and the trimmed text
        // is what gets sent.
        const QString query = ref.watch(kbQueryProvider).trimmed();
        if (!query.isEmpty()) {
            co_return co_await repository->search(query);
        }
        // Watched on this path alone: while a search text is set, the category neither filters the
        // result nor is read.
        const QString category = ref.watch(kbCategoryProvider);
        co_return co_await repository->list(category);
    }};

} // namespace tervanis
