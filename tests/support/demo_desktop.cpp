#include "platform_demo.h"

#include "platform_standin.h"

namespace tervanis::testsupport {

// Demo routes for the update manifest and desktop services.
void installDesktopDemo(PlatformStandIn &standIn)
{
    Q_UNUSED(standIn);
}

} // namespace tervanis::testsupport
