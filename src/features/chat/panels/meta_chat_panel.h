#pragma once

#include "features/chat/panels/channel_panel_router.h"

namespace tervanis {

// A Messenger or Instagram chat through the Meta back end, addressed by the conversation's origin id: the thread,
// text and files (sent without caption).
class MetaChatPanel : public NativeChatPanel
{
    Q_OBJECT
public:
    MetaChatPanel(AgentConversation conversation, QWidget *parent = nullptr);

protected:
    kit::AsyncValue<QList<ChannelMsg>> watchMessages(kit::WidgetRef &ref) override;
    void invalidateMessages(kit::ProviderContainer &container) override;
    QCoro::Task<> sendText(QString text) override;
    QCoro::Task<> sendAttachment(QString caption, QString fileName, QString filePath) override;
    bool attachmentTakesCaption() const override { return false; }
};

} // namespace tervanis
