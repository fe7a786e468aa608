#pragma once

#include "features/chat/internal_chat_switch.h"

namespace tervanis {

class InternalChatCenter;

// The list pane of the conversations section.
class ChatCenter : public InternalChatSwitch
{
    Q_OBJECT
public:
    explicit ChatCenter(QWidget *parent = nullptr);

    InternalChatCenter *internalChat() const;
};

} // namespace tervanis
