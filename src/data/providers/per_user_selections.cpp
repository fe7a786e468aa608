/*
 * Invalidates the providers that hold one user's choices and typed text, so the next user starts
 * from their initial values. Invalidating, instead of writing an empty value, leaves each initial
 * value defined in one place, at its provider. The list is kept by hand: a new per-user selection
 * stays across a change of user until it is added here or reset elsewhere.
 */
#include "per_user_selections.h"

#include "data/providers/messaging_providers.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_crm_directory_repository.h"
#include "data/repositories/api_embedded_pages_repository.h"
#include "data/repositories/api_kb_repository.h"
#include "data/repositories/api_pipeline_repository.h"
#include "data/repositories/api_whatsapp_template_repository.h"
#include "data/repositories/outbound_agent_repository.h"

#include "data/providers/shell_selections.h"

namespace tervanis {

void resetPerUserSelections(kit::ProviderContainer &container)
{
    // Goes back to no open mail, the initial value given in messaging_providers.cpp.
    container.invalidate(selectedEmailProvider);
    container.invalidate(roomByChannelProvider);
    container.invalidate(activeCampaignProvider);
    container.invalidate(histAgentIdProvider);
    container.invalidate(selectedEmbeddedPageProvider);
    container.invalidate(myEmbeddedPagesProvider);
    // Records the previous user had open.
    container.invalidate(selectedHistoryConvProvider);
    container.invalidate(selectedCrmContactProvider);
    container.invalidate(selectedTemplateIdProvider);
    container.invalidate(selectedPipelineProvider);
    // What the previous user typed: the dialled number and the searches.
    container.invalidate(dialedProvider);
    container.invalidate(histSearchProvider);
    container.invalidate(kbQueryProvider);
    container.invalidate(crmDirectoryQueryProvider);
}

} // namespace tervanis
