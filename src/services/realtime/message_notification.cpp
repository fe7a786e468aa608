/*
 * Turns a realtime event into a notification for the user. Messages from an agent, a bot or the
 * system stop at once, then a throttle shared by the whole process drops quick repeats within a
 * conversation, and last the preferences may silence the rest. What passes goes out in a fixed
 * order: sound, in-app alert, desktop toast, the last two with the same title and text.
 */
#include "services/realtime/message_notification.h"

#include "core/i18n/app_localizations.h"
#include "domain/entities/json_read.h"
#include "kit/reactive/reactive.h"
#include "services/notifications/desktop_notifier.h"
#include "services/notifications/in_app_alert.h"
#include "services/notifications/notification_prefs.h"
#include "services/notifications/notification_sound.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_event.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

namespace tervanis {

namespace {

using namespace Qt::Literals::StringLiterals;

QString inLanguage(bool spanish, const QString &es, const QString &en)
{
    return spanish ? es : en;
}

// The label of the alert's title: by event type first, then by the lower-cased channel.
QString channelLabel(bool spanish, const QString &type, const QString &channel)
{
    if (type == "whatsapp.message"_L1) {
        return u"WhatsApp"_s;
    }
    if (type == "sms.message"_L1) {
        return u"SMS"_s;
    }
    if (type == "email.message"_L1) {
        return inLanguage(spanish, u"Correo"_s, u"Mail"_s);
    }
    if (type == "telegram.message"_L1) {
        return u"Telegram"_s;
    }
    if (type == "meta.message.received"_L1) {
        return u"Meta"_s;
    }
    if (type == "widget.message.new"_L1) {
        return inLanguage(spanish, u"Chat web"_s, u"Web chat"_s);
    }
    if (type == "support.chat.message"_L1) {
        return inLanguage(spanish, u"Soporte"_s, u"Support"_s);
    }
    if (type == "chat.internal"_L1) {
        return inLanguage(spanish, u"Chat interno"_s, u"Internal chat"_s);
    }
    // Only types not listed above get here, so the type wins over the channel: a
    // meta.message.received event is labelled Meta even if its channel says instagram.
    const QString lower = channel.toLower();
    if (lower == "whatsapp"_L1) {
        return u"WhatsApp"_s;
    }
    if (lower == "sms"_L1) {
        return u"SMS"_s;
    }
    if (lower == "email"_L1) {
        return inLanguage(spanish, u"Correo"_s, u"Mail"_s);
    }
    if (lower == "telegram"_L1) {
        return u"Telegram"_s;
    }
    if (lower == "facebook"_L1 || lower == "messenger"_L1) {
        return u"Facebook"_s;
    }
    if (lower == "instagram"_L1) {
        return u"Instagram"_s;
    }
    if (lower == "webchat"_L1 || lower == "widget"_L1) {
        return inLanguage(spanish, u"Chat web"_s, u"Web chat"_s);
    }
    if (lower == "support"_L1) {
        return inLanguage(spanish, u"Soporte"_s, u"Support"_s);
    }
    if (lower.isEmpty()) {
        return u"Chat"_s;
    }
    return channel;
}

// The alert's channel code, which picks the card's colour, icon and where a click leads.
QString channelCode(const QString &type, const QString &channel)
{
    static const QHash<QString, QString> byType {
        {u"whatsapp.message"_s, u"whatsapp"_s},
        {u"sms.message"_s, u"sms"_s},
        {u"email.message"_s, u"email"_s},
        {u"telegram.message"_s, u"telegram"_s},
        {u"meta.message.received"_s, u"messenger"_s},
        {u"widget.message.new"_s, u"webchat"_s},
        {u"support.chat.message"_s, u"chat"_s},
        {u"chat.internal"_s, u"chat"_s},
    };
    return byType.value(type, channel.toLower());
}

// Compares exactly, so the caller passes lower-cased text. An empty kind matches nothing, and such
// a message counts as incoming.
bool isOwnOrAutomatic(const QString &senderKind)
{
    return senderKind == "agent"_L1 || senderKind == "bot"_L1 || senderKind == "system"_L1
        || senderKind == "outbound"_L1 || senderKind == "out"_L1;
}

// The strings are taken by value because the coroutine can still be suspended after its caller has
// returned. Exceptions are caught inside because the caller drops the task, and nobody would be
// left to receive them.
QCoro::Task<> toastDetached(DesktopNotifier *notifier, QString title, QString body)
{
    try {
        co_await notifier->messageArrived(std::move(title), std::move(body));
    } catch (...) {
        CrashReporter::logException(u"DesktopNotifier.messageArrived"_s, std::current_exception());
    }
}

} // namespace

NotifyThrottle &NotifyThrottle::instance()
{
    static NotifyThrottle throttle;
    return throttle;
}

qint64 NotifyThrottle::now() const
{
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// After a pass at 1000 ms, a call at 2400 is refused and one at 2500 passes. A refusal leaves the
// stamp alone, so a steady stream of messages still gets one through about every 1.5 s instead of
// being held back for as long as it lasts.
bool NotifyThrottle::pass(const QString &conversationId)
{
    const qint64 at = now();
    const auto last = m_lastPassed.constFind(conversationId);
    if (last != m_lastPassed.constEnd() && at - *last < minGapMs) {
        return false;
    }
    m_lastPassed.insert(conversationId, at);
    // Pruning starts once a 201st conversation is stored and drops entries more than a minute old.
    // Those are far past the 1.5 s gap, so forgetting them changes no answer; the entry just
    // inserted has age zero and stays.
    if (m_lastPassed.size() > pruneAbove) {
        m_lastPassed.removeIf([at](const auto &entry) { return at - entry.value() > pruneOlderThanMs; });
    }
    return true;
}

void notifyIncomingMessage(kit::ProviderContainer &container, const RealtimeEvent &event)
{
    const QJsonObject &payload = event.payload;
    const QString senderKind
        = json::textFirstNonEmpty(payload, {"sender_type"_L1, "senderType"_L1, "direction"_L1, "from_type"_L1})
              .toLower();
    if (isOwnOrAutomatic(senderKind)) {
        return;
    }
    const bool spanish = AppLocalizations::current().isSpanish();
    const QString channel = json::textFirstNonEmpty(payload, {"channel"_L1});
    const QString label = channelLabel(spanish, event.type, channel);
    const QString code = channelCode(event.type, channel);
    const QString sender = json::textFirstNonEmpty(payload,
        {"sender_name"_L1, "from_name"_L1, "contact_name"_L1, "customer_name"_L1, "push_name"_L1, "sender"_L1,
            "from"_L1});
    const QString body = json::textFirstNonEmpty(
        payload, {"content"_L1, "body"_L1, "text"_L1, "message"_L1, "preview"_L1, "last_message_preview"_L1});

    // The stamp is taken before the preferences are read: a muted notification still holds the next one back.
    const QString conversationId = json::textFirstNonEmpty(payload, {"conversation_id"_L1, "conversationId"_L1});
    // An event without a conversation id skips the throttle; under a shared empty key, unrelated
    // events would hold each other back.
    if (!conversationId.isEmpty() && !NotifyThrottle::instance().pass(conversationId)) {
        return;
    }
    const NotificationPrefs prefs = container.read(notificationPrefsProvider);
    if (!prefs.newMessage) {
        return;
    }

    // With the sender Ana, an sms.message event is titled "SMS · Ana"; without a sender, the
    // English title is "New message · SMS".
    const QString title = sender.isEmpty() ? inLanguage(spanish, u"Nuevo mensaje · "_s, u"New message · "_s) + label
                                           : label + u" · "_s + sender;
    // The generic line replaces the body when previews are off, so the message text reaches
    // neither the alert nor the toast.
    const QString text = prefs.preview && !body.isEmpty()
        ? body
        : inLanguage(spanish, u"Tienes un mensaje nuevo"_s, u"You have a new message"_s);

    if (prefs.sound) {
        try {
            container.read(notificationSoundProvider)->ping();
        } catch (...) {
            // No sound is no reason to skip the alert.
            CrashReporter::logException(u"NotificationSound.ping"_s, std::current_exception());
        }
    }
    container.set(messageAlertProvider, std::optional<InAppAlert>(InAppAlert {title, text, code}));
    toastDetached(container.read(desktopNotifierProvider), title, text);
}

} // namespace tervanis
