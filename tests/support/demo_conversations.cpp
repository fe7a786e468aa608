#include "platform_demo.h"

#include "platform_standin.h"

namespace tervanis::testsupport {

// Demo routes for conversations, history, forms, internal chat, WhatsApp and channel feeds.
void installConversationsDemo(PlatformStandIn &standIn)
{
    Q_UNUSED(standIn);
}

} // namespace tervanis::testsupport
