#pragma once

#include "domain/entities/kb_article.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Knowledge-base articles: by category, by search, and the agent's helpfulness feedback.
class ApiKbRepository
{
public:
    explicit ApiKbRepository(std::shared_ptr<kit::HttpClient> client);

    // An empty category lists every category.
    QCoro::Task<QList<KbArticle>> list(QString category);
    QCoro::Task<QList<KbArticle>> search(QString query);
    QCoro::Task<> feedback(QString articleId, bool helpful);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiKbRepository>> kbRepositoryProvider;
extern const kit::StateProvider<QString> kbQueryProvider;
extern const kit::StateProvider<QString> kbCategoryProvider;
// Searches while the query has text, else lists the category.
extern const kit::AutoDisposeFutureProvider<QList<KbArticle>> kbArticlesProvider;

} // namespace tervanis
