/*
 * Answers requests for customer conversations and for the internal chat out of memory.
 * installThreadsDemo() fills one DemoInbox and one DemoRooms from fixtures and literals, then
 * registers handlers that each hold a shared pointer to one of them, so a change made by one
 * request shows in the next and the state lives as long as the handlers do. No list is stored:
 * whether a conversation is active, waiting or in the history is worked out per request from its
 * status together with its entry in owners. A handler that moves a conversation therefore has to
 * keep those two in step.
 */
#include "platform_demo.h"

#include "platform_standin.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <memory>

namespace tervanis::testsupport {

namespace {

const QString kThreadsApi = QStringLiteral("/api/v1");
// Ownership is tested against this id alone. The handlers do not look at who sends a request, so
// whatever is accepted, written or noted counts as this agent's.
const QString kThreadsAgentId = QStringLiteral("usr-demo-agent");
const QString kThreadsAgentName = QStringLiteral("Ana Demo");

// UTC with milliseconds, such as 2025-03-07T10:00:00.250Z; the times written out in the seeds
// below stop at whole seconds.
QString threadsNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// One incoming text message, already marked read. The id is used as given, so the caller has to
// keep it unique within its thread.
QJsonObject customerSays(const QString &id, const QString &name, const QString &text, const QString &at)
{
    return QJsonObject {{"id", id}, {"content", text}, {"content_type", "text"}, {"sender_type", "customer"},
        {"sender_name", name}, {"created_at", at}, {"status", "read"}};
}

// The customer conversations as the platform keeps them: who owns each one, its thread, and what the agent did.
struct DemoInbox
{
    QList<QJsonObject> conversations; // in the order the lists show them
    QHash<QString, QString> owners; // conversation id -> agent id; none while it waits in the queue
    // Conversation id -> messages in the order they were added; an id without an entry reads as an
    // empty thread.
    QHash<QString, QJsonArray> threads;
    // One counter for all threads, so the ids append() makes do not repeat between conversations.
    int sent = 0;

    // Position in conversations, or -1 for an unknown id. update() needs the index rather than a
    // copy, because it changes the stored entry in place.
    qsizetype find(const QString &id) const
    {
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            if (conversations.at(i).value("id").toString() == id) {
                return i;
            }
        }
        return -1;
    }

    // Status and owner must both fit. After seeding, conv-1 and conv-2 are the agent's active ones
    // and conv-9 is the queue; a conversation that is active but owned by someone else is in
    // neither list.
    QJsonArray listed(bool waiting) const
    {
        QJsonArray out;
        for (const QJsonObject &conversation : conversations) {
            const QString status = conversation.value("status").toString();
            // A conversation without an entry in owners gives an empty string here, which is what
            // the queue test relies on.
            const QString owner = owners.value(conversation.value("id").toString());
            if (waiting ? (status == u"waiting" && owner.isEmpty())
                        : (status == u"active" && owner == kThreadsAgentId)) {
                out.append(conversation);
            }
        }
        return out;
    }

    // Merges the given fields into a conversation: a field that exists is replaced, a new one is
    // added and the rest stay. An unknown id changes nothing, and the caller is not told.
    void update(const QString &id, const QJsonObject &changes)
    {
        const qsizetype at = find(id);
        if (at < 0) {
            return;
        }
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            conversations[at].insert(it.key(), it.value());
        }
    }

    // Takes the message by value so that it can stamp an id and a time on it, replacing any the
    // caller set. An id with no thread yet gets one, since operator[] creates the missing entry;
    // whether the conversation exists is not checked.
    void append(const QString &id, QJsonObject message)
    {
        message.insert("id", QStringLiteral("msg-sent-%1").arg(++sent));
        message.insert("created_at", threadsNow());
        threads[id].append(message);
    }
};

// The internal chat rooms and what is said in them.
struct DemoRooms
{
    // Kept as the array the room list is answered with, in the fixture's order; read() and said()
    // change entries but do not move them.
    QJsonArray rooms;
    QHash<QString, QJsonArray> messages;
    int sent = 0;

