#pragma once

#include "features/chat/panels/channel_panel_router.h"

class QLabel;

namespace tervanis {

class ChannelInfoBanner;

// A WhatsApp chat of a linked session, handed over by the bot: why it was handed over, what the bot captured, the
// thread and a text composer.
class WhatsAppChatPanel : public NativeChatPanel
{
    Q_OBJECT
public:
    WhatsAppChatPanel(AgentConversation conversation, QWidget *parent = nullptr);

    ChannelInfoBanner *handoffBanner() const { return m_handoff; }
    QWidget *capturedCard() const { return m_captured; }
    QStringList capturedChips() const;

protected:
    kit::AsyncValue<QList<ChannelMsg>> watchMessages(kit::WidgetRef &ref) override;
    void invalidateMessages(kit::ProviderContainer &container) override;
    QCoro::Task<> sendText(QString text) override;
    void showBanners(kit::WidgetRef &ref) override;

private:
    ChannelInfoBanner *m_handoff;
    QWidget *m_captured;
    QWidget *m_chips;
};

} // namespace tervanis
