/*
 * Pairs the internal room's detail with the customer conversation through two factories; each
 * accessor's static_cast is valid only while its factory builds that same type, in the same
 * argument position.
 */
#include "features/chat/chat_detail.h"

#include "features/chat/conversation_view.h"
#include "features/chat/internal_chat_detail.h"

namespace tervanis {

ChatDetail::ChatDetail(QWidget *parent)
    : InternalChatSwitch([](QWidget *owner) { return new InternalChatDetail(owner); },
          [](QWidget *owner) { return new ConversationView(owner); }, parent)
{ }

InternalChatDetail *ChatDetail::internalChat() const
{
    return static_cast<InternalChatDetail *>(internalView());
}

ConversationView *ChatDetail::conversation() const
{
    return static_cast<ConversationView *>(customerView());
}

} // namespace tervanis
