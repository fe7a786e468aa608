#include "platform_demo.h"

#include "platform_standin.h"

namespace tervanis::testsupport {

// Demo routes for agent status, queues, extension settings and follow-me.
void installAgentDemo(PlatformStandIn &standIn)
{
    Q_UNUSED(standIn);
}

} // namespace tervanis::testsupport
