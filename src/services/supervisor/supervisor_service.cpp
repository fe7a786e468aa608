/*
 * Turns a spy request into a single POST, with the mode expressed as two flags, and lets errors
 * pass to the awaiting caller.
 */
#include "services/supervisor/supervisor_service.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"

#include <QJsonObject>

namespace tervanis {

SupervisorService::SupervisorService(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<> SupervisorService::spy(SpyMode mode, QString spyExtension, QString targetExtension)
{
    // Listening has no flag of its own: it is whisper and barge both false. A further SpyMode
    // value would be sent as listening unless it gets a field here.
    const QJsonObject body {
        {QStringLiteral("spy_extension"), spyExtension},
        {QStringLiteral("target_extension"), targetExtension},
        {QStringLiteral("whisper"), mode == SpyMode::whisper},
        {QStringLiteral("barge"), mode == SpyMode::barge},
    };
    const QString path = QStringLiteral("/pbx/ami/spy");
    const QJsonValue payload = body;
    co_await api::post(*m_client, path, payload);
}

const kit::Provider<std::shared_ptr<SupervisorService>> supervisorServiceProvider {
    "supervisorServiceProvider", [](kit::Ref &ref) -> std::shared_ptr<SupervisorService> {
        return std::make_shared<SupervisorService>(ref.watch(httpClientProvider));
    }};

} // namespace tervanis
