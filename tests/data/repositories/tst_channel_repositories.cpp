/*
 * Checks the message feeds and sends of the Meta, Telegram, WhatsApp Cloud and linked WhatsApp
 * repositories, plus sessions, templates and the polling providers. Most tests call a repository
 * on the fixture's client and compare the result or the recorded request; large tables hold one
 * row for each answer shape or kind of send. The provider tests instead listen through the
 * fixture's container, where a feed lives only while somebody watches it. The fixture is started
 * before and stopped after each row, so request counts begin at zero.
 */
#include "conv_repo_fixture.h"

#include "data/repositories/api_meta_repository.h"
#include "data/repositories/api_telegram_repository.h"
#include "data/repositories/api_wacloud_repository.h"
#include "data/repositories/api_whatsapp_channel_repository.h"
#include "data/repositories/api_whatsapp_repository.h"
#include "data/repositories/api_whatsapp_template_repository.h"
#include "data/repositories/channel_feed.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tervanis;
using namespace tervanis::testsupport;

Q_DECLARE_METATYPE(tervanis::FailureKind)

namespace {

// Keeps the order of the list, so comparing the result also checks how the messages were sorted.
QStringList msgIds(const QList<ChannelMsg> &list)
{
    QStringList out;
    for (const ChannelMsg &m : list) {
        out << m.id;
    }
    return out;
}

// Text that is not a JSON object becomes an empty object here, and the conversation is then built
// from no fields.
AgentConversation conversation(const QString &json)
{
    return AgentConversation::fromJson(parseJson(json).toObject());
}

// Fetches the feed below has started.
int fastTelegramFetches = 0;

// The real Telegram reader behind the shared polling loop, on a short period so the test stays quick.
const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, QString> fastTelegramFeed {
    "fastTelegramFeed", [](kit::Ref &ref, const QString &key) {
        const auto repository = ref.watch(telegramRepositoryProvider);
        // The lambda holds the repository and the key by value because the loop goes on calling it
        // after this function has returned.
        return channelfeed::poll(
            ref,
            [repository, key] {
                // Counted before the request goes out, so the number does not depend on when the
                // server gets to see it.
                ++fastTelegramFetches;
                return repository->messages(key);
            },
            std::chrono::milliseconds(150));
    }};

} // namespace

class TestChannelRepositories : public QObject
{
    Q_OBJECT

    ConvRepoFixture m_f;
    // Lives as long as the test object, so a name used by two rows, such as scan.bmp, is simply
    // written again with the same content.
    QTemporaryDir m_dir;

    // Creates a small file to upload. The QFile is closed when the function returns, so the
    // content is on disk before the caller uses the path.
    QString file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("bytes");
        return path;
    }

