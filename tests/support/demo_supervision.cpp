#include "platform_demo.h"

#include "features/supervisor/supervision_fixture.h"
#include "platform_standin.h"

namespace tervanis::testsupport {

// Demo routes for the supervisor section: live agents and interactions, the dashboard (with its maps in the
// server's own order), the reports, the actions and the chat monitor.
void installSupervisionDemo(PlatformStandIn &standIn)
{
    test::installSupervisionRoutes(standIn, 12, 9);
}

} // namespace tervanis::testsupport
