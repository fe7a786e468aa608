#pragma once

#include "kit/reactive/reactive.h"

#include <memory>

namespace tervanis {

class TelephonyEngine;

// The run's one SIP engine, created on first read and disposed with the container; tests override it with a
// fake.
extern const kit::Provider<std::shared_ptr<TelephonyEngine>> telephonyEngineProvider;

} // namespace tervanis
