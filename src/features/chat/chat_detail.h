#pragma once

#include "features/chat/internal_chat_switch.h"

namespace tervanis {

class ConversationView;
class InternalChatDetail;

// The detail pane of the conversations section: the open customer conversation, or the open internal room.
class ChatDetail : public InternalChatSwitch
{
    Q_OBJECT
public:
    explicit ChatDetail(QWidget *parent = nullptr);

    InternalChatDetail *internalChat() const;
    ConversationView *conversation() const;
};

} // namespace tervanis
