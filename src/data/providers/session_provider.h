#pragma once

#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"

#include <optional>

namespace tervanis {

// The signed-in session; a refresh gives a new value. Defined beside the authentication controller, which owns the
// session: the loaders and repositories here only watch it.
extern const kit::Provider<std::optional<Session>> sessionProvider;

} // namespace tervanis
