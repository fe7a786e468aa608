#include "per_user_selections.h"

#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/outbound_agent_repository.h"

namespace tervanis {

void resetPerUserSelections(kit::ProviderContainer &container)
{
    container.invalidate(activeCampaignProvider);
    container.invalidate(selectedEmbeddedPageProvider);
    container.invalidate(myEmbeddedPagesProvider);
}

} // namespace tervanis
