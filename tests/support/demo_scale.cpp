#include "support/demo_scale.h"

#include "support/demo_sip.h"
#include "support/platform_standin.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace tervanis::testsupport {

namespace {

const QString kDemoScaleApi = QStringLiteral("/api/v1");
// Fixed, so that two runs of the same size serve the same data.
const QDateTime kNewest = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
// Upper bound that activityStep keeps the waiting queue within.
constexpr int kLiveQueueMax = 8;
constexpr int kLiveConversations = 50; // the activity talks in the newest conversations only

const QStringList kFirstNames {"Ana", "Bruno", "Carla", "Diego", "Elena", "Fernando", "Gabriela", "Héctor", "Irene",
    "Jorge", "Karla", "Luis", "María", "Nicolás", "Olga", "Pablo", "Rosa", "Sergio", "Teresa", "Víctor"};
const QStringList kLastNames {"López", "Martínez", "García", "Hernández", "Pérez", "Sánchez", "Ramírez", "Torres",
    "Flores", "Rivera", "Gómez", "Díaz", "Reyes", "Cruz", "Morales", "Ortiz", "Gutiérrez", "Chávez", "Ruiz", "Mendoza"};
const QStringList kChannels {"whatsapp", "web_chat", "email", "sms", "telegram"};
const QStringList kPhrases {"Hola, ¿me ayudan con mi pedido?", "No me llegó la factura de este mes.",
    "¿Cuál es el horario de atención?", "Quiero cambiar mi plan.", "Gracias, quedó resuelto.",
    "¿Pueden llamarme más tarde?", "El pago aparece como pendiente.", "Necesito una copia del contrato."};
const QStringList kSubjects {"Factura pendiente", "Cambio de domicilio", "Consulta de saldo", "Cotización",
    "Cancelación de servicio", "Seguimiento de pedido"};

QString stamp(const QDateTime &time)
{
    return time.toString(Qt::ISODate);
}

// Item 0 carries the newest time and higher indexes lie further back: index 10 at 9 minutes apart
// is 90 minutes earlier, 10:30. The index is widened before multiplying so that large data sets do
// not overflow an int.
QString timeOf(int index, int minutesApart)
{
    return stamp(kNewest.addSecs(-qint64(index) * minutesApart * 60));
}

// The first name changes with each index, the first surname every 20, and the second surname
// follows the index plus one more step every 400. Index 21 gives "Bruno Martínez Martínez". With
// 20 entries in each list the first 8000 names are distinct, which depends on those list lengths.
QString nameOf(int index)
{
    return kFirstNames.at(index % kFirstNames.size()) + QLatin1Char(' ')
        + kLastNames.at((index / kFirstNames.size()) % kLastNames.size()) + QLatin1Char(' ')
        + kLastNames.at((index / (kFirstNames.size() * kLastNames.size()) + index) % kLastNames.size());
}

// The added part stays between 10000000 and 99999998, so it always has eight digits. Multiplying
// by 7919 spreads neighbouring numbers apart: index 0 ends in 10000000, index 1 in 10007919. The
// product is computed in 64 bits because an int would overflow for large indexes.
QString phoneOf(int index)
{
    return QStringLiteral("+5255%1").arg(10000000 + (qint64(index) * 7919) % 89999999);
}

QString emailOf(int index)
{
    return QStringLiteral("cliente%1@ejemplo.mx").arg(index + 1);
}

// Ids count from 1 while indexes count from 0; conversationIndex undoes this, so the prefix and
// the offset must change in both.
QString conversationId(int index)
{
    return QStringLiteral("conv-s-%1").arg(index + 1);
}

// Returns -1 for a foreign prefix or a tail that is not a number. "conv-s-5" gives 4, while the
// queue's "conv-q-1" gives -1 although its tail parses. There is no upper bound here, so the
// caller has to compare the result with the number of conversations.
int conversationIndex(const QString &id)
{
    bool ok = false;
    const int index = id.mid(QStringLiteral("conv-s-").size()).toInt(&ok) - 1;
    return id.startsWith(QLatin1String("conv-s-")) && ok ? index : -1;
}

QString userId(int index)
{
    return QStringLiteral("u-s-%1").arg(index + 1);
}

// The total passed in is the length of the whole list, not of the page, so that a client can tell
// whether more pages follow.
QJsonObject pagedBody(const QString &key, const QJsonArray &items, qint64 total, int page, int limit)
{
    return QJsonObject {{key, items}, {"total", total}, {"page", page}, {"limit", limit}};
}

} // namespace

