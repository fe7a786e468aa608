#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include <ctime>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "data/repositories/api_crm_repository.h"
#include "data/repositories/api_directory_repository.h"
#include "data/repositories/api_queue_repository.h"
#include "data/repositories/api_recents_repository.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::StandInRoute;
using tervanis::testsupport::waitForTask;

namespace {

// A colour that is easy to predict in assertions: the key's length.
quint32 lengthColor(const QString &key)
{
    // "Ventas" has 6 characters and gives 0xFF000006; an empty key gives 0xFF000000. Two keys of
    // the same length share a colour, so a colour check cannot tell such keys apart.
    return 0xFF000000u + quint32(key.size());
}

// Accepts a list or an object at the top level. Text that does not parse, the empty text included,
// comes out as an empty object, so a test that wants an answer without a body has to set that up
// on the route instead.
QJsonValue parse(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Brings a JSON object into one comparable form. QJsonObject keeps its keys sorted, so the order
// in which a request wrote them does not matter. Whatever is not an object gives an empty text and
// so cannot match an expected body.
QString compact(const QJsonValue &value)
{
    return value.isObject() ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                            : QString();
}

QString queryText(const StandInRequest &request)
{
    QStringList pairs;
    for (const auto &[key, value] : request.query) {
        pairs << key + '=' + value;
    }
    return pairs.join('&');
}

// The stand-in, a client pointed at it, and the four repositories on that client.
struct Pbx
{
    // Declared first and therefore destroyed last, after the repositories and the client that talk
    // to it.
    PlatformStandIn standIn;
    std::shared_ptr<kit::HttpClient> client;
    std::unique_ptr<ApiQueueRepository> queues;
    std::unique_ptr<ApiDirectoryRepository> directory;
    std::unique_ptr<ApiRecentsRepository> recents;
    std::unique_ptr<ApiCrmRepository> crm;

    // Returns false before touching the settings when the server does not start. The repositories
    // are then still null, so a test has to check the result before it uses them.
    bool start()
    {
        if (!standIn.start()) {
            return false;
        }
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        // This has to come before apiClientOptions(), which takes no arguments and so cannot be
        // told the address or the certificate file directly.
        AppEnv::overrideSettings(settings);
        client = std::make_shared<kit::HttpClient>(apiClientOptions());
        queues = std::make_unique<ApiQueueRepository>(client, &lengthColor);
        directory = std::make_unique<ApiDirectoryRepository>(client, &lengthColor);
        recents = std::make_unique<ApiRecentsRepository>(client);
        crm = std::make_unique<ApiCrmRepository>(client);
        return true;
    }
    // The settings outlive this object, so without the reset the next test would begin with the
    // address of a server that is gone. This body runs before the members are destroyed, and also
    // when start() has failed.
    ~Pbx() { AppEnv::resetSettings(); }
};

// Runs one named operation and throws away its result.
QCoro::Task<bool> run(Pbx *pbx, QString operation)
{
    if (operation == "listQueues") {
        co_await pbx->queues->listQueues();
    } else if (operation == "slaSummary") {
        co_await pbx->queues->slaSummary();
    } else if (operation == "listContacts") {
        co_await pbx->directory->listContacts();
    } else if (operation == "listRecents") {
        co_await pbx->recents->listRecents("ext-demo-1001");
    } else if (operation == "lookupByPhone") {
        co_await pbx->crm->lookupByPhone("+525598765432");
    } else if (operation == "briefByPhone") {
        co_await pbx->crm->briefByPhone("+525598765432");
    } else if (operation == "createContact") {
        co_await pbx->crm->createContact("Carla", "+525598765432", "Méndez");
    } else if (operation == "createContact without last name") {
        co_await pbx->crm->createContact("Carla", "+525598765432");
    } else if (operation == "createNote") {
        co_await pbx->crm->createNote("crm-77", "Llamó por la factura");
    } else {
        // A misspelt name in a table stops the whole program instead of passing as a call that did
        // nothing.
        qFatal("unknown operation");
    }
    co_return true;
}

} // namespace

class TestApiPbxRepositories : public QObject
{
    Q_OBJECT
private slots:
    // Call times with a zone are shown in local time; the expected labels are written for UTC.
    void initTestCase()
    {
        // Qt Test runs initTestCase() once before the other tests, so the zone is in place before
        // a time label is made. tzset() makes the C library take over the changed variable.
        qputenv("TZ", "UTC");
        tzset();
    }

