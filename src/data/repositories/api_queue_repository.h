/*
 * Declares the REST form of the queue contract, which shares its HTTP client and is given its
 * colour rule when built.
 */
#pragma once

#include "data/models/pbx_records.h"
#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The agent's call queues and the contact-centre wallboard figures.
class ApiQueueRepository final : public QueueRepository
{
public:
    ApiQueueRepository(std::shared_ptr<kit::HttpClient> client, AvatarColorFor colorFor);

    QCoro::Task<QList<CallQueue>> listQueues() override;
    QCoro::Task<QueueSlaSummary> slaSummary() override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
    // Called in listQueues() with the name of each queue.
    AvatarColorFor m_colorFor;
};

} // namespace tervanis
