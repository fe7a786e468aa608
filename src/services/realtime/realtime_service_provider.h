#pragma once

#include "kit/reactive/reactive.h"

#include <memory>

namespace tervanis {

class RealtimeService;

// The realtime channel of the signed-in session, or none without a session token. Every new session value (sign-in,
// token refresh, sign-out) disposes the current service and, with a token, connects a new one at once.
extern const kit::Provider<std::shared_ptr<RealtimeService>> realtimeServiceProvider;

} // namespace tervanis
