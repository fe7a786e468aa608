#pragma once

#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"

#include <optional>

namespace tervanis {

// The signed-in session; a refresh gives a new value. Defined beside the authentication controller, which owns the
// session: the loaders and repositories here only watch it.
extern const kit::Provider<std::optional<Session>> sessionProvider;
// True from the moment a sign-out begins until the next sign-in: what still runs for the old session stops
// reaching the platform at once, not only once the sign-out has ended.
extern const kit::StateProvider<bool> signingOutProvider;

} // namespace tervanis
