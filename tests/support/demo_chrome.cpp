/*
 * Serves a fixed list of three embedded pages for the demo user, the same for each request and
 * with no state behind it.
 */
#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

// Demo routes for the shell's apps section: the pages the organisation assigned to the demo user.
void installChromeDemo(PlatformStandIn &standIn)
{
    // The entries cover one embedded page and two that open in a new tab, with an empty
    // description on pg-form. sort_order follows the array's order, so sorting by it leaves the
    // list unchanged.
    standIn.on("GET", "/api/v1/embedded-pages/my")
        .json(QJsonObject {{"data",
            QJsonArray {
                QJsonObject {{"id", "pg-panel"}, {"name", "Panel de ventas"}, {"url", "https://example.com/panel"},
                    {"description", "Objetivos y ventas del día"}, {"icon", "dashboard"}, {"open_mode", "embed"},
                    {"sort_order", 1}},
                QJsonObject {{"id", "pg-form"}, {"name", "Alta de incidencias"},
                    {"url", "https://example.com/incidencias"}, {"description", ""}, {"icon", "form"},
                    {"open_mode", "new_tab"}, {"sort_order", 2}},
                QJsonObject {{"id", "pg-cal"}, {"name", "Turnos"}, {"url", "https://example.com/turnos"},
                    {"description", "Calendario de turnos del equipo"}, {"icon", "calendar"},
                    {"open_mode", "new_tab"}, {"sort_order", 3}},
            }}});
}

} // namespace tervanis::testsupport
