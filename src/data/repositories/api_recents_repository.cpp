#include "data/repositories/api_recents_repository.h"

#include "data/models/pbx_records.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiRecentsRepository::ApiRecentsRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QList<RecentCall>> ApiRecentsRepository::listRecents(QString extensionId)
{
    const kit::HttpQuery query {
        {QStringLiteral("extension_id"), extensionId}, {QStringLiteral("limit"), QString::number(limit)}};
    const QJsonObject body = (co_await api::get(*m_client, QStringLiteral("/pbx/cdr"), query)).toObject();
    const QJsonValue cdrs = body.value(QLatin1StringView("cdrs"));
    const QJsonValue list = json::isAbsent(cdrs) ? body.value(QLatin1StringView("data")) : cdrs;
    QList<RecentCall> calls;
    for (const QJsonObject &element : api::asList(list)) {
        calls.append(CdrDto::fromJson(element).toRecentCall(extensionId));
    }
    co_return calls;
}

} // namespace tervanis
