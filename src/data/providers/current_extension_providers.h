#pragma once

#include "kit/reactive/reactive.h"

#include <QString>

#include <optional>

namespace tervanis {

// The signed-in user's SIP extension number; written by the authentication controller, cleared at logout.
extern const kit::StateProvider<std::optional<QString>> currentExtensionProvider;
// The record id of that extension; written at sign-in and kept through logout until the next sign-in.
extern const kit::StateProvider<std::optional<QString>> currentExtensionIdProvider;

} // namespace tervanis
