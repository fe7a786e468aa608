#pragma once

#include "kit/reactive/reactive.h"

#include <QString>

namespace tervanis {

// The contacts section's search text and its switch to the CRM directory. Both live as long as the application,
// so leaving the section and coming back keeps them.
extern const kit::StateProvider<QString> contactsQueryProvider;
extern const kit::StateProvider<bool> contactsCrmModeProvider;

} // namespace tervanis