private slots:
    void init() { QVERIFY2(m_f.start(), qPrintable(m_f.standIn->errorString())); }
    void cleanup() { m_f.stop(); }

    // The expected ids are listed in output order, newest first where the times are known. The
    // channels differ in which key they read and in when they turn the list round.
    void feedsReadTheirEnvelopes_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("meta data.messages")
            << "meta"
            << "{\"data\":{\"messages\":[{\"id\":\"a\"},{\"id\":\"b\"},{\"id\":\"c\"}]}}"
            << QStringList {"a", "b", "c"};
        // Here data is an object without messages, so the reader goes on to the top-level key.
        QTest::newRow("meta top-level messages")
            << "meta"
            << "{\"data\":{\"x\":1},\"messages\":[{\"id\":\"a\"},{\"id\":\"b\"}]}" << QStringList {"a", "b"};
        // The first message (10:00) is older than the last (11:00), so the list is ascending and
        // gets reversed to b, a. The next row is already newest first and stays as it is.
        QTest::newRow("meta ascending is reversed") << "meta"
                                                    << "{\"data\":[{\"id\":\"a\",\"created_at\":\"2024-01-01T10:00:"
                                                       "00Z\"},{\"id\":\"b\",\"created_at\":\"2024-01-01T11:00:00Z\"}]}"
                                                    << QStringList {"b", "a"};
        QTest::newRow("meta descending stays") << "meta"
                                               << "{\"data\":[{\"id\":\"a\",\"created_at\":\"2024-01-01T11:00:00Z\"},{"
                                                  "\"id\":\"b\",\"created_at\":\"2024-01-01T10:00:00Z\"}]}"
                                               << QStringList {"a", "b"};
        // Without a time on the last message the direction cannot be told, and the server's order
        // is kept.
        QTest::newRow("meta last without time stays")
            << "meta"
            << "{\"data\":[{\"id\":\"a\",\"created_at\":\"2024-01-01T10:00:00Z\"},{\"id\":\"b\"}]}"
            << QStringList {"a", "b"};
        QTest::newRow("meta skips non-objects")
            << "meta"
            << "{\"data\":[1,\"x\",{\"id\":\"a\"},{\"id\":\"b\"}]}" << QStringList {"a", "b"};
        // Once messages is present it decides the result, even with the wrong type: the feed is
        // empty and the entry under data is not used.
        QTest::newRow("telegram messages not a list")
            << "telegram"
            << "{\"messages\":{\"x\":1},\"data\":[{\"id\":\"a\"}]}" << QStringList {};
        // Unlike Meta, Telegram does not look at the times: a (11:00) is already the newer one,
        // and the list is still turned to b, a.
        QTest::newRow("telegram always reversed") << "telegram"
                                                  << "{\"messages\":[{\"id\":\"a\",\"timestamp\":\"2024-01-01T11:00:"
                                                     "00Z\"},{\"id\":\"b\",\"timestamp\":\"2024-01-01T10:00:00Z\"}]}"
                                                  << QStringList {"b", "a"};
        // An object with neither known key is an empty feed, not an error.
        QTest::newRow("wacloud neither key") << "wacloud"
                                             << "{\"items\":[{\"id\":\"a\"}]}" << QStringList {};
        QTest::newRow("wacloud data reversed")
            << "wacloud"
            << "{\"data\":[{\"id\":\"a\"},{\"id\":\"b\"}]}" << QStringList {"b", "a"};
        // By timestamp a (10:00) is older than b (11:00), which gives b, a. The created_at values
        // say the opposite (12:00 and 09:00), so this row shows that timestamp takes precedence.
        QTest::newRow("whatsapp bare list")
            << "whatsapp"
            << "[{\"id\":\"a\",\"timestamp\":\"2024-01-01T10:00:00Z\",\"created_at\":\"2024-01-01T12:00:00Z\"},{\"id\":"
               "\"b\",\"timestamp\":\"2024-01-01T11:00:00Z\",\"created_at\":\"2024-01-01T09:00:00Z\"}]"
            << QStringList {"b", "a"};
        QTest::newRow("whatsapp single never reversed") << "whatsapp"
                                                        << "{\"messages\":[{\"id\":\"a\"}]}" << QStringList {"a"};
    }
    void feedsReadTheirEnvelopes()
    {
        QFETCH(QString, channel);
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        m_f.standIn->on("GET", "/api/v1/*").json(parseJson(body));
        // The slash in origin_id makes the escaping visible: it must reach the server as o%2F1,
        // within one path segment.
        const AgentConversation conv = conversation("{\"id\":\"c1\",\"origin_id\":\"o/1\"}");
        TaskOutcome<QList<ChannelMsg>> outcome;
        if (channel == "meta") {
            // The temporary repository lives until the end of the full expression, and waitForTask
            // finishes inside it, so the running task never outlives its repository.
            outcome = waitForTask(ApiMetaRepository(m_f.client).messages("o/1"));
            QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/meta/conversations/o%2F1/messages"));
            QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("limit=50&offset=0"));
        } else if (channel == "telegram") {
            outcome = waitForTask(ApiTelegramRepository(m_f.client).messages("o/1"));
            // Telegram asks without any paging parameters, while Meta asks for 50 messages and the
            // two WhatsApp feeds for 100.
            QVERIFY(m_f.standIn->lastRequest().rawQuery.isEmpty());
        } else if (channel == "wacloud") {
            outcome = waitForTask(ApiWaCloudRepository(m_f.client).messages(conv));
            QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/wa-cloud/conversations/o%2F1/messages"));
            QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("limit=100&offset=0"));
        } else {
            // Also the branch for any channel name not handled above, so a new channel in the
            // table needs its own branch here.
            outcome = waitForTask(ApiWhatsappChannelRepository(m_f.client).messages(conv));
            QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("limit=100&offset=0"));
        }
        QVERIFY(!outcome.error);
        QCOMPARE(msgIds(*outcome.value), ids);
    }

    void bareListIsRefusedWhereAnObjectIsRequired()
    {
        // The linked WhatsApp feed accepts a bare list, as the table above shows; Meta and
        // Telegram must report it as a failure of kind unknown.
        m_f.standIn->on("GET", "/api/v1/*").json(parseJson("[{\"id\":\"a\"}]"));
        QCOMPARE(failureKind(waitForTask(ApiMetaRepository(m_f.client).messages("k"))), FailureKind::unknown);
        QCOMPARE(failureKind(waitForTask(ApiTelegramRepository(m_f.client).messages("k"))), FailureKind::unknown);
        // A server error keeps its own kind and is not mixed up with an answer of the wrong shape.
        m_f.standIn->on("GET", "/api/v1/*").status(500).json(QJsonObject {});
        QCOMPARE(failureKind(waitForTask(ApiTelegramRepository(m_f.client).messages("k"))), FailureKind::server);
    }

    void linkedWhatsappAsksSinceTheHandoff()
    {
        // An empty object counts as an empty feed, so both calls succeed and only their requests
        // matter.
        m_f.standIn->on("GET", "/api/v1/*").json(QJsonObject {});
        ApiWhatsappChannelRepository repository(m_f.client);
        QVERIFY(!waitForTask(repository.messages(conversation("{\"id\":\"c1\"}"))).error);
        // With no origin_id the conversation's own id is used in the path.
        QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/whatsapp/conversations/c1/messages"));
        QCOMPARE(m_f.standIn->lastRequest().queryValue("since"), QString());
        QVERIFY(
            !waitForTask(repository.messages(conversation(
                             "{\"id\":\"c1\",\"metadata\":{\"handoff_requested_at\":\"2025-03-07T09:00:00+01:00\"}}")))
                 .error);
        // The handoff time is passed on as the same text, with its +01:00 offset, and not
        // converted to UTC.
        QCOMPARE(m_f.standIn->lastRequest().queryValue("since"), QString("2025-03-07T09:00:00+01:00"));
    }

    // The op column is a small command that the test splits by prefix; what follows the prefix is
    // the chat id or the file name. The body column is the complete JSON expected, so a missing or
    // additional key also fails the row.
    void sendsGoWhereTheyShould_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // A chat id that reads as a whole number, negative ones included, is sent as a JSON
        // number. Other text stays a string.
        QTest::newRow("telegram numeric chat id") << "tg text 42"
                                                  << "/api/v1/telegram/messages/text"
                                                  << "{\"chat_id\":42,\"text\":\"hola\",\"bot_id\":\"b1\"}";
        QTest::newRow("telegram negative chat id") << "tg text -77"
                                                   << "/api/v1/telegram/messages/text"
                                                   << "{\"chat_id\":-77,\"text\":\"hola\",\"bot_id\":\"b1\"}";
        QTest::newRow("telegram text chat id") << "tg text abc"
                                               << "/api/v1/telegram/messages/text"
                                               << "{\"chat_id\":\"abc\",\"text\":\"hola\",\"bot_id\":\"b1\"}";
        // The trailing space belongs to the prefix and leaves an empty chat id behind it. That is
        // sent as an empty string and not as 0.
        QTest::newRow("telegram empty chat id") << "tg text "
                                                << "/api/v1/telegram/messages/text"
                                                << "{\"chat_id\":\"\",\"text\":\"hola\",\"bot_id\":\"b1\"}";
        QTest::newRow("telegram location") << "tg location"
                                           << "/api/v1/telegram/messages/location"
                                           << "{\"chat_id\":5,\"latitude\":19.43,\"longitude\":-99.13}";
        // A video takes the document route on Telegram. Its caption is empty, so the key is left
        // out of the body.
        QTest::newRow("telegram video is a document") << "tg file clip.mp4"
                                                      << "/api/v1/telegram/messages/document"
                                                      << "{\"chat_id\":5,\"bot_id\":\"b1\",\"url\":\"U\"}";
        // The upper-case extension is still recognised as a photo, and the non-empty caption is
        // included.
        QTest::newRow("telegram photo with caption")
            << "tg file photo.PNG"
            << "/api/v1/telegram/messages/photo"
            << "{\"chat_id\":5,\"bot_id\":\"b1\",\"url\":\"U\",\"caption\":\"mira\"}";
        // The same scan.bmp is an image for WhatsApp Cloud but application/octet-stream for Meta
        // further down, so the two channels classify files by different rules.
        QTest::newRow("wacloud bmp is an image") << "wa file scan.bmp"
                                                 << "/api/v1/wa-cloud/messages/image"
                                                 << "{\"account_id\":\"\",\"to\":\"+521\",\"url\":\"U\"}";
        // Only the document body carries the filename; the image above goes without it.
        QTest::newRow("wacloud document")
            << "wa file informe.pdf"
            << "/api/v1/wa-cloud/messages/document"
            << "{\"account_id\":\"\",\"to\":\"+521\",\"url\":\"U\",\"filename\":\"informe.pdf\"}";
        QTest::newRow("wacloud text without account") << "wa text"
                                                      << "/api/v1/wa-cloud/messages/text"
                                                      << "{\"account_id\":\"\",\"to\":\"+521\",\"text\":\"hola\"}";
        // This route keeps an empty language in the body, while the composer rows below drop the
        // key when no language is given.
        QTest::newRow("wacloud plain template keeps empty language")
            << "wa template"
            << "/api/v1/wa-cloud/messages/template"
            << "{\"account_id\":\"a1\",\"to\":\"+521\",\"template_name\":\"bienvenida\",\"language\":\"\"}";
        QTest::newRow("meta bmp is octet-stream") << "meta file scan.bmp"
                                                  << "/api/v1/meta/conversations/m1/messages/attachment"
                                                  << "{\"attachment_url\":\"U\",\"attachment_type\":\"application/"
                                                     "octet-stream\",\"attachment_name\":\"scan.bmp\"}";
        QTest::newRow("meta text") << "meta text"
                                   << "/api/v1/meta/conversations/m1/messages"
                                   << "{\"text\":\"hola\"}";
        // The session and the phone come from the conversation's channel_id, which is itself JSON
        // stored as text.
        QTest::newRow("linked whatsapp reply")
            << "wa channel text"
            << "/api/v1/whatsapp/messages/text"
            << "{\"session_id\":\"s1\",\"phone\":\"521@s.whatsapp.net\",\"text\":\"hola\",\"conversation_id\":\"o1\"}";
        QTest::newRow("session text") << "session text"
                                      << "/api/v1/whatsapp/messages/text"
                                      << "{\"session_id\":\"s1\",\"phone\":\"+521\",\"text\":\"hola\"}";
        QTest::newRow("session group")
            << "session group"
            << "/api/v1/whatsapp/groups"
            << "{\"session_id\":\"s1\",\"name\":\"Ventas\",\"participants\":[\"+521\",\"+522\"]}";
        // Only the header has values, so no body component is sent. A component without parameters
        // is left out altogether.
        QTest::newRow("composer header only")
            << "composer header"
            << "/api/v1/wa-cloud/messages/template"
            << "{\"account_id\":\"a1\",\"to\":\"+521\",\"template_name\":\"t\",\"language\":\"es\",\"components\":[{"
               "\"type\":\"header\",\"parameters\":[{\"type\":\"text\",\"text\":\"H\"}]}]}";
        // The header comes before the body in the components, although sendTemplate takes the body
        // values first. The empty language does not appear.
        QTest::newRow("composer header and body")
            << "composer both"
            << "/api/v1/wa-cloud/messages/template"
            << "{\"account_id\":\"a1\",\"to\":\"+521\",\"template_name\":\"t\",\"components\":[{\"type\":\"header\","
               "\"parameters\":[{\"type\":\"text\",\"text\":\"H\"}]},{\"type\":\"body\",\"parameters\":[{\"type\":"
               "\"text\",\"text\":\"B1\"},{\"type\":\"text\",\"text\":\"B2\"}]}]}";
        // With no values of either kind, the components key itself is missing.
        QTest::newRow("composer nothing") << "composer none"
                                          << "/api/v1/wa-cloud/messages/template"
                                          << "{\"account_id\":\"a1\",\"to\":\"+521\",\"template_name\":\"t\"}";
    }
    void sendsGoWhereTheyShould()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QString, body);
        m_f.standIn->on("POST", "/api/v1/*").json(QJsonObject {});
        // File sends upload first and then post the message with the address they got back, here
        // "U". The wildcard route above returns an empty object, which would give them no address
        // to send.
        m_f.standIn->on("POST", "/api/v1/storage/upload").json(QJsonObject {{"url", "U"}});
        ApiTelegramRepository telegram(m_f.client);
        ApiWaCloudRepository waCloud(m_f.client);
        ApiMetaRepository meta(m_f.client);
        ApiWhatsappRepository sessions(m_f.client);
        ApiWhatsappTemplateRepository templates(m_f.client);
        ApiWhatsappChannelRepository linked(m_f.client);
        // Carries no account, which is why the expected bodies have an empty account_id. The
        // customer identifier becomes the "to" field.
        const AgentConversation waConv = conversation("{\"id\":\"c1\",\"customer_identifier\":\"+521\"}");
        // The channel_id value is a JSON object written as text inside the JSON, hence the second
        // level of escaping.
        const AgentConversation linkedConv
            = conversation("{\"id\":\"c2\",\"origin_id\":\"o1\",\"channel_id\":\"{\\\"session_id\\\":\\\"s1\\\","
                           "\\\"chat_jid\\\":\\\"521@s.whatsapp.net\\\"}\"}");

        // Filled by exactly one branch below, so the waiting and the checks are written once for
        // all kinds of send.
        QCoro::Task<> task;
        if (op.startsWith("tg text ")) {
            // The prefix "tg text " is 8 characters long, so "tg text -77" leaves "-77" and "tg
            // text " leaves an empty id.
            task = telegram.sendText("b1", op.mid(8), "hola");
        } else if (op == "tg location") {
            task = telegram.sendLocation("5", 19.43, -99.13);
        } else if (op.startsWith("tg file ")) {
            const QString name = op.mid(8);
            // The arguments are bot, caption, chat id, file name and local path. Only names
            // starting with "photo" get a caption.
            task = telegram.sendAttachment("b1", name.startsWith("photo") ? "mira" : "", "5", name, file(name));
        } else if (op.startsWith("wa file ")) {
            task = waCloud.sendAttachment(waConv, "", op.mid(8), file(op.mid(8)));
        } else if (op == "wa text") {
            task = waCloud.sendText(waConv, "hola");
        } else if (op == "wa template") {
            task = waCloud.sendTemplate("a1", "", "bienvenida", "+521");
        } else if (op.startsWith("meta file ")) {
            // The prefix "meta file " has 10 characters, two more than those of the other file
            // commands.
            task = meta.sendAttachment("m1", op.mid(10), file(op.mid(10)));
        } else if (op == "meta text") {
            task = meta.sendText("m1", "hola");
        } else if (op == "wa channel text") {
            task = linked.sendText(linkedConv, "hola");
        } else if (op == "session text") {
            task = sessions.sendText("+521", "s1", "hola");
        } else if (op == "session group") {
            task = sessions.createGroup("Ventas", {"+521", "+522"}, "s1");
        } else if (op == "composer header") {
            task = templates.sendTemplate("a1", {}, {"H"}, "es", "t", "+521");
        } else if (op == "composer both") {
            task = templates.sendTemplate("a1", {"B1", "B2"}, {"H"}, "", "t", "+521");
        } else {
            // Takes "composer none" and also any op not matched above; a misspelled op in the
            // table ends here and then fails on the path or the body.
            task = templates.sendTemplate("a1", {}, {}, "", "t", "+521");
        }
        // A QCoro task can only be moved, so ownership passes on here and the variable must not be
        // used afterwards.
        const auto outcome = waitForTask(finished(std::move(task)));
        QVERIFY(!outcome.error);
        // For file rows the last request is the message and not the upload, because the upload has
        // to finish before its address can be sent.
        QCOMPARE(m_f.standIn->lastRequest().path, path);
        // JSON objects compare by key and value, so the order of keys in the table does not
        // matter.
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson(body));
    }

    void attachmentWithoutUrlSendsNothing()
    {
        // The answer is a success as far as HTTP goes, but it has no url and its path is empty, so
        // there is nothing to attach.
        m_f.standIn->on("POST", "/api/v1/storage/upload").json(QJsonObject {{"path", ""}});
        const auto outcome = waitForTask(
            finished(ApiTelegramRepository(m_f.client).sendAttachment("b", "", "1", "a.pdf", file("a.pdf"))));
        const auto error = outcome.errorAs<std::runtime_error>();
        QVERIFY(error);
        QCOMPARE(QString(error->what()), QString("upload failed"));
        // The single request is the upload itself; no message may follow it.
        QCOMPARE(m_f.standIn->requestCount(), 1);
    }

    void replyAnswerMustBeAnObject()
    {
        // A JSON list is refused as the answer to a reply, while the 204 without a body further
        // down is accepted.
        m_f.standIn->on("POST", "/api/v1/*").json(QJsonArray {1});
        QCOMPARE(
            failureKind(waitForTask(finished(ApiMetaRepository(m_f.client).sendText("m", "x")))), FailureKind::unknown);
        m_f.standIn->on("POST", "/api/v1/*").status(204);
        QVERIFY(!waitForTask(finished(ApiMetaRepository(m_f.client).sendText("m", "x"))).error);
    }

    void sessionsAndTemplates()
    {
        m_f.standIn->on("GET", "/api/v1/whatsapp/sessions").fixture("conversations/whatsapp_sessions.json");
        const auto sessions = waitForTask(ApiWhatsappRepository(m_f.client).sessions());
        QVERIFY(!sessions.error);
        QCOMPARE(sessions.value->size(), 3);
        // The label joins the name and the phone number with a middle dot.
        QCOMPARE(sessions.value->at(0).label(), QString("Ventas · +5215500000001"));
        QCOMPARE(sessions.value->at(1).name, QString("")); // "name" wins even when empty
        // With an empty name the label falls back to a fixed Spanish word.
        QCOMPARE(sessions.value->at(1).label(), QString("Sesión"));
        QVERIFY(!sessions.value->at(1).isConnected()); // "Connected" is not connected
        QCOMPARE(sessions.value->at(2).label(), QString("Soporte"));

        // As in the Telegram feed, a sessions key of the wrong type gives an empty list, and the
        // entry under data is not used instead.
        m_f.standIn->on("GET", "/api/v1/whatsapp/sessions")
            .json(parseJson("{\"sessions\":{\"id\":\"x\"},\"data\":[{}]}"));
        QVERIFY(waitForTask(ApiWhatsappRepository(m_f.client).sessions()).value->isEmpty());

        m_f.standIn->on("GET", "/api/v1/wa-cloud/templates").fixture("conversations/wa_templates.json");
        const auto approved = waitForTask(ApiWhatsappTemplateRepository(m_f.client).templates());
        QVERIFY(!approved.error);
        QStringList names;
        for (const auto &t : *approved.value) {
            // Lower-cased so that the comparison shows the order by name without depending on how
            // the fixture spells the letters.
            names << t.name.toLower();
        }
        QCOMPARE(names, (QStringList {"alfa", "alfa", "beta"}));
        // No filter is sent, so picking the approved templates is done on the client. The same
        // fixture yields 3 entries here and 4 through the WhatsApp Cloud repository below.
        QVERIFY(m_f.standIn->lastRequest().rawQuery.isEmpty());

        const auto all = waitForTask(ApiWaCloudRepository(m_f.client).templates("acc 1"));
        QCOMPARE(all.value->size(), 4); // every status
        // The account id goes into the query with its space escaped as %20.
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("account_id=acc%201"));

        // The list is also found under data.templates, and the lower-case status "approved" counts
        // as approved.
        m_f.standIn->on("GET", "/api/v1/wa-cloud/templates")
            .json(parseJson("{\"data\":{\"templates\":[{\"name\":\"z\",\"status\":\"approved\"}]}}"));
        QCOMPARE(waitForTask(ApiWhatsappTemplateRepository(m_f.client).templates()).value->size(), 1);
    }

    // The polling loop: a failed first fetch ends the stream; later failures keep the last list; the last
    // watcher leaving stops the requests.
    void pollingFeedLifecycle()
    {
        int served = 0;
        m_f.standIn->on("GET", "/api/v1/telegram/conversations/:id/messages").handler([&](const StandInRequest &) {
            // Numbers the answers, and each success carries its number as the only message id, so
            // the ids seen by the listener tell which fetches got through.
            ++served;
            // The third fetch comes after two good ones, so the feed already has a list to keep
            // when this one fails.
            if (served == 3) {
                return StandInResponse::json(QJsonObject {}, 500);
            }
            return StandInResponse::json(
                QJsonObject {{"messages", QJsonArray {QJsonObject {{"id", QString::number(served)}}}}});
        });
        QStringList seen;
        {
            // The subscription is held in an inner block; leaving the block drops the only
            // watcher, which is what the second half of the test needs.
            auto sub = m_f.container->listen(fastTelegramFeed("k1"),
                [&](const kit::AsyncValue<QList<ChannelMsg>> &, const kit::AsyncValue<QList<ChannelMsg>> &next) {
                    // Loading states are skipped so that only delivered lists are recorded.
                    if (next.hasValue() && !next.isLoading()) {
                        seen << msgIds(next.value());
                    }
                    // Runs on each change, so not even a passing error state may reach the watcher
                    // after the failed fetch.
                    QVERIFY(!next.hasError());
                });
            // Waits for the fifth request, by which point the fourth answer is expected to have
            // passed through the feed, as the check for "4" requires.
            QTRY_VERIFY_WITH_TIMEOUT(served >= 5, 15000);
            QCOMPARE(seen.first(), QString("1"));
            QVERIFY(!seen.contains("3")); // the failed third fetch changed nothing
            QVERIFY(seen.contains("4"));
        }
        // Nobody watches any more: the feed goes and starts no further fetch. Counted where fetches start, as a
        // request sent just before the leave may reach the server at any later time on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m_f.container->contains(fastTelegramFeed("k1")), 15000);
        // Read only once the container no longer holds the feed, so a fetch started before that is
        // part of the baseline.
        const int atLeave = fastTelegramFetches;
        // Four polling periods of 150 ms, enough for a loop that is still running to show itself.
        QTest::qWait(600);
        QCOMPARE(fastTelegramFetches, atLeave);
    }

    void failedFirstFetchEndsTheFeed()
    {
        m_f.standIn->on("GET", "/api/v1/telegram/conversations/:id/messages").status(500).json(QJsonObject {});
        // The subscription does nothing with the values; it keeps the feed alive so that the error
        // can still be read below.
        auto sub = m_f.container->listen(fastTelegramFeed("k2"),
            [](const kit::AsyncValue<QList<ChannelMsg>> &, const kit::AsyncValue<QList<ChannelMsg>> &) {});
        QTRY_VERIFY(m_f.container->read(fastTelegramFeed("k2")).hasError());
        QCOMPARE(m_f.container->read(fastTelegramFeed("k2")).errorAs<AppFailure>()->kind(), FailureKind::server);
        const int afterFailure = m_f.standIn->requestCount();
        // More than three periods of 150 ms pass without a new request, so the loop has ended and
        // is not merely waiting for its next turn.
        QTest::qWait(500);
        QCOMPARE(m_f.standIn->requestCount(), afterFailure);
    }

    void feedProvidersUseTheConversationKey()
    {
        m_f.standIn->on("GET", "/api/v1/*").json(parseJson("{\"messages\":[{\"id\":\"x\"}]}"));
        // An origin_id that is present but empty is treated like a missing one, so the request
        // must use the id c9.
        const AgentConversation conv = conversation("{\"id\":\"c9\",\"origin_id\":\"\"}");
        auto sub = m_f.container->listen(metaMessagesProvider(conv),
            [](const kit::AsyncValue<QList<ChannelMsg>> &, const kit::AsyncValue<QList<ChannelMsg>> &) {});
        // Waits for a first list, as the request path can only be checked after the provider has
        // fetched.
        QTRY_VERIFY(m_f.container->read(metaMessagesProvider(conv)).hasValue());
        QCOMPARE(m_f.standIn->lastRequest().path, QString("/api/v1/meta/conversations/c9/messages"));
    }
};

// Creates a QCoreApplication without a graphical interface; its event loop drives the network and
// the timers. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestChannelRepositories)
#include "tst_channel_repositories.moc"
