/*
 * Defines the two shared states, starting with an empty search and CRM mode off.
 */
#include "features/contacts/contacts_providers.h"

namespace tervanis {

const kit::StateProvider<QString> contactsQueryProvider {"contactsQueryProvider", QString()};
const kit::StateProvider<bool> contactsCrmModeProvider {"contactsCrmModeProvider", false};

} // namespace tervanis
