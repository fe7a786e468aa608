#pragma once

#include "features/chat/internal_chat_switch.h"

namespace tervanis {

class ConversationInbox;
class InternalChatCenter;

// The list pane of the conversations section: the customer inbox, or the internal chat rooms.
class ChatCenter : public InternalChatSwitch
{
    Q_OBJECT
public:
    explicit ChatCenter(QWidget *parent = nullptr);

    InternalChatCenter *internalChat() const;
    ConversationInbox *inbox() const;
};

} // namespace tervanis