// A negative count is treated as 0, which leaves only the fixed extension directory to serve.
DemoScale::DemoScale(PlatformStandIn &standIn, int count, QObject *parent)
    : QObject(parent), m_standIn(standIn), m_count(std::max(count, 0))
{
    generate();
}

// Cuts one page out of a list and reports the page and limit it really used. A missing, unreadable
// or too small page becomes 1, and a missing, unreadable or negative limit becomes the default.
// Page 2 with limit 50 returns the items at 50 to 99.
QJsonArray DemoScale::pageOf(
    const QJsonArray &all, const StandInRequest &request, int defaultLimit, int *page, int *limit)
{
    bool ok = false;
    int pageValue = request.queryValue(QStringLiteral("page")).toInt(&ok);
    if (!ok || pageValue < 1) {
        pageValue = 1;
    }
    int limitValue = request.queryValue(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limitValue < 0) {
        limitValue = defaultLimit;
    }
    if (page) {
        *page = pageValue;
    }
    if (limit) {
        *limit = limitValue;
    }
    // A limit of 0 means no paging: page 1 holds everything and later pages are empty, so a client
    // that keeps asking for pages comes to an end.
    if (limitValue == 0) {
        return pageValue == 1 ? all : QJsonArray {};
    }
    // Computed in 64 bits, since a very high page number times the limit would overflow an int. A
    // start beyond the end simply yields an empty page.
    const qint64 first = qint64(pageValue - 1) * limitValue;
    QJsonArray slice;
    for (qint64 i = first; i < all.size() && i < first + limitValue; ++i) {
        slice.append(all.at(i));
    }
    return slice;
}

