#include "conv_repo_fixture.h"

#include "data/repositories/api_conversation_form_repository.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "domain/entities/conversation_form.h"
#include "domain/entities/json_read.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace tervanis;
using namespace tervanis::testsupport;

// Qt Test calls init and cleanup around every data row as well as every plain test, so each row
// starts the fixture again and registers its own routes. The exact request counts further down
// rely on that.
class TestConversationHistoryForms : public QObject
{
    Q_OBJECT

    ConvRepoFixture m_f;

private slots:
    void init() { QVERIFY2(m_f.start(), qPrintable(m_f.standIn->errorString())); }
    void cleanup() { m_f.stop(); }

    void historyQuery_data()
    {
        // Cell types must match the column types exactly, which is why numbers are wrapped in
        // qint64 and queries in QByteArray. The queries are compared as raw bytes, so parameter
        // order and escaping are part of what is checked.
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("search");
        QTest::addColumn<qint64>("range");
        QTest::addColumn<QByteArray>("query");
        // From 7 March 2025, 30 days back is 5 February: 7 days reach 28 February and 23 more
        // reach the 5th. The channel "all" adds no channel parameter, and the agent id goes last.
        QTest::newRow("all channels, 30 days, agent")
            << "42"
            << "all"
            << "" << qint64(30)
            << QByteArray(
                   "start_date=2025-02-05&page=1&limit=20&sort_by=started_at&sort_order=desc&assigned_agent_id=42");
        // A range of 0 leaves out start_date, and an empty agent leaves out assigned_agent_id.
        QTest::newRow("no range, no agent")
            << ""
            << ""
            << "" << qint64(0) << QByteArray("page=1&limit=20&sort_by=started_at&sort_order=desc");
        // The space becomes %20 and the ó becomes its two UTF-8 bytes, %C3%B3.
        QTest::newRow("channel and search first")
            << ""
            << "whatsapp"
            << "ana lópez" << qint64(0)
            << QByteArray(
                   "channel=whatsapp&search=ana%20l%C3%B3pez&page=1&limit=20&sort_by=started_at&sort_order=desc");
    }
    void historyQuery()
    {
        QFETCH(QString, agent);
        QFETCH(QString, channel);
        QFETCH(QString, search);
        QFETCH(qint64, range);
        QFETCH(QByteArray, query);
        // An empty object is enough of an answer, since this test looks at the request; it must
        // still be read without an error.
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations").json(QJsonObject {});
        // A fixed clock keeps the expected start_date constant whatever day the test runs.
        const QDateTime now(QDate(2025, 3, 7), QTime(12, 0));
        ApiConversationHistoryRepository repository(m_f.client);
        const auto outcome = waitForTask(
            repository.history(agent, channel, 1, search, ApiConversationHistoryRepository::rangeStart(range, now)));
        QVERIFY(!outcome.error);
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, query);
    }

    void historyTotals_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("fails");
        QTest::newRow("page and total") << "{\"data\":[{\"id\":\"a\"},{\"id\":\"b\"}],\"total\":57}" << 2 << qint64(57)
                                        << false;
        // A missing total is read as 0; it is not filled in from the number of items, which is 1
        // here.
        QTest::newRow("no total") << "{\"data\":[{\"id\":\"a\"}]}" << 1 << qint64(0) << false;
        // The fraction is cut off, not rounded: 57.9 gives 57, not 58.
        QTest::newRow("real total truncated") << "{\"data\":[],\"total\":57.9}" << 0 << qint64(57) << false;
        // An object where the list should be counts as an empty list, and the total beside it is
        // still read.
        QTest::newRow("data not a list") << "{\"data\":{\"id\":\"a\"},\"total\":1}" << 0 << qint64(1) << false;
        // Unlike a wrongly typed list, a total given as text is an error and is not converted. The
        // items and total cells of this row are not looked at.
        QTest::newRow("total as text fails") << "{\"data\":[],\"total\":\"57\"}" << 0 << qint64(0) << true;
    }
    void historyTotals()
    {
        QFETCH(QString, body);
        QFETCH(int, items);
        QFETCH(qint64, total);
        QFETCH(bool, fails);
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations").json(parseJson(body));
        const auto outcome = waitForTask(ApiConversationHistoryRepository(m_f.client).history("", "", 1, "", {}));
        // A failed call has no page to look into, so the test ends here. Asking for JsonReadError
        // makes sure the failure came from reading the JSON and not from the connection.
        if (fails) {
            QVERIFY(outcome.errorAs<json::JsonReadError>());
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->items.size(), items);
        QCOMPARE(outcome.value->total, total);
    }

    void agentId_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("fails");
        // The id under data wins over the one at the top level, and the number 42 comes back as
        // the text "42".
        QTest::newRow("under data") << "{\"data\":{\"id\":42},\"id\":\"x\"}"
                                    << "42" << false;
        QTest::newRow("top level") << "{\"id\":\"a7\"}"
                                   << "a7" << false;
        // No id anywhere is not an error; it gives an empty string.
        QTest::newRow("none") << "{}"
                              << "" << false;
        // When data is present but is a list, reading fails instead of falling back to the top
        // level.
        QTest::newRow("data not an object") << "{\"data\":[1]}"
                                            << "" << true;
    }
    void agentId()
    {
        QFETCH(QString, body);
        QFETCH(QString, id);
        QFETCH(bool, fails);
        m_f.standIn->on("GET", "/api/v1/contact-center/agents/me").json(parseJson(body));
        const auto outcome = waitForTask(ApiConversationHistoryRepository(m_f.client).myAgentId());
        QCOMPARE(bool(outcome.errorAs<json::JsonReadError>()), fails);
        if (!fails) {
            QCOMPARE(*outcome.value, id);
        }
    }

    void pastMessages()
    {
        // The stamp is sent in UTC while the expected time is formatted from the local one, so the
        // conversion to local time is covered too.
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.toUTC().toString(Qt::ISODate);
        // The old message is listed before the new one to show that the result is reordered, and
        // the third has no created_at, so its time must come out empty. The bot's name is sent but
        // must be dropped, while the customer's is kept.
        QJsonArray data {QJsonObject {{"id", "old"}, {"content", "hola"}, {"sender_type", "customer"},
                             {"sender_name", "Lucía"}, {"created_at", "2020-03-07T09:05:00Z"}},
            QJsonObject {{"id", "new"}, {"content", "te ayudo"}, {"sender_type", "bot"}, {"sender_name", "Bot"},
                {"created_at", today}},
            QJsonObject {{"id", "none"}, {"sender_type", "agent"}}};
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations/:id/messages").json(QJsonObject {{"data", data}});
        // The space in the id shows that it is escaped when it is placed in the path, as c%201.
        const auto outcome = waitForTask(ApiConversationHistoryRepository(m_f.client).messages("c 1"));
        QVERIFY(!outcome.error);
        QCOMPARE(m_f.standIn->lastRequest().rawPath, QByteArray("/api/v1/contact-center/conversations/c%201/messages"));
        const QList<ChannelMsg> &list = *outcome.value;
        QCOMPARE(list.size(), 3);
        // Finds messages by id so the checks below don't depend on position. The id must be in the
        // list, because the iterator is dereferenced directly.
        const auto byId = [&list](const QString &id) {
            return *std::find_if(list.begin(), list.end(), [&id](const ChannelMsg &m) { return m.id == id; });
        };
        QStringList order;
        for (const ChannelMsg &m : list) {
            order << m.id;
        }
        QVERIFY(order.indexOf("new") < order.indexOf("old")); // newest first
        QVERIFY(byId("new").outbound);
        QCOMPARE(byId("new").senderName, QString());
        // A message from today shows its clock time; one from an earlier day shows day and month
        // instead.
        QCOMPARE(byId("new").time, now.toString("HH:mm"));
        QCOMPARE(byId("old").senderName, QString("Lucía"));
        // Converted to local time because the day can shift: 09:05 UTC on 7 March is 23:05 on 6
        // March at UTC-10, which gives 06/03.
        QCOMPARE(byId("old").time, QDateTime(QDate(2020, 3, 7), QTime(9, 5), Qt::UTC).toLocalTime().toString("dd/MM"));
        QCOMPARE(byId("none").time, QString());
    }

    // Until the agent id arrives every agent is asked; then the page is asked again with it.
    void resultFollowsTheAgentId()
    {
        // The delay holds the agent id back long enough for the first page request to leave
        // without it. With an immediate answer the order of the two would not be certain.
        m_f.standIn->on("GET", "/api/v1/contact-center/agents/me")
            .json(parseJson("{\"data\":{\"id\":\"42\"}}"))
            .delay(std::chrono::milliseconds(400));
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations")
            .json(parseJson("{\"data\":[{\"id\":\"h1\"}],\"total\":1}"));
        auto sub = m_f.container->listen(
            histResultProvider, [](const kit::AsyncValue<HistoryPage> &, const kit::AsyncValue<HistoryPage> &) {});
        // Runs the event loop until the second request arrives; the default limit of five seconds
        // leaves ample room for the 400 ms delay.
        QTRY_COMPARE(m_f.standIn->requestsTo("/api/v1/contact-center/conversations").size(), 2);
        const auto asked = m_f.standIn->requestsTo("/api/v1/contact-center/conversations");
        QCOMPARE(asked.at(0).queryValue("assigned_agent_id"), QString());
        QCOMPARE(asked.at(1).queryValue("assigned_agent_id"), QString("42"));
        // No range was set in this test, so a start_date here means that the range in effect by
        // default is not 0.
        QVERIFY(!asked.at(1).queryValue("start_date").isEmpty());

        // Changing the page alone must trigger a third request, without anyone calling the
        // repository.
        m_f.container->set(histPageProvider, qint64(3));
        QTRY_COMPARE(m_f.standIn->requestsTo("/api/v1/contact-center/conversations").size(), 3);
        QCOMPARE(m_f.standIn->lastRequest().queryValue("page"), QString("3"));
        // The request count rises once the server has been asked, so the parsed answer has to be
        // waited for separately.
        QTRY_COMPARE(m_f.container->read(histResultProvider).valueOr({}).total, qint64(1));
    }

    void formsEnvelopes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        // An empty forms list does not end the search; data is tried next.
        QTest::newRow("empty forms then data") << "{\"forms\":[],\"data\":[{\"id\":\"f1\"}]}" << QStringList {"f1"};
        // The two lists are not merged: once forms yields an entry, data is ignored.
        QTest::newRow("forms win") << "{\"forms\":[{\"id\":\"A\"}],\"data\":[{\"id\":\"B\"}]}" << QStringList {"A"};
        // Only top-level keys are looked at, so forms inside data gives an empty result and no
        // error.
        QTest::newRow("nested not searched") << "{\"data\":{\"forms\":[{\"id\":\"x\"}]}}" << QStringList {};
        // Entries that aren't objects are skipped. That leaves nothing from "x" and 3, so data is
        // used as if forms were empty.
        QTest::newRow("no objects then data") << "{\"forms\":[\"x\",3],\"data\":[{\"id\":\"d\"}]}" << QStringList {"d"};
    }
    void formsEnvelopes()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        m_f.standIn->on("GET", "/api/v1/contact-center/forms/by-trigger").json(parseJson(body));
        // With an empty argument the query has no queue_id at all, in contrast to the team-1
        // request in the next test.
        const auto outcome = waitForTask(ApiConversationFormRepository(m_f.client).byTrigger(""));
        QVERIFY(!outcome.error);
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("trigger_type=manual"));
        QStringList got;
        for (const ConversationForm &form : *outcome.value) {
            got << form.id;
        }
        QCOMPARE(got, ids);
    }

    void formsByQueueResponsesAndSubmit()
    {
        m_f.standIn->on("GET", "/api/v1/contact-center/forms/by-trigger").fixture("conversations/forms.json");
        // The form's name sits in a nested form object here, and it must end up in formName.
        m_f.standIn->on("GET", "/api/v1/contact-center/conversations/:id/form-responses")
            .json(parseJson("{\"responses\":[{\"form\":{\"name\":\"Encuesta\"},\"response_data\":{\"nps\":9}}]}"));
        // Same path as the GET above, kept apart by method. A 201 has to count as success just as
        // a 200 does.
        m_f.standIn->on("POST", "/api/v1/contact-center/conversations/:id/form-responses")
            .status(201)
            .json(QJsonObject {});

        auto forms = m_f.container->listen(conversationFormsProvider("team-1"),
            [](const kit::AsyncValue<QList<ConversationForm>> &, const kit::AsyncValue<QList<ConversationForm>> &) {});
        // The provider loads asynchronously, so value() may only be called after hasValue() has
        // become true.
        QTRY_VERIFY(m_f.container->read(conversationFormsProvider("team-1")).hasValue());
        QCOMPARE(m_f.standIn->lastRequest().rawQuery, QByteArray("trigger_type=manual&queue_id=team-1"));
        const ConversationForm form = m_f.container->read(conversationFormsProvider("team-1")).value().first();
        QCOMPARE(form.fields.first().name, QString("motivo"));

        ApiConversationFormRepository repository(m_f.client);
        const auto responses = waitForTask(repository.responses("c1"));
        QCOMPARE(responses.value->first().formName, QString("Encuesta"));
        QVERIFY(!waitForTask(finished(repository.submit("c1", "f1", QJsonObject {{"motivo", "queja"}}))).error);
        // The conversation id travels in the path only; the body holds the form id and the answers
        // nested under response_data. Both sides are parsed JSON, so key order doesn't matter.
        QCOMPARE(m_f.standIn->lastRequest().json(),
            parseJson("{\"form_id\":\"f1\",\"response_data\":{\"motivo\":\"queja\"}}"));
    }
};

QTEST_GUILESS_MAIN(TestConversationHistoryForms)
#include "tst_conversation_history_forms.moc"
