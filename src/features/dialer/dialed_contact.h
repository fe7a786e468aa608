#pragma once

#include "domain/entities/contact.h"

#include <QList>
#include <QString>

#include <optional>

namespace tervanis {

// The directory contact that the dial pad names and calls for the typed text. A contact whose extension (or
// number, reduced to its digits) is exactly the typed text wins over the first partial match, so typing a
// complete extension never calls a longer one listed before it.
std::optional<Contact> dialedContact(const QList<Contact> &contacts, const QString &typed);

} // namespace tervanis