// One index ties the lists together: the extension, user, contact, conversation and call made in
// the same pass share a name, and most of them a phone number. Changing a helper such as nameOf
// changes all of them alike.
void DemoScale::generate()
{
    // The fixed directory comes first and the generated extensions after it. activityStep relies
    // on this order when it skips the leading entries.
    m_extensions = demoPbxDirectory();
    static const QStringList statuses {"Registered", "Registered", "Unregistered", "Ringing", "Registered"};
    for (int i = 0; i < m_count; ++i) {
        const QString name = nameOf(i);
        const QString extension = QString::number(3000 + i);
        // Statuses repeat every five extensions, three of them registered. Every 17th extension,
        // starting with the first, is inactive.
        m_extensions.append(QJsonObject {{"id", "ext-s-" + extension}, {"extension", extension}, {"display_name", name},
            {"caller_id_name", name}, {"caller_id_number", phoneOf(i)},
            {"branch_name",
                i % 3 == 0       ? "CDMX Centro"
                    : i % 3 == 1 ? "Monterrey"
                                 : "Guadalajara"},
            {"user_id", userId(i)}, {"user_name", name}, {"is_active", i % 17 != 0},
            {"registration_status", statuses.at(i % statuses.size())}});
        m_users.append(QJsonObject {{"id", userId(i)}, {"full_name", name},
            {"email", QStringLiteral("agente%1@demo.tervanis.test").arg(i + 1)}, {"role_code", "agent"}});

        // nameOf gives three words: the first becomes the first name, the other two together the
        // last name.
        const QStringList parts = name.split(QLatin1Char(' '));
        m_contacts.append(QJsonObject {{"id", QStringLiteral("c-s-%1").arg(i + 1)}, {"first_name", parts.first()},
            {"last_name", parts.mid(1).join(QLatin1Char(' '))}, {"email", emailOf(i)}, {"phone", phoneOf(i)},
            {"company", QStringLiteral("Empresa %1").arg(i % 97 + 1)}, {"is_favorite", i % 50 == 0}});

        // Channels rotate with the index, and e-mail conversations identify the customer by
        // address instead of phone number. Index 2 is the first of these.
        const QString channel = kChannels.at(i % kChannels.size());
        const QString identifier = channel == QLatin1String("email") ? emailOf(i) : phoneOf(i);
        // Starts lie 9 minutes apart and last messages 3, so no conversation starts after its last
        // message. Index 0 is the newest, which lets activityStep take the newest conversations
        // from the front.
        m_active.append(QJsonObject {{"id", conversationId(i)}, {"channel", channel}, {"status", "active"},
            {"customer_id", QStringLiteral("cus-s-%1").arg(i + 1)}, {"customer_name", name},
            {"customer_identifier", identifier}, {"priority", 1 + i % 4}, {"started_at", timeOf(i, 9)},
            {"last_message_at", timeOf(i, 3)}});
        m_history.append(QJsonObject {{"id", QStringLiteral("h-s-%1").arg(i + 1)}, {"channel", channel},
            {"status", "closed"}, {"customer_name", name}, {"customer_identifier", identifier},
            {"assigned_agent_name", "Ana Demo"}, {"started_at", timeOf(i, 37)}});

        // Two calls of three are inbound. The index 1 call is outbound, and source and destination
        // swap together with their display names.
        const bool inbound = i % 3 != 1;
        // The number inside the unique id falls by 420 seconds per call, the same 7 minutes that
        // separate the start times. The unanswered case is tested before the busy one, so index
        // 38, which fits both, is "NO ANSWER".
        m_calls.append(QJsonObject {{"id", QStringLiteral("cdr-s-%1").arg(i + 1)},
            {"uniqueid", QStringLiteral("%1.%2").arg(1765713600 - i * 420).arg(i + 1)},
            {"src", inbound ? phoneOf(i) : "1001"}, {"dst", inbound ? "1001" : phoneOf(i)},
            {"source_display_name", inbound ? name : "Ana Demo"}, {"dest_display_name", inbound ? "Ana Demo" : name},
            {"disposition",
                i % 7 == 3        ? "NO ANSWER"
                    : i % 11 == 5 ? "BUSY"
                                  : "ANSWERED"},
            {"duration", 20 + (i * 37) % 600}, {"billsec", i % 7 == 3 ? 0 : 10 + (i * 37) % 580},
            {"start", timeOf(i, 7)}});

        // The number at the end keeps subjects distinct although only six texts rotate. The sent
        // mail below reuses the subject as its reply.
        const QString subject = kSubjects.at(i % kSubjects.size()) + QStringLiteral(" #%1").arg(i + 1);
        m_inbox.append(
            QJsonObject {{"id", QStringLiteral("m-s-%1").arg(i + 1)}, {"from", emailOf(i)}, {"subject", subject},
                {"text", kPhrases.at(i % kPhrases.size())}, {"date", timeOf(i, 11)}, {"is_read", i % 4 != 0}});
        m_sent.append(QJsonObject {{"id", QStringLiteral("s-s-%1").arg(i + 1)}, {"to", QJsonArray {emailOf(i)}},
            {"subject", "Re: " + subject}, {"text", "Gracias por escribirnos; lo revisamos hoy mismo."},
            {"date", timeOf(i, 13)}, {"is_read", true}});
        // The phrase is shifted by 3 so that a text message does not repeat the inbox mail of the
        // same index.
        m_sms.append(QJsonObject {{"id", QStringLiteral("sms-s-%1").arg(i + 1)}, {"phone_number", phoneOf(i)},
            {"message", kPhrases.at((i + 3) % kPhrases.size())}, {"status", i % 9 == 4 ? "failed" : "delivered"},
            {"created_at", timeOf(i, 17)}});

        // Every other room is a direct one with a named peer, the rest are groups.
        if (i % 2 == 0) {
            // A direct room carries no title, only the peer's id, which is also the id of a
            // generated user and can be looked up on the users route.
            m_rooms.append(QJsonObject {{"room_id", QStringLiteral("room-s-%1").arg(i + 1)}, {"type", "direct"},
                {"peer_id", userId(i)}, {"members_count", 2},
                {"last_message_preview", kPhrases.at(i % kPhrases.size())}, {"last_message_at", timeOf(i, 5)},
                {"unread_count", i % 5 == 0 ? 1 : 0}});
        } else {
            // Only odd indexes arrive here, so halving them numbers the groups without gaps: index
            // 1 is "Equipo 1", index 3 is "Equipo 2".
            m_rooms.append(QJsonObject {{"room_id", QStringLiteral("room-s-%1").arg(i + 1)},
                {"title", QStringLiteral("Equipo %1").arg(i / 2 + 1)}, {"type", "group"}, {"members_count", 3 + i % 12},
                {"last_message_at", timeOf(i, 5)}});
        }
    }
    // The queue starts with copies of up to three active conversations. They get ids of their own
    // so as not to clash with the originals; conversationIndex rejects those ids, so their message
    // list is empty.
    for (int i = 0; i < std::min(3, m_count); ++i) {
        QJsonObject waiting = m_active.at(i).toObject();
        waiting.insert("status", "waiting");
        waiting.insert("id", QStringLiteral("conv-q-%1").arg(i + 1));
        m_queue.append(waiting);
    }
}

