#pragma once

// The right to supervise, checked when a supervisor action is pressed and not only by the rail item: a token
// refresh may take it away while the section or one of its dialogs is open.

#include "domain/entities/session.h"

#include <optional>

class QWidget;

namespace kit {
class ProviderContainer;
class WidgetRef;
} // namespace kit

namespace tervanis {

// The contact centre with its supervision: what the rail asks before it offers the Supervisor section.
bool maySupervise(const std::optional<Session> &session);

// True when the signed-in user may still supervise; otherwise says so on host's window and gives false.
bool supervisionAllowed(kit::ProviderContainer &container, QWidget *host);

// Closes the supervisor section, on the next turn of the loop, once the signed-in user may no longer supervise.
// For the section's panes, from their refresh.
void closeSupervisionWithoutRight(kit::WidgetRef &ref, QWidget *pane);

} // namespace tervanis
