#include "services/telephony/connection_latency.h"

#include "core/env/app_env.h"
#include "data/providers/session_provider.h"
#include "kit/http/http_client.h"

#include <QElapsedTimer>

namespace tervanis {

namespace {
const QString kProbePath = QStringLiteral("/contact-center/agents/status-counts");
}

std::shared_ptr<kit::HttpClient> makeConnectionProbeClient()
{
    kit::HttpClientOptions options;
    options.baseUrl = QUrl(AppEnv::apiBaseUrl());
    options.connectTimeout = connectionProbeTimeout;
    options.receiveTimeout = connectionProbeTimeout;
    if (!AppEnv::settings().extraCaFile.isEmpty()) {
        options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(AppEnv::settings().extraCaFile);
    }
    return std::make_shared<kit::HttpClient>(options);
}

QCoro::Task<int> probeConnectionLatency(std::shared_ptr<kit::HttpClient> client)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    kit::HttpRequest request("GET", kProbePath);
    // The body is never read, so it need not be JSON.
    request.responseType = kit::HttpResponseType::bytes;
    try {
        co_await client->send(request);
    } catch (const kit::HttpError &error) {
        // An error status is an answer like any other: it is the answer's time that counts.
        if (error.type() != kit::HttpErrorType::badResponse || !error.response()) {
            co_return -1;
        }
    } catch (...) {
        co_return -1;
    }
    co_return int(stopwatch.elapsed());
}

const kit::AutoDisposeStreamProvider<int> connectionLatencyProvider {
    "connectionLatencyProvider", [](kit::Ref &ref) -> QCoro::AsyncGenerator<int> {
        // Owned by the stream: it is closed when the last watcher goes.
        const std::shared_ptr<kit::HttpClient> client = makeConnectionProbeClient();
        for (;;) {
            // Once a sign-out has begun nothing more is asked of the platform, though the bars are still shown.
            if (!ref.read(signingOutProvider)) {
                int latency = co_await probeConnectionLatency(client);
                co_yield latency;
            }
            co_await ref.sleep(connectionProbeInterval);
        }
    }};

} // namespace tervanis
