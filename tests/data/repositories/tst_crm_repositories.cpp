/*
 * Checks that the CRM, pipeline and screen-share repositories send the expected HTTP requests and
 * cope with several reply envelopes. A test starts its own WorkspaceTestEnv, registers canned
 * replies on env.standIn, builds a repository on env.client, waits for the returned task, then
 * compares the outcome and the recorded request. Slots ending in _data supply rows to the slot of
 * the same name, which Qt Test runs once per row. Since the environment is a local variable,
 * replies and request counts do not carry over between rows. Replies have to be registered before
 * the repository call that needs them.
 */
#include <QTest>
#include <QJsonObject>

#include "data/repositories/api_crm_directory_repository.h"
#include "data/repositories/api_crm_management_repository.h"
#include "data/repositories/api_pipeline_repository.h"
#include "data/repositories/api_screen_share_repository.h"
#include "workspace_test_env.h"

using namespace tervanis;
using namespace tervanis::testsupport;

using Query = QList<QPair<QString, QString>>;

// The CRM panel, directory and leads board, and the screen-share rooms.
class TestCrmRepositories : public QObject
{
    Q_OBJECT
private slots:
    // The rows vary two things at once: where the contact sits in the reply, and which lookup the
    // identifier selects. The expected name shows a fallback chain: name, then first_name joined
    // with last_name, then the identifier itself.
    void resolveContact_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("id"); // "-" for none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // Blanks are trimmed on both sides: " 5551 " is sent as 5551 and " Ana " comes back as
        // Ana. The numeric id 7 is expected as the text "7".
        QTest::newRow("data.contact by phone") << " 5551 "
                                               << R"({"data":{"contact":{"id":7,"name":" Ana "}}})"
                                               << "7"
                                               << "Ana"
                                               << "/api/v1/crm/contacts/by-phone";
        // With no contact key inside data, data itself is taken as the contact. It has no name, so
        // the two parts give "Ana Paz".
        QTest::newRow("data is the contact") << "5551"
                                             << R"({"data":{"id":"c1","first_name":"Ana","last_name":"Paz"}})"
                                             << "c1"
                                             << "Ana Paz"
                                             << "/api/v1/crm/contacts/by-phone";
        // The @ in the identifier selects by-email instead of by-phone. The reply holds no name of
        // any kind, so the address is expected in its place.
        QTest::newRow("top-level contact by e-mail") << "a@x.mx"
                                                     << R"({"id":"c2"})"
                                                     << "c2"
                                                     << "a@x.mx"
                                                     << "/api/v1/crm/contacts/by-email";
        // An id made of blanks counts as no contact, yet the call still succeeds and gives the
        // identifier back as the name.
        QTest::newRow("blank id") << "5551"
                                  << R"({"id":"  "})"
                                  << "-"
                                  << "5551"
                                  << "/api/v1/crm/contacts/by-phone";
    }
    void resolveContact()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, body);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, path);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The wildcard answers both by-phone and by-email, so a wrong choice of lookup shows up in
        // the path comparison below.
        env.standIn.on("GET", "/api/v1/crm/contacts/*").json(parseJson(body));
        ApiCrmManagementRepository repository(env.client);
        const auto outcome = waitForTask(repository.resolveContact(identifier));
        QVERIFY(!outcome.error);
        // The id is an optional, and "-" stands in for an empty one, so no row may use "-" as a
        // real id.
        QCOMPARE(outcome.value->first.value_or("-"), id);
        QCOMPARE(outcome.value->second, name);
        QCOMPARE(env.standIn.lastRequest().path, path);
        // value(0) gives an empty pair when the request had no query, so a missing parameter fails
        // the comparison instead of reading out of range. The parameter's value is compared here,
        // not its key.
        QCOMPARE(env.standIn.lastRequest().query.value(0).second, identifier.trimmed());
    }

    // Separates two outcomes that could be confused: a blank identifier succeeds with no contact
    // and no request, while an identifier the server does not know is a failure.
    void blankIdentifierAsksNothingAndUnknownFails()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/crm/contacts/by-phone").status(404).json(QJsonObject {});
        ApiCrmManagementRepository repository(env.client);
        const auto blank = waitForTask(repository.resolveContact("   "));
        QVERIFY(!blank.error);
        QVERIFY(!blank.value->first);
        // This count must be taken before the next lookup, which does send a request.
        QCOMPARE(env.standIn.requestCount(), 0);
        // The 404 has to surface as notFound; folding it into an empty contact would make it look
        // like the blank case.
        QCOMPARE(failureKind(waitForTask(repository.resolveContact("999"))), std::optional(FailureKind::notFound));
    }

    // An empty body column means the request must carry no body at all, which is different from
    // sending {}. Paths are given in encoded form, so the id d/1 appears as d%2F1.
    void managementWrites_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // The test passes no currency; the repository is expected to add MXN itself.
        QTest::newRow("create deal") << "createDeal"
                                     << "/api/v1/crm/deals"
                                     << R"({"title":"T","contact_id":"c1","value":1500.5,"currency":"MXN"})";
        QTest::newRow("deal won") << "won"
                                  << "/api/v1/crm/deals/d%2F1/won"
                                  << "";
        // No reason is passed to dealLost, and the key must still be sent, with an empty string.
        QTest::newRow("deal lost") << "lost"
                                   << "/api/v1/crm/deals/d%2F1/lost"
                                   << R"({"lost_reason":""})";
        // The category is not passed either and goes out empty. The line break inside the raw
        // string does not matter, because both sides are compared as parsed JSON.
        QTest::newRow("ticket") << "ticket"
                                << "/api/v1/crm/tickets"
                                << R"({"subject":"S","description":"D","priority":"high","category":"",
                                      "contact_id":"c1","conversation_id":"v1","channel":"whatsapp"})";
        QTest::newRow("assign") << "assign"
                                << "/api/v1/crm/tickets/t1/assign"
                                << R"({"agent_id":"a1"})";
        QTest::newRow("resolve") << "resolve"
                                 << "/api/v1/crm/tickets/t1/resolve"
                                 << R"({"resolution":""})";
        QTest::newRow("close") << "close"
                               << "/api/v1/crm/tickets/t1/close"
                               << "";
        // createActivity receives just the contact id, so entity_type "contact" has to come from
        // the repository.
        QTest::newRow("activity") << "activity"
                                  << "/api/v1/crm/activities"
                                  << R"({"entity_type":"contact","entity_id":"c1","type":"call","subject":"S",
                                        "body":"B"})";
        QTest::newRow("activity done") << "activityDone"
                                       << "/api/v1/crm/activities/a1/complete"
                                       << "";
    }
    void managementWrites()
    {
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QString, body);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // One wildcard route serves the whole table; telling the actions apart is left to the path
        // and body comparisons.
        env.standIn.on("POST", "/api/v1/crm/*").json(QJsonObject {});
        ApiCrmManagementRepository repository(env.client);
        // The last branch catches whatever name was not matched, so a mistyped action in a new row
        // would run activityComplete. Many arguments are plain strings that the compiler cannot
        // tell apart: createTicket takes channel, contact, conversation, description, priority and
        // subject in that order, and the expected JSON is what would reveal a swap.
        QCoro::Task<> task = action == "createDeal" ? repository.createDeal("c1", "T", 1500.5)
            : action == "won"                       ? repository.dealWon("d/1")
            : action == "lost"                      ? repository.dealLost("d/1")
            : action == "ticket"                    ? repository.createTicket("whatsapp", "c1", "v1", "D", "high", "S")
            : action == "assign"                    ? repository.ticketAssign("t1", "a1")
            : action == "resolve"                   ? repository.ticketResolve("t1")
            : action == "close"                     ? repository.ticketClose("t1")
            : action == "activity"                  ? repository.createActivity("B", "c1", "S", "call")
                                                    : repository.activityComplete("a1");
        // A QCoro task can be moved but not copied, hence the std::move.
        QVERIFY(!waitForAction(std::move(task)).error);
        QCOMPARE(env.standIn.requestCount(), 1);
        // The raw path keeps the percent encoding. In a decoded path, d/1 would be
        // indistinguishable from two segments.
        QCOMPARE(QString::fromLatin1(env.standIn.lastRequest().rawPath), path);
        if (body.isEmpty()) {
            QVERIFY(env.standIn.lastRequest().body.isEmpty());
        } else {
            QCOMPARE(env.standIn.lastRequest().json(), parseJson(body));
        }
    }

    // The rows cover the places where the contact list may sit and the way the search text turns
    // into query parameters.
    void directory_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("body");
        QTest::addColumn<Query>("query");
        // The same two contacts are placed in each envelope, which lets the test expect a size of
        // 2 throughout.
        const QString two = R"([{"id":"a"},{"id":"b"}])";
        QTest::newRow("data.contacts") << "" << QString(R"({"data":{"contacts":%1}})").arg(two)
                                       << Query {{"limit", "50"}};
        // A search of blanks must leave the search parameter out, not send it empty.
        QTest::newRow("contacts, blank search")
            << "  " << QString(R"({"contacts":%1})").arg(two) << Query {{"limit", "50"}};
        // An empty contacts list does not win over a filled data list: the expected size of 2
        // comes from data. The search " ana " is sent trimmed.
        QTest::newRow("empty contacts falls to data") << " ana " << QString(R"({"contacts":[],"data":%1})").arg(two)
                                                      << Query {{"limit", "50"}, {"search", "ana"}};
    }
    void directory()
    {
        QFETCH(QString, search);
        QFETCH(QString, body);
        // QFETCH is a macro and would split a type written with commas into several arguments, so
        // the Query alias is needed here.
        QFETCH(Query, query);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/crm/contacts").json(parseJson(body));
        ApiCrmDirectoryRepository repository(env.client);
        const auto outcome = waitForTask(repository.list(search));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), 2);
        // Lists compare element by element, so the order counts too: limit comes before search.
        QCOMPARE(env.standIn.lastRequest().query, query);
    }

    // Uses an id with a slash for both writes, to show that it stays one path segment whether or
    // not something follows it.
    void directoryWrites()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("PUT", "/api/v1/crm/contacts/*").json(QJsonObject {});
        ApiCrmDirectoryRepository repository(env.client);
        QVERIFY(!waitForAction(repository.setFavorite("c/1", true)).error);
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/crm/contacts/c%2F1/favorite"));
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"favorite":true})"));
        // The changes are expected to arrive exactly as given, with no keys added.
        QVERIFY(!waitForAction(repository.update("c/1", QJsonObject {{"is_vip", true}})).error);
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/crm/contacts/c%2F1"));
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"is_vip":true})"));
    }

    // Follows the leads board from loading to editing: pipelines, their stages, their deals, then
    // moving, updating and creating a deal. The steps share one environment, so lastRequest() must
    // be compared before the next call replaces it.
    void pipelines()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // Served in the wrong order on purpose: b has sort_order 2 and a has 1, so a repository
        // that did not sort would return b first.
        env.standIn.on("GET", "/api/v1/crm/pipelines")
            .json(parseJson(R"({"data":{"pipelines":[{"id":"b","sort_order":2},{"id":"a","sort_order":1}]}})"));
        env.standIn.on("GET", "/api/v1/crm/pipelines/:id/stages")
            .json(parseJson(
                R"({"stages":[{"id":"s3","sort_order":3},{"id":"s1","sort_order":1},{"id":"s2","sort_order":2}]})"));
        // This route accepts whatever method is used on a single deal; creating and listing deals
        // have routes of their own because their path has no id.
        env.standIn.on("*", "/api/v1/crm/deals/*").json(QJsonObject {});
        env.standIn.on("POST", "/api/v1/crm/deals").json(QJsonObject {});
        // The four deals differ in status alone: open, won, Open with a capital, and none.
        env.standIn.on("GET", "/api/v1/crm/deals")
            .json(parseJson(R"({"data":[{"id":"1","status":"open"},{"id":"2","status":"won"},{"id":"3","status":"Open"},
                {"id":"4"}]})"));
        ApiPipelineRepository repository(env.client);

        const auto pipelines = waitForTask(repository.pipelines());
        QVERIFY(!pipelines.error);
        QCOMPARE(pipelines.value->at(0).id, QString("a"));
        // The blank in "p 1" must be encoded, giving p%201 in the path checked below.
        const auto stages = waitForTask(repository.stages("p 1"));
        QVERIFY(!stages.error);
        QStringList stageIds;
        for (const PipelineStage &stage : *stages.value) {
            stageIds << stage.id;
        }
        QCOMPARE(stageIds, (QStringList {"s1", "s2", "s3"}));
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/crm/pipelines/p%201/stages"));
        const auto deals = waitForTask(repository.deals("p1"));
        QVERIFY(!deals.error);
        QStringList dealIds;
        for (const KanbanDeal &deal : *deals.value) {
            dealIds << deal.id;
        }
        // Deal 1 is open and deal 4 has no status, which counts as open. Deal 2 is won, and deal 3
        // is dropped because "Open" does not match in case.
        QCOMPARE(dealIds, (QStringList {"1", "4"}));
        QCOMPARE(env.standIn.lastRequest().query, (Query {{"pipeline_id", "p1"}, {"limit", "200"}}));

        QVERIFY(!waitForAction(repository.moveDeal("d1", "s2")).error);
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"stage_id":"s2"})"));
        QVERIFY(!waitForAction(repository.updateDeal("d1", "T", 10)).error);
        QCOMPARE(env.standIn.lastRequest().method, QByteArray("PUT"));
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"title":"T","value":10})"));
        QVERIFY(!waitForAction(repository.createDeal("p1", "s1", "T", 10)).error);
        // The currency is again added by the repository, as the call passes pipeline, stage, title
        // and value.
        QCOMPARE(env.standIn.lastRequest().json(),
            parseJson(R"({"pipeline_id":"p1","stage_id":"s1","title":"T","value":10,"currency":"MXN"})"));
    }

    // The rows tell an answer with nothing in it, which succeeds with empty fields, from an answer
    // of the wrong shape, which must fail.
    void screenShareJoin_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("wsUrl");
        QTest::addColumn<bool>("fails");
        QTest::newRow("top level") << R"({"token":"t","ws_url":"wss://m"})"
                                   << "t"
                                   << "wss://m" << false;
        QTest::newRow("inside data") << R"({"data":{"token":"t","ws_url":"wss://m"}})"
                                     << "t"
                                     << "wss://m" << false;
        // Both spellings of the key are accepted, ws_url and wsUrl.
        QTest::newRow("camel case url") << R"({"token":"t","wsUrl":"wss://c"})"
                                        << "t"
                                        << "wss://c" << false;
        QTest::newRow("nothing") << R"({})"
                                 << ""
                                 << "" << false;
        // Here data is present but is a list, so it cannot be read as the room's details and the
        // join has to report an error.
        QTest::newRow("data not an object") << R"({"data":[1]})"
                                            << ""
                                            << "" << true;
    }
    void screenShareJoin()
    {
        QFETCH(QString, body);
        QFETCH(QString, token);
        QFETCH(QString, wsUrl);
        QFETCH(bool, fails);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("POST", "/api/v1/video/screen-share/join").json(parseJson(body));
        ApiScreenShareRepository repository(env.client);
        const auto outcome = waitForTask(repository.join("support-42"));
        // Compared before the branch on fails, so the request is verified for the failing row too.
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"room_name":"support-42"})"));
        if (fails) {
            QVERIFY(outcome.error);
            // Leaves before outcome.value is read, which is meant for the successful rows.
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->token, token);
        QCOMPARE(outcome.value->wsUrl, wsUrl);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCrmRepositories)
#include "tst_crm_repositories.moc"
