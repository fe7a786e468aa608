/*
 * Sends the start and stop commands as two POST requests that differ only in their path, each
 * naming the extension in the body. The answer is dropped, so a finished task says only that the
 * request did not fail.
 */
#include "data/repositories/api_recording_repository.h"

#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiRecordingRepository::ApiRecordingRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client)) { }

QCoro::Task<> ApiRecordingRepository::start(QString extension)
{
    const QJsonObject body {{QStringLiteral("extension"), extension}};
    co_await api::post(*m_client, QStringLiteral("/pbx/ami/record-by-extension"), body);
}

QCoro::Task<> ApiRecordingRepository::stop(QString extension)
{
    const QJsonObject body {{QStringLiteral("extension"), extension}};
    co_await api::post(*m_client, QStringLiteral("/pbx/ami/stop-recording-by-extension"), body);
}

} // namespace tervanis
