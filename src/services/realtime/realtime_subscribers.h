#pragma once

#include "kit/reactive/reactive.h"

#include <variant>

namespace tervanis {

// The customer-conversation events: refreshed lists and threads, delivery ticks, typing, notifications. Listens to
// the current realtime service and follows it when the session changes.
extern const kit::Provider<std::monostate> conversationRealtimeProvider;
// The internal-chat events: refreshed rooms and messages, notifications of colleagues' messages.
extern const kit::Provider<std::monostate> chatRealtimeProvider;
// Both subscribers: the signed-in shell watches this from its first build, which also opens the channel.
extern const kit::Provider<std::monostate> realtimeSubscribersProvider;

} // namespace tervanis
