#include "conv_repo_fixture.h"

#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "domain/entities/ai_assistant.h"
#include "domain/entities/canned_response.h"
#include "domain/entities/chat_room.h"
#include "domain/entities/conversation.h"
#include "domain/entities/conversation_tag.h"
#include "domain/entities/customer.h"
#include "domain/entities/json_read.h"
#include "domain/entities/json_read.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace tervanis;
using namespace tervanis::testsupport;

// Test columns carry their values through Qt's metatype system, so the enum is declared here for
// use with addColumn and QFETCH. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(tervanis::FailureKind)

namespace {
// Keeps the list's own order, so comparing the result with the expected ids checks order, missing
// entries and extra entries in one step.
QStringList conversationIds(const QList<AgentConversation> &list)
{
    QStringList out;
    for (const auto &c : list) {
        out << c.id;
    }
    return out;
}
} // namespace

// The fixture holds the server and the client, and both repositories talk through that one client.
// All requests of a test therefore land in one log, whichever repository sent them.
class TestApiConversationRepository : public QObject
{
    Q_OBJECT

    ConvRepoFixture m_f;
    // Empty outside a running test: init() fills both pointers once the server has started, and
    // cleanup() empties them again.
    std::unique_ptr<ApiConversationRepository> m_repo;
    std::unique_ptr<ApiInternalChatRepository> m_chat;

    // Turns an operation name from a data row into the matching repository call. It contains no
    // co_await or co_return, so it is a plain function that hands on the task of the method it
    // called. A new write needs a branch here and a row in writesSendTheirRequest_data().
    QCoro::Task<> write(const QString &op)
    {
        auto &r = *m_repo;
        if (op == "reply") {
            return r.reply("c1", "hola");
        }
        if (op == "addNote") {
            return r.addNote("c1", "nota");
        }
        if (op == "sendAttachment full") {
            return r.sendAttachment("c1", "files:u1", "image/png", "a.png", 2048, "mira");
        }
        // Size 0 and empty text mean "not given": the expected body of this row has neither
        // attachment_size nor content.
        if (op == "sendAttachment bare") {
            return r.sendAttachment("c1", "files:u1", "image/png", "a.png", 0, "");
        }
        if (op == "accept") {
            return r.accept("c1");
        }
        if (op == "reject") {
            return r.reject("c1");
        }
        // Both arguments are empty, yet a body is still expected, namely an empty object. This
        // differs from accept and reject, which send no bytes at all.
        if (op == "close empty") {
            return r.close("c1", "", "");
        }
        if (op == "close full") {
            return r.close("c1", "resuelto", "ok");
        }
        if (op == "transfer agent") {
            return r.transfer("c1", "", "u9", "agent");
        }
        if (op == "transfer team") {
            return r.transfer("c1", "ventas", "t2", "team");
        }
        // Differs from "agent" only in its capital letter, which is enough to make the target a
        // team.
        if (op == "transfer Agent case") {
            return r.transfer("c1", "", "t2", "Agent");
        }
        if (op == "setPriority") {
            return r.setPriority("c1", 2);
        }
        if (op == "addTags") {
            return r.addTags("c1", {"t1", "t2"});
        }
        // The slash in the id is deliberate: unescaped, it would split the id into two path
        // segments.
        if (op == "removeTag") {
            return r.removeTag("c1", "t/1");
        }
        if (op == "createCanned") {
            return r.createCanned("T", "C", "K");
        }
        if (op == "updateCanned") {
            return r.updateCanned("k1", "T", "C", "K");
        }
        if (op == "deleteCanned") {
            return r.deleteCanned("k1");
        }
        if (op == "chat send") {
            return m_chat->send("r1", "hey");
        }
        if (op == "chat sendMedia") {
            return m_chat->sendMedia("r1", "files:u1", "image", "a.png");
        }
        if (op == "chat markRead") {
            return m_chat->markRead("r 1");
        }
        // Slash, space and question mark would each change the meaning of a URL if they were sent
        // as they are.
        if (op == "id with slash") {
            return r.reply("a/b c?", "x");
        }
        // Aborts the whole run, so a mistyped name in a row cannot pass unnoticed. Control does
        // not come back from here, which is why no return follows.
        qFatal("unknown op");
    }

private slots:
    // Runs before every test function and, for table tests, before every row. If the server does
    // not start, QVERIFY2 records the failure and returns, so no repository is built on a fixture
    // that is not running.
    void init()
    {
        QVERIFY2(m_f.start(), qPrintable(m_f.standIn->errorString()));
        m_repo = std::make_unique<ApiConversationRepository>(m_f.client);
        m_chat = std::make_unique<ApiInternalChatRepository>(m_f.client);
    }
    // Undoes init() in reverse: the repositories go first, because they were built on the
    // fixture's client, and the fixture stops last.
    void cleanup()
    {
        m_repo.reset();
        m_chat.reset();
        m_f.stop();
    }

