#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// How the supervisor's phone joins an agent's call.
enum class SpyMode {
    listen, // hears both parties, speaks to nobody
    whisper, // speaks to the agent only
    barge, // joins the call
};

// Asks the PBX to ring the supervisor's own phone and bridge it to an agent's call.
class SupervisorService
{
public:
    explicit SupervisorService(std::shared_ptr<kit::HttpClient> client);

    // One POST; the answer's body is ignored. Failures are thrown as AppFailure. Never retried.
    QCoro::Task<> spy(SpyMode mode, QString spyExtension, QString targetExtension);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<SupervisorService>> supervisorServiceProvider;

} // namespace tervanis
