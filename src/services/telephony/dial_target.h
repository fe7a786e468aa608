#pragma once

#include <QString>

namespace tervanis {

// Turns what the user typed into what is dialled: trimmed; an address ("@" or a "sip:" prefix) is kept as it is,
// a number loses its blanks, no-break spaces and the punctuation people write numbers with: ( ) . -
QString normalizeDialTarget(const QString &target);

// True for an address containing "@", or an optional "+" followed by digits, "*" and "#".
bool isDialableTarget(const QString &target);

} // namespace tervanis
