#include "support/container_settle.h"

#include "core/network/api_client.h"
#include "kit/http/http_client.h"
#include "kit/reactive/reactive.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

namespace tervanis::testsupport {

namespace {

// The container's client, if it made one: the requests it left out hold it until they end.
std::weak_ptr<kit::HttpClient> settleClientOf(kit::ProviderContainer &container)
{
    if (container.isDisposed() || !container.contains(httpClientProvider)) {
        return {};
    }
    return container.read(httpClientProvider);
}

void settleAfterClient(const std::weak_ptr<kit::HttpClient> &client)
{
    QTRY_VERIFY_WITH_TIMEOUT(client.expired(), 15000);
    settleLoop();
}

} // namespace

void settleLoop()
{
    // Each turn delivers what the one before posted: an ended stream or sleep resumes its frame there, and the end
    // of that frame may post the next (a reply's end, a deferred delete).
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void disposeAndSettle(std::unique_ptr<kit::ProviderContainer> &container)
{
    std::weak_ptr<kit::HttpClient> client;
    if (container) {
        client = settleClientOf(*container);
        container->dispose();
        container.reset();
    }
    settleAfterClient(client);
}

void disposeAndSettle(std::unique_ptr<kit::ProviderContainer> &container, const std::shared_ptr<kit::HttpClient> &kept)
{
    if (container) {
        container->dispose();
        container.reset();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!kept || kept.use_count() == 1, 15000);
    settleLoop();
}

void disposeAndSettle(kit::ProviderContainer &container)
{
    const std::weak_ptr<kit::HttpClient> client = settleClientOf(container);
    container.dispose();
    settleAfterClient(client);
}

} // namespace tervanis::testsupport
