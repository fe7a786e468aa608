#pragma once

#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// How quickly the backend answers: the milliseconds of one probe every 5 s after the previous one ended, or -1
// when a probe failed. Runs only while something shows it; the probe carries no credentials.
extern const kit::AutoDisposeStreamProvider<int> connectionLatencyProvider;

inline constexpr std::chrono::seconds connectionProbeInterval {5};
inline constexpr std::chrono::seconds connectionProbeTimeout {3};

// The probe's own client: base URL of the REST API, 3 s time-outs, no interceptors, no authorization.
std::shared_ptr<kit::HttpClient> makeConnectionProbeClient();
// One probe: the elapsed whole milliseconds of any answer (an error status included), -1 on any failure.
QCoro::Task<int> probeConnectionLatency(std::shared_ptr<kit::HttpClient> client);

} // namespace tervanis
