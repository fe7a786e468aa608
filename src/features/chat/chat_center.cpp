/*
 * Gives the switch one factory for each of its two views and casts those views back to their
 * concrete types; the unchecked casts rely on the factories, so change both together.
 */
#include "features/chat/chat_center.h"

#include "features/chat/conversation_inbox.h"
#include "features/chat/internal_chat_center.h"

namespace tervanis {

ChatCenter::ChatCenter(QWidget *parent)
    : InternalChatSwitch([](QWidget *owner) { return new InternalChatCenter(owner); },
          [](QWidget *owner) { return new ConversationInbox(owner); }, parent)
{ }

InternalChatCenter *ChatCenter::internalChat() const
{
    return static_cast<InternalChatCenter *>(internalView());
}

ConversationInbox *ChatCenter::inbox() const
{
    return static_cast<ConversationInbox *>(customerView());
}

} // namespace tervanis
