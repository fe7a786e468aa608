#pragma once

#include <QString>

namespace tervanis {

// A folder only the current user can enter, for the application's temporary files (toast image, downloaded
// installer): under the per-user runtime folder, created with owner-only permissions. Empty when it cannot be
// made private, so a caller never falls back to a shared, guessable path.
QString privateTempDir();

} // namespace tervanis
