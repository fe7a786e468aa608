/*
 * Holds the agent's status as shared state and builds three repositories over the one HTTP client.
 * Each factory watches the client instead of reading it once, so a repository follows a change of
 * client.
 */
#include "agent_providers.h"

#include "core/network/api_client.h"
#include "data/repositories/agent_repository.h"
#include "data/repositories/extension_settings_repository.h"
#include "data/repositories/follow_me_repository.h"

namespace tervanis {

// Starts as "available" until something sets another status.
const kit::StateProvider<QString> agentStatusProvider {"agentStatusProvider", QStringLiteral("available")};

const kit::Provider<std::shared_ptr<AgentRepository>> agentRepositoryProvider {
    "agentRepositoryProvider", [](kit::Ref &ref) -> std::shared_ptr<AgentRepository> {
        return std::make_shared<ApiAgentRepository>(ref.watch(httpClientProvider));
    }};

// Exposes the concrete class, while the other two providers hand out the base type and keep the
// API class out of their users' sight.
const kit::Provider<std::shared_ptr<ApiExtensionSettingsRepository>> extensionSettingsRepositoryProvider {
    "extensionSettingsRepositoryProvider", [](kit::Ref &ref) -> std::shared_ptr<ApiExtensionSettingsRepository> {
        return std::make_shared<ApiExtensionSettingsRepository>(ref.watch(httpClientProvider));
    }};

const kit::Provider<std::shared_ptr<FollowMeRepository>> followMeRepositoryProvider {
    "followMeRepositoryProvider", [](kit::Ref &ref) -> std::shared_ptr<FollowMeRepository> {
        return std::make_shared<ApiFollowMeRepository>(ref.watch(httpClientProvider));
    }};

} // namespace tervanis