    // Clears the unread count of a room; an unknown id changes nothing.
    void read(const QString &roomId)
    {
        for (qsizetype i = 0; i < rooms.size(); ++i) {
            // toObject() gives a copy, so the changed room has to be put back with replace() or
            // the edit would be lost.
            QJsonObject room = rooms.at(i).toObject();
            // A room is known by room_id, or by id when room_id is missing or is not a string.
            if (room.value("room_id").toString(room.value("id").toString()) == roomId) {
                room.insert("unread_count", 0);
                rooms.replace(i, room);
            }
        }
    }

    // Updates what the room list shows of the last message. It does not store the message itself,
    // which the caller adds to messages, and it leaves the unread count alone.
    void said(const QString &roomId, const QString &preview, const QString &at)
    {
        for (qsizetype i = 0; i < rooms.size(); ++i) {
            QJsonObject room = rooms.at(i).toObject();
            if (room.value("room_id").toString(room.value("id").toString()) == roomId) {
                room.insert("last_message_preview", preview);
                room.insert("last_message_at", at);
                rooms.replace(i, room);
            }
        }
    }
};

void seedInbox(DemoInbox &inbox)
{
    // Reads the data array of a conversations fixture; if the key is missing the result is an
    // empty array, not an error.
    const auto list = [](const QString &fixture) {
        return PlatformStandIn::fixture(QStringLiteral("conversations/") + fixture).toObject().value("data").toArray();
    };
    // The agent's two conversations and one waiting in the queue, with the fields the inbox reads.
    inbox.conversations
        = {QJsonObject {{"id", "conv-1"}, {"channel", "whatsapp"}, {"status", "active"}, {"customer_id", "cus-1"},
               {"customer_name", "unknown"}, {"customer_identifier", "+5215512345678"}, {"priority", "3"},
               {"started_at", "2025-03-06T18:40:00Z"}, {"assigned_team_id", "team-1"}},
            QJsonObject {{"id", "conv-2"}, {"channel", "web_chat"}, {"status", "active"}, {"customer_id", "cus-2"},
                {"customer_name", "Lucía Pérez"}, {"customer_identifier", "lucia@example.test"}, {"priority", 2},
                {"sla_breached", true}, {"started_at", "2025-03-07T09:05:33Z"}, {"assigned_team_id", "team-2"}},
            QJsonObject {{"id", "conv-9"}, {"channel", "telegram"}, {"status", "waiting"}, {"customer_name", "Pedro"},
                {"customer_identifier", "@pedro"}, {"origin_id", "tg-77"},
                {"channel_id", "{\"bot_id\": \"b1\", \"chat_id\": 55}"}, {"started_at", "2025-03-07T10:00:00Z"}}};
    // conv-9 gets no owner on purpose of the queue test in listed(), which wants an empty one.
    inbox.owners.insert(QStringLiteral("conv-1"), kThreadsAgentId);
    inbox.owners.insert(QStringLiteral("conv-2"), kThreadsAgentId);
    // Each conversation has its own thread; the web chat one is the shared fixture's.
    inbox.threads.insert(QStringLiteral("conv-1"),
        QJsonArray {customerSays("c1-1", "+5215512345678", "Hola, ¿cómo va mi pedido 48213?", "2025-03-07T07:58:00Z"),
            customerSays("c1-2", "+5215512345678", "Lo necesito antes del viernes.", "2025-03-07T08:00:00Z")});
    inbox.threads.insert(QStringLiteral("conv-2"), list(QStringLiteral("messages.json")));
    inbox.threads.insert(QStringLiteral("conv-9"),
        QJsonArray {customerSays("c9-1", "Pedro", "Buenas, ¿tienen envío a Monterrey?", "2025-03-07T10:00:00Z")});
}

