#include "features/chat/chat_detail.h"

#include "features/chat/internal_chat_detail.h"

namespace tervanis {

ChatDetail::ChatDetail(QWidget *parent)
    : InternalChatSwitch([](QWidget *owner) { return new InternalChatDetail(owner); }, parent)
{ }

InternalChatDetail *ChatDetail::internalChat() const
{
    return static_cast<InternalChatDetail *>(internalView());
}

} // namespace tervanis
