/*
 * Shows a chat that a bot has handed over, with the reason and the data the bot collected above
 * the thread. The constructor builds the banner and an empty card once; each showBanners call then
 * fills them from the conversation and hides whichever has nothing to show. Loading and sending go
 * to the channel's provider and repository, both given the same conversation.
 */
#include "features/chat/panels/whatsapp_chat_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_whatsapp_channel_repository.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "features/chat/panels/side_panel_kit.h"
#include "shared/flow_layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Turns a JSON value into chip text. Scalars need their own cases because a QJsonDocument holds
// only an array or an object.
QString capturedValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // 15 significant digits keep long numbers readable: 12345678901 stays as it is, where the
        // default of 6 would give 1.23457e+10. Whole numbers get no decimals, so 42 prints as
        // "42".
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Array:
        // Compact form keeps nested data on one line, such as ["a","b"].
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    }
    return {};
}

} // namespace

WhatsAppChatPanel::WhatsAppChatPanel(AgentConversation conversation, QWidget *parent)
    : NativeChatPanel(std::move(conversation), AppLocalizations::current().pnlNoConversationMessages(), parent)
    , m_handoff(new ChannelInfoBanner(AppIcons::supportAgent, QString(), ChannelBannerTone::warn, this))
    , m_captured(new QWidget(this))
    , m_chips(new QWidget(m_captured))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    bannerColumn()->addWidget(m_handoff);
    // The object name limits the style to the card itself, so the labels inside do not inherit its
    // background.
    m_captured->setObjectName(QStringLiteral("capturedData"));
    m_captured->setAttribute(Qt::WA_StyledBackground);
    m_captured->setStyleSheet(
        QStringLiteral("QWidget#capturedData { background: %1; }").arg(AppColors::surfaceSunken().name()));
    auto *column = new QVBoxLayout(m_captured);
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(6);
    auto *title = panelText(l10n.pnlBotData(), 10.5, m_captured, QFont::Bold);
    title->setProperty("tvRole", QStringLiteral("muted"));
    column->addWidget(title);
    // Becomes the layout of m_chips, which is where showBanners fetches it from; no member points
    // to it.
    auto *flow = new FlowLayout(m_chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    bannerColumn()->addWidget(m_captured);
    buildComposer(l10n.pnlTypeMessage());
    // Last, as showBanners needs the banner, the card and the chip layout in place.
    startWatching();
}

// Reads the texts back from the labels on screen, in the order they were created. The card's title
// is not among them, because its parent is m_captured and not m_chips.
QStringList WhatsAppChatPanel::capturedChips() const
{
    QStringList out;
    for (const QLabel *chip : m_chips->findChildren<QLabel *>()) {
        out.append(chip->text());
    }
    return out;
}

// Rebuilds everything from the conversation on each call, so nothing from an earlier state
// remains.
void WhatsAppChatPanel::showBanners(kit::WidgetRef &)
{
    const QString reason = m_conversation.handoffReason();
    m_handoff->set(AppIcons::supportAgent, QStringLiteral("Handoff: ") + reason, ChannelBannerTone::warn);
    m_handoff->setVisible(!reason.isEmpty());
    const QList<std::pair<QString, QJsonValue>> captured = m_conversation.botCapturedEntries();
    QLayout *flow = m_chips->layout();
    // takeAt returns null once the layout is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted. Deleting at once, not later, keeps old chips out of
    // capturedChips.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // An entry "age" with the number 42 becomes the chip "age: 42".
    for (const auto &[key, value] : captured) {
        auto *chip = panelText(key + QStringLiteral(": ") + capturedValueText(value), 11, m_chips);
        chip->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 9px; padding: 2px 8px;")
                                .arg(AppColors::surface().name(), AppColors::border().name()));
        flow->addWidget(chip);
    }
    // Hides the whole card, title included, when the bot captured nothing.
    m_captured->setVisible(!captured.isEmpty());
}

kit::AsyncValue<QList<ChannelMsg>> WhatsAppChatPanel::watchMessages(kit::WidgetRef &ref)
{
    return ref.watch(whatsappChannelMessagesProvider(m_conversation));
}

// Uses the same provider and key as watchMessages; with another key the thread on screen would not
// reload.
void WhatsAppChatPanel::invalidateMessages(kit::ProviderContainer &container)
{
    container.invalidate(whatsappChannelMessagesProvider(m_conversation));
}

// Returns the repository's task as it is, so its errors reach the caller that awaits it.
QCoro::Task<> WhatsAppChatPanel::sendText(QString text)
{
    return widgetRef().read(whatsappChannelRepositoryProvider)->sendText(m_conversation, text);
}

} // namespace tervanis
