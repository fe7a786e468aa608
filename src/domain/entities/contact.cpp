/*
 * Derives a contact's initials through initialsOf, shared with the CRM directory.
 */
#include "domain/entities/contact.h"

#include "domain/entities/crm_directory_contact.h"

namespace tervanis {

QString Contact::initials() const
{
    return initialsOf(name);
}

} // namespace tervanis
