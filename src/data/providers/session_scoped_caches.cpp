#include "session_scoped_caches.h"

#include "data/providers/call_providers.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/per_user_selections.h"
#include "data/providers/shell_selections.h"
#include "kit/reactive/reactive.h"

namespace tervanis {

QList<SessionScopedEntry> sessionScopedProviders()
{
    // Families ({nullptr, &family}) are cleared with every member.
    static const QList<SessionScopedEntry> entries {
        // Data loaders.
        {&smsRecentProvider},
        {&smsStatsProvider},
        {&myCallbacksProvider},
        {&voicemailsProvider},
        {&followMeProvider},
        {&extensionSettingsProvider},
        {&contactsProvider},
        {nullptr, &contactByIdProvider},
        {&recentsProvider},
        {&queuesProvider},
        {&queueSlaProvider},
        {&agentMetricsProvider},
        {&activeQueueIdsProvider},
        {&pauseReasonsProvider},
        {&whatsappSessionsProvider},
        {&emailInboxProvider},
        {&emailSentProvider},
        {&emailServersProvider},
        {&conversationsProvider},
        {&waitingQueueProvider},
        {&inboxProvider},
        {nullptr, &conversationMessagesProvider},
        {nullptr, &conversationCustomerProvider},
        {nullptr, &conversationInteractionsProvider},
        {&cannedResponsesProvider},
        {&transferAgentsProvider},
        {&transferTeamsProvider},
        {&internalRoomsProvider},
        {nullptr, &internalMessagesProvider},
        {&tenantUsersProvider},
        {&internalUsersProvider},
        {&usersByIdProvider},
        {nullptr, &userNameProvider},
        {&videoRoomsProvider},
        {nullptr, &videoInvitationsProvider},
        {nullptr, &videoRecordingsProvider},
        {&allRecordingsProvider},
        {&recordingsStatsProvider},
        {&videoSessionsProvider},
        {&sessionStatsProvider},
        {&notificationsProvider},
        {nullptr, &crmCardProvider},
        {nullptr, &crmScreenPopProvider},
        {&dispositionsProvider},
        // The shell's selections.
        {&selectedContactProvider},
        {&selectedRecentProvider},
        {&selectedQueueProvider},
        {&selectedVoicemailProvider},
        {&selectedRoomProvider},
        {&selectedVideoProvider},
        {&channelFilterProvider},
        {&navSectionProvider},
        {&drillInProvider},
    };
    return entries;
}

void clearSessionScopedCaches(kit::ProviderContainer &container)
{
    // A list that feeds another (the inbox merges two, the colleagues' index reads the directory) stands before it:
    // going from the last entry to the first, the merged list lets go of its sources before their turn, so nothing
    // is fetched again for a view that is gone (after a sign-out it would go out without a session).
    const QList<SessionScopedEntry> entries = sessionScopedProviders();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const SessionScopedEntry &entry = *it;
        if (entry.family) {
            container.invalidate(*entry.family);
        } else if (entry.provider) {
            container.invalidate(*entry.provider);
        }
    }
    resetPerUserSelections(container);
}

} // namespace tervanis
