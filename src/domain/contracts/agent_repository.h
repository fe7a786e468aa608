#pragma once

#include "domain/entities/agent_metrics.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

namespace tervanis {

// The agent's contact-centre status, pauses, queue membership, today's figures and the pause reasons.
class AgentRepository
{
public:
    virtual ~AgentRepository() = default;

    virtual QCoro::Task<QString> currentStatus() = 0;
    virtual QCoro::Task<> setStatus(QString status) = 0;
    virtual QCoro::Task<> pause(QString reason, QStringList queueIds) = 0;
    virtual QCoro::Task<> unpause(QStringList queueIds) = 0;
    virtual QCoro::Task<> queueLogin(QStringList queueIds) = 0;
    // An empty list logs out of every queue.
    virtual QCoro::Task<> queueLogout(QStringList queueIds = {}) = 0;
    virtual QCoro::Task<QStringList> activeQueueIds() = 0;
    virtual QCoro::Task<AgentMetrics> metrics() = 0;
    virtual QCoro::Task<QList<PauseReason>> pauseReasons() = 0;
};

} // namespace tervanis