    // Each row names an operation for write() and the exact method, path and body it must produce.
    // Paths are in their escaped form, since they are compared with the raw path.
    void writesSendTheirRequest_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QString>("body"); // "" means no body at all
        const QByteArray c1 = "/api/v1/contact-center/conversations/c1";
        QTest::newRow("reply") << "reply" << QByteArray("POST") << c1 + "/messages"
                               << "{\"content\":\"hola\"}";
        QTest::newRow("note is internal") << "addNote" << QByteArray("POST") << c1 + "/notes"
                                          << "{\"content\":\"nota\",\"is_internal\":true}";
        // The type sent is the full MIME type and the size is a JSON number, not text.
        QTest::newRow("attachment with text and size")
            << "sendAttachment full" << QByteArray("POST") << c1 + "/messages"
            << "{\"content\":\"mira\",\"attachment_url\":\"files:u1\",\"attachment_type\":\"image/"
               "png\",\"attachment_name\":\"a.png\",\"attachment_size\":2048}";
        QTest::newRow("attachment without text or size")
            << "sendAttachment bare" << QByteArray("POST") << c1 + "/messages"
            << "{\"attachment_url\":\"files:u1\",\"attachment_type\":\"image/png\",\"attachment_name\":\"a.png\"}";
        QTest::newRow("accept has no body") << "accept" << QByteArray("POST") << c1 + "/accept"
                                            << "";
        QTest::newRow("reject has no body") << "reject" << QByteArray("POST") << c1 + "/reject"
                                            << "";
        // The body column holds "{}" and not "", because "" makes the test insist on zero bytes.
        QTest::newRow("close with nothing sends {}") << "close empty" << QByteArray("POST") << c1 + "/close"
                                                     << "{}";
        QTest::newRow("close with disposition and notes") << "close full" << QByteArray("POST") << c1 + "/close"
                                                          << "{\"disposition\":\"resuelto\",\"notes\":\"ok\"}";
        // The empty reason is left out of the body instead of being sent as an empty string.
        QTest::newRow("transfer to agent") << "transfer agent" << QByteArray("POST") << c1 + "/transfer"
                                           << "{\"to_agent_id\":\"u9\"}";
        QTest::newRow("transfer to team with reason") << "transfer team" << QByteArray("POST") << c1 + "/transfer"
                                                      << "{\"to_team_id\":\"t2\",\"reason\":\"ventas\"}";
        // Calling with "Agent" fills to_team_id, so any kind other than the exact text "agent"
        // tried here is handled as a team.
        QTest::newRow("kind compared exactly") << "transfer Agent case" << QByteArray("POST") << c1 + "/transfer"
                                               << "{\"to_team_id\":\"t2\"}";
        // A priority change goes to the conversation itself with PUT and has no path suffix of its
        // own, unlike the other conversation writes in this table.
        QTest::newRow("priority") << "setPriority" << QByteArray("PUT") << c1 << "{\"priority\":2}";
        QTest::newRow("add tags") << "addTags" << QByteArray("POST") << c1 + "/tags"
                                  << "{\"tag_ids\":[\"t1\",\"t2\"]}";
        QTest::newRow("remove tag escapes its id") << "removeTag" << QByteArray("DELETE") << c1 + "/tags/t%2F1"
                                                   << "";
        QTest::newRow("create canned") << "createCanned" << QByteArray("POST")
                                       << QByteArray("/api/v1/contact-center/canned-responses")
                                       << "{\"title\":\"T\",\"content\":\"C\",\"category\":\"K\"}";
        QTest::newRow("update canned") << "updateCanned" << QByteArray("PUT")
                                       << QByteArray("/api/v1/contact-center/canned-responses/k1")
                                       << "{\"title\":\"T\",\"content\":\"C\",\"category\":\"K\"}";
        QTest::newRow("delete canned") << "deleteCanned" << QByteArray("DELETE")
                                       << QByteArray("/api/v1/contact-center/canned-responses/k1") << "";
        // Chat messages carry the room in the body, while the read mark below carries it in the
        // path.
        QTest::newRow("chat text") << "chat send" << QByteArray("POST") << QByteArray("/api/v1/chat/messages")
                                   << "{\"room_id\":\"r1\",\"content\":\"hey\",\"type\":\"text\"}";
        // The file name travels as content, and the media kind given by the caller becomes the
        // message type.
        QTest::newRow("chat media")
            << "chat sendMedia" << QByteArray("POST") << QByteArray("/api/v1/chat/messages")
            << "{\"room_id\":\"r1\",\"content\":\"a.png\",\"media_url\":\"files:u1\",\"type\":\"image\"}";
        // The chat read mark uses /api/v1/conversations, without the contact-center part that the
        // conversation repository's paths have.
        QTest::newRow("chat read mark") << "chat markRead" << QByteArray("POST")
                                        << QByteArray("/api/v1/conversations/r%201/read") << "";
        // "a/b c?" becomes a%2Fb%20c%3F, so the server still sees one segment between
        // conversations and messages.
        QTest::newRow("identifier stays one segment")
            << "id with slash" << QByteArray("POST")
            << QByteArray("/api/v1/contact-center/conversations/a%2Fb%20c%3F/messages") << "{\"content\":\"x\"}";
    }
    void writesSendTheirRequest()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, rawPath);
        QFETCH(QString, body);
        // One catch-all route answers any method and path under the prefix. A wrong request is
        // therefore still accepted and recorded, and the comparisons below show what was wrong
        // with it.
        m_f.standIn->on("*", "/api/v1/*").status(204);

        // Tasks without a result go through finished() before waitForTask(), while tasks that
        // yield a value are passed to it directly.
        const auto outcome = waitForTask(finished(write(op)));
        QVERIFY(!outcome.error);
        const StandInRequest request = m_f.standIn->lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.rawPath, rawPath);
        // An expected empty body is checked on the raw bytes, so a stray "{}" fails. Other bodies
        // are compared as parsed JSON, which makes key order and spacing irrelevant.
        if (body.isEmpty()) {
            QVERIFY2(request.body.isEmpty(), request.body.constData());
        } else {
            QCOMPARE(request.json(), parseJson(body));
        }
    }

    // Pairs each HTTP status with the failure kind that callers must be able to tell apart.
    void failuresKeepTheirKind_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("401") << 401 << FailureKind::unauthorized;
        QTest::newRow("403") << 403 << FailureKind::forbidden;
        QTest::newRow("404") << 404 << FailureKind::notFound;
        QTest::newRow("500") << 500 << FailureKind::server;
    }
    void failuresKeepTheirKind()
    {
        QFETCH(int, status);
        QFETCH(FailureKind, kind);
        m_f.standIn->on("*", "/api/v1/*").status(status).json(QJsonObject {{"message", "no"}});
        // The same status is checked on a write, on a read that yields an optional value and on a
        // chat read, so that all three paths report the same kind. For instance, a 404 has to
        // arrive as notFound in each, and not as an empty result.
        QCOMPARE(failureKind(waitForTask(finished(m_repo->reply("c1", "x")))), kind);
        QCOMPARE(failureKind(waitForTask(m_repo->aiTransferSummary("c1"))), kind);
        QCOMPARE(failureKind(waitForTask(m_chat->rooms())), kind);
        // Read marks never fail.
        QVERIFY(!waitForTask(finished(m_repo->markConversationRead("c1"))).error);
        QVERIFY(!waitForTask(finished(m_chat->markRead("r1"))).error);
    }

    // Bodies for the queue and the ids expected from them. Unusable shapes must give an empty list
    // and no error, since the test requires success for every row.
    void inboxIsOrderedByRecency_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("null data") << "{\"data\":null}" << QStringList {};
        QTest::newRow("other key") << "{\"items\":[{\"id\":\"a\"}]}" << QStringList {};
        QTest::newRow("no body") << "" << QStringList {};
        // The bare 1 between the two records is not an object and is skipped without failing the
        // rest of the list.
        QTest::newRow("last message first")
            << "{\"data\":[{\"id\":\"old\",\"last_message_at\":\"2025-03-07T09:00:00Z\"},1,{\"id\":\"new\",\"last_"
               "message_at\":\"2025-03-07T10:00:00Z\"}]}"
            << QStringList {"new", "old"};
        QTest::newRow("updated_at when no message") << "{\"data\":[{\"id\":\"a\",\"updated_at\":\"2025-03-07T08:00:"
                                                       "00Z\"},{\"id\":\"b\",\"updated_at\":\"2025-03-07T11:00:00Z\"}]}"
                                                    << QStringList {"b", "a"};
        // z is latest at 09:00. x and w tie at 08:00 and stay in the order they were sent, and y
        // and v, which have no time, come last in their sent order. An unstable sort could swap
        // the ties.
        QTest::newRow("equal times keep the server's order")
            << "{\"data\":[{\"id\":\"x\",\"started_at\":\"2025-03-07T08:00:00Z\"},{\"id\":\"y\"},"
               "{\"id\":\"z\",\"started_at\":\"2025-03-07T09:00:00Z\"},{\"id\":\"w\",\"started_at\":\"2025-03-"
               "07T08:00:00Z\"},{\"id\":\"v\"}]}"
            << QStringList {"z", "x", "w", "y", "v"};
        // The times are bare digits, so the order has to come out without valid dates: 4, 3, 2, 1
        // gives b, a, d, c.
        QTest::newRow("pairs swapped")
            << "{\"data\":[{\"id\":\"a\",\"updated_at\":\"3\"},{\"id\":\"b\",\"updated_at\":\"4\"},"
               "{\"id\":\"c\",\"updated_at\":\"1\"},{\"id\":\"d\",\"updated_at\":\"2\"}]}"
            << QStringList {"b", "a", "d", "c"};
        // Neither a single object under data nor a list without an envelope is taken as a list of
        // conversations, even though the record inside looks usable.
        QTest::newRow("data is an object") << "{\"data\":{\"id\":\"a\"}}" << QStringList {};
        QTest::newRow("top-level list") << "[{\"id\":\"a\"}]" << QStringList {};
    }
    void inboxIsOrderedByRecency()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        auto &route = m_f.standIn->on("GET", "/api/v1/contact-center/queue");
        // An empty text in the row stands for an answer without content, sent as 204. Anything
        // else is parsed and sent as JSON.
        body.isEmpty() ? route.status(204) : route.json(parseJson(body));
        const auto outcome = waitForTask(m_repo->queue());
        QVERIFY(!outcome.error);
        QCOMPARE(conversationIds(*outcome.value), ids);
    }

    void inboxReadsTheRecordedFixture()
    {
        // list() reads the agent's own active conversations, a different path from the one queue()
        // uses in the ordering test.
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations/me/active").fixture("conversations/active.json");
        const auto outcome = waitForTask(m_repo->list());
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), 2);
        QCOMPARE(outcome.value->at(0).id, QString("conv-2"));
        // The start time is expected as text ready for display, not as the timestamp form used in
        // the inline bodies above.
        QCOMPARE(outcome.value->at(0).startedAt, QString("07/03 09:05"));
        QCOMPARE(outcome.value->at(1).displayName(), QString("+5215512345678"));
    }

    // QJsonObject keeps its keys sorted, so the written order is lost once a body is parsed. These
    // rows check that it is kept all the same, in a separate list of keys.
    void botCapturedDataKeepsTheRecordsOrder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("order");
        // Sorted keys would give ciudad, nombre, pedido, so this row fails if the order is taken
        // from the parsed object.
        QTest::newRow("as written") << QByteArray("{\"data\":[{\"id\":\"c1\",\"metadata\":{\"bot_captured_data\":"
                                                  "{\"pedido\":123,\"nombre\":\"Luc\u00eda\",\"ciudad\":\"CDMX\"}}}]}")
                                    << QStringList {"pedido", "nombre", "ciudad"};
        // Holds what would mislead a simple scan of the text: brackets inside strings, a sibling
        // object with its own keys, nested values, and keys with escapes. The keys are expected
        // unescaped, and only those directly inside bot_captured_data count.
        QTest::newRow("nested values and escapes") << QByteArray(
            "{\"data\":[{\"metadata\":{\"other\":{\"z\":1,\"a\":[{\"q\":\"}\"}]},"
            "\"bot_captured_data\":{\"z\\u00e9\":{\"k\":\"]\"},\"b\":[1,{\"x\":2}],"
            "\"a\\\"q\":\"v\"}},\"id\":\"c2\"}]}") << QStringList {QStringLiteral("z\u00e9"), "b", "a\"q"};
        // With a single key there is nothing to order, so the order list is expected to stay
        // empty.
        QTest::newRow("one entry needs no order")
            << QByteArray("{\"data\":[{\"id\":\"c3\",\"metadata\":{\"bot_captured_data\":{\"x\":1}}}]}")
            << QStringList {};
    }
    void botCapturedDataKeepsTheRecordsOrder()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, order);
        // Sent as raw bytes on purpose. Passing the body through parseJson() would sort the keys
        // before the repository ever saw them.
        m_f.standIn->on("GET", "/api/v1/contact-center/queue").bytes(body, "application/json");
        const auto outcome = waitForTask(m_repo->queue());
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), 1);
        const AgentConversation &conversation = outcome.value->at(0);
        QCOMPARE(conversation.botCapturedOrder, order);
        QStringList shown;
        for (const auto &[key, value] : conversation.botCapturedEntries()) {
            shown << key;
        }
        // An empty order list does not mean there are no entries, so the displayed keys are
        // compared only when an order was recorded.
        if (!order.isEmpty()) {
            QCOMPARE(shown, order);
        }
    }

    void messagesAreNewestFirstAndRead()
    {
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations/:id/messages")
            .fixture("conversations/messages.json");
        const auto outcome = waitForTask(m_repo->messages("conv-1"));
        QVERIFY(!outcome.error);
        // The caller gives no limit, so the repository has to add this one itself.
        QCOMPARE(m_f.standIn->lastRequest().queryValue("limit"), QString("100"));
        const QList<ConvMessage> &list = *outcome.value;
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).id, QString("m3"));
        QCOMPARE(list.at(0).type, QString("image/jpeg")); // attachment type replaces "text" when media is there
        QVERIFY(list.at(0).isImage());
        QCOMPARE(list.at(0).status, QString("read"));
        QCOMPARE(list.at(1).status, QString("sent")); // "failed" reads as sent
        QCOMPARE(list.at(2).time, QString("07/03 09:05"));
        QVERIFY(list.at(2).isInternal);
    }

    // Each list has its own envelope key and its own rule for dropping entries. The bodies mix
    // usable and unusable entries, so a size of 1 shows that the right ones were left out.
    void listsUseTheirEnvelopes()
    {
        m_f.standIn->on("GET", "/api/v1/contact-center/tags")
            .json(parseJson("{\"tags\":[{\"id\":\"t1\",\"name\":\"VIP\",\"color\":\"#ff0000\"},\"x\"]}"));
        // The first response has a title but empty content and is dropped. The second has no title
        // and is kept, so content is what decides.
        m_f.standIn->on("GET", "/api/v1/contact-center/canned-responses")
            .json(parseJson(
                "{\"data\":[{\"id\":\"1\",\"title\":\"A\",\"content\":\"\"},{\"id\":\"2\",\"content\":\"Hola\"}]}"));
        // A team without an id is dropped, and team_id and team_name are accepted as field names.
        m_f.standIn->on("GET", "/api/v1/teams")
            .json(parseJson("{\"teams\":[{\"name\":\"sin id\"},{\"team_id\":\"t7\",\"team_name\":\"Soporte\"}]}"));
        // The object under agents sits beside a usable list under data, which sets up the check on
        // agents() below.
        m_f.standIn->on("GET", "/api/v1/contact-center/agents/active")
            .json(parseJson("{\"agents\":{\"x\":1},\"data\":[{\"id\":\"u1\"}]}"));

        const auto tags = waitForTask(m_repo->tagDefinitions());
        QCOMPARE(tags.value->size(), 1);
        // The six-digit colour gains a full alpha byte in front: #ff0000 becomes 0xFFFF0000.
        QCOMPARE(tags.value->at(0).colorValue(), 0xFFFF0000u);
        const auto canned = waitForTask(m_repo->cannedResponses());
        QCOMPARE(canned.value->size(), 1);
        QCOMPARE(canned.value->at(0).id, QString("2"));
        const auto teams = waitForTask(m_repo->teams());
        QCOMPARE(teams.value->size(), 1);
        QCOMPARE(teams.value->at(0).name, QString("Soporte"));
        // A first key that is no list gives nothing, without trying the second.
        const auto agents = waitForTask(m_repo->agents());
        QVERIFY(agents.value->isEmpty());

        // Registering the same route again replaces its earlier answer. A bare "x" in the list was
        // skipped above, but an object whose definition is text makes the whole call fail.
        m_f.standIn->on("GET", "/api/v1/contact-center/tags").json(parseJson("{\"data\":[{\"definition\":\"oops\"}]}"));
        QVERIFY(waitForTask(m_repo->tagDefinitions()).errorAs<json::JsonFormatError>());
    }

    // The person may sit under contact, under customer or directly in data, and the name may come
    // from first_name, name or full_name.
    void customerLookup_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("formatError");
        QTest::newRow("contact") << "{\"data\":{\"found\":true,\"contact\":{\"first_name\":\"Ana\"}}}" << true << "Ana"
                                 << false;
        QTest::newRow("customer") << "{\"data\":{\"found\":true,\"customer\":{\"name\":\"Bea\"}}}" << true << "Bea"
                                  << false;
        QTest::newRow("data itself") << "{\"data\":{\"found\":true,\"full_name\":\"Cid\"}}" << true << "Cid" << false;
        // Only the JSON value true counts as found. The text "true" gives an empty result even
        // though a contact is present.
        QTest::newRow("found as text") << "{\"data\":{\"found\":\"true\",\"contact\":{\"name\":\"X\"}}}" << false << ""
                                       << false;
        QTest::newRow("no data") << "{}" << false << "" << false;
        // A contact of the wrong type is an error and not a miss. The found and name columns of
        // this row are not looked at, because the test returns once it has seen the error.
        QTest::newRow("contact not an object")
            << "{\"data\":{\"found\":true,\"contact\":\"X\"}}" << false << "" << true;
    }
    void customerLookup()
    {
        QFETCH(QString, body);
        QFETCH(bool, found);
        QFETCH(QString, name);
        QFETCH(bool, formatError);
        m_f.standIn->on("GET", "/api/v1/contact-center/customers/lookup").json(parseJson(body));
        // The email is passed first, but phone comes first in the query. The plus sign has to
        // become %2B, because a plain one is commonly read as a space in a query.
        const auto outcome = waitForTask(m_repo->lookupCustomer(QString("a@b.c"), QString("+52 1")));
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("phone=%2B52%201&email=a%40b.c"));
        if (formatError) {
            QVERIFY(outcome.errorAs<json::JsonReadError>());
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->found, found);
        QCOMPARE(outcome.value->name, name);
    }

    // An empty customer id is answered locally with an empty list, which the request count of zero
    // confirms.
    void emptyCustomerAsksNothing()
    {
        const auto outcome = waitForTask(m_repo->customerInteractions(""));
        QVERIFY(outcome.value->isEmpty());
        QCOMPARE(m_f.standIn->requestCount(), 0);
    }

    // A non-empty survey_path wins over a token. Failing that, the path is built from the token,
    // so "T" gives /survey/T, and with neither the result is empty.
    void surveyPath_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("path");
        QTest::newRow("path") << "{\"survey_path\":\"/s/abc\",\"survey_token\":\"T\"}"
                              << "/s/abc";
        QTest::newRow("token under data") << "{\"data\":{\"survey_token\":\"T\"}}"
                                          << "/survey/T";
        // An empty survey_path counts as absent, so the token next to it is used.
        QTest::newRow("top token") << "{\"survey_path\":\"\",\"survey_token\":\"Z\"}"
                                   << "/survey/Z";
        QTest::newRow("nothing") << "{\"survey_path\":\"\"}"
                                 << "";
    }
    void surveyPath()
    {
        QFETCH(QString, body);
        QFETCH(QString, path);
        m_f.standIn->on("POST", "/api/v1/contact-center/surveys").json(parseJson(body));
        const auto outcome = waitForTask(m_repo->createSurvey("c1", "whatsapp", ""));
        QCOMPARE(*outcome.value, path);
        // The empty third argument must not appear in the body at all.
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson("{\"conversation_id\":\"c1\",\"channel\":\"whatsapp\"}"));
    }

    void aiCalls()
    {
        // The confidence is given as text here and must still be read as the number 0.8.
        m_f.standIn->on("POST", "/api/v1/ai/suggestions")
            .json(parseJson("{\"data\":[{\"text\":\"Hola\",\"confidence\":\"0.8\"}]}"));
        m_f.standIn->on("POST", "/api/v1/ai/sentiment").json(parseJson("{\"score\":0.2}"));
        m_f.standIn->on("POST", "/api/v1/ai/kb-suggestions").json(parseJson("{\"articles\":[{\"title\":\"A\"}]}"));
        m_f.standIn->on("GET", "/api/v1/ai/conversations/:id/summary")
            .json(parseJson("{\"data\":{\"summary\":\"  \",\"topics\":[\"x\"]}}"));

        const auto suggestions = waitForTask(m_repo->aiSuggestions("", "c1", "hola", QJsonArray {}));
        QCOMPARE(suggestions.value->at(0).confidence, 0.8);
        // An empty first argument goes out as the channel "chat" here, whereas the sentiment
        // request below sends its channel empty.
        QCOMPARE(m_f.standIn->lastRequest().json().toObject().value("channel").toString(), QString("chat"));
        const auto sentiment = waitForTask(m_repo->aiSentiment("", "c1", {"a"}));
        QVERIFY(sentiment.value->has_value());
        QCOMPARE(sentiment.value->value().label, QString("neutral"));
        QCOMPARE(m_f.standIn->lastRequest().json(),
            parseJson("{\"conversation_id\":\"c1\",\"messages\":[\"a\"],\"channel\":\"\",\"source\":\"auto\"}"));
        QCOMPARE(waitForTask(m_repo->aiKbSuggestions("c1", "q")).value->size(), 1);
        // The summary consists of blanks only, so there is no result, even though topics has an
        // entry.
        QVERIFY(!waitForTask(m_repo->aiTransferSummary("c1")).value->has_value()); // blank summary

        // A label without a score gives no value, while the score alone was enough above and came
        // with the label "neutral".
        m_f.standIn->on("POST", "/api/v1/ai/sentiment").json(parseJson("{\"label\":\"positive\"}"));
        QVERIFY(!waitForTask(m_repo->aiSentiment("x", "c1", {})).value->has_value());
        m_f.standIn->on("GET", "/api/v1/ai/conversations/:id/summary")
            .json(parseJson("{\"data\":{\"summary\":\"Cliente molesto\",\"key_facts_extracted\":[\"a\"]}}"));
        const auto summary = waitForTask(m_repo->aiTransferSummary("c1"));
        // The facts are read from key_facts_extracted.
        QCOMPARE(summary.value->value().keyFacts, QStringList {"a"});
    }

    // Internal chat reads.
    void roomsNewestFirstAndMessagesOldestFirst()
    {
        m_f.standIn->on("GET", "/api/v1/chat/rooms").fixture("conversations/chat_rooms.json");
        m_f.standIn->on("GET", "/api/v1/conversations/:id/messages").fixture("conversations/chat_messages.json");
        const auto rooms = waitForTask(m_chat->rooms());
        QVERIFY(!rooms.error);
        QStringList ids;
        for (const ChatRoom &room : *rooms.value) {
            ids << room.id;
        }
        QCOMPARE(ids, (QStringList {"r2", "r1", "r3"}));

        // The empty second argument is compared with each message's sender. A message without
        // sender_id reads as "", matches it and becomes "agent", while the other one becomes
        // "customer".
        const auto messages = waitForTask(m_chat->messages("r1", ""));
        QVERIFY(!messages.error);
        QCOMPARE(messages.value->size(), 2);
        QCOMPARE(messages.value->at(0).time, QString("09:05"));
        QCOMPARE(messages.value->at(0).senderType, QString("customer"));
        QCOMPARE(messages.value->at(1).senderType, QString("agent")); // no sender_id equals ""
    }

    // Shows where the room id is looked for: room_id goes before id, a numeric id becomes text,
    // and a nested room object is searched too. Without any of these the result is an empty
    // string, not an error.
    void roomIdOfAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("roomId");
        QTest::newRow("room_id wins") << "{\"room_id\":\"r1\",\"id\":5}"
                                      << "r1";
        QTest::newRow("numeric id") << "{\"id\":5}"
                                    << "5";
        QTest::newRow("nested room") << "{\"room\":{\"room_id\":\"r2\"}}"
                                     << "r2";
        QTest::newRow("nothing") << "{}"
                                 << "";
    }
    // Both ways of creating a room get the same answer, so they must read the id alike.
    void roomIdOfAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QString, roomId);
        m_f.standIn->on("POST", "/api/v1/chat/dm").json(parseJson(body));
        m_f.standIn->on("POST", "/api/v1/chat/rooms").json(parseJson(body));
        QCOMPARE(*waitForTask(m_chat->createDm("u2")).value, roomId);
        QCOMPARE(*waitForTask(m_chat->createGroup("G", {})).value, roomId);
        // This is the group request, the last one sent. An empty member list still goes out as an
        // empty array.
        QCOMPARE(m_f.standIn->lastRequest().json(), parseJson("{\"name\":\"G\",\"type\":\"group\",\"member_ids\":[]}"));
    }

    // Requests are written in the short form built at the end of the test, such as /users?2 for
    // page 2 of the directory.
    void directoryPagesAndFallbacks_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("three pages") << "pages3" << QStringList {"/users?1", "/users?2", "/users?3"}
                                     << QStringList {"Alpha", "beta", "ca@x"};
        QTest::newRow("no total_pages reads one") << "pages1" << QStringList {"/users?1"} << QStringList {"Uno"};
        // The requested column stays empty because this scenario checks only the number of
        // requests. Every page returns the same user, so repeated ids must collapse into one name.
        QTest::newRow("capped at twenty") << "pages50" << QStringList {} << QStringList {"P"};
        QTest::newRow("403 falls back to extensions")
            << "forbidden" << QStringList {"/users?1", "/pbx/extensions"} << QStringList {"Ext"};
        // The only user has no id and is dropped. Although four pages are announced, page 1 alone
        // is requested before the search moves on to extensions and then agents.
        QTest::newRow("empty falls back to agents")
            << "empty" << QStringList {"/users?1", "/pbx/extensions", "/contact-center/agents"} << QStringList {"Ag"};
    }
    void directoryPagesAndFallbacks()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, requested);
        QFETCH(QStringList, names);
        auto &users = m_f.standIn->on("GET", "/api/v1/users");
        if (scenario == "pages3") {
            // The answer depends on the requested page. User 1 arrives as "beta" on page 1 and
            // again as "Alpha" on page 2, so the later record has to replace the earlier one.
            users.handler([](const StandInRequest &r) {
                const QString page = r.queryValue("page");
                QJsonArray list;
                if (page == "1") {
                    list = {
                        QJsonObject {{"id", "1"}, {"full_name", "beta"}}, QJsonObject {{"id", "2"}, {"email", "ca@x"}}};
                } else if (page == "2") {
                    list = {QJsonObject {{"id", "1"}, {"full_name", "Alpha"}}};
                } else {
                    list = {QJsonObject {{"id", "3"}, {"first_name", "beta"}}};
                }
                return StandInResponse::json(QJsonObject {{"users", list}, {"total_pages", 3}});
            });
            names = QStringList {"Alpha", "beta", "ca@x"};
        } else if (scenario == "pages1") {
            users.json(parseJson("{\"data\":[{\"id\":\"1\",\"full_name\":\"Uno\"}]}"));
        } else if (scenario == "pages50") {
            // The page count is given as text and must still be understood, or only one page would
            // be read.
            users.json(parseJson("{\"users\":[{\"id\":\"1\",\"full_name\":\"P\"}],\"total_pages\":\"50\"}"));
        } else if (scenario == "forbidden") {
            users.status(403).json(QJsonObject {});
            // The entry with an empty user_id is skipped, and the blanks around " Ext " are
            // trimmed.
            m_f.standIn->on("GET", "/api/v1/pbx/extensions")
                .json(parseJson("{\"extensions\":[{\"user_id\":\"\",\"user_name\":\"skip\"},{\"user_id\":\"9\","
                                "\"display_name\":\" Ext \"}]}"));
        } else {
            users.json(parseJson("{\"users\":[{\"full_name\":\"sin id\"}],\"total_pages\":4}"));
            m_f.standIn->on("GET", "/api/v1/pbx/extensions").json(parseJson("{\"data\":[]}"));
            m_f.standIn->on("GET", "/api/v1/contact-center/agents")
                .json(parseJson("{\"agents\":[{\"id\":\"a1\",\"name\":\"Ag\"}]}"));
        }
        const auto outcome = waitForTask(m_chat->users());
        QVERIFY(!outcome.error);
        QStringList got;
        for (const ChatUser &user : *outcome.value) {
            // User 2 has no name, so the email ca@x takes its place here. The list is expected in
            // name order, not in order of arrival.
            got << (user.name.isEmpty() ? user.email : user.name);
        }
        if (scenario == "pages3") {
            // Page 2 replaced user 1; page 3 added another "beta".
            QCOMPARE(got, (QStringList {"Alpha", "beta", "ca@x"}));
        } else {
            QCOMPARE(got, names);
        }
        QStringList sent;
        for (const StandInRequest &r : m_f.standIn->requests()) {
            // mid(7) cuts off "/api/v1", leaving for example /pbx/extensions. User requests keep
            // only their page number, so other query values do not affect the comparison.
            sent << (r.path == "/api/v1/users" ? "/users?" + r.queryValue("page") : r.path.mid(7));
        }
        if (scenario == "pages50") {
            QCOMPARE(sent.size(), ApiInternalChatRepository::maxUserPages);
        } else {
            QCOMPARE(sent, requested);
        }
    }

    // A 403 leads on to the extensions, but a 500 has to reach the caller. Falling back here would
    // present a broken directory as a shorter one.
    void directoryServerFailureIsNotMasked()
    {
        m_f.standIn->on("GET", "/api/v1/users").status(500).json(QJsonObject {});
        QCOMPARE(failureKind(waitForTask(m_chat->users())), FailureKind::server);
        QCOMPARE(m_f.standIn->requestsTo("/api/v1/pbx/extensions").size(), 0);
    }

    // Covers an empty id, an unknown user and a found one. The request count is checked before the
    // other calls, while the log must still be empty.
    void userById()
    {
        QVERIFY(!waitForTask(m_chat->userById("")).value->has_value());
        QCOMPARE(m_f.standIn->requestCount(), 0);
        // For this lookup a 404 means there is no such user: the outcome holds an empty optional,
        // unlike the calls in failuresKeepTheirKind(), where 404 is a failure.
        m_f.standIn->on("GET", "/api/v1/users/7").status(404).json(QJsonObject {});
        QVERIFY(!waitForTask(m_chat->userById("7")).value->has_value());
        m_f.standIn->on("GET", "/api/v1/users/8").json(parseJson("{\"data\":{\"id\":\"8\",\"full_name\":\" Ocho \"}}"));
        QCOMPARE(waitForTask(m_chat->userById("8")).value->value().name, QString("Ocho"));
    }
};

// Runs the tests with a core application only, which gives the network code an event loop without
// needing a display. The moc include below is required because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestApiConversationRepository)
#include "tst_api_conversation_repository.moc"