// Messages are computed on request instead of stored, and the same index always gives the same
// ones. There are 3 to 27 of them, customer and agent taking turns from the customer on. Index 0
// has three, at 11:57, 11:58 and 11:59, just before the conversation's generated last message
// time.
QJsonArray DemoScale::conversationMessages(const QString &id, int index) const
{
    const QString name = nameOf(index);
    QJsonArray messages;
    const int count = 3 + index % 25;
    for (int k = 0; k < count; ++k) {
        const bool customer = k % 2 == 0;
        messages.append(QJsonObject {{"id", QStringLiteral("%1-m%2").arg(id).arg(k + 1)},
            {"content", customer ? kPhrases.at((index + k) % kPhrases.size()) : "Con gusto le ayudo, un momento."},
            {"sender_type", customer ? "customer" : "agent"}, {"sender_name", customer ? name : "Ana Demo"},
            {"created_at", stamp(kNewest.addSecs(-qint64(index) * 180 - qint64(count - k) * 60))},
            {"status", customer ? "read" : "delivered"}});
    }
    // Messages added by activityStep go at the end, which keeps the list running from oldest to
    // newest.
    for (const QJsonValue &live : m_liveMessages.value(id)) {
        messages.append(live);
    }
    return messages;
}

void DemoScale::install()
{
    PlatformStandIn &s = m_standIn;
    s.on("GET", kDemoScaleApi + "/pbx/extensions").handler([this](const StandInRequest &request) {
        int page = 1;
        int limit = 0;
        const QJsonArray slice = pageOf(m_extensions, request, 50, &page, &limit);
        return StandInResponse::json(pagedBody("extensions", slice, m_extensions.size(), page, limit));
    });
    s.on("GET", kDemoScaleApi + "/crm/contacts").handler([this](const StandInRequest &request) {
        // The term is trimmed and compared with one field at a time, ignoring case but not
        // accents: "lópez" finds "López", "lopez" does not. A first and last name typed together
        // match nothing, as they sit in separate fields.
        const QString search = request.queryValue(QStringLiteral("search")).trimmed();
        QJsonArray found;
        if (search.isEmpty()) {
            found = m_contacts;
        } else {
            for (const QJsonValue &value : std::as_const(m_contacts)) {
                const QJsonObject contact = value.toObject();
                for (const char *key : {"first_name", "last_name", "email", "phone", "company"}) {
                    if (contact.value(QLatin1String(key)).toString().contains(search, Qt::CaseInsensitive)) {
                        found.append(contact);
                        // Stops at the first matching field, otherwise a contact that matches in
                        // two would be listed twice.
                        break;
                    }
                }
            }
        }
        int page = 1;
        int limit = 0;
        // Paging comes after the search, so the page numbers and the total refer to the matches.
        const QJsonArray slice = pageOf(found, request, 50, &page, &limit);
        return StandInResponse::json(QJsonObject {
            {"data", QJsonObject {{"contacts", slice}}}, {"total", found.size()}, {"page", page}, {"limit", limit}});
    });
    s.on("GET", kDemoScaleApi + "/contact-center/conversations/me/active").handler([this](const StandInRequest &request) {
        int page = 1;
        int limit = 0;
        // The default limit of 0 returns all active conversations unless the request asks for
        // pages.
        const QJsonArray slice = pageOf(m_active, request, 0, &page, &limit);
        return StandInResponse::json(pagedBody("data", slice, m_active.size(), page, limit));
    });
    s.on("GET", kDemoScaleApi + "/contact-center/conversations").handler([this](const StandInRequest &request) {
        int page = 1;
        int limit = 0;
        const QJsonArray slice = pageOf(m_history, request, 20, &page, &limit);
        return StandInResponse::json(pagedBody("data", slice, m_history.size(), page, limit));
    });
    s.on("GET", kDemoScaleApi + "/contact-center/conversations/:id/messages").handler([this](const StandInRequest &request) {
        const QString id = request.params.value(QStringLiteral("id"));
        const int index = conversationIndex(id);
        // conversationIndex checks only the form of the id, so the range is checked here. An
        // unknown conversation answers with an empty list, not an error.
        if (index < 0 || index >= m_count) {
            return StandInResponse::json(QJsonObject {{"data", QJsonArray {}}});
        }
        const QJsonArray all = conversationMessages(id, index);
        bool ok = false;
        const int limit = request.queryValue(QStringLiteral("limit")).toInt(&ok);
        // The newest messages when a limit is asked for.
        const int first = ok && limit > 0 ? std::max(0, int(all.size()) - limit) : 0;
        // The tail is copied in its existing order. Of 27 messages with limit 10, those at 17 to
        // 26 are returned, oldest first.
        QJsonArray newest;
        for (int i = first; i < all.size(); ++i) {
            newest.append(all.at(i));
        }
        return StandInResponse::json(QJsonObject {{"data", newest}});
    });
    s.on("GET", kDemoScaleApi + "/contact-center/queue").handler([this](const StandInRequest &) {
        return StandInResponse::json(QJsonObject {{"data", m_queue}, {"total", m_queue.size()}});
    });
    s.on("GET", kDemoScaleApi + "/pbx/cdr").handler([this](const StandInRequest &request) {
        int page = 1;
        int limit = 0;
        const QJsonArray slice = pageOf(m_calls, request, 50, &page, &limit);
        return StandInResponse::json(pagedBody("cdrs", slice, m_calls.size(), page, limit));
    });
    // Builds the same paging handler for either mail folder. It takes a pointer so that the
    // handler reads the member itself and not a copy; the pointer is good as long as this object
    // lives.
    const auto mailbox = [this](const QJsonArray *folder) {
        return [this, folder](const StandInRequest &request) {
            int page = 1;
            int limit = 0;
            const QJsonArray slice = pageOf(*folder, request, 30, &page, &limit);
            return StandInResponse::json(QJsonObject {{"data",
                QJsonObject {{"messages", slice}, {"total", folder->size()}, {"page", page}, {"limit", limit}}}});
        };
    };
    s.on("GET", kDemoScaleApi + "/email/inbox").handler(mailbox(&m_inbox));
    s.on("GET", kDemoScaleApi + "/email/mailbox/sent").handler(mailbox(&m_sent));
    s.on("GET", kDemoScaleApi + "/sms/messages").handler([this](const StandInRequest &request) {
        int page = 1;
        int limit = 0;
        const QJsonArray slice = pageOf(m_sms, request, 20, &page, &limit);
        return StandInResponse::json(pagedBody("data", slice, m_sms.size(), page, limit));
    });
    s.on("GET", kDemoScaleApi + "/chat/rooms").handler([this](const StandInRequest &) {
        return StandInResponse::json(QJsonObject {{"rooms", m_rooms}});
    });
    s.on("GET", kDemoScaleApi + "/conversations/:id/messages").handler([this](const StandInRequest &request) {
        const QString id = request.params.value(QStringLiteral("id"));
        const int index = id.mid(QStringLiteral("room-s-").size()).toInt() - 1;
        QJsonArray messages;
        // An unreadable number parses as 0 and becomes -1, which this check turns into an empty
        // list.
        if (id.startsWith(QLatin1String("room-s-")) && index >= 0 && index < m_count) {
            // A room has 2 to 11 messages, a minute apart and oldest first. The highest k is 10,
            // so the times never pass the room's own last message time. Odd messages come from the
            // signed-in demo agent, the others from the user of the same index.
            for (int k = 0; k < 2 + index % 10; ++k) {
                const bool mine = k % 2 == 1;
                messages.append(QJsonObject {{"id", QStringLiteral("%1-m%2").arg(id).arg(k + 1)},
                    {"content", kPhrases.at((index + k) % kPhrases.size())},
                    {"sender_id", mine ? "usr-demo-agent" : userId(index)}, {"message_type", "text"},
                    {"created_at", stamp(kNewest.addSecs(-qint64(index) * 300 - qint64(10 - k) * 60))}});
            }
        }
        return StandInResponse::json(QJsonObject {{"messages", messages}});
    });
    s.on("GET", kDemoScaleApi + "/users").handler([this](const StandInRequest &request) {
        int page = 1;
        int limit = 0;
        const QJsonArray slice = pageOf(m_users, request, 100, &page, &limit);
        // Rounds up, so 101 users at 100 a page make 2 pages. An unlimited request counts as one
        // page, and an empty list is reported as one page too.
        const qint64 pages = limit > 0 ? (m_users.size() + limit - 1) / limit : 1;
        return StandInResponse::json(
            QJsonObject {{"users", slice}, {"total", m_users.size()}, {"total_pages", std::max<qint64>(pages, 1)}});
    });
    s.on("GET", kDemoScaleApi + "/users/:id").handler([this](const StandInRequest &request) {
        const int index = request.params.value(QStringLiteral("id")).mid(QStringLiteral("u-s-").size()).toInt() - 1;
        if (index < 0 || index >= m_users.size()) {
            return StandInResponse::json(QJsonObject {{"message", "Usuario no encontrado"}}, 404);
        }
        return StandInResponse::json(QJsonObject {{"data", m_users.at(index)}});
    });
}

