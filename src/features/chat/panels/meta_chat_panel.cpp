/*
 * Fills the channel chat hooks for a Meta conversation: watching reads the message provider for
 * m_conversation, invalidating marks that same key stale, and sending goes through the repository
 * with the conversation's real id.
 */
#include "features/chat/panels/meta_chat_panel.h"

#include "core/i18n/app_localizations.h"
#include "data/repositories/api_meta_repository.h"
#include "features/chat/panels/channel_chat_kit.h"

#include <QToolButton>

namespace tervanis {

MetaChatPanel::MetaChatPanel(AgentConversation conversation, QWidget *parent)
    : NativeChatPanel(std::move(conversation), AppLocalizations::current().pnlNoMessages(), parent)
{
    buildComposer(AppLocalizations::current().pnlTypeMessage());
    if (composer()) {
        composer()->setLeading({static_cast<QWidget *>(addAttachButton())});
    }
    // Comes last, once the composer is set up; in this constructor, virtual calls already reach
    // this class's overrides.
    startWatching();
}

kit::AsyncValue<QList<ChannelMsg>> MetaChatPanel::watchMessages(kit::WidgetRef &ref)
{
    return ref.watch(metaMessagesProvider(m_conversation));
}

void MetaChatPanel::invalidateMessages(kit::ProviderContainer &container)
{
    container.invalidate(metaMessagesProvider(m_conversation));
}

QCoro::Task<> MetaChatPanel::sendText(QString text)
{
    return widgetRef().read(metaRepositoryProvider)->sendText(m_conversation.realId(), text);
}

// The caption is dropped, matching attachmentTakesCaption() returning false.
QCoro::Task<> MetaChatPanel::sendAttachment(QString, QString fileName, QString filePath)
{
    return widgetRef().read(metaRepositoryProvider)->sendAttachment(m_conversation.realId(), fileName, filePath);
}

} // namespace tervanis
