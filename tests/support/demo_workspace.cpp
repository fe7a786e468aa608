#include "platform_demo.h"

#include "platform_standin.h"

namespace tervanis::testsupport {

// Demo routes for e-mail, SMS, CRM, supervision, outbound, gamification, notifications and video.
void installWorkspaceDemo(PlatformStandIn &standIn)
{
    Q_UNUSED(standIn);
}

} // namespace tervanis::testsupport
