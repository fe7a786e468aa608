#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonObject>

namespace tervanis::testsupport {

// Demo routes for the update manifest and desktop services: a newer release, so the update banner shows.
void installDesktopDemo(PlatformStandIn &standIn)
{
    standIn.on("GET", "/desktop/latest.json")
        .json(QJsonObject {
            {"version", "1.0.51"},
            {"url", "https://example.com/tervanis/releases/1.0.51"},
            {"notes", "Mejoras de estabilidad"},
            {"mandatory", false},
        });
}

} // namespace tervanis::testsupport
