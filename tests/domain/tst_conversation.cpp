/*
 * Covers the conversation side of the domain: conversations, their messages, transfer targets,
 * tags and canned responses. Most slots either read a JSON object with fromJson or fill a value
 * directly, then ask its derived methods for a result. Channel details need the most care, as
 * channelId may hold plain text or a JSON object, with metadata and then the customer's identifier
 * as possible fallbacks. Apart from the time zone set at the start, the slots share no state.
 */
#include <QTest>

#include "domain/entities/canned_response.h"
#include "domain/entities/conversation.h"
#include "domain/entities/conversation_tag.h"
#include "domain/entities/json_read.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestConversation : public QObject
{
    Q_OBJECT
private slots:
    // The window test reads a local hour, so the zone has to be fixed before it runs.
    void initTestCase() { useZoneTwoHoursAheadOfUtc(); }

    void readsEveryFieldAndTextForms()
    {
        const auto c = AgentConversation::fromJson(jsonObject(R"({
            "id": 42, "channel": "telegram", "status": "waiting", "customer_id": "c9", "customer_name": "Ana",
            "customer_identifier": "+34600", "assigned_agent_name": null, "priority": 2, "sla_breached": "true",
            "started_at": "2024-05-01T08:03:00Z", "origin_id": "o1", "channel_id": "ch", "metadata": [1],
            "assigned_team_id": 7, "extra": {"ignored": true}})"));
        // Identifiers and the priority may come as numbers and are kept as text, here 42, 2 and 7.
        QCOMPARE(c.id, QStringLiteral("42"));
        QCOMPARE(c.priority, QStringLiteral("2"));
        QCOMPARE(c.assignedAgentName, QString());
        QVERIFY(!c.slaBreached); // only the boolean true counts
        QCOMPARE(c.startedAt, QStringLiteral("2024-05-01T08:03:00Z"));
        // Metadata has to be an object; the list [1] is dropped and leaves it empty.
        QVERIFY(c.metadata.isEmpty());
        QCOMPARE(c.assignedTeamId, QStringLiteral("7"));
        QVERIFY(c.isWaiting());
        QVERIFY(!c.isClosed());
        // origin_id wins over the conversation's own id, which is 42 here.
        QCOMPARE(c.realId(), QStringLiteral("o1"));
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Only the exact lower-case word "unknown" is a placeholder; the comparison is
        // case-sensitive, so "Unknown" stays as a name.
        QTest::newRow("unknown shows the identifier") << "unknown"
                                                      << "+34600";
        QTest::newRow("Unknown is a real name") << "Unknown"
                                                << "Unknown";
        QTest::newRow("empty name shows the identifier") << ""
                                                         << "+34600";
        QTest::newRow("named") << "Ana"
                               << "Ana";
    }
    void displayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const AgentConversation c {.customerName = name, .customerIdentifier = u"+34600"_qs};
        QCOMPARE(c.displayName(), expected);
    }

    void channelPicks_data()
    {
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QByteArray>("metadata");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("chatJid");
        // channelId carries a JSON object as text, and its number 55 is returned as "55". It has
        // no chat_jid, and neither has the metadata, so waChatJid ends at the customer's
        // identifier.
        QTest::newRow("number in channel data") << R"({"chat_id": 55})" << QByteArray("{}") << "55"
                                                << "+34600";
        QTest::newRow("plain text falls back to metadata") << "chat-55" << QByteArray(R"({"chat_id": "m1"})") << "m1"
                                                           << "+34600";
        // Text that starts like an object but does not parse is treated as plain text, without an
        // error.
        QTest::newRow("broken JSON falls back to metadata")
            << "{chat_id: 5" << QByteArray(R"({"chat_id": "m1"})") << "m1"
            << "+34600";
        // A list is valid JSON but has no keys to look up, so metadata answers instead.
        QTest::newRow("JSON list is no channel data") << "  [1]" << QByteArray(R"({"chat_id": 3})") << "3"
                                                      << "+34600";
        // The two sources treat empty text differently. In the channel data it counts as missing,
        // so the lookup moves on; in the metadata it is a result, so chat_id stays empty. chat_jid
        // is absent from the metadata and falls back to the identifier.
        QTest::newRow("empty channel value falls back, empty metadata value stays")
            << R"({"chat_id": "", "chat_jid": ""})" << QByteArray(R"({"chat_id": ""})") << ""
            << "+34600";
        // Blanks around the object do not hinder parsing. No source has a chat_id, and unlike
        // chat_jid it has no fallback to the identifier.
        QTest::newRow("blanks around the object") << R"(  {"chat_jid": "j@s"}  )" << QByteArray("{}") << ""
                                                  << "j@s";
    }
    void channelPicks()
    {
        QFETCH(QString, channelId);
        QFETCH(QByteArray, metadata);
        QFETCH(QString, chatId);
        QFETCH(QString, chatJid);
        const AgentConversation c {
            .customerIdentifier = u"+34600"_qs, .channelId = channelId, .metadata = jsonObject(metadata)};
        QCOMPARE(c.tgChatId(), chatId);
        QCOMPARE(c.waChatJid(), chatJid);
    }

    void metaPlatformAndPhoneDefaults()
    {
        AgentConversation c {.channel = u"instagram"_qs, .customerIdentifier = u"+1"_qs};
        // With no channel data, the platform follows from the channel itself and the phone from
        // the customer's identifier.
        QCOMPARE(c.metaPlatform(), QStringLiteral("instagram"));
        QCOMPARE(c.waCloudPhone(), QStringLiteral("+1"));
        c.channel = u"facebook"_qs;
        // The channel is called facebook, but its platform name is messenger.
        QCOMPARE(c.metaPlatform(), QStringLiteral("messenger"));
        c.channelId = uR"({"platform": "instagram", "contact_phone": "+2", "bot_id": 9})"_qs;
        // The platform in the channel data overrides the one derived from the channel, which is
        // still facebook at this point.
        QCOMPARE(c.metaPlatform(), QStringLiteral("instagram"));
        QCOMPARE(c.waCloudPhone(), QStringLiteral("+2"));
        QCOMPARE(c.tgBotId(), QStringLiteral("9"));
    }

    void windowExpiry()
    {
        // The two moments lie one second on either side of the expiry used below, 10:00:00 UTC.
        const QDateTime before = QDateTime::fromString(u"2024-05-01T09:59:59Z"_qs, Qt::ISODate);
        const QDateTime after = QDateTime::fromString(u"2024-05-01T10:00:01Z"_qs, Qt::ISODate);

        const AgentConversation none {};
        QVERIFY(!none.windowExpiresAt());
        // Without an expiry there is no window to close, so the answer is no at any of the moments
        // tried.
        QVERIFY(!none.windowClosedAt(before));
        QVERIFY(!none.windowClosedAt(after));

        const AgentConversation open {.channelId = uR"({"window_expires_at": "2024-05-01T12:00:00+02:00"})"_qs};
        QVERIFY(open.windowExpiresAt());
        // 12:00 at offset +02:00 is 10:00 UTC.
        QCOMPARE(open.windowExpiresAt()->toUTC(), QDateTime::fromString(u"2024-05-01T10:00:00Z"_qs, Qt::ISODate));
        QCOMPARE(open.windowExpiresAt()->toString(u"HH:mm"_qs), QStringLiteral("12:00")); // local time
        QVERIFY(!open.windowClosedAt(before));
        QVERIFY(!open.windowClosedAt(*open.windowExpiresAt())); // strictly after
        QVERIFY(open.windowClosedAt(after));

        const AgentConversation garbage {.metadata = jsonObject(R"({"window_expires_at": "mañana"})")};
        // A date that cannot be parsed counts as no expiry at all.
        QVERIFY(!garbage.windowExpiresAt());
    }

    void botCapturedDataOnlyFromMetadata()
    {
        const AgentConversation c {.channelId = uR"({"bot_captured_data": {"a": 1}})"_qs,
            .metadata = jsonObject(R"({"bot_captured_data": {"b": 2}})")};
        // Unlike the chat identifiers, this value is not looked up in channelId, so the object
        // with "a" is ignored.
        QCOMPARE(c.botCapturedData(), jsonObject(R"({"b": 2})"));
        const AgentConversation notObject {.metadata = jsonObject(R"({"bot_captured_data": "x"})")};
        QVERIFY(notObject.botCapturedData().isEmpty());
    }

    void equalityIsById()
    {
        const AgentConversation a {.id = u"1"_qs, .status = u"waiting"_qs};
        const AgentConversation b {.id = u"1"_qs, .status = u"closed"_qs, .customerName = u"Otro"_qs};
        const AgentConversation c {.id = u"2"_qs, .status = u"waiting"_qs};
        // Status and name differ while the id is the same, so a changed conversation still matches
        // its older copy. To compare contents, the fields have to be compared one by one.
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        // Equal values need equal hashes, or a QSet or QHash could hold the same conversation
        // twice; the hash must not take in the status or the name.
        QCOMPARE(qHash(a), qHash(b));
    }

    void messageDisplayAndImage_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mediaUrl");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("isImage");
        // Without content, the type with its first letter in upper case stands in after the paper
        // clip.
        QTest::newRow("file without content") << ""
                                              << "file"
                                              << ""
                                              << "📎 File" << false;
        // Only the first letter changes: "image/png" becomes "Image/png". A mime type starting
        // with image counts as an image type once there is a media address.
        QTest::newRow("mime type capitalised") << ""
                                               << "image/png"
                                               << "/m/x"
                                               << "📎 Image/png" << true;
        // An empty text message gets no file label, since there is no attachment to announce.
        QTest::newRow("empty text stays empty") << ""
                                                << "text"
                                                << ""
                                                << "" << false;
        QTest::newRow("content wins") << "hola"
                                      << "document"
                                      << ""
                                      << "hola" << false;
        QTest::newRow("image type without media is no image") << "x"
                                                              << "image"
                                                              << ""
                                                              << "x" << false;
        // The extension is taken from the path and compared without regard to case: photo.JPG
        // matches, and the .pdf in the query plays no part.
        QTest::newRow("url with query and capital extension") << "x"
                                                              << "text"
                                                              << "https://h/photo.JPG?sig=1.pdf"
                                                              << "x" << true;
        // The path ends in "doc", so the .png in the query must not make this an image.
        QTest::newRow("extension only in the query") << "x"
                                                     << "text"
                                                     << "https://h/doc?f=a.png"
                                                     << "x" << false;
    }
    void messageDisplayAndImage()
    {
        QFETCH(QString, content);
        QFETCH(QString, type);
        QFETCH(QString, mediaUrl);
        QFETCH(QString, display);
        QFETCH(bool, isImage);
        const ConvMessage m {.content = content, .type = type, .mediaUrl = mediaUrl};
        QCOMPARE(m.display(), display);
        QCOMPARE(m.isImage(), isImage);
    }

    void messageSidesAndStatus()
    {
        // Everything sent from the company's side, automatic messages included, counts as mine.
        for (const QString &side : {u"agent"_qs, u"bot"_qs, u"system"_qs}) {
            QVERIFY(ConvMessage {.senderType = side}.mine());
        }
        QVERIFY(!ConvMessage {.senderType = u"customer"_qs}.mine());
        // The sender type is matched exactly; a capital letter is enough to make it not mine.
        QVERIFY(!ConvMessage {.senderType = u"Agent"_qs}.mine());

        // A status outside the known ones, like an empty one, is shown as "sent", so a failed
        // message cannot be recognised from the normalized status.
        QCOMPARE(ConvMessage::normalizedStatus(u"failed"_qs), QStringLiteral("sent"));
        QCOMPARE(ConvMessage::normalizedStatus(QString()), QStringLiteral("sent"));
        QCOMPARE(ConvMessage::normalizedStatus(u"read"_qs), QStringLiteral("read"));

        const ConvMessage sent {.id = u"m1"_qs, .content = u"hola"_qs, .status = u"sent"_qs};
        // The first argument of copyWith is the status; the content is carried over.
        const ConvMessage read = sent.copyWith(u"read"_qs);
        QVERIFY(read.isRead() && !read.isSent());
        QCOMPARE(read.content, sent.content);
        QVERIFY(sent.isSent()); // the original is untouched
    }

    void transferTargets()
    {
        // A null name counts as missing, so team_name is used next.
        const auto team = TransferTeam::fromJson(jsonObject(R"({"team_id": 3, "name": null, "team_name": "Ventas"})"));
        QCOMPARE(team.id, QStringLiteral("3"));
        QCOMPARE(team.name, QStringLiteral("Ventas"));
        const auto bare = TransferTeam::fromJson({});
        QCOMPARE(bare.id, QString());
        // With no name at all, a fixed label keeps the entry readable in a list; the id stays
        // empty.
        QCOMPARE(bare.name, QStringLiteral("Equipo"));

        const auto agent = TransferAgent::fromJson(jsonObject(R"({"id": "u", "channels_enabled": ["voice", "chat"]})"));
        QCOMPARE(agent.name, QStringLiteral("Agente"));
        QVERIFY(agent.handlesChat());
        // The address replaces the missing name. The channels value is one text instead of a list,
        // and this agent does not handle chat.
        const auto mailOnly
            = TransferAgent::fromJson(jsonObject(R"({"user_email": "a@b", "channels_enabled": "email"})"));
        QCOMPARE(mailOnly.name, QStringLiteral("a@b"));
        QVERIFY(!mailOnly.handlesChat());
    }

    void tagReading()
    {
        // The name may sit in a nested "definition" object, while the id comes from tag_id
        // outside. The JSON has no colour, so the default gray applies.
        const auto nested = ConvTag::fromJson(jsonObject(R"({"tag_id": "t1", "definition": {"name": "VIP"}})"));
        QCOMPARE(nested.id, QStringLiteral("t1"));
        QCOMPARE(nested.name, QStringLiteral("VIP"));
        QCOMPARE(nested.color, QStringLiteral("#6B7280"));
        const auto inner
            = ConvTag::fromJson(jsonObject("{\"tag_id\": \"t1\", \"tag\": {\"id\": 5, \"color\": \"#fff000\"}}"));
        // An id inside the nested "tag" object wins over the outer tag_id.
        QCOMPARE(inner.id, QStringLiteral("5"));
        // A null definition counts as absent, and the outer fields are used.
        const auto flat = ConvTag::fromJson(jsonObject(R"({"id": "x", "name": "n", "definition": null})"));
        QCOMPARE(flat.id, QStringLiteral("x"));
        // Present but not an object is a format error, in contrast to null; the same holds for
        // "tag".
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, ConvTag::fromJson(jsonObject(R"({"definition": "VIP"})")));
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, ConvTag::fromJson(jsonObject(R"({"tag": [1]})")));
    }

    void tagColour_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<quint32>("argb");
        // Six digits are RRGGBB, and FF is put in front as alpha: ff0000 becomes FFFF0000.
        QTest::newRow("six digits get full alpha") << "#ff0000" << 0xFFFF0000u;
        QTest::newRow("eight digits carry their alpha") << "80FF0000" << 0x80FF0000u;
        // Text that is not hexadecimal gives the opaque default gray, the same as the default
        // "#6B7280".
        QTest::newRow("name is not a colour") << "red" << 0xFF6B7280u;
        QTest::newRow("blanks and hash trimmed") << "  #00ff00 " << 0xFF00FF00u;
        // The short form is not expanded to six digits. "fff" is read as the number 0xFFF, and
        // since alpha is added for six digits only, the result is fully transparent.
        QTest::newRow("short text parsed as is") << "#fff" << 0x00000FFFu;
        // A number parser may accept the 0x prefix on its own, so it has to be refused explicitly.
        QTest::newRow("0x prefix refused") << "0xff0000" << 0xFF6B7280u;
        QTest::newRow("empty") << "" << 0xFF6B7280u;
        QTest::newRow("longer than 64 bits") << "FFFFFFFFFFFFFFFFFF" << 0xFF6B7280u;
        // Nine digits still fit into 64 bits; the leading 1 is cut off, and 1FF00FF00 leaves
        // FF00FF00.
        QTest::newRow("low 32 bits of a long text") << "1FF00FF00" << 0xFF00FF00u;
    }
    void tagColour()
    {
        QFETCH(QString, color);
        QFETCH(quint32, argb);
        QCOMPARE(ConvTag {.color = color}.colorValue(), argb);
    }

    void cannedResponses()
    {
        const auto webchat = CannedResponse::fromJson(jsonObject(R"({"id": 1, "channels": ["webchat"]})"));
        // "web_chat" and "webchat" name the same channel, so a response listed for one has to
        // apply to both.
        QVERIFY(webchat.appliesTo(u"web_chat"_qs));
        QVERIFY(webchat.appliesTo(u"webchat"_qs));
        QVERIFY(!webchat.appliesTo(u"whatsapp"_qs));
        const auto everywhere = CannedResponse::fromJson(jsonObject(R"({"channels": "whatsapp"})"));
        // A plain text in place of the list is not read as a channel. The list stays empty, and an
        // empty list means the response applies everywhere, even to sms.
        QVERIFY(everywhere.channels.isEmpty());
        QVERIFY(everywhere.appliesTo(u"sms"_qs));
        const auto mixed = CannedResponse::fromJson(jsonObject(R"({"channels": ["", 3, "sms"]})"));
        QCOMPARE(mixed.channels, (QStringList {u""_qs, u"3"_qs, u"sms"_qs})); // empty texts stay
    }
};

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
