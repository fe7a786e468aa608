#pragma once

// The user's embedded web pages, and the providers of the apps section.

#include "domain/entities/embedded_page.h"
#include "kit/reactive/reactive.h"

#include <QList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
}

namespace tervanis {

class ApiEmbeddedPagesRepository
{
public:
    explicit ApiEmbeddedPagesRepository(std::shared_ptr<kit::HttpClient> client);

    // By ascending sort order; equal orders keep the server's order.
    QCoro::Task<QList<EmbeddedPage>> myPages();

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiEmbeddedPagesRepository>> embeddedPagesRepositoryProvider;
// Loaded once and kept; the apps list's refresh invalidates it, and so does a change of user.
extern const kit::FutureProvider<QList<EmbeddedPage>> myEmbeddedPagesProvider;
// The page open in the apps detail pane.
extern const kit::StateProvider<std::optional<EmbeddedPage>> selectedEmbeddedPageProvider;

} // namespace tervanis
