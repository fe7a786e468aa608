#pragma once

#include "domain/entities/nav_section.h"
#include "kit/reactive/reactive.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tervanis {

// What the shell has selected: the item open in each section, the channel filter of the inbox, the section
// itself, and whether the detail pane is open in the compact layout. All belong to the signed-in user.
extern const kit::StateProvider<std::optional<QString>> selectedContactProvider;
extern const kit::StateProvider<std::optional<QString>> selectedRecentProvider;
extern const kit::StateProvider<std::optional<QString>> selectedQueueProvider;
extern const kit::StateProvider<std::optional<QString>> selectedVoicemailProvider;
extern const kit::StateProvider<std::optional<QString>> selectedRoomProvider;
extern const kit::StateProvider<std::optional<QString>> selectedVideoProvider;
extern const kit::StateProvider<QString> channelFilterProvider;
extern const kit::StateProvider<NavSection> navSectionProvider;
extern const kit::StateProvider<bool> drillInProvider;
// The conversation or room each channel filter had open when the rail left it: every chat section keeps its own.
extern const kit::StateProvider<QHash<QString, std::optional<QString>>> roomByChannelProvider;

// Makes the code the rail's channel filter: the open conversation is put aside for the channel left and the one
// the new channel had open comes back (none the first time), so a channel never shows another's conversation.
void selectChannelFilter(kit::ProviderContainer &container, const QString &code);

// Kept across a change of user, like agentStatusProvider (agent_providers.h): the rail's collapse, the number on
// the dial pad and the recent-calls filter ("todas", "perdidas", "entrantes", "salientes").
extern const kit::StateProvider<bool> navRailCollapsedProvider;
extern const kit::StateProvider<QString> dialedProvider;
extern const kit::StateProvider<QString> recentFilterProvider;

} // namespace tervanis
