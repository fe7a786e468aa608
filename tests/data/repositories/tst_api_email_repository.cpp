#include <QTest>
#include <QJsonObject>

#include "data/repositories/api_email_repository.h"
#include "workspace_test_env.h"

using namespace tervanis;
using namespace tervanis::testsupport;

namespace {
// Reduces messages to their ids in order, so one QCOMPARE covers count, order and identity without
// comparing whole EmailMessage values.
QStringList messageIds(const QList<EmailMessage> &messages)
{
    QStringList out;
    for (const EmailMessage &message : messages) {
        out << message.id;
    }
    return out;
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot named X once for each
// row that X_data adds. The class has no data members, so rows and tests cannot affect one
// another.
class TestApiEmailRepository : public QObject
{
    Q_OBJECT
private slots:
    void folders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        const QStringList ab {"a", "b"};
        QTest::newRow("inbox data.messages") << "inbox"
                                             << R"({"data":{"messages":[{"id":"a"},{"id":"b"}]}})" << ab;
        // The stray 5 is not an object and must be dropped without failing the call: three array
        // entries go in, and ids a and b come out.
        QTest::newRow("inbox top-level messages") << "inbox"
                                                  << R"({"messages":[{"id":"a"},5,{"id":"b"}]})" << ab;
        // An array directly under "data" is not accepted as a message list here. The expected
        // result is an empty list and no error, even though the array holds a record. The servers
        // test expects the opposite for its endpoint.
        QTest::newRow("inbox data is the list") << "inbox"
                                                << R"({"data":[{"id":"a"}]})" << QStringList {};
        QTest::newRow("sent data.messages") << "sent"
                                            << R"({"data":{"messages":[{"id":"a"},{"id":"b"}]}})" << ab;
    }
    void folders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The two folders live under differently shaped paths, so the route is picked by folder
        // just like the repository method below.
        env.standIn.on("GET", folder == "inbox" ? "/api/v1/email/inbox" : "/api/v1/email/mailbox/sent")
            .json(parseJson(body));
        ApiEmailRepository repository(env.client);
        const auto outcome = waitForTask(folder == "inbox" ? repository.inbox() : repository.sent());
        // QVERIFY leaves the test function when it fails, so the dereference of outcome.value
        // below is reached only when the task ended without an error.
        QVERIFY(!outcome.error);
        QCOMPARE(messageIds(*outcome.value), ids);
        // Neither call passes paging arguments, so this pins the defaults. The list of pairs also
        // fixes the order: page first, then limit.
        QCOMPARE(env.standIn.lastRequest().query, (QList<QPair<QString, QString>> {{"page", "1"}, {"limit", "30"}}));
    }

