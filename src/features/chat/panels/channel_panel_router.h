#pragma once

#include "domain/entities/conversation.h"
#include "domain/entities/channel_msg.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class ChannelComposer;
class ChannelThread;

enum class ChannelPanelKind { none, whatsapp, waCloud, telegram, meta };

// Which channel-native panel a conversation gets: only conversations mirrored from a channel back end (an origin
// id), on a channel whose own ids the conversation carries.
ChannelPanelKind channelPanelKindFor(const AgentConversation &conversation);

class NativeChatPanel;
// A new panel of that kind for the conversation, nothing when it gets none.
NativeChatPanel *channelPanelFor(const AgentConversation &conversation, QWidget *parent);

// What every channel-native panel shares: the thread over the channel's polled messages, and, unless the
// conversation is closed, a composer whose text and sending flag the panel owns.
class NativeChatPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    NativeChatPanel(AgentConversation conversation, QString emptyText, QWidget *parent);

    // The inbox refreshed the conversation: banners and the composer follow it.
    void setConversation(const AgentConversation &conversation);
    const AgentConversation &conversation() const { return m_conversation; }

    QCoro::Task<bool> send();
    QCoro::Task<bool> attach();

    ChannelThread *thread() const { return m_thread; }
    ChannelComposer *composer() const { return m_composer; }
    QPlainTextEdit *field() const { return m_field; }
    QToolButton *attachButton() const { return m_attach; }
    bool isSending() const { return m_sending; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    virtual kit::AsyncValue<QList<ChannelMsg>> watchMessages(kit::WidgetRef &ref) = 0;
    virtual void invalidateMessages(kit::ProviderContainer &container) = 0;
    virtual QCoro::Task<> sendText(QString text) = 0;
    // caption: the field's text trimmed, possibly empty.
    virtual QCoro::Task<> sendAttachment(QString caption, QString fileName, QString filePath);
    // Whether a sent file took the field's text as its caption (and so empties it).
    virtual bool attachmentTakesCaption() const { return true; }
    // Banners and cards above the thread, updated on every redraw.
    virtual void showBanners(kit::WidgetRef &ref) { Q_UNUSED(ref); }
    virtual void updateComposer() { }

    void buildComposer(const QString &hint);
    QToolButton *addAttachButton();
    QToolButton *leadingButton(char16_t icon, const QString &tooltip, std::function<void()> action);
    void setSending(bool sending);
    QVBoxLayout *bannerColumn() const { return m_banners; }

    AgentConversation m_conversation;

private:
    bool m_sending = false;
    QVBoxLayout *m_banners;
    ChannelThread *m_thread;
    QPlainTextEdit *m_field;
    ChannelComposer *m_composer = nullptr;
    QToolButton *m_attach = nullptr;
};

} // namespace tervanis
