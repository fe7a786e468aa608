#include "data/repositories/api_recents_repository.h"

#include "data/models/pbx_records.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

// The call records' label as written, unless the start names its zone ("Z" or an offset): then the same
// day/month and clock of the local time, so a call is listed at the time the agent took it.
QString localTimeLabel(const RecentCall &call)
{
    const auto start = json::parseIsoDateTime(call.rawStart);
    if (!start || start->timeSpec() == Qt::LocalTime) {
        return call.timeLabel;
    }
    return start->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

} // namespace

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
        RecentCall call = CdrDto::fromJson(element).toRecentCall(extensionId);
        call.timeLabel = localTimeLabel(call);
        calls.append(std::move(call));
    }
    co_return calls;
}

} // namespace tervanis
