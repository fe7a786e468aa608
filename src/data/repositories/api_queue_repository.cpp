/*
 * Reads two contact-centre endpoints and turns their JSON into domain entities, the queues passing
 * through a transfer record on the way.
 */
#include "data/repositories/api_queue_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

ApiQueueRepository::ApiQueueRepository(std::shared_ptr<kit::HttpClient> client, AvatarColorFor colorFor)
    : m_client(std::move(client)), m_colorFor(colorFor)
{ }

QCoro::Task<QList<CallQueue>> ApiQueueRepository::listQueues()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/contact-center/agents/me/queue-stats"));
    QList<CallQueue> queues;
    // A body that is not an object becomes an empty one here, so "data" is then simply absent.
    for (const QJsonObject &element : api::asList(body.toObject().value(QLatin1StringView("data")))) {
        const QueueStatsDto stats = QueueStatsDto::fromJson(element);
        // The colour is worked out from the queue's name, as the record itself does not supply it
        // here.
        queues.append(stats.toQueue(m_colorFor(stats.queueName)));
    }
    co_return queues;
}

QCoro::Task<QueueSlaSummary> ApiQueueRepository::slaSummary()
{
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/contact-center/wallboard/sla"));
    co_return queueSlaSummaryFromJson(json::strictObject(body.toObject(), QLatin1StringView("data")));
}

} // namespace tervanis
