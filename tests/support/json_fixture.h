#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace tervanis::test {

// Decodes a JSON object literal the way the repositories do, so tests see what the wire gives.
QJsonObject jsonObject(const QByteArray &text);

// Runs the test in a fixed zone two hours ahead of UTC with no daylight saving, whatever the machine's zone.
void useZoneTwoHoursAheadOfUtc();

// Runs the test in the named zone ("America/Mexico_City", or a POSIX rule such as "XST-2").
void useZone(const char *zone);

} // namespace tervanis::test