    void requestsSent_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");
        QTest::newRow("listQueues") << "listQueues"
                                    << "GET"
                                    << "/api/v1/contact-center/agents/me/queue-stats"
                                    << ""
                                    << "";
        QTest::newRow("slaSummary") << "slaSummary"
                                    << "GET"
                                    << "/api/v1/contact-center/wallboard/sla"
                                    << ""
                                    << "";
        // Page 1 is the whole exchange here, because the empty object sent back carries no "total"
        // that would ask for more.
        QTest::newRow("listContacts") << "listContacts"
                                      << "GET"
                                      << "/api/v1/pbx/extensions"
                                      << "limit=500&page=1"
                                      << "";
        QTest::newRow("listRecents") << "listRecents"
                                     << "GET"
                                     << "/api/v1/pbx/cdr"
                                     << "extension_id=ext-demo-1001&limit=50"
                                     << "";
        QTest::newRow("lookupByPhone") << "lookupByPhone"
                                       << "GET"
                                       << "/api/v1/crm/contacts/by-phone"
                                       << "phone=+525598765432"
                                       << "";
        // The same request as lookupByPhone: the two calls differ in what they make of the answer,
        // not in what they ask.
        QTest::newRow("briefByPhone") << "briefByPhone"
                                      << "GET"
                                      << "/api/v1/crm/contacts/by-phone"
                                      << "phone=+525598765432"
                                      << "";
        QTest::newRow("createContact") << "createContact"
                                       << "POST"
                                       << "/api/v1/crm/contacts"
                                       << ""
                                       << R"({"first_name":"Carla","last_name":"Méndez","phone":"+525598765432"})";
        // Without a last name the key is left out of the body altogether, rather than sent as null
        // or as an empty text.
        QTest::newRow("createContact without last name") << "createContact without last name"
                                                         << "POST"
                                                         << "/api/v1/crm/contacts"
                                                         << ""
                                                         << R"({"first_name":"Carla","phone":"+525598765432"})";
        QTest::newRow("createNote") << "createNote"
                                    << "POST"
                                    << "/api/v1/crm/notes"
                                    << ""
                                    << R"({"contact_id":"crm-77","content":"Llamó por la factura"})";
    }
    void requestsSent()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        Pbx pbx;
        QVERIFY(pbx.start());
        // One route for any method and path, so a request to a wrong address is still answered and
        // then shows up in the comparisons below. An empty object is enough for the operations in
        // the table to finish without an error.
        pbx.standIn.on("*", "/api/v1/*").json(QJsonObject {});

