#include "api_client.h"

#include "core/env/app_env.h"
#include "core/network/retry_interceptor.h"
#include "core/network/session_gate.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

// Puts "Authorization: Bearer <token>" on every request while a token is present; read anew each time, so a
// refreshed token applies to the next request without rebuilding the client.
class BearerInterceptor : public kit::HttpInterceptor
{
public:
    explicit BearerInterceptor(std::function<std::optional<QString>()> readToken)
        : m_readToken(std::move(readToken))
    {
    }

    QCoro::Task<kit::HttpStep> onRequest(kit::HttpRequest request) override
    {
        const std::optional<QString> token = m_readToken();
        if (token && !token->isEmpty()) {
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
        }
        co_return kit::HttpStep::next(std::move(request));
    }

private:
    std::function<std::optional<QString>()> m_readToken;
};

} // namespace

const kit::StateProvider<std::optional<QString>> accessTokenProvider{"accessTokenProvider", std::nullopt};

kit::HttpClientOptions apiClientOptions()
{
    kit::HttpClientOptions options;
    options.baseUrl = QUrl(AppEnv::apiBaseUrl());
    options.connectTimeout = std::chrono::seconds(10);
    options.receiveTimeout = std::chrono::seconds(15);
    options.headers = {{"Accept", "application/json"}};
    if (!AppEnv::settings().extraCaFile.isEmpty()) {
        options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(AppEnv::settings().extraCaFile);
    }
    return options;
}

const kit::Provider<std::shared_ptr<kit::HttpClient>> httpClientProvider{
    "httpClientProvider", [](kit::Ref &ref) -> std::shared_ptr<kit::HttpClient> {
        auto client = std::make_shared<kit::HttpClient>(apiClientOptions());
        // A request or a retry may still be in flight when the container goes (at shutdown): from then on
        // no token is read, rather than reading through a dangling container.
        kit::ProviderContainer *container = &ref.container();
        auto alive = std::make_shared<bool>(true);
        auto gate = std::make_shared<SessionGate>();
        ref.onDispose([alive, gate] {
            *alive = false;
            gate->abandonRequests();
        });
        ref.listen(
            accessTokenProvider, [gate](const std::optional<QString> &previous, const std::optional<QString> &next) {
                gate->tokenChanged(previous && !previous->isEmpty(), next && !next->isEmpty());
            });
        client->addInterceptor(gate);
        client->addInterceptor(std::make_shared<BearerInterceptor>(
            [container, alive]() -> std::optional<QString> {
                if (!*alive) {
                    return std::nullopt;
                }
                return container->read(accessTokenProvider);
            }));
        client->addInterceptor(std::make_shared<RetryInterceptor>(std::weak_ptr<kit::HttpClient>(client)));
        return client;
    }};

} // namespace tervanis