    void messagePaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // The slash in id m/1 must travel as %2F, otherwise it would split the id into two path
        // segments. The empty folder makes the test call message() without its second argument,
        // which covers the default.
        QTest::newRow("inbox by default, nested record") << ""
                                                         << "/api/v1/email/inbox/m%2F1"
                                                         << R"({"data":{"id":"m/1"}})";
        QTest::newRow("sent, bare record") << "sent"
                                           << "/api/v1/email/messages/m%2F1"
                                           << R"({"id":"m/1"})";
    }
    void messagePaths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QFETCH(QString, body);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The wildcard answers whatever email path is requested, so a wrong path shows up in the
        // rawPath comparison below and not as an unmatched route.
        env.standIn.on("GET", "/api/v1/email/*").json(parseJson(body));
        ApiEmailRepository repository(env.client);
        const auto outcome
            = waitForTask(folder.isEmpty() ? repository.message("m/1") : repository.message("m/1", folder));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->id, QString("m/1"));
        QCOMPARE(QString::fromLatin1(env.standIn.lastRequest().rawPath), path);
    }

    void writes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // "" for no body
        QTest::newRow("mark read") << "read" << QByteArray("POST") << "/api/v1/email/inbox/7/read"
                                   << "";
        QTest::newRow("mark unread") << "unread" << QByteArray("POST") << "/api/v1/email/inbox/7/unread"
                                     << "";
        QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/api/v1/email/inbox/7"
                                << "";
        QTest::newRow("sync") << "sync" << QByteArray("POST") << "/api/v1/email/inbox/sync"
                              << "";
        // The matching call passes empty attachments, bcc, cc and html. The expected body has no
        // such keys at all, so empty values must be left out, not sent as empty strings or arrays.
        QTest::newRow("send, plain only") << "sendPlain" << QByteArray("POST") << "/api/v1/email/send"
                                          << R"({"from":"a@x.mx","to":["b@y.mx"],"subject":"Hola","text":"cuerpo"})";
        QTest::newRow("send, everything")
            << "sendAll" << QByteArray("POST") << "/api/v1/email/send"
            << R"({"from":"a@x.mx","to":["b@y.mx"],"cc":["c@y.mx"],"bcc":["d@y.mx"],"subject":"Hola",
                  "text":"cuerpo","html":"<p>cuerpo</p>",
                  "attachments":[{"filename":"f.txt","content_base64":"aGk=","content_type":"text/plain"}]})";
        QTest::newRow("contact list without description")
            << "listPlain" << QByteArray("POST") << "/api/v1/email/contact-lists"
            << R"({"name":"VIP"})";
        QTest::newRow("contact list with description")
            << "listFull" << QByteArray("POST") << "/api/v1/email/contact-lists"
            << R"({"name":"VIP","description":"clientes"})";
    }
    void writes()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // One answer serves all actions. Only createContactList has its result read, and its id L1
        // comes from the nested "data" object.
        env.standIn.on("*", "/api/v1/email/*").json(QJsonObject {{"data", QJsonObject {{"id", "L1"}}}});
        ApiEmailRepository repository(env.client);
        const EmailAttachmentUpload file {"f.txt", "aGk=", "text/plain"};
        // Named, so its captures outlive the coroutine.
        auto run = [&]() -> QCoro::Task<QString> {
            // An action name without a branch of its own falls through to the contact list case,
            // so a new row needs a new branch here.
            if (action == "read") {
                co_await repository.markRead("7");
            } else if (action == "unread") {
                co_await repository.markUnread("7");
            } else if (action == "delete") {
                co_await repository.deleteInbox("7");
            } else if (action == "sync") {
                co_await repository.sync();
            } else if (action == "sendPlain") {
                // The arguments run attachments, bcc, cc, from, html, subject, text, to. Several
                // neighbours share a type, so a swap would still compile; the distinct values in
                // the "send, everything" row are what expose it.
                auto sending = repository.send({}, {}, {}, "a@x.mx", "", "Hola", "cuerpo", {"b@y.mx"});
                co_await sending;
            } else if (action == "sendAll") {
                auto sending = repository.send(
                    {file}, {"d@y.mx"}, {"c@y.mx"}, "a@x.mx", "<p>cuerpo</p>", "Hola", "cuerpo", {"b@y.mx"});
                co_await sending;
            } else {
                // An empty description must vanish from the body: listPlain expects only the name.
                const QString description = action == "listFull" ? "clientes" : "";
                auto creating = repository.createContactList(description, "VIP");
                const EmailContactList list = co_await creating;
                co_return list.id;
            }
            // Actions without a result to check return the same id as the contact list branch, so
            // a single comparison fits all rows.
            co_return QString("L1");
        };
        const auto outcome = waitForTask(run());
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QString("L1"));
        // Guards against retries or extra follow-up calls, which lastRequest() alone would not
        // reveal.
        QCOMPARE(env.standIn.requestCount(), 1);
        QCOMPARE(env.standIn.lastRequest().method, method);
        QCOMPARE(QString::fromLatin1(env.standIn.lastRequest().rawPath), path);
        if (body.isEmpty()) {
            QVERIFY(env.standIn.lastRequest().body.isEmpty());
        } else {
            // Both sides are parsed JSON, so the line breaks and key order in the row's text do
            // not matter.
            QCOMPARE(env.standIn.lastRequest().json(), parseJson(body));
        }
    }

    void importContacts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("imported");
        // The count may arrive as a number or as numeric text. A missing or unreadable count, such
        // as "dos", gives 0 and not an error.
        QTest::newRow("integer") << R"({"imported":2})" << qint64(2);
        QTest::newRow("text") << R"({"imported":"2"})" << qint64(2);
        QTest::newRow("absent") << R"({})" << qint64(0);
        QTest::newRow("not a number") << R"({"imported":"dos"})" << qint64(0);
    }
    void importContacts()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, imported);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("POST", "/api/v1/email/contact-lists/:id/import").json(parseJson(answer));
        ApiEmailRepository repository(env.client);
        const auto outcome = waitForTask(repository.importContacts("L 1", {"a@x.mx", "b@y.mx"}));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, imported);
        const StandInRequest request = env.standIn.lastRequest();
        // The space in "L 1" must be encoded as %20.
        QCOMPARE(request.rawPath, QByteArray("/api/v1/email/contact-lists/L%201/import"));
        const auto parts = request.multipartParts();
        // Checked before parts[0] is used, since indexing an empty list would be invalid.
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].name, QString("file"));
        QCOMPARE(parts[0].fileName, QString("contactos.csv"));
        QCOMPARE(parts[0].contentType, QByteArray("text/csv; charset=utf-8"));
        // The upload is a one-column CSV with a header row, \n between rows and none after the
        // last. The comparison is byte for byte, so a trailing newline would fail it.
        QCOMPARE(parts[0].data, QByteArray("email\na@x.mx\nb@y.mx"));
    }

    void attachments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("by id, nested") << "byId"
                                       << R"({"data":{"content_base64":"aG9sYQ==","filename":"a.txt"}})"
                                       << QByteArray("hola") << "a.txt";
        // Without a filename in the answer, the repository falls back to "adjunto".
        QTest::newRow("by index, no name") << "byIndex"
                                           << R"({"content_base64":"aG9sYQ=="})" << QByteArray("hola") << "adjunto";
        // Absent content counts as an empty file, not a failure, unlike the malformed base64 in
        // attachmentFailures.
        QTest::newRow("empty content") << "byIndex"
                                       << R"({})" << QByteArray() << "adjunto";
    }
    void attachments()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fileName);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/email/*").json(parseJson(answer));
        ApiEmailRepository repository(env.client);
        // The two downloads address an attachment differently: by a text id, whose slash must be
        // encoded, or by its numeric position, with a /download suffix.
        const auto outcome = waitForTask(
            kind == "byId" ? repository.downloadAttachment("m1", "a/1") : repository.downloadInboxAttachment("m1", 2));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->first, bytes);
        QCOMPARE(outcome.value->second, fileName);
        QCOMPARE(QString::fromLatin1(env.standIn.lastRequest().rawPath),
            kind == "byId" ? QString("/api/v1/email/messages/m1/attachments/a%2F1")
                           : QString("/api/v1/email/inbox/m1/attachments/2/download"));
    }

    void attachmentFailures()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/email/messages/:m/attachments/:a").status(403).json(QJsonObject {});
        // The characters @ and space are outside the base64 alphabet, so although the request
        // itself succeeds, decoding must end in a std::runtime_error and not yield garbage bytes.
        env.standIn.on("GET", "/api/v1/email/inbox/:m/attachments/:i/download")
            .json(QJsonObject {{"content_base64", "@@no base64@@"}});
        ApiEmailRepository repository(env.client);
        QCOMPARE(
            failureKind(waitForTask(repository.downloadAttachment("m1", "a1"))), std::optional(FailureKind::forbidden));
        const auto malformed = waitForTask(repository.downloadInboxAttachment("m1", 0));
        QVERIFY(malformed.errorAs<std::runtime_error>());
    }

    void servers()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // Here the array sits directly under "data", and the text entry "x" is skipped, leaving
        // two servers out of three entries.
        env.standIn.on("GET", "/api/v1/email/servers").json(parseJson(R"({"data":[{"id":"s1"},"x",{"id":"s2"}]})"));
        ApiEmailRepository repository(env.client);
        const auto outcome = waitForTask(repository.servers());
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestApiEmailRepository)
#include "tst_api_email_repository.moc"
