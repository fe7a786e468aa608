#pragma once

#include <QString>
#include <QStringList>

namespace tervanis {

// The accent-insensitive form of a text for list filters: trimmed, lower case, Spanish and French accents
// folded (á→a, ñ→n, ç→c...); every other character is kept.
QString searchKey(const QString &text);

// True when the query's key is empty or is contained in the key of at least one field.
bool matchesQuery(const QString &query, const QStringList &fields);

} // namespace tervanis
