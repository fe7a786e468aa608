#include "per_user_selections.h"

#include "data/providers/messaging_providers.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"

#include "data/providers/shell_selections.h"

namespace tervanis {

void resetPerUserSelections(kit::ProviderContainer &container)
{
    container.invalidate(selectedEmailProvider);
    container.invalidate(roomByChannelProvider);
    container.invalidate(activeCampaignProvider);
    container.invalidate(histAgentIdProvider);
    container.invalidate(selectedEmbeddedPageProvider);
    container.invalidate(myEmbeddedPagesProvider);
}

} // namespace tervanis
