#pragma once
// Ending a test's provider container so that nothing it started outlives the test: the requests and polls its
// views left end (with their retries) while the stand-in still answers, and the computations it dropped while
// they waited end on a turn of the loop, which the last test function of a process would otherwise never give.

#include "core/network/api_client.h"
#include "kit/http/http_client.h"
#include "kit/reactive/reactive.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace tervanis::testsupport {

// False when work holding the container's client is still out after 15 s. Call it before the stand-in goes.
inline bool disposeAndSettle(kit::ProviderContainer &container)
{
    std::weak_ptr<kit::HttpClient> client;
    if (container.contains(httpClientProvider)) {
        client = container.read(httpClientProvider);
    }
    container.dispose();
    const bool ended = QTest::qWaitFor([&client] { return client.expired(); }, 15000);
    QCoreApplication::sendPostedEvents();
    return ended;
}

} // namespace tervanis::testsupport