// The timer is created and connected on the first call only; a second connection would run each
// step twice. Calling again restarts it with the new interval. Values below 1 become one second,
// and the first step comes after a full interval.
void DemoScale::startActivity(int seconds)
{
    if (!m_activity) {
        m_activity = new QTimer(this);
        connect(m_activity, &QTimer::timeout, this, &DemoScale::activityStep);
    }
    m_activity->start(std::max(seconds, 1) * 1000);
}

// One timer tick: a customer message, a phone status change and a queue change. Each part updates
// the stored lists before it pushes its event, so a client that reacts by fetching finds the new
// state.
void DemoScale::activityStep()
{
    // The step number selects the records to change and goes into the new ids, which keeps those
    // ids distinct for the life of the object.
    const int step = m_step++;
    const QString now = stamp(QDateTime::currentDateTimeUtc());

    // A customer writes in one of the newest conversations.
    const int live = std::min(m_count, kLiveConversations);
    if (live > 0) {
        // Walks round the newest conversations, 50 at most: with 120 conversations, step 50 is
        // back at index 0.
        const int index = step % live;
        const QString id = conversationId(index);
        const QString text = kPhrases.at(step % kPhrases.size());
        QJsonArray &added = m_liveMessages[id];
        added.append(QJsonObject {{"id", QStringLiteral("%1-live%2").arg(id).arg(step + 1)}, {"content", text},
            {"sender_type", "customer"}, {"sender_name", nameOf(index)}, {"created_at", now}, {"status", "delivered"}});
        // A long demo keeps only the newest of what it added.
        while (added.size() > 50) {
            added.removeFirst();
        }
        // The array hands out a copy, so the conversation must be written back. Its place in the
        // list stays the same even though its last message is now the latest.
        QJsonObject conversation = m_active.at(index).toObject();
        conversation.insert("last_message_at", now);
        m_active.replace(index, conversation);
        const QString channel = conversation.value("channel").toString();
        // Only WhatsApp has an event type of its own here; the other channels are all announced as
        // widget messages.
        m_standIn.pushJson(QJsonObject {{"type", channel == "whatsapp" ? "whatsapp.message" : "widget.message.new"},
            {"payload",
                QJsonObject {{"conversation_id", id}, {"channel", channel}, {"sender_type", "customer"},
                    {"sender_name", nameOf(index)}, {"content", text}}}});
    }

    // A colleague's phone comes and goes.
    const int peers = int(DemoSipStack::peers().size());
    if (m_extensions.size() > peers) {
        // Leaves out as many leading entries as the SIP stack has peers and cycles through the
        // rest. With 4 peers and 10 extensions the index runs from 4 to 9 and starts over. The
        // check above also keeps the divisor from being zero.
        const int index = peers + step % (int(m_extensions.size()) - peers);
        QJsonObject extension = m_extensions.at(index).toObject();
        // Any status other than "Registered", "Ringing" included, turns into "Registered".
        const bool registered = extension.value("registration_status").toString() == QLatin1String("Registered");
        const QString status = registered ? QStringLiteral("Unregistered") : QStringLiteral("Registered");
        extension.insert("registration_status", status);
        m_extensions.replace(index, extension);
        m_standIn.pushJson(QJsonObject {{"type", "presence.changed"},
            {"payload", QJsonObject {{"extension", extension.value("extension")}, {"status", status}}}});
    }

    // The waiting queue grows by one twice, then its oldest is taken, up to a full queue.
    if (m_count > 0) {
        // Steps 0 and 1 of every three add a conversation and step 2 removes the oldest, a net
        // gain of one until the limit is reached. An empty queue is added to instead, so there is
        // always something to remove.
        if (step % 3 != 2 || m_queue.isEmpty()) {
            QJsonObject waiting = m_active.at((step * 7) % m_count).toObject();
            // The step number gives the copy a new id, since the same active conversation can be
            // queued more than once.
            waiting.insert("id", QStringLiteral("conv-q-live-%1").arg(step + 1));
            waiting.insert("status", "waiting");
            waiting.insert("started_at", now);
            m_queue.append(waiting);
            // When a ninth entry arrives the oldest leaves, so the queue stays at eight.
            if (m_queue.size() > kLiveQueueMax) {
                m_queue.removeFirst();
            }
        } else {
            m_queue.removeFirst();
        }
        m_standIn.pushJson(
            QJsonObject {{"type", "queue.updated"}, {"payload", QJsonObject {{"waiting", m_queue.size()}}}});
    }
}

} // namespace tervanis::testsupport
