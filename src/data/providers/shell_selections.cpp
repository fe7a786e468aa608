/*
 * Holds the starting values of the shell's selections and the one operation that changes several
 * of them together. Switching the channel filter goes through selectChannelFilter, which keeps
 * channelFilterProvider, selectedRoomProvider and roomByChannelProvider in step; setting the
 * filter directly would leave the open room of the old channel selected.
 */
#include "shell_selections.h"

namespace tervanis {

const kit::StateProvider<std::optional<QString>> selectedContactProvider {"selectedContactProvider", std::nullopt};
const kit::StateProvider<std::optional<QString>> selectedRecentProvider {"selectedRecentProvider", std::nullopt};
const kit::StateProvider<std::optional<QString>> selectedQueueProvider {"selectedQueueProvider", std::nullopt};
const kit::StateProvider<std::optional<QString>> selectedVoicemailProvider {"selectedVoicemailProvider", std::nullopt};
const kit::StateProvider<std::optional<QString>> selectedRoomProvider {"selectedRoomProvider", std::nullopt};
const kit::StateProvider<std::optional<QString>> selectedVideoProvider {"selectedVideoProvider", std::nullopt};
const kit::StateProvider<QString> channelFilterProvider {"channelFilterProvider", QString()};
const kit::StateProvider<NavSection> navSectionProvider {"navSectionProvider", NavSection::dialer};
const kit::StateProvider<bool> drillInProvider {"drillInProvider", false};
const kit::StateProvider<QHash<QString, std::optional<QString>>> roomByChannelProvider {
    "roomByChannelProvider", QHash<QString, std::optional<QString>>()};

void selectChannelFilter(kit::ProviderContainer &container, const QString &code)
{
    const QString previous = container.read(channelFilterProvider);
    // Choosing the current channel again writes nothing, so the open room stays as it is.
    if (previous == code) {
        return;
    }
    QHash<QString, std::optional<QString>> rooms = container.read(roomByChannelProvider);
    // Stored under the channel being left, even when no room is open, so an older entry cannot
    // come back later.
    rooms.insert(previous, container.read(selectedRoomProvider));
    // A code without an entry yields an empty optional. Leaving channel A with r1 open for a new
    // channel B stores A=r1 and selects none; going back to A stores B=none and selects r1 again.
    const std::optional<QString> kept = rooms.value(code);
    container.set(roomByChannelProvider, rooms);
    container.set(channelFilterProvider, code);
    container.set(selectedRoomProvider, kept);
}

const kit::StateProvider<bool> navRailCollapsedProvider {"navRailCollapsedProvider", false};
const kit::StateProvider<QString> dialedProvider {"dialedProvider", QString()};
const kit::StateProvider<QString> recentFilterProvider {"recentFilterProvider", QStringLiteral("todas")};

} // namespace tervanis
