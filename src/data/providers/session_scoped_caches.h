#pragma once

#include <QList>

namespace kit {
class FamilyBase;
class ProviderBase;
class ProviderContainer;
} // namespace kit

namespace tervanis {

// One per-user provider, or a whole family of them.
struct SessionScopedEntry
{
    const kit::ProviderBase *provider = nullptr;
    const kit::FamilyBase *family = nullptr;
};

// The providers that hold the signed-in user's data: the data loaders, then the shell's selections. They are
// cleared from the last to the first.
QList<SessionScopedEntry> sessionScopedProviders();

// Invalidates every per-user provider so the next user never sees the previous one's data, then puts back the
// per-user selections and empties what the user typed. Every other provider keeps its state. Called by the root view
// when the signed-in user changes.
void clearSessionScopedCaches(kit::ProviderContainer &container);

} // namespace tervanis