// Closed conversations of the last weeks over every channel, each with its own short thread, so that the
// history's channel and date filters have something to tell apart.
void seedHistory(DemoInbox &inbox)
{
    struct Past
    {
        const char *channel;
        const char *name;
        const char *identifier;
        int daysAgo;
        const char *said;
    };
    // Here the web channel is spelled webchat, while conv-2 has web_chat; historyPage() treats the
    // two as one.
    static const Past past[] = {
        {"whatsapp", "Mario Sánchez", "+5215587654321", 0, "¿Ya salió mi pedido?"},
        {"email", "Elena Ruiz", "elena.ruiz@example.test", 1, "Adjunto el comprobante de pago."},
        {"voice", "Carla Méndez", "+525598765432", 2, "Llamada por un cargo no reconocido."},
        {"webchat", "Visitante web", "visitante-8841", 4, "¿Hacen factura con RFC genérico?"},
        {"sms", "Tomás Vidal", "+525512340000", 6, "CONFIRMAR"},
        {"telegram", "Pedro", "@pedro", 9, "Gracias, quedó resuelto."},
        {"whatsapp", "Lucía Fernández", "+5215512345678", 12, "Quiero cambiar la dirección de entrega."},
        {"email", "Compras Norte", "compras@norte.example", 20, "Solicitamos cotización de 20 licencias."},
        {"facebook", "Andrea Gil", "andrea.gil", 35, "¿Tienen tienda en Puebla?"},
        {"voice", "Jorge Salas", "+525544445555", 60, "Seguimiento de la garantía."},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int number = 0;
    for (const Past &item : past) {
        const QString id = QStringLiteral("hist-%1").arg(++number);
        const QString started = now.addDays(-item.daysAgo).addSecs(-3600 * (number % 5)).toString(Qt::ISODate);
        inbox.conversations.append(QJsonObject {{"id", id}, {"channel", item.channel}, {"status", "closed"},
            {"customer_name", QString::fromUtf8(item.name)}, {"customer_identifier", item.identifier},
            {"assigned_agent_name", kThreadsAgentName}, {"started_at", started}});
        // Without the owner historyPage() would leave the conversation out, as it shows the
        // agent's own only.
        inbox.owners.insert(id, kThreadsAgentId);
        inbox.threads.insert(id,
            QJsonArray {customerSays(id + QStringLiteral("-1"), QString::fromUtf8(item.name),
                            QString::fromUtf8(item.said), started),
                QJsonObject {{"id", id + QStringLiteral("-2")}, {"content", "Con gusto, quedo al pendiente."},
                    {"content_type", "text"}, {"sender_type", "agent"}, {"sender_name", kThreadsAgentName},
                    {"created_at", started}, {"status", "read"}}});
    }
}

// The agent's closed conversations, newest first, filtered as the history asks: channel, first day, search.
QJsonObject historyPage(const DemoInbox &inbox, const StandInRequest &request)
{
    // Drops underscores so that web_chat and webchat compare equal; it is applied to the request
    // and to the stored channel alike.
    const auto channelKey = [](QString channel) { return channel.remove(QLatin1Char('_')); };
    const QString channel = channelKey(request.queryValue("channel"));
    // A missing or malformed day gives an invalid date, which switches this filter off; an empty
    // channel or search does the same for theirs.
    const QDate from = QDate::fromString(request.queryValue("start_date"), Qt::ISODate);
    const QString search = request.queryValue("search");
    QList<QJsonObject> found;
    for (const QJsonObject &conversation : inbox.conversations) {
        const QDateTime started = QDateTime::fromString(conversation.value("started_at").toString(), Qt::ISODate);
        if (conversation.value("status").toString() != u"closed"
            || inbox.owners.value(conversation.value("id").toString()) != kThreadsAgentId
            || (!channel.isEmpty() && channelKey(conversation.value("channel").toString()) != channel)
            || (from.isValid() && started.toLocalTime().date() < from)
            || (!search.isEmpty()
                && !conversation.value("customer_name").toString().contains(search, Qt::CaseInsensitive)
                && !conversation.value("customer_identifier").toString().contains(search, Qt::CaseInsensitive))) {
            continue;
        }
        found.append(conversation);
    }
    // Comparing text works because the start times share one UTC format of fixed width, where
    // alphabetical order is time order. Equal times keep their stored order.
    std::stable_sort(found.begin(), found.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("started_at").toString() > b.value("started_at").toString();
    });
    // A limit that is no number, or is below 1, becomes 1, so a page holds at least one row when
    // there is one.
    const qsizetype limit = qMax(1, request.queryValue("limit").toInt());
    // Pages count from 1, and 0 or no number reads as the first. With limit 4 and page 3, first is
    // 8, so ten matches leave two rows; a page past the end is empty.
    const qsizetype first = qMax(0, request.queryValue("page").toInt() - 1) * limit;
    QJsonArray page;
    for (qsizetype i = first; i < found.size() && i < first + limit; ++i) {
        page.append(found.at(i));
    }
    // The total counts all matches, not the rows of this page, so a caller can tell whether more
    // pages follow.
    return QJsonObject {{"data", page}, {"total", found.size()}};
}

