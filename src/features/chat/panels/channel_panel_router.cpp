/*
 * Decides from a conversation's channel and ids which native panel can serve it, creates that
 * panel, and holds the behaviour the panels share. NativeChatPanel stacks banners, thread and
 * composer, and refresh() feeds them from the watched session and messages. Sending and attaching
 * both pass through runChannelPanelAction, with the channel's own work left to sendText,
 * sendAttachment and invalidateMessages. m_sending is the state they share, so only one of them
 * runs its call at a time.
 */
#include "features/chat/panels/channel_panel_router.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/channel_keys.h"
#include "features/chat/chat_file_picker.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "features/chat/panels/meta_chat_panel.h"
#include "features/chat/panels/side_panel_kit.h"
#include "features/chat/panels/telegram_chat_panel.h"
#include "features/chat/panels/wacloud_chat_panel.h"
#include "features/chat/panels/whatsapp_chat_panel.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {
// Drops the bool so that a step can be handed to fireAndForget as a task without a result.
QCoro::Task<> nativePanelStep(QCoro::Task<bool> step)
{
    co_await std::move(step);
}
} // namespace

// A kind is given only when the ids checked for its channel are present; otherwise the answer is
// none. An origin id is required throughout.
ChannelPanelKind channelPanelKindFor(const AgentConversation &conversation)
{
    if (conversation.originId.isEmpty()) {
        return ChannelPanelKind::none;
    }
    // The comparisons below are with lower-case names, so they rely on the normalised form rather
    // than the raw channel.
    const QString channel = normChannel(conversation.channel);
    if (channel == u"whatsapp") {
        return conversation.waSessionId().isEmpty() ? ChannelPanelKind::none : ChannelPanelKind::whatsapp;
    }
    if (channel == u"whatsapp_cloud" || channel == u"wa_cloud" || channel == u"whatsappcloud") {
        return conversation.waCloudAccountId().isEmpty() ? ChannelPanelKind::none : ChannelPanelKind::waCloud;
    }
    if (channel == u"telegram") {
        // Both ids are required: a chat id without a bot id still gives none.
        return conversation.tgChatId().isEmpty() || conversation.tgBotId().isEmpty() ? ChannelPanelKind::none
                                                                                     : ChannelPanelKind::telegram;
    }
    if (channel == u"facebook" || channel == u"messenger" || channel == u"instagram") {
        // These channels need nothing beyond the origin id checked at the top.
        return ChannelPanelKind::meta;
    }
    return ChannelPanelKind::none;
}

// Returns null when no native panel fits, so the caller must be ready for that. A created panel
// belongs to parent.
NativeChatPanel *channelPanelFor(const AgentConversation &conversation, QWidget *parent)
{
    switch (channelPanelKindFor(conversation)) {
    case ChannelPanelKind::none:
        return nullptr;
    case ChannelPanelKind::whatsapp:
        return new WhatsAppChatPanel(conversation, parent);
    case ChannelPanelKind::waCloud:
        return new WaCloudChatPanel(conversation, parent);
    case ChannelPanelKind::telegram:
        return new TelegramChatPanel(conversation, parent);
    case ChannelPanelKind::meta:
        return new MetaChatPanel(conversation, parent);
    }
    return nullptr;
}

