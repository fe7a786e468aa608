#include "session_scoped_caches.h"

#include "kit/reactive/reactive.h"

namespace tervanis {

QList<SessionScopedEntry> sessionScopedProviders()
{
    // TODO(merge): each line joins as its provider lands on main, in this order ({&p} for a provider,
    // {nullptr, &f} for a family).
    // Data loaders: smsRecentProvider, smsStatsProvider, myCallbacksProvider, voicemailsProvider,
    // followMeProvider, extensionSettingsProvider, contactsProvider, contactByIdProvider (family),
    // recentsProvider, queuesProvider, queueSlaProvider, agentMetricsProvider, activeQueueIdsProvider,
    // pauseReasonsProvider, whatsappSessionsProvider, emailInboxProvider, emailSentProvider,
    // emailServersProvider, conversationsProvider, waitingQueueProvider, inboxProvider,
    // conversationMessagesProvider, conversationCustomerProvider, conversationInteractionsProvider,
    // cannedResponsesProvider, transferAgentsProvider, transferTeamsProvider, internalRoomsProvider,
    // internalMessagesProvider, tenantUsersProvider, internalUsersProvider, usersByIdProvider,
    // userNameProvider, videoRoomsProvider, videoInvitationsProvider, videoRecordingsProvider,
    // allRecordingsProvider, recordingsStatsProvider, videoSessionsProvider, sessionStatsProvider,
    // notificationsProvider, crmCardProvider, crmScreenPopProvider, dispositionsProvider.
    // Shell selections: selectedContactProvider, selectedRecentProvider, selectedQueueProvider,
    // selectedVoicemailProvider, selectedRoomProvider, selectedVideoProvider, channelFilterProvider,
    // navSectionProvider, drillInProvider.
    return {};
}

void clearSessionScopedCaches(kit::ProviderContainer &container)
{
    for (const SessionScopedEntry &entry : sessionScopedProviders()) {
        if (entry.family) {
            container.invalidate(*entry.family);
        } else if (entry.provider) {
            container.invalidate(*entry.provider);
        }
    }
}

} // namespace tervanis
