#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonObject>

namespace tervanis::testsupport {

// Demo routes for the contacts section: the listen-in request of a supervisor.
void installContactsDemo(PlatformStandIn &standIn)
{
    standIn.on("POST", "/api/v1/pbx/ami/spy").json(QJsonObject {{"success", true}});
}

} // namespace tervanis::testsupport
