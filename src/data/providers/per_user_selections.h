#pragma once

namespace kit {
class ProviderContainer;
}

namespace tervanis {

// Puts back the selections that belong to one user (the open mail, the joined outbound campaign, the agent id
// of the history search, the embedded pages and the one open, the open history conversation, CRM contact,
// template and pipeline) and what the user typed (the dialled number, the searches), so nothing of the previous
// user shows after a change of user. clearSessionScopedCaches calls it after the session-scoped providers.
void resetPerUserSelections(kit::ProviderContainer &container);

} // namespace tervanis
