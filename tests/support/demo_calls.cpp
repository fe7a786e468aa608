#include "platform_demo.h"

#include "platform_standin.h"

namespace tervanis::testsupport {

// Demo routes for PBX, callbacks, wrap-up, voicemail and recordings.
void installCallsDemo(PlatformStandIn &standIn)
{
    Q_UNUSED(standIn);
}

} // namespace tervanis::testsupport
