// Reading a large inbox and its channel threads: the cost of our readers next to the bare JSON decode.
//
//   bench_conversation_readers [rounds]
//
// Prints, for 10,000 conversations and 50,000 channel messages, the best time of the JSON decode alone and of the
// decode followed by the readers (and, for messages, the conversion to the thread's message shape).

#include "data/repositories/repository_support.h"
#include "domain/entities/conversation.h"
#include "domain/entities/meta_channel_message.h"
#include "domain/entities/telegram_channel_message.h"
#include "domain/entities/wacloud_channel.h"
#include "domain/entities/whatsapp_channel_message.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <limits>

using namespace tervanis;

namespace {

// Generates two large JSON documents and times how long it takes to turn them into the
// application's objects. The documents are built once, outside the timing, and each timed lambda
// starts from the same bytes, so the decode-only figure can be subtracted from the one that also
// reads. Conversations are timed when decoded, when read from the decoded list, when read row by
// row, and when two values are derived from each. Messages pass through four message types and end
// in one common shape.
constexpr int conversationCount = 10000;
constexpr int messageCount = 50000;

QByteArray conversationsDocument()
{
    QJsonArray list;
    for (int i = 0; i < conversationCount; ++i) {
        // This is JSON held as text, later stored as a string value inside the outer document. The
        // first arg() fills both %1 markers: for i = 8 the chat_id is 8, the phone ends in 00008
        // and the bot is b1.
        const QString channelData = QStringLiteral(R"({"chat_id": %1, "bot_id": "b%2", "window_expires_at": )"
                                                   R"("2024-05-01T12:00:00Z", "contact_phone": "+3460000%1"})")
                                        .arg(i)
                                        .arg(i % 7);
        // The cycles of 2, 5 and 11 share no factor, so channel, status and sla_breached occur in
        // all combinations. Status and priority share the cycle of 5, so a waiting conversation
        // has priority 1.
        list.append(QJsonObject {
            {u"id"_qs, QString::number(i)},
            {u"channel"_qs, i % 2 ? u"telegram"_qs : u"whatsapp_cloud"_qs},
            {u"status"_qs, i % 5 ? u"active"_qs : u"waiting"_qs},
            {u"customer_id"_qs, i * 3},
            {u"customer_name"_qs, QStringLiteral("Cliente %1").arg(i)},
            {u"customer_identifier"_qs, QStringLiteral("+3460000%1").arg(i)},
            {u"assigned_agent_name"_qs, u"Ana Ruiz"_qs},
            {u"priority"_qs, i % 5 + 1},
            {u"sla_breached"_qs, i % 11 == 0},
            {u"started_at"_qs, u"2024-05-01T08:03:00.123456Z"_qs},
            {u"origin_id"_qs, QStringLiteral("o-%1").arg(i)},
            {u"channel_id"_qs, channelData},
            {u"metadata"_qs, QJsonObject {{u"handoff_reason"_qs, u"bot"_qs}, {u"tags"_qs, QJsonArray {1, 2, 3}}}},
            {u"assigned_team_id"_qs, u"team-1"_qs},
        });
    }
    return QJsonDocument(QJsonObject {{u"data"_qs, list}}).toJson(QJsonDocument::Compact);
}

QByteArray messagesDocument()
{
    static const QStringList types {u"text"_qs, u"image"_qs, u"document"_qs, u"template"_qs, u"sticker"_qs};
    QJsonArray list;
    for (int i = 0; i < messageCount; ++i) {
        // The fields vary in type and letter case on purpose of the cycles: id is a number for
        // each third message and an empty string otherwise, and direction mixes upper and lower
        // case. Message 0, for example, has a numeric id, is an outbound text, has status FAILED
        // and carries a media_url.
        list.append(QJsonObject {
            {u"id"_qs, i % 3 ? QJsonValue(QString()) : QJsonValue(i)},
            {u"message_id"_qs, QStringLiteral("wamid.%1").arg(i)},
            {u"direction"_qs, i % 2 ? u"INBOUND"_qs : u"outbound"_qs},
            {u"from_me"_qs, i % 2 == 0},
            {u"from"_qs, u"+34600000001"_qs},
            {u"content"_qs, QStringLiteral("Mensaje número %1 con algo de texto para leer").arg(i)},
            {u"body"_qs, u"cuerpo"_qs},
            {u"type"_qs, types.at(i % types.size())},
            {u"status"_qs, i % 13 ? u"delivered"_qs : u"FAILED"_qs},
            {u"media_url"_qs, i % 4 ? QString() : u"/media/file.jpg"_qs},
            {u"attachments"_qs, QJsonArray {QJsonObject {{u"url"_qs, u"/a/1.png"_qs}}}},
            {u"sender_name"_qs, u"Cliente"_qs},
            {u"timestamp"_qs, u"2024-05-01T08:03:00Z"_qs},
        });
    }
    return QJsonDocument(QJsonObject {{u"data"_qs, list}}).toJson(QJsonDocument::Compact);
}

QJsonArray decodeList(const QByteArray &document)
{
    // A document that does not parse, or has no array under this key, gives an empty array instead
    // of an error.
    return QJsonDocument::fromJson(document).object().value(u"data"_qs).toArray();
}

// Keeps the fastest round, because other load on the machine can only add time. Objects local to
// the work are destroyed before the clock is read, so freeing them counts too. With no rounds the
// result would stay at the largest double.
double bestMs(int rounds, const std::function<qsizetype()> &work)
{
    double best = std::numeric_limits<double>::max();
    qsizetype sink = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        sink += work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    // The work returns sizes, so the sum cannot be negative; testing it keeps the results in use,
    // so that the compiler has no reason to drop the work.
    if (sink < 0) {
        qFatal("unreachable");
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so at least one round runs.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTextStream out(stdout);

    const QByteArray conversations = conversationsDocument();
    const QByteArray messages = messagesDocument();

    const double convParse = bestMs(rounds, [&] { return decodeList(conversations).size(); });
    const double convRead = bestMs(rounds, [&] {
        QList<AgentConversation> result;
        const QJsonArray list = decodeList(conversations);
        // Reserving up front keeps the list's reallocations out of the readers' time.
        result.reserve(list.size());
        for (const QJsonValue &item : list) {
            result.append(AgentConversation::fromJson(item.toObject()));
        }
        return result.size();
    });
    // The inbox's own way: the rows read one at a time from the text, never the whole parsed document.
    const double convRows = bestMs(rounds, [&] {
        QList<AgentConversation> result;
        // One callback receives each row as an object, the other a row count that is used to
        // reserve space.
        api::readRows(
            conversations, QLatin1StringView("data"),
            [&result](const QJsonObject &row, QByteArrayView) { result.append(AgentConversation::fromJson(row)); },
            [&result](qsizetype rows) { result.reserve(rows); });
        return result.size();
    });
    // What the inbox asks of each row when it draws: the name and the channel window.
    const double convDerived = bestMs(rounds, [&] {
        qsizetype closed = 0;
        const QJsonArray list = decodeList(conversations);
        // The time is taken once per round, so all rows are compared with the same moment.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QJsonValue &item : list) {
            const AgentConversation c = AgentConversation::fromJson(item.toObject());
            // The sum mixes name lengths with closed windows and serves only to make use of both
            // results; it is not a count of closed conversations.
            closed += c.displayName().size() + (c.windowClosedAt(now) ? 1 : 0);
        }
        return closed;
    });

    const double msgParse = bestMs(rounds, [&] { return decodeList(messages).size(); });
    const double msgRead = bestMs(rounds, [&] {
        QList<ChannelMsg> result;
        const QJsonArray list = decodeList(messages);
        result.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonObject object = list.at(i).toObject();
            // The four readers take turns over the same kind of object. As the message type cycles
            // over five values, each reader meets every type within 20 messages, while media_url
            // is filled only for those that reach the first reader.
            switch (i % 4) {
            case 0:
                result.append(WaChannelMessage::fromJson(object).toChannelMsg());
                break;
            case 1:
                // This conversion also needs a phone number; it is given the one that the
                // generated messages carry as their sender.
                result.append(WaCloudMessage::fromJson(object).toChannelMsg(u"+34600000001"_qs));
                break;
            case 2:
                result.append(MetaChannelMessage::fromJson(object).toChannelMsg());
                break;
            default:
                result.append(TelegramChannelMessage::fromJson(object).toChannelMsg());
                break;
            }
        }
        return result.size();
    });

    out << "document sizes: conversations " << conversations.size() / 1024 << " KiB, messages "
        << messages.size() / 1024 << " KiB; best of " << rounds << " rounds\n";
    // The readers' share is a difference of two best times: 100 ms with reading and 40 ms without
    // leave 60 ms. The inbox figure contains the decode and the read as well.
    out << QStringLiteral("%1 conversations: JSON decode %2 ms, decode + read %3 ms (readers %4 ms), "
                          "+ inbox values %5 ms\n")
               .arg(conversationCount)
               .arg(convParse, 0, 'f', 1)
               .arg(convRead, 0, 'f', 1)
               .arg(convRead - convParse, 0, 'f', 1)
               .arg(convDerived, 0, 'f', 1);
    out << QStringLiteral("%1 conversations read one row at a time: %2 ms\n")
               .arg(conversationCount)
               .arg(convRows, 0, 'f', 1);
    out << QStringLiteral("%1 channel messages: JSON decode %2 ms, decode + read + convert %3 ms (readers %4 ms)\n")
               .arg(messageCount)
               .arg(msgParse, 0, 'f', 1)
               .arg(msgRead, 0, 'f', 1)
               .arg(msgRead - msgParse, 0, 'f', 1);
    return 0;
}