NativeChatPanel::NativeChatPanel(AgentConversation conversation, QString emptyText, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_conversation(std::move(conversation))
    , m_banners(new QVBoxLayout)
    , m_thread(nullptr)
    , m_field(new QPlainTextEdit(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banners->setContentsMargins(0, 0, 0, 0);
    m_banners->setSpacing(0);
    column->addLayout(m_banners);
    // Retry only invalidates the messages; the new state then reaches the thread through
    // refresh(). Capturing this is sound because the thread is a child of the panel.
    m_thread = new ChannelThread(std::move(emptyText), [this] { invalidateMessages(widgetRef().container()); }, this);
    column->addWidget(m_thread, 1);
    // The field exists from the start so that send() and attach() can read it, but it has no place
    // in the layout until buildComposer() moves it into a composer.
    m_field->hide();
}

// The new data is stored before the refresh is scheduled, because refresh() reads the id and the
// closed state from m_conversation.
void NativeChatPanel::setConversation(const AgentConversation &conversation)
{
    m_conversation = conversation;
    widgetRef().scheduleRefresh();
}

// A conversation already closed gets no composer, which is why other methods test m_composer
// before using it.
void NativeChatPanel::buildComposer(const QString &hint)
{
    if (m_conversation.isClosed()) {
        return;
    }
    m_field->show();
    m_composer = new ChannelComposer(
        m_field, [this] { kit::fireAndForget(nativePanelStep(send())); }, this);
    m_composer->setHint(hint);
    layout()->addWidget(m_composer);
}

QToolButton *NativeChatPanel::leadingButton(char16_t icon, const QString &tooltip, std::function<void()> action)
{
    auto *button = new QToolButton(this);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(AppIcons::icon(icon, AppColors::textMuted(), 20));
    button->setFixedSize(36, 36);
    setControlText(button, tooltip);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

// Remembers the button so that setSending() can disable it; placing it in the composer is left to
// the caller.
QToolButton *NativeChatPanel::addAttachButton()
{
    m_attach = leadingButton(AppIcons::attachFile, AppLocalizations::current().convAttachImageOrFile(),
        [this] { kit::fireAndForget(nativePanelStep(attach())); });
    return m_attach;
}

// The flag changes first because send() and attach() test it, and then the controls follow.
// Composer and attach button are each optional.
void NativeChatPanel::setSending(bool sending)
{
    m_sending = sending;
    if (m_composer) {
        m_composer->setSending(sending);
    }
    if (m_attach) {
        m_attach->setEnabled(!sending);
    }
    updateComposer();
}

void NativeChatPanel::refresh(kit::WidgetRef &ref)
{
    showBanners(ref);
    const std::optional<Session> session = ref.watch(sessionProvider);
    // Without a session the token is absent, not an empty string.
    const std::optional<QString> token
        = session ? std::optional<QString>(session->tokens.accessToken) : std::nullopt;
    m_thread->setMessages(m_conversation.id, watchMessages(ref), token);
    if (m_composer) {
        // The inbox may report the conversation closed while its panel is open.
        m_composer->setVisible(!m_conversation.isClosed());
    }
    updateComposer();
}

// Answers true only if the call went through. Blank text or a send in progress ends it before
// anything changes, and a failure leaves the typed text in the field because only onSuccess clears
// it.
QCoro::Task<bool> NativeChatPanel::send()
{
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || m_sending) {
        co_return false;
    }
    // The panel can be destroyed while the call is running, so the callbacks hold guarded pointers
    // instead of this. The container is held weakly for the same reason and checked separately.
    QPointer<NativeChatPanel> self(this);
    const kit::WeakContainer container(widgetRef().container());
    ChannelPanelAction action;
    action.panel = this;
    action.sending = [self] { return self && self->m_sending; };
    action.setSending = [self](bool sending) {
        if (self) {
            self->setSending(sending);
        }
    };
    action.onSuccess = [self, container] {
        if (self) {
            self->m_field->clear();
            if (auto *live = container.get()) {
                self->invalidateMessages(*live);
            }
        }
    };
    action.failureText = AppLocalizations::current().pnlCouldntSend();
    // The text was read beforehand, so what is sent does not depend on the field any more.
    auto running = runChannelPanelAction(std::move(action), [self, text]() -> QCoro::Task<> {
        if (self) {
            co_await self->sendText(text);
        }
    });
    co_return co_await std::move(running);
}

// Does nothing in the base class. A panel that offers the attach button must override it, since
// attach() takes a task that ends normally as a successful upload.
QCoro::Task<> NativeChatPanel::sendAttachment(QString, QString, QString)
{
    co_return;
}

// Picks a file first and sets the sending flag only afterwards, inside runChannelPanelAction. The
// guard there is therefore needed as well: a text send started while the picker was open makes the
// attachment stop with false.
QCoro::Task<bool> NativeChatPanel::attach()
{
    if (m_sending) {
        co_return false;
    }
    QPointer<NativeChatPanel> self(this);
    std::optional<PickedFile> file;
    try {
        auto picking = pickOneFile();
        file = co_await std::move(picking);
    } catch (...) {
        // A picker that throws is treated like one that was cancelled: no file and no message.
        file.reset();
    }
    // The panel may have gone while the picker was open, so self must be tested first; widgetRef()
    // is a member call and needs a living panel.
    if (!self || !file || file->path.isEmpty() || !widgetRef().hasContainer()) {
        co_return false;
    }
    const kit::WeakContainer container(widgetRef().container());
    // Read after the picker has closed, so it includes text changed in the meantime.
    const QString caption = attachmentTakesCaption() ? m_field->toPlainText().trimmed() : QString();
    const bool takesCaption = attachmentTakesCaption();
    ChannelPanelAction action;
    action.panel = this;
    action.sending = [self] { return self && self->m_sending; };
    action.setSending = [self](bool sending) {
        if (self) {
            self->setSending(sending);
        }
    };
    action.onSuccess = [self, container, takesCaption] {
        if (self) {
            // A draft that was not sent as the caption stays in the field.
            if (takesCaption) {
                self->m_field->clear();
            }
            if (auto *live = container.get()) {
                self->invalidateMessages(*live);
            }
        }
    };
    action.failureText = AppLocalizations::current().convAttachmentFailed();
    const PickedFile picked = *file;
    auto running = runChannelPanelAction(std::move(action), [self, caption, picked]() -> QCoro::Task<> {
        if (self) {
            co_await self->sendAttachment(caption, picked.name, picked.path);
        }
    });
    co_return co_await std::move(running);
}

} // namespace tervanis
