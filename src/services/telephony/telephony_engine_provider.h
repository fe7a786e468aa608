#pragma once

#include "kit/reactive/reactive.h"

#include <memory>

namespace tervanis {

class TelephonyEngine;

// The run's one SIP engine, created on first read. Until the engines exist the application overrides it at
// start-up; tests override it with a fake.
extern const kit::Provider<std::shared_ptr<TelephonyEngine>> telephonyEngineProvider;

} // namespace tervanis