        const auto outcome = waitForTask(run(&pbx, operation));
        QVERIFY(!outcome.error);
        // Also catches a repeated request, which looking at the last one alone would miss.
        QCOMPARE(pbx.standIn.requestCount(), 1);
        const StandInRequest request = pbx.standIn.lastRequest();
        QCOMPARE(QString::fromLatin1(request.method), method);
        QCOMPARE(request.path, path);
        QCOMPARE(queryText(request), query);
        if (body.isEmpty()) {
            QVERIFY(request.body.isEmpty());
        } else {
            QCOMPARE(compact(request.json()), compact(parse(body)));
        }
        if (query.startsWith("phone=")) {
            // A "+" sent bare would arrive as a blank.
            QVERIFY(request.rawQuery.contains("phone=%2B52"));
        }
    }

    void failuresBecomeAppFailure_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("listQueues 500") << "listQueues" << 500 << FailureKind::server;
        QTest::newRow("slaSummary 401") << "slaSummary" << 401 << FailureKind::unauthorized;
        QTest::newRow("listContacts 403") << "listContacts" << 403 << FailureKind::forbidden;
        // For the call list a 404 is a failure. The contact lookups treat it differently, as
        // crmLookups shows: there it means that nobody was found.
        QTest::newRow("listRecents 404") << "listRecents" << 404 << FailureKind::notFound;
        QTest::newRow("lookupByPhone 503") << "lookupByPhone" << 503 << FailureKind::server;
        QTest::newRow("briefByPhone 403") << "briefByPhone" << 403 << FailureKind::forbidden;
        QTest::newRow("createContact 429") << "createContact" << 429 << FailureKind::rateLimited;
        // A dropped connection has no status to map, so it gets a kind of its own. One writing and
        // one reading call are tried.
        QTest::newRow("createNote dropped") << "createNote" << 0 << FailureKind::network;
        QTest::newRow("lookupByPhone dropped") << "lookupByPhone" << 0 << FailureKind::network;
    }
    void failuresBecomeAppFailure()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(FailureKind, kind);
        Pbx pbx;
        QVERIFY(pbx.start());
        StandInRoute &route = pbx.standIn.on("*", "/api/v1/*");
        if (status == 0) {
            route.drop();
        } else {
            // The body is valid JSON, so the expected kind has to come from the status and not
            // from a parsing problem.
            route.status(status).json(QJsonObject {{"message", "no"}});
        }

        const auto outcome = waitForTask(run(&pbx, operation));
        const auto failure = outcome.errorAs<AppFailure>();
        // errorAs() gives nothing for a missing error or one of another type, so this check must
        // come before the failure is read.
        QVERIFY(failure);
        QCOMPARE(failure->kind(), kind);
    }

    void queuesFromEachShape_data()
    {
        QTest::addColumn<QString>("answer"); // a fixture path or a JSON text
        QTest::addColumn<QStringList>("names");
        QTest::newRow("list under data") << "calls/queue_stats.json"
                                         << QStringList {"Ventas", "Soporte técnico", "Cobranza"};
        // A list at the top level or an object under "data" is not searched for queues. Both give
        // an empty list and no error, unlike a wrongly typed field inside a queue, which
        // wrongTypesAreNotSwallowed expects to fail.
        QTest::newRow("top-level list") << R"([{"queue_name":"Ventas"}])" << QStringList {};
        QTest::newRow("data is an object") << R"({"data":{"queues":[{"queue_name":"Ventas"}]}})" << QStringList {};
        QTest::newRow("no body") << "" << QStringList {};
        // The queue is kept although it has no name, and shows the stand-by name "Cola".
        QTest::newRow("nameless queue") << R"({"data":[{"queue_id":"q9"}]})" << QStringList {"Cola"};
    }
    void queuesFromEachShape()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, names);
        Pbx pbx;
        QVERIFY(pbx.start());
        StandInRoute &route = pbx.standIn.on("GET", "/api/v1/contact-center/agents/me/queue-stats");
        if (answer.endsWith(".json")) {
            route.fixture(answer);
        } else if (answer.isEmpty()) {
            // The empty text cannot go through parse(), which would turn it into an empty object
            // and so test an answer that does have a body.
            route.status(204);
        } else {
            route.json(parse(answer));
        }
        const auto outcome = waitForTask(pbx.queues->listQueues());
        QVERIFY(!outcome.error);
        QStringList got;
        for (const CallQueue &queue : *outcome.value) {
            got << queue.name;
        }
        QCOMPARE(got, names);
    }

    void queueFigures()
    {
        Pbx pbx;
        QVERIFY(pbx.start());
        pbx.standIn.on("GET", "/api/v1/contact-center/agents/me/queue-stats").fixture("calls/queue_stats.json");
        const auto outcome = waitForTask(pbx.queues->listQueues());
        QVERIFY(!outcome.error);
        const QList<CallQueue> queues = *outcome.value;
        // Checked first, because the lines below index up to entry 2.
        QCOMPARE(queues.size(), 3);
        QCOMPARE(queues[0].id, QString("q-ventas"));
        QCOMPARE(queues[0].longestWait, QString("3:07"));
        QCOMPARE(queues[0].serviceLevel, 88); // 87.5 rounds away from zero
        QCOMPARE(queues[0].agents, QString("2/5"));
        QCOMPARE(queues[0].color, lengthColor("Ventas"));
        QCOMPARE(queues[1].longestWait, QString("1:15")); // no longest wait: the average is shown
        // This queue is expected to carry its own name as its id.
        QCOMPARE(queues[2].id, QString("Cobranza"));
        QCOMPARE(queues[2].serviceLevel, 0);
        QVERIFY(queues[2].waitingCalls.isEmpty());

        // A queue without a name is called "Cola" but coloured by the empty name it came with.
        pbx.standIn.on("GET", "/api/v1/contact-center/agents/me/queue-stats")
            .json(parse(R"({"data":[{"queue_id":"q9","queue_name":null}]})"));
        const auto nameless = waitForTask(pbx.queues->listQueues());
        // With lengthColor() this is 0xFF000000. Colouring by the shown name "Cola" would give
        // 0xFF000004, so the check tells the two apart.
        QCOMPARE(nameless.value->first().color, lengthColor(""));
    }

    void wrongTypesAreNotSwallowed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer");
        // The fields in this table hold digits in quotes or a list in place of an object. They
        // must not be converted or replaced by 0, since a made-up figure would look like a real
        // one on screen.
        QTest::newRow("queue count as text") << "listQueues"
                                             << "/api/v1/contact-center/agents/me/queue-stats"
                                             << R"({"data":[{"queue_name":"V","currently_waiting":"3"}]})";
        QTest::newRow("service level as text") << "listQueues"
                                               << "/api/v1/contact-center/agents/me/queue-stats"
                                               << R"({"data":[{"queue_name":"V","service_level_percentage":"9"}]})";
        QTest::newRow("wallboard data a list") << "slaSummary"
                                               << "/api/v1/contact-center/wallboard/sla"
                                               << R"({"data":[1]})";
        QTest::newRow("wallboard sla as text") << "slaSummary"
                                               << "/api/v1/contact-center/wallboard/sla"
                                               << R"({"data":{"sla_percentage":"91"}})";
        QTest::newRow("directory total as text") << "listContacts"
                                                 << "/api/v1/pbx/extensions"
                                                 << R"({"total":"3","extensions":[{"id":"1"}]})";
        QTest::newRow("call record billsec as text") << "listRecents"
                                                     << "/api/v1/pbx/cdr"
                                                     << R"({"cdrs":[{"id":"1","billsec":"4"}]})";
        QTest::newRow("lifetime value as text") << "lookupByPhone"
                                                << "/api/v1/crm/contacts/by-phone"
                                                << R"({"data":{"contact":{"lifetime_value":"100"}}})";
        // The brief does not show the lifetime value, yet the wrong type still makes it fail, just
        // as it does for the full card.
        QTest::newRow("brief reads the lifetime value too") << "briefByPhone"
                                                            << "/api/v1/crm/contacts/by-phone"
                                                            << R"({"data":{"contact":{"lifetime_value":"100"}}})";
    }
    void wrongTypesAreNotSwallowed()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, answer);
        Pbx pbx;
        QVERIFY(pbx.start());
        pbx.standIn.on("GET", path).json(parse(answer));
        const auto outcome = waitForTask(run(&pbx, operation));
        // The type error has to arrive as it is. Were it turned into an AppFailure, errorAs()
        // would find nothing here.
        QVERIFY(outcome.errorAs<json::JsonTypeError>());
    }

    void wallboard()
    {
        Pbx pbx;
        QVERIFY(pbx.start());
        pbx.standIn.on("GET", "/api/v1/contact-center/wallboard/sla").fixture("calls/wallboard_sla.json");
        auto summary = waitForTask(pbx.queues->slaSummary());
        QVERIFY(!summary.error);
        QCOMPARE(summary.value->currentWaiting, 4);
        QCOMPARE(summary.value->todayAbandoned, 7);

        // A null "data" counts as absent and gives a summary of zeros, whereas a list in the same
        // place is a type error. The new route takes over from the fixture set above for the same
        // path.
        pbx.standIn.on("GET", "/api/v1/contact-center/wallboard/sla").json(parse(R"({"data":null})"));
        summary = waitForTask(pbx.queues->slaSummary());
        QVERIFY(!summary.error);
        QCOMPARE(summary.value->currentWaiting, 0);
    }

    void directoryPaging_data()
    {
        QTest::addColumn<int>("total"); // -1: no "total" in the answer
        QTest::addColumn<QList<int>>("perPage"); // extensions on each page; later pages are empty
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("contacts");
        // The first page is full and a second one exists, but without a total nothing asks for it,
        // so 500 contacts come from one request.
        QTest::newRow("no total reads one page") << -1 << QList<int> {500, 500} << 1 << 500;
        // After page 1 there are 500 of 700, so page 2 is read; its 200 complete the total and no
        // third request follows.
        QTest::newRow("total 700 reads two pages") << 700 << QList<int> {500, 200} << 2 << 700;
        // The total promises 5000, but page 2 comes back empty. Without this stop a wrong total
        // would keep the loop asking for pages that do not exist.
        QTest::newRow("empty page ends the loop") << 5000 << QList<int> {2} << 2 << 2;
        // 25 pages of one contact are on offer and the total is far away, so the limit of 20
        // requests is what ends the loop, with 20 contacts.
        QTest::newRow("twenty pages at most") << 100000 << QList<int>(25, 1) << 20 << 20;
        QTest::newRow("total already reached") << 3 << QList<int> {3, 3} << 1 << 3;
    }
    void directoryPaging()
    {
        QFETCH(int, total);
        QFETCH(QList<int>, perPage);
        QFETCH(int, requests);
        QFETCH(int, contacts);
        Pbx pbx;
        QVERIFY(pbx.start());
        // Builds the page that was asked for. The total and the page sizes are captured by value,
        // so the handler holds its own copies.
        pbx.standIn.on("GET", "/api/v1/pbx/extensions").handler([total, perPage](const StandInRequest &request) {
            const int page = request.queryValue("page").toInt();
            QJsonArray extensions;
            // The range test on the page comes before perPage[page - 1], so a page past the end,
            // or a missing page number, gives an empty list instead of a bad index.
            for (int i = 0; page >= 1 && page <= perPage.size() && i < perPage[page - 1]; ++i) {
                // Page and position go into the id, so contacts stay distinct across pages: "e1-0"
                // opens the first page and "e2-199" closes the second in the row with 700.
                extensions.append(QJsonObject {{"id", QString("e%1-%2").arg(page).arg(i)}, {"extension", "2"}});
            }
            QJsonObject body {{"extensions", extensions}};
            if (total >= 0) {
                body.insert("total", total);
            }
            return StandInResponse::json(body);
        });

        const auto outcome = waitForTask(pbx.directory->listContacts());
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), contacts);
        const QList<StandInRequest> sent = pbx.standIn.requests();
        QCOMPARE(sent.size(), requests);
        // Pages must be asked for in turn, starting at 1 and without gaps or repeats, with the
        // same limit throughout.
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].queryValue("page"), QString::number(i + 1));
            QCOMPARE(sent[i].queryValue("limit"), QString("500"));
        }
    }

    void directoryContacts()
    {
        Pbx pbx;
        QVERIFY(pbx.start());
        // Any page other than 1 gets the second fixture, so the three contacts below are the
        // result of joining both pages.
        pbx.standIn.on("GET", "/api/v1/pbx/extensions").handler([](const StandInRequest &request) {
            return StandInResponse::json(PlatformStandIn::fixture(
                request.queryValue("page") == "1" ? "calls/extensions_page1.json" : "calls/extensions_page2.json"));
        });
        const auto outcome = waitForTask(pbx.directory->listContacts());
        QVERIFY(!outcome.error);
        const QList<Contact> contacts = *outcome.value;
        QCOMPARE(contacts.size(), 3);
        QCOMPARE(contacts[0].name, QString("Ana María López"));
        QCOMPARE(contacts[0].presence, QString("available"));
        QCOMPARE(contacts[0].number, QString("+525512340201"));
        QCOMPARE(contacts[0].subtitle, QString("CDMX Centro"));
        QCOMPARE(contacts[0].color, lengthColor("Ana María López"));
        QCOMPARE(contacts[1].name, QString("Bruno Díaz")); // a blank caller-id name is skipped
        QCOMPARE(contacts[1].presence, QString("busy"));
        QCOMPARE(contacts[1].number, QString("202"));
        QCOMPARE(contacts[1].subtitle, QString("Extensión"));
        // With no usable name the contact is called after its extension, and the colour below
        // follows that made-up name.
        QCOMPARE(contacts[2].name, QString("Ext. 204"));
        QCOMPARE(contacts[2].presence, QString("offline")); // registered but not active
        QCOMPARE(contacts[2].color, lengthColor("Ext. 204"));
    }

    void directoryPageFailureLosesEarlierPages()
    {
        Pbx pbx;
        QVERIFY(pbx.start());
        pbx.standIn.on("GET", "/api/v1/pbx/extensions").handler([](const StandInRequest &request) {
            // This is reached only if the first fixture announces more contacts than it holds;
            // otherwise the loop would stop after page 1 and the test would see no failure.
            if (request.queryValue("page") == "2") {
                return StandInResponse::json(QJsonObject {{"message", "caído"}}, 500);
            }
            return StandInResponse::json(PlatformStandIn::fixture("calls/extensions_page1.json"));
        });
        const auto outcome = waitForTask(pbx.directory->listContacts());
        const auto failure = outcome.errorAs<AppFailure>();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), FailureKind::server);
        // The contacts of page 1 had already been read, but the caller gets no partial list, only
        // the error.
        QVERIFY(!outcome.value);
    }

    void recentsFromEachShape_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("list under cdrs") << "calls/cdrs.json" << QStringList {"cdr-1", "cdr-2", "cdr-3"};
        QTest::newRow("list under data") << "calls/cdrs_data.json" << QStringList {"cdr-9"};
        // A null "cdrs" counts as absent, so "data" is read. In the next row "cdrs" is there with
        // the wrong type: it still wins over "data" and gives an empty list.
        QTest::newRow("cdrs null falls back to data") << R"({"cdrs":null,"data":[{"id":"d1"}]})" << QStringList {"d1"};
        QTest::newRow("cdrs an object hides data") << R"({"cdrs":{},"data":[{"id":"d1"}]})" << QStringList {};
        QTest::newRow("non-objects dropped") << R"({"cdrs":[1,"x",{"id":"c1"}]})" << QStringList {"c1"};
        QTest::newRow("top-level list") << R"([{"id":"c1"}])" << QStringList {};
    }
    void recentsFromEachShape()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        Pbx pbx;
        QVERIFY(pbx.start());
        StandInRoute &route = pbx.standIn.on("GET", "/api/v1/pbx/cdr");
        // A value ending in ".json" names a fixture; otherwise it is the answer itself.
        answer.endsWith(".json") ? route.fixture(answer) : route.json(parse(answer));
        const auto outcome = waitForTask(pbx.recents->listRecents("ext-demo-1001"));
        QVERIFY(!outcome.error);
        QStringList got;
        for (const RecentCall &call : *outcome.value) {
            got << call.id;
        }
        QCOMPARE(got, ids);
    }

    void recentRows()
    {
        Pbx pbx;
        QVERIFY(pbx.start());
        pbx.standIn.on("GET", "/api/v1/pbx/cdr").fixture("calls/cdrs.json");
        const auto outcome = waitForTask(pbx.recents->listRecents("ext-demo-1001"));
        QVERIFY(!outcome.error);
        const QList<RecentCall> calls = *outcome.value;
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].direction, CallDirection::inbound);
        QCOMPARE(calls[0].name, QString("Carla Méndez"));
        QCOMPARE(calls[0].duration.value_or("none"), QString("2:05"));
        QCOMPARE(calls[0].timeLabel, QString("15/03 14:30"));
        QCOMPARE(calls[0].uniqueId, QString("1710513000.101"));
        QCOMPARE(calls[1].direction, CallDirection::outbound);
        QCOMPARE(calls[1].number, QString("+525511112222"));
        // With no caller name to show, the number stands in for it.
        QCOMPARE(calls[1].name, QString("+525511112222"));
        QCOMPARE(calls[1].duration.value_or("none"), QString("0:12"));
        QCOMPARE(calls[1].uniqueId, QString("1710513100.102"));
        QCOMPARE(calls[2].direction, CallDirection::missed);
        // A missed call has no duration at all, rather than "0:00", so the field must be tested
        // before it is read.
        QVERIFY(!calls[2].duration);
        // This time is shown in full as text, unlike the short label of the first call.
        QCOMPARE(calls[2].timeLabel, QString("2024-03-05 09:15:00"));

        // The same outbound record seen by another extension is an inbound call from extension 201.
        const auto other = waitForTask(pbx.recents->listRecents("ext-999"));
        QCOMPARE(other.value->at(1).direction, CallDirection::inbound);
        QCOMPARE(other.value->at(1).number, QString("201"));
    }

    void crmLookups_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tag"); // empty: no card
        QTest::addColumn<QString>("lifetime");
        QTest::addColumn<QString>("briefName");
        QTest::newRow("vip contact") << "calls/crm_by_phone.json" << 200 << "CLIENTE · VIP"
                                     << "$12.3K"
                                     << "Carla Méndez";
        QTest::newRow("plain contact named by the phone") << "calls/crm_by_phone_plain.json" << 200 << "CONTACTO"
                                                          << "—"
                                                          << "+525598765432";
        // The contact has to sit under "data" and then "contact". One level too high or too low,
        // it is treated as not found and no error is raised.
        QTest::newRow("contact directly under data") << R"({"data":{"id":"c","first_name":"A"}})" << 200 << ""
                                                     << ""
                                                     << "";
        QTest::newRow("no data") << R"({"contact":{"id":"c"}})" << 200 << ""
                                 << ""
                                 << "";
        QTest::newRow("data a list") << R"({"data":[{"contact":{"id":"c"}}]})" << 200 << ""
                                     << ""
                                     << "";
        // A 404 is the normal answer for an unknown number and gives an empty result. Other
        // statuses stay failures, as the 503 and 403 rows of failuresBecomeAppFailure show.
        QTest::newRow("not found") << R"({"message":"no"})" << 404 << ""
                                   << ""
                                   << "";
    }
    void crmLookups()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(QString, tag);
        QFETCH(QString, lifetime);
        QFETCH(QString, briefName);
        Pbx pbx;
        QVERIFY(pbx.start());
        // The status is set first and the body is added to the same route, so the 404 row has a
        // JSON body as well.
        StandInRoute &route = pbx.standIn.on("GET", "/api/v1/crm/contacts/by-phone").status(status);
        answer.endsWith(".json") ? route.fixture(answer) : route.json(parse(answer));

        const auto card = waitForTask(pbx.crm->lookupByPhone("+525598765432"));
        const auto brief = waitForTask(pbx.crm->briefByPhone("+525598765432"));
        QVERIFY(!card.error);
        QVERIFY(!brief.error);
        // Two levels are in play: the outer value says that the task has finished with a result,
        // the inner one whether a contact was found. An empty tag in the table stands for no
        // contact, for the card and the brief alike.
        QCOMPARE(card.value->has_value(), !tag.isEmpty());
        QCOMPARE(brief.value->has_value(), !tag.isEmpty());
        if (!tag.isEmpty()) {
            QCOMPARE((*card.value)->tag, tag);
            QCOMPARE((*card.value)->lifetimeValue, lifetime);
            QCOMPARE((*brief.value)->name, briefName);
        }
    }

    void createdContactId_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("id");
        QTest::newRow("id under data") << "calls/crm_contact_created.json"
                                       << "crm-new-1";
        // A number is accepted as an id and turned into text, so 5 becomes "5".
        QTest::newRow("numeric id at the top") << R"({"id":5})"
                                               << "5";
        // The contact counts as created even if the answer names no id. The caller gets an empty
        // text and has to be ready for it.
        QTest::newRow("no id") << R"({"data":{}})"
                               << "";
    }
    void createdContactId()
    {
        QFETCH(QString, answer);
        QFETCH(QString, id);
        Pbx pbx;
        QVERIFY(pbx.start());
        // Creation is answered with 201, which must count as success just like 200.
        StandInRoute &route = pbx.standIn.on("POST", "/api/v1/crm/contacts").status(201);
        answer.endsWith(".json") ? route.fixture(answer) : route.json(parse(answer));
        const auto outcome = waitForTask(pbx.crm->createContact("Nuevo", "+5255"));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, id);
    }
};

QTEST_GUILESS_MAIN(TestApiPbxRepositories)
#include "tst_api_pbx_repositories.moc"
