#pragma once

namespace kit {
class ProviderContainer;
}

namespace tervanis {

// Puts back the selections that belong to one user (the joined outbound campaign, the embedded pages and the
// one open), so nothing of the previous user shows after a change of user. The root view calls it then.
void resetPerUserSelections(kit::ProviderContainer &container);

} // namespace tervanis
