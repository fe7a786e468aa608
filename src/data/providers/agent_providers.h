#pragma once

#include "kit/reactive/reactive.h"

#include <QString>

#include <memory>

namespace tervanis {

class AgentRepository;
class ApiExtensionSettingsRepository;
class FollowMeRepository;

// The agent's contact-centre status as the shell shows it ("available", "busy", "paused", "wrap_up", "dnd", ...).
extern const kit::StateProvider<QString> agentStatusProvider;

// Repositories of the agent's own presence and extension, over the shared client.
extern const kit::Provider<std::shared_ptr<AgentRepository>> agentRepositoryProvider;
extern const kit::Provider<std::shared_ptr<ApiExtensionSettingsRepository>> extensionSettingsRepositoryProvider;
extern const kit::Provider<std::shared_ptr<FollowMeRepository>> followMeRepositoryProvider;

} // namespace tervanis
