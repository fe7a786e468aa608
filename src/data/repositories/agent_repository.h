/*
 * Declares the HTTP implementation of the agent contract; each operation is a coroutine over one
 * shared client. Strings and lists are taken by value because a coroutine keeps its own copy of
 * such parameters, whereas a reference could dangle once the task is suspended.
 */
#pragma once

#include "domain/contracts/agent_repository.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The agent's own contact-centre presence: status, breaks, queue membership, today's figures, pause reasons.
class ApiAgentRepository : public AgentRepository
{
public:
    explicit ApiAgentRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QString> currentStatus() override;
    QCoro::Task<> setStatus(QString status) override;
    QCoro::Task<> pause(QString reason, QStringList queueIds) override;
    QCoro::Task<> unpause(QStringList queueIds) override;
    QCoro::Task<> queueLogin(QStringList queueIds) override;
    // Default arguments follow the static type of the call, so this one applies only to calls made
    // through ApiAgentRepository, not through the contract.
    QCoro::Task<> queueLogout(QStringList queueIds = {}) override;
    QCoro::Task<QStringList> activeQueueIds() override;
    QCoro::Task<AgentMetrics> metrics() override;
    QCoro::Task<QList<PauseReason>> pauseReasons() override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
