#include "features/chat/internal_chat_switch.h"

#include "core/i18n/app_localizations.h"
#include "data/providers/shell_selections.h"
#include "features/chat/chat_icons.h"
#include "shared/state_views.h"

#include <QStackedLayout>

namespace tervanis {

namespace {
const QString kInternalChatFilter = QStringLiteral("chat");
} // namespace

InternalChatSwitch::InternalChatSwitch(Factory makeInternal, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_makeInternal(std::move(makeInternal))
    , m_pages(new QStackedLayout(this))
    , m_unavailable(new EmptyDetail(ChatIcons::forum, QString(), QString(), this))
{
    m_pages->addWidget(m_unavailable);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { retranslate(); });
    retranslate();
    startWatching();
}

void InternalChatSwitch::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_unavailable->setTitle(l10n.chatInboxTitle());
    m_unavailable->setSubtitle(l10n.chatInboxUnavailable());
}

void InternalChatSwitch::refresh(kit::WidgetRef &ref)
{
    const bool internal = ref.watch(channelFilterProvider) == kInternalChatFilter;
    if (internal && !m_internal) {
        m_internal = m_makeInternal(this);
        m_pages->addWidget(m_internal);
    } else if (!internal && m_internal) {
        // Leaving the internal chat drops its view and everything it held.
        m_pages->removeWidget(m_internal);
        delete m_internal;
        m_internal = nullptr;
    }
    m_pages->setCurrentWidget(m_internal ? m_internal : static_cast<QWidget *>(m_unavailable));
}

} // namespace tervanis
