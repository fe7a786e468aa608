/*
 * Feeds small JSON objects to the channel message readers and checks the ChannelMsg that
 * toChannelMsg makes of them. Data goes from JSON text through jsonObject and a fromJson to the
 * channel's own type, and from there to the shared type with its kind, direction, sender, media,
 * time and badge. The channels differ on purpose in which type names and timestamps they accept,
 * so the expectations are kept per channel. Times are compared as local hours and minutes, which
 * makes the fixed zone set at the start a precondition.
 */
#include <QTest>
#include <QJsonObject>

#include "domain/entities/meta_channel_message.h"
#include "domain/entities/telegram_channel_message.h"
#include "domain/entities/wacloud_channel.h"
#include "domain/entities/whatsapp_channel_message.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

// Test table columns store their values by metatype, which kinds_data needs for this enum. The
// macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(tervanis::ChannelMsgKind)

// The four channel back-ends' messages and their conversion to the shared thread message.
class TestChannelMessages : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once before the other slots. Without the fixed zone, the expected
    // times would depend on the machine's own zone.
    void initTestCase() { useZoneTwoHoursAheadOfUtc(); }

    void emptyTextsFallThrough()
    {
        // An empty or null value counts as missing, so reading goes on to the next key: id gives
        // way to message_id, and content and body give way to text. The number 77 becomes the text
        // "77".
        const auto wa = WaChannelMessage::fromJson(jsonObject(R"({"id": "", "message_id": 77, "content": null,
                                                                   "body": "", "text": "hola"})"));
        QCOMPARE(wa.id, QStringLiteral("77"));
        QCOMPARE(wa.text, QStringLiteral("hola"));
        QCOMPARE(WaCloudMessage::fromJson(jsonObject(R"({"id": "", "message_id": 77})")).id, QStringLiteral("77"));
        QCOMPARE(MetaChannelMessage::fromJson(jsonObject(R"({"message_id": 77})")).id, QStringLiteral("77"));
        QCOMPARE(
            TelegramChannelMessage::fromJson(jsonObject(R"({"id": null, "message_id": 7})")).id, QStringLiteral("7"));
    }

    void whatsappFromMe_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("outbound");
        // from_me counts as true for the boolean, the number 1 and the word true in whatever case;
        // the text "1" and the number 2 do not count.
        QTest::newRow("number 1") << QByteArray(R"({"from_me": 1})") << true;
        QTest::newRow("true") << QByteArray(R"({"from_me": true})") << true;
        QTest::newRow("text TRUE") << QByteArray(R"({"from_me": "TRUE"})") << true;
        QTest::newRow("text 1") << QByteArray(R"({"from_me": "1"})") << false;
        QTest::newRow("number 2") << QByteArray(R"({"from_me": 2})") << false;
        // A direction alone is enough to mark a message as outbound, and its case is ignored.
        QTest::newRow("direction in capitals") << QByteArray(R"({"direction": "OUTBOUND"})") << true;
        QTest::newRow("inbound") << QByteArray(R"({"direction": "inbound", "from_me": false})") << false;
    }
    void whatsappFromMe()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, outbound);
        QCOMPARE(WaChannelMessage::fromJson(jsonObject(json)).toChannelMsg().outbound, outbound);
    }

    void whatsappConversion()
    {
        const ChannelMsg in = WaChannelMessage::fromJson(jsonObject(R"({
            "msg_id": "m", "message_type": "Document", "media_url": "/media/1", "caption": "factura.pdf",
            "push_name": "Ana", "created_at": "2024-05-01T08:03:00Z"})"))
                                  .toChannelMsg();
        // msg_id is accepted as another key for the identifier.
        QCOMPARE(in.id, QStringLiteral("m"));
        // The type name is matched without regard to case, so "Document" still becomes a file.
        QCOMPARE(in.kind, ChannelMsgKind::file);
        QCOMPARE(in.mediaUrl, QStringLiteral("/media/1"));
        QCOMPARE(in.caption, QStringLiteral("factura.pdf"));
        QCOMPARE(in.senderName, QStringLiteral("Ana"));
        // 08:03 UTC is 10:03 in the zone two hours ahead.
        QCOMPARE(in.time, QStringLiteral("10:03"));
        QVERIFY(in.badge.isEmpty() && !in.failed);

        const ChannelMsg out
            = WaChannelMessage::fromJson(jsonObject(R"({"from_me": true, "sender_name": "Yo"})")).toChannelMsg();
        // Outbound messages drop the sender name, even when the JSON carries one.
        QCOMPARE(out.senderName, QString());
    }

    void kinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<ChannelMsgKind>("wa");
        QTest::addColumn<ChannelMsgKind>("cloud");
        QTest::addColumn<ChannelMsgKind>("meta");
        QTest::addColumn<ChannelMsgKind>("telegram");
        using K = ChannelMsgKind;
        // The expected kinds follow the column order: WhatsApp, WhatsApp Cloud, Meta, Telegram. A
        // type name that a channel does not know falls back to text, so "image" is plain text on
        // Telegram.
        QTest::newRow("image") << "image" << K::image << K::image << K::image << K::text;
        // Only Telegram calls its pictures "photo"; the other three treat the word as unknown.
        QTest::newRow("photo") << "photo" << K::text << K::text << K::text << K::image;
        QTest::newRow("sticker") << "sticker" << K::sticker << K::sticker << K::text << K::sticker;
        QTest::newRow("document") << "document" << K::file << K::file << K::text << K::file;
        // The Cloud conversion has no file kind for audio and video, unlike the other three.
        QTest::newRow("audio") << "audio" << K::file << K::text << K::file << K::file;
        QTest::newRow("video") << "video" << K::file << K::text << K::file << K::file;
        QTest::newRow("voice") << "voice" << K::text << K::text << K::text << K::file;
        // "file" is Meta's word for a document, while "document" is unknown to Meta.
        QTest::newRow("file") << "file" << K::text << K::text << K::file << K::text;
        QTest::newRow("location") << "location" << K::location << K::location << K::text << K::location;
        QTest::newRow("template") << "template" << K::text << K::templateMessage << K::templateMessage << K::text;
        QTest::newRow("upper case") << "IMAGE" << K::image << K::image << K::image << K::text;
        QTest::newRow("unknown") << "reaction" << K::text << K::text << K::text << K::text;
    }
    void kinds()
    {
        QFETCH(QString, type);
        QFETCH(ChannelMsgKind, wa);
        QFETCH(ChannelMsgKind, cloud);
        QFETCH(ChannelMsgKind, meta);
        QFETCH(ChannelMsgKind, telegram);
        // One and the same object goes through all four readers, so differences in kind come from
        // the channels alone.
        const QJsonObject message {{u"type"_qs, type}};
        QCOMPARE(WaChannelMessage::fromJson(message).toChannelMsg().kind, wa);
        // The Cloud conversion takes the customer's phone because it may have to derive the
        // direction from it; the kind does not need it, so empty text will do here.
        QCOMPARE(WaCloudMessage::fromJson(message).toChannelMsg(QString()).kind, cloud);
        QCOMPARE(MetaChannelMessage::fromJson(message).toChannelMsg().kind, meta);
        QCOMPARE(TelegramChannelMessage::fromJson(message).toChannelMsg().kind, telegram);
    }

    void cloudDirection_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("customerPhone");
        QTest::addColumn<bool>("outbound");
        // A given direction decides by itself, without comparing the sender to the customer: "+1"
        // is the customer's number and the message is still outbound.
        QTest::newRow("outbound") << QByteArray(R"({"direction": "outbound", "from": "+1"})") << "+1" << true;
        QTest::newRow("inbound") << QByteArray(R"({"direction": "Inbound", "from": "+9"})") << "+1" << false;
        // Without a direction the sender is compared with the customer's phone. Equal numbers mean
        // inbound, and from_phone is read as well as from.
        QTest::newRow("no direction, from the customer") << QByteArray(R"({"from_phone": "+1"})") << "+1" << false;
        QTest::newRow("no direction, from elsewhere") << QByteArray(R"({"from": "+9"})") << "+1" << true;
        // A missing sender differs from the known number "+1", so the message counts as outbound.
        QTest::newRow("no sender, customer known") << QByteArray("{}") << "+1" << true;
        // With both sides empty the two are equal, and the message counts as inbound.
        QTest::newRow("no sender, customer unknown") << QByteArray("{}") << "" << false;
    }
    void cloudDirection()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, customerPhone);
        QFETCH(bool, outbound);
        QCOMPARE(WaCloudMessage::fromJson(jsonObject(json)).toChannelMsg(customerPhone).outbound, outbound);
    }

    void cloudTemplateBadgeAndFailure()
    {
        const ChannelMsg msg = WaCloudMessage::fromJson(
            jsonObject(
                R"({"type": "TEMPLATE", "status": "Failed", "body": "Hola", "timestamp": "2024-01-01T23:59:00Z"})"))
                                   .toChannelMsg(u"+1"_qs);
        QCOMPARE(msg.kind, ChannelMsgKind::templateMessage);
        // The badge is text shown to the user, so it is in Spanish like the rest of the interface
        // texts.
        QCOMPARE(msg.badge, QStringLiteral("Plantilla"));
        QVERIFY(msg.failed);
        // 23:59 UTC plus two hours passes midnight; the date is not part of the text, so only
        // 01:59 remains.
        QCOMPARE(msg.time, QStringLiteral("01:59"));
        // The body of a template does not turn into a caption.
        QCOMPARE(msg.caption, QString());
    }

    void metaAttachments()
    {
        // The first attachment has no url, and the second one is not used to make up for it.
        const ChannelMsg image = MetaChannelMessage::fromJson(
            jsonObject(R"({"type": "image", "attachments": [{"type": "image"}, {"url": "/x/2.png"}]})"))
                                     .toChannelMsg();
        QCOMPARE(image.mediaUrl, QString()); // only the first attachment counts
        // The text "x" is skipped while reading, which makes the object after it the first
        // attachment.
        const ChannelMsg audio = MetaChannelMessage::fromJson(
            jsonObject(R"({"message_type": "audio", "attachments": ["x", {"url": "/x/a.mp3"}]})"))
                                     .toChannelMsg();
        QCOMPARE(audio.mediaUrl, QStringLiteral("/x/a.mp3")); // non-objects are not attachments
        const ChannelMsg text = MetaChannelMessage::fromJson(
            jsonObject(
                R"({"type": "text", "attachments": [{"url": "/x/1"}], "status": "FAILED", "direction": "outbound"})"))
                                    .toChannelMsg();
        // A message of kind text gets no media address, although its attachment has a url.
        QCOMPARE(text.mediaUrl, QString());
        QVERIFY(text.failed && text.outbound);
        // A single object in place of the list is not wrapped into a list; it yields no
        // attachments.
        QVERIFY(MetaChannelMessage::fromJson(jsonObject(R"({"attachments": {"url": "u"}})")).attachments.isEmpty());
    }

    void metaTimestampOrder()
    {
        const auto meta = MetaChannelMessage::fromJson(
            jsonObject(R"({"timestamp": "2024-01-01T01:00:00Z", "created_at": "2024-01-01T02:00:00Z"})"));
        // Meta prefers created_at: 02:00 UTC becomes 04:00. The WhatsApp reader below prefers
        // timestamp, so the same two values give 01:00 UTC and therefore 03:00. Swapping the order
        // in either reader changes the time shown.
        QCOMPARE(meta.toChannelMsg().time, QStringLiteral("04:00"));
        const auto wa = WaChannelMessage::fromJson(
            jsonObject(R"({"timestamp": "2024-01-01T01:00:00Z", "created_at": "2024-01-01T02:00:00Z"})"));
        QCOMPARE(wa.toChannelMsg().time, QStringLiteral("03:00"));
    }

    void telegramPhoto()
    {
        const ChannelMsg photo = TelegramChannelMessage::fromJson(
            jsonObject(
                R"({"type": "photo", "media_caption": "foto.jpg", "from_username": "ana", "timestamp": "no es fecha"})"))
                                     .toChannelMsg();
        QCOMPARE(photo.kind, ChannelMsgKind::image);
        // The kind image is enough for isImage, even without a media address; a sticker does need
        // one.
        QVERIFY(photo.isImage());
        QCOMPARE(photo.mediaUrl, QString());
        QCOMPARE(photo.caption, QStringLiteral("foto.jpg"));
        QCOMPARE(photo.senderName, QStringLiteral("ana"));
        // A timestamp that cannot be parsed gives empty text and does not make the conversion
        // fail.
        QCOMPARE(photo.time, QString());
        const ChannelMsg own = TelegramChannelMessage::fromJson(jsonObject(R"({"direction": "outbound",
                                                                               "from_username": "bot"})"))
                                   .toChannelMsg();
        QVERIFY(own.outbound);
        QCOMPARE(own.senderName, QString());
    }

    void stickerIsImageOnlyWithMedia()
    {
        QVERIFY(!ChannelMsg {.kind = ChannelMsgKind::sticker}.isImage());
        QVERIFY((ChannelMsg {.kind = ChannelMsgKind::sticker, .mediaUrl = u"/s.webp"_qs}.isImage()));
        // The kind decides, not the extension: a file whose address ends in .png is still no
        // image.
        QVERIFY(!(ChannelMsg {.kind = ChannelMsgKind::file, .mediaUrl = u"/a.png"_qs}.isImage()));
    }

    void cloudTemplatesListing()
    {
        const auto t = WaCloudTemplate::fromJson(jsonObject(
            R"({"name": "", "meta_id": 5, "language": "es", "category": "marketing", "status": "approved"})"));
        // An empty name stays empty, with no fallback to meta_id.
        QCOMPARE(t.name, QString());
        // Category and status are upper-cased on reading, so isApproved holds for "approved" as
        // sent here.
        QCOMPARE(t.category, QStringLiteral("MARKETING"));
        QCOMPARE(t.status, QStringLiteral("APPROVED"));
        QVERIFY(t.isApproved());
        QVERIFY(!WaCloudTemplate::fromJson(jsonObject(R"({"status": "pending"})")).isApproved());
    }
};

QTEST_GUILESS_MAIN(TestChannelMessages)
#include "tst_channel_messages.moc"