// Only r1 and r2 get messages here; another room from the fixture answers with an empty list until
// something is written in it.
void seedRooms(DemoRooms &chat)
{
    chat.rooms
        = PlatformStandIn::fixture(QStringLiteral("conversations/chat_rooms.json")).toObject().value("rooms").toArray();
    chat.messages.insert(QStringLiteral("r1"),
        PlatformStandIn::fixture(QStringLiteral("conversations/chat_messages.json"))
            .toObject()
            .value("messages")
            .toArray());
    chat.messages.insert(QStringLiteral("r2"),
        QJsonArray {QJsonObject {{"id", "r2-1"}, {"content", "¿Me pasas el caso?"}, {"sender_id", "u5"},
            {"message_type", "text"}, {"created_at", "2025-03-07T10:00:00Z"}}});
}

StandInResponse threadsOk()
{
    return StandInResponse::json(QJsonObject {{"success", true}});
}

} // namespace

// Demo routes for the customer conversations and the internal chat, kept for the life of the stand-in: what the
// agent writes stays in its thread, every conversation and room has its own, a room marked read loses its unread
// count, accepting a waiting conversation
// makes it the agent's, and transferring or closing one takes it off the agent's list.
void installThreadsDemo(PlatformStandIn &standIn)
{
    auto inbox = std::make_shared<DemoInbox>();
    seedInbox(*inbox);
    seedHistory(*inbox);
    const QString conversations = kThreadsApi + QStringLiteral("/contact-center/conversations");

    standIn.on("GET", conversations + "/me/active").handler([inbox](const StandInRequest &) {
        const QJsonArray mine = inbox->listed(false);
        return StandInResponse::json(QJsonObject {{"data", mine}, {"total", mine.size()}});
    });
    standIn.on("GET", kThreadsApi + "/contact-center/queue").handler([inbox](const StandInRequest &) {
        const QJsonArray waiting = inbox->listed(true);
        return StandInResponse::json(QJsonObject {{"data", waiting}, {"total", waiting.size()}});
    });
    standIn.on("GET", conversations).handler([inbox](const StandInRequest &request) {
        return StandInResponse::json(historyPage(*inbox, request));
    });
    // An unknown conversation gets an empty list rather than a 404.
    standIn.on("GET", conversations + "/:id/messages").handler([inbox](const StandInRequest &request) {
        return StandInResponse::json(QJsonObject {{"data", inbox->threads.value(request.params.value("id"))}});
    });
    // The sender is filled in here, so only the text and the attachment are taken from the body.
    // append() adds the id and the time.
    standIn.on("POST", conversations + "/:id/messages").handler([inbox](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject message {{"content", body.value("content").toString()}, {"sender_type", "agent"},
            {"sender_name", kThreadsAgentName}, {"sender_id", kThreadsAgentId}, {"status", "sent"}};
        // The attachment fields are left out altogether when none was sent, instead of being
        // stored empty.
        if (body.contains("attachment_url")) {
            message.insert("attachment_url", body.value("attachment_url"));
            message.insert("attachment_type", body.value("attachment_type"));
        }
        inbox->append(request.params.value("id"), message);
        return StandInResponse::json(QJsonObject {{"success", true}}, 201);
    });
    // A note goes into the same thread as the messages; is_internal is what sets it apart.
    standIn.on("POST", conversations + "/:id/notes").handler([inbox](const StandInRequest &request) {
        inbox->append(request.params.value("id"),
            QJsonObject {{"content", request.json().toObject().value("content").toString()}, {"sender_type", "agent"},
                {"sender_name", kThreadsAgentName}, {"sender_id", kThreadsAgentId}, {"is_internal", true},
                {"status", "sent"}});
        return StandInResponse::json(QJsonObject {{"success", true}}, 201);
    });
    standIn.on("POST", conversations + "/:id/accept").handler([inbox](const StandInRequest &request) {
        const QString id = request.params.value("id");
        // Both steps are needed: the owner takes the conversation out of the queue, and the active
        // status puts it on the agent's list.
        inbox->owners.insert(id, kThreadsAgentId);
        inbox->update(id, QJsonObject {{"status", "active"}, {"assigned_agent_name", kThreadsAgentName}});
        return threadsOk();
    });
    standIn.on("POST", conversations + "/:id/transfer").handler([inbox](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString id = request.params.value("id");
        // The team is used only when to_agent_id is missing or not text: to_team_id "team-2" gives
        // the owner "team:team-2". That is never the agent's id, so the conversation leaves the
        // active list, and as it has an owner it does not return to the queue.
        inbox->owners.insert(
            id, body.value("to_agent_id").toString(QStringLiteral("team:") + body.value("to_team_id").toString()));
        inbox->update(id, QJsonObject {{"assigned_agent_name", QString()}});
        return threadsOk();
    });
    // Only the status changes. The owner stays, so the agent's closed conversation moves from the
    // active list into the history, placed by when it started and not by when it was closed.
    standIn.on("POST", conversations + "/:id/close").handler([inbox](const StandInRequest &request) {
        inbox->update(request.params.value("id"), QJsonObject {{"status", "closed"}});
        return threadsOk();
    });
    standIn.on("PUT", conversations + "/:id").handler([inbox](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        // Priority is the one field that can be changed, kept in the type it was sent in; other
        // fields are ignored and still answered with success.
        if (body.contains("priority")) {
            inbox->update(request.params.value("id"), QJsonObject {{"priority", body.value("priority")}});
        }
        return threadsOk();
    });

    auto chat = std::make_shared<DemoRooms>();
    seedRooms(*chat);
    standIn.on("GET", kThreadsApi + "/chat/rooms").handler([chat](const StandInRequest &) {
        return StandInResponse::json(QJsonObject {{"rooms", chat->rooms}});
    });
    standIn.on("POST", kThreadsApi + "/conversations/:id/read").handler([chat](const StandInRequest &request) {
        chat->read(request.params.value("id"));
        return StandInResponse::empty();
    });
    standIn.on("GET", kThreadsApi + "/conversations/:id/messages").handler([chat](const StandInRequest &request) {
        return StandInResponse::json(QJsonObject {{"messages", chat->messages.value(request.params.value("id"))}});
    });
    standIn.on("POST", kThreadsApi + "/chat/messages").handler([chat](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString room = body.value("room_id").toString();
        // Checked before anything is stored, since an empty id would otherwise create a thread
        // that belongs to no room.
        if (room.isEmpty()) {
            return StandInResponse::json(QJsonObject {{"message", "Falta la sala"}}, 422);
        }
        // Taken once, so that the message and the room's last_message_at carry the same time.
        const QString at = threadsNow();
        // The body calls the kind of message type, while the stored message calls it message_type;
        // text is assumed when it is missing.
        QJsonObject message {{"id", QStringLiteral("cm-sent-%1").arg(++chat->sent)},
            {"content", body.value("content").toString()}, {"sender_id", kThreadsAgentId},
            {"message_type", body.value("type").toString(QStringLiteral("text"))}, {"created_at", at}};
        if (body.contains("media_url")) {
            message.insert("media_url", body.value("media_url"));
        }
        chat->messages[room].append(message);
        // The preview is the message's text, so a message with media alone leaves it empty.
        chat->said(room, body.value("content").toString(), at);
        return StandInResponse::json(QJsonObject {{"success", true}}, 201);
    });
}

} // namespace tervanis::testsupport
