#pragma once

#include "features/chat/internal_chat_switch.h"

namespace tervanis {

class InternalChatDetail;

// The detail pane of the conversations section.
class ChatDetail : public InternalChatSwitch
{
    Q_OBJECT
public:
    explicit ChatDetail(QWidget *parent = nullptr);

    InternalChatDetail *internalChat() const;
};

} // namespace tervanis
