/*
 * Turns events from the realtime channel into changes of the app's data. Messages, conversation
 * changes and chat posts mostly invalidate the providers they make stale, so the content is
 * fetched afresh rather than patched from the payload; delivery ticks and typing marks are written
 * straight to their notifiers. Two computations each attach one handler to the current service
 * through listenToChannel, and a third watches both. The handlers are plain functions that keep no
 * state: what they need comes with the container and the event.
 */
#include "services/realtime/realtime_subscribers.h"

#include "data/providers/conversation_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/messaging_providers.h"
#include "domain/entities/json_read.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/message_notification.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/realtime/typing_notifier.h"
#include "services/session/auth_controller.h"

#include <QSet>

namespace tervanis {

namespace {

using namespace Qt::Literals::StringLiterals;
using Handler = void (*)(kit::ProviderContainer &, const RealtimeEvent &);

// A type missing from this set falls through to the later tests in onConversationEvent and, if it
// matches none of them, is dropped without a log.
bool isMessageEvent(const QString &type)
{
    static const QSet<QString> types {u"chat"_s, u"widget.message.new"_s, u"whatsapp.message"_s, u"sms.message"_s,
        u"email.message"_s, u"telegram.message"_s, u"meta.message.received"_s, u"support.chat.message"_s};
    return types.contains(type);
}

// Shares no entry with the message types above, so the order of the two tests in
// onConversationEvent does not matter.
bool isConversationChange(const QString &type)
{
    static const QSet<QString> types {u"conversation.new"_s, u"conversation.assigned"_s, u"conversation.updated"_s,
        u"conversation.closed"_s, u"conversation.wrap_up"_s, u"whatsapp.handoff"_s, u"meta.conversation.created"_s,
        u"widget.conversation.incoming"_s, u"support.chat.started"_s, u"support.chat.ended"_s, u"queue.updated"_s};
    return types.contains(type);
}

// The changes that bring a conversation the agent has not seen yet, which notify like a message.
bool isNewConversation(const QString &type)
{
    // Must stay a subset of the set in isConversationChange, because this test runs only inside
    // that branch. For example conversation.new is in both and notifies, while conversation.closed
    // is only in the larger set and just refreshes the lists.
    static const QSet<QString> types {u"conversation.new"_s, u"widget.conversation.incoming"_s,
        u"meta.conversation.created"_s, u"whatsapp.handoff"_s, u"support.chat.started"_s};
    return types.contains(type);
}

// Accepts both spellings of the key. An empty result means no id, and the callers cope with it: a
// status tick is dropped, a typing mark is ignored and a message refreshes the open threads.
QString conversationIdOf(const QJsonObject &payload)
{
    return json::textFirstPresent(payload, {"conversation_id"_L1, "conversationId"_L1});
}

// A chain of tests in which the first match ends the handling; a type that matches nothing changes
// nothing.
void onConversationEvent(kit::ProviderContainer &container, const RealtimeEvent &event)
{
    const QString &type = event.type;
    const QJsonObject &payload = event.payload;
    if (type == "conversation.message.status"_L1) {
        const QString conversationId = conversationIdOf(payload);
        const QString messageId = json::textFirstPresent(payload, {"message_id"_L1, "messageId"_L1});
        // The override is filed under both ids, so a tick that lacks either has nothing to attach
        // to.
        if (!conversationId.isEmpty() && !messageId.isEmpty()) {
            container.notifier(messageStatusOverridesProvider)
                .set(conversationId, messageId, json::text(payload, "status"_L1));
        }
        return;
    }
    if (type == "widget.typing"_L1) {
        container.notifier(typingConversationsProvider).markTyping(conversationIdOf(payload));
        return;
    }
    if (isMessageEvent(type)) {
        const QString conversationId = conversationIdOf(payload);
        if (conversationId.isEmpty()) {
            container.invalidate(conversationMessagesProvider); // which thread is unknown: every open one
        } else {
            container.invalidate(conversationMessagesProvider(conversationId));
        }
        container.invalidate(conversationsProvider);
        notifyIncomingMessage(container, event);
        return;
    }
    if (isConversationChange(type)) {
        container.invalidate(conversationsProvider);
        container.invalidate(waitingQueueProvider);
        if (isNewConversation(type)) {
            notifyIncomingMessage(container, event);
        }
        return;
    }
    if (type == "notification"_L1) {
        container.invalidate(notificationsProvider);
    }
}

void onInternalChatEvent(kit::ProviderContainer &container, const RealtimeEvent &event)
{
    if (event.type != "chat.internal"_L1) {
        return;
    }
    const QJsonObject &payload = event.payload;
    const QString roomId = json::text(payload, "conversation_id"_L1);
    if (!roomId.isEmpty()) {
        container.invalidate(internalMessagesProvider(roomId));
    }
    // Refreshed even without a room id, and before the echo test below, so a message the user sent
    // from elsewhere still updates the rooms.
    container.invalidate(internalRoomsProvider);
    const QString sender = json::textFirstPresent(payload, {"from"_L1, "sender_id"_L1});
    const std::optional<Session> session = container.read(sessionProvider);
    const QString ownId = session ? session->userId : QString();
    // Without a session ownId is empty; the first test keeps a message that names no sender from
    // matching it and passing for the user's own.
    if (!sender.isEmpty() && sender == ownId) {
        return; // the user's own message, echoed back
    }
    notifyIncomingMessage(container, event);
}

// Listens to the current service's events for as long as this computation lives.
void listenToChannel(kit::Ref &ref, Handler handler, const QString &source)
{
    // Watched rather than read, so a replaced service runs this computation again and the handler
    // moves to the new one.
    const std::shared_ptr<RealtimeService> service = ref.watch(realtimeServiceProvider);
    if (!service) {
        return;
    }
    // Events arrive after this function has returned, so the callback keeps the container pointer
    // and copies of the handler and source, not the ref.
    kit::ProviderContainer *container = &ref.container();
    auto subscription = std::make_shared<RealtimeEventStream::Subscription>(
        service->events().listen([container, handler, source](const RealtimeEvent &event) {
            // One event that cannot be handled must not stop the ones after it.
            try {
                handler(*container, event);
            } catch (...) {
                CrashReporter::logException(source, std::current_exception());
            }
        }));
    ref.onDispose([subscription] { subscription->cancel(); });
}

} // namespace

const kit::Provider<std::monostate> conversationRealtimeProvider {
    "conversationRealtimeProvider", [](kit::Ref &ref) {
        listenToChannel(ref, &onConversationEvent, u"conversationRealtime"_s);
        return std::monostate {};
    }};

const kit::Provider<std::monostate> chatRealtimeProvider {"chatRealtimeProvider", [](kit::Ref &ref) {
                                                              listenToChannel(
                                                                  ref, &onInternalChatEvent, u"chatRealtime"_s);
                                                              return std::monostate {};
                                                          }};

const kit::Provider<std::monostate> realtimeSubscribersProvider {"realtimeSubscribersProvider", [](kit::Ref &ref) {
                                                                     ref.watch(conversationRealtimeProvider);
                                                                     ref.watch(chatRealtimeProvider);
                                                                     return std::monostate {};
                                                                 }};

} // namespace tervanis
