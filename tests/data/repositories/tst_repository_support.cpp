/*
 * Checks the helpers that turn platform answers into lists and maps of JSON objects, along with
 * the path and request helpers around them. The envelope and map tests need no server: they parse
 * a literal and compare what comes out. The others start a PlatformStandIn, point the AppEnv
 * settings at it and build the HTTP client only after that, so that apiClientOptions() is called
 * with the override in place. They end with AppEnv::resetSettings(), because the settings are
 * shared by the whole process and would otherwise carry over into the next test.
 */
#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/repository_support.h"
#include "kit/http/http_client.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonDocument>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {
// Text that is neither an array nor an object, such as a scalar or malformed JSON, comes back as
// an empty object, not as null or undefined. A table row about a bare scalar therefore can't be
// written with this helper.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).isArray()
               ? QJsonValue(QJsonDocument::fromJson(QByteArray(json)).array())
               : QJsonValue(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Reduces rows to their ids, so that one comparison checks count, order and content. A row without
// an id gives an empty string and not a gap, so it still shows up as a mismatch.
QStringList ids(const QList<QJsonObject> &objects)
{
    QStringList out;
    for (const QJsonObject &o : objects) {
        out << o.value("id").toVariant().toString();
    }
    return out;
}
} // namespace

namespace {
// Gives a task without a value the result true, so that waitForTask has something to hand back. A
// failure of the inner task leaves through the co_await, so true is reached only on success. The
// task is taken by value to keep it alive in the coroutine frame until it ends.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// its namesake, which then runs once per row.
class TestRepositorySupport : public QObject
{
    Q_OBJECT
private slots:
    void envelopes_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        const QStringList ab{"a", "b"};
        // The 1, "x" and null between the objects are dropped without an error, and the order of
        // the rest is kept.
        QTest::newRow("asList keeps only objects") << "asList" << R"([{"id":"a"},1,"x",null,{"id":"b"}])" << ab;
        QTest::newRow("asList of an object") << "asList" << R"({"id":"a"})" << QStringList{};
        QTest::newRow("unwrap named key") << "unwrap" << R"({"items":[{"id":"a"},{"id":"b"}],"data":[]})" << ab;
        QTest::newRow("unwrap data.key") << "unwrap" << R"({"data":{"items":[{"id":"a"},{"id":"b"}]}})" << ab;
        // An empty list under the named key does not settle the search: unwrap goes on to data,
        // and a and b come out.
        QTest::newRow("unwrap data list") << "unwrap" << R"({"items":[],"data":[{"id":"a"},{"id":"b"}]})" << ab;
        QTest::newRow("unwrap nothing") << "unwrap" << R"({"items":{}})" << QStringList{};
        // Here unwrapList parts from unwrap: a list under data is taken even when it is empty, so
        // the row under items is not returned.
        QTest::newRow("unwrapList empty data wins") << "unwrapList" << R"({"data":[],"items":[{"id":"a"}]})"
                                                     << QStringList{};
        QTest::newRow("unwrapList named key") << "unwrapList" << R"({"items":[{"id":"a"},{"id":"b"}]})" << ab;
        QTest::newRow("unwrapList data.key") << "unwrapList" << R"({"data":{"items":[{"id":"a"},{"id":"b"}]}})" << ab;
        QTest::newRow("unwrapList top-level list") << "unwrapList" << R"([{"id":"a"},{"id":"b"}])" << ab;
        QTest::newRow("extract data.messages") << "extract" << R"({"data":{"messages":[{"id":"a"},{"id":"b"}]}})" << ab;
        QTest::newRow("extract data list") << "extract" << R"({"data":[{"id":"a"},{"id":"b"}]})" << ab;
        QTest::newRow("extract messages") << "extract" << R"({"messages":[{"id":"a"},{"id":"b"}]})" << ab;
        QTest::newRow("extract top-level list refused") << "extract" << R"([{"id":"a"}])" << QStringList{};
        QTest::newRow("extract top-level list accepted") << "extractList" << R"([{"id":"a"},{"id":"b"}])" << ab;
    }
    void envelopes()
    {
        QFETCH(QString, rule);
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        // The temporary byte array lives until the end of this statement and parse() copies the
        // text, so the pointer never outlasts its data.
        const QJsonValue value = parse(body.toUtf8().constData());
        QList<QJsonObject> got;
        if (rule == "asList") {
            got = api::asList(value);
        } else if (rule == "unwrap") {
            got = api::unwrap(value, "items");
        } else if (rule == "unwrapList") {
            got = api::unwrapList(value, "items");
        } else if (rule == "extract") {
            got = api::extract(value);
        } else {
            // The rule extractList is no function of its own. It is extract with true as second
            // argument, which accepts the bare top-level list that the plain call refuses.
            got = api::extract(value, true);
        }
        QCOMPARE(ids(got), expected);
    }

    // unwrapMap gives the object under data, or the body itself when there is no such key, and
    // nothing when it meets a list in either place. data() gives an object even then: for
    // {"data":5,"id":"c"} it falls back to the whole body, and a top-level list becomes an empty
    // object.
    void maps()
    {
        QCOMPARE(api::unwrapMap(parse(R"({"data":{"id":"a"}})"))->value("id").toString(), QString("a"));
        QCOMPARE(api::unwrapMap(parse(R"({"id":"b"})"))->value("id").toString(), QString("b"));
        QVERIFY(!api::unwrapMap(parse(R"({"data":[1]})")));
        QVERIFY(!api::unwrapMap(parse(R"([1])")));
        QCOMPARE(api::data(parse(R"({"data":{"id":"a"}})")).value("id").toString(), QString("a"));
        QCOMPARE(api::data(parse(R"({"data":5,"id":"c"})")).value("id").toString(), QString("c"));
        QVERIFY(api::data(parse(R"([1])")).isEmpty());
    }

    // Ids with characters that mean something in an address. Left raw, a slash would add path
    // segments, a question mark would start a query and a hash would cut off the rest as a
    // fragment.
    void segmentsCannotChangeThePath_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("slash") << "../../admin";
        QTest::newRow("query") << "x?y=1";
        QTest::newRow("fragment") << "x#y";
        QTest::newRow("plus and space") << "+34 600";
        QTest::newRow("accents") << "José";
        QTest::newRow("dots and more") << "..x";
        QTest::newRow("dot dot inside") << "a/../b";
    }
    void segmentsCannotChangeThePath()
    {
        QFETCH(QString, id);
        PlatformStandIn standIn;
        QVERIFY(standIn.start());
        // Starting from a copy of the current settings leaves all but the address and the CA file
        // as they were.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        kit::HttpClient client(apiClientOptions());
        standIn.on("GET", "/api/v1/things/:id").json(QJsonObject{{"ok", true}});

        const auto outcome = waitForTask(api::get(client, "/things/" + api::seg(id)));
        QVERIFY(!outcome.error);
        // The id has to come back whole as one path parameter. With "x?y=1", an unescaped question
        // mark would leave x as the id and y=1 as the query.
        QCOMPARE(standIn.lastRequest().params.value("id"), id);
        QVERIFY(standIn.lastRequest().rawQuery.isEmpty());
        AppEnv::resetSettings();
    }

    // An empty id, "." or ".." never reaches the platform: the repository call fails before any request (a DELETE
    // of one record must never become a DELETE of the collection or of the level above).
    void emptyAndDotSegmentsAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void emptyAndDotSegmentsAreRefused()
    {
        QFETCH(QString, id);
        QVERIFY_THROWS_EXCEPTION(AppFailure, api::seg(id));
        PlatformStandIn standIn;
        QVERIFY(standIn.start());
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        auto client = std::make_shared<kit::HttpClient>(apiClientOptions());
        // Both the record and the collection would answer 204, so a request that slipped through
        // would succeed and be counted, rather than fail for want of a route.
        standIn.on("DELETE", "/api/v1/contact-center/canned-responses/:id").status(204);
        standIn.on("DELETE", "/api/v1/contact-center/canned-responses").status(204);
        ApiConversationRepository repository(client);
        // The refusal must arrive through the task. An exception thrown before deleteCanned
        // returned its task would leave this test instead of landing in outcome.error.
        const auto outcome = waitForTask(finished(repository.deleteCanned(id)));
        QVERIFY(outcome.error);
        QVERIFY(standIn.requests().isEmpty());
        AppEnv::resetSettings();
    }

    // A 204 without a body is a success that reads as an empty object, so callers can pass it to
    // asList without a special case. A 404 is told by its status, although it carries a valid JSON
    // body.
    void absentBodyAndFailures()
    {
        PlatformStandIn standIn;
        QVERIFY(standIn.start());
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        kit::HttpClient client(apiClientOptions());
        standIn.on("DELETE", "/api/v1/empty").status(204);
        standIn.on("GET", "/api/v1/missing").status(404).json(QJsonObject{});

        auto empty = waitForTask(api::del(client, "/empty"));
        QVERIFY(!empty.error);
        QCOMPARE(empty.value->toObject(), QJsonObject{});
        QVERIFY(api::asList(*empty.value).isEmpty());

        auto missing = waitForTask(api::get(client, "/missing"));
        QVERIFY(api::isKind(missing.error, FailureKind::notFound));
        AppEnv::resetSettings();
    }

    // The reader for large lists splits the text itself and parses one row at a time; whatever the body, it must
    // read the rows get() would, and fail where get() fails.
    void largeListsReadAsOrdinaryAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("rows") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"},{\"id\":\"b\"}],\"total\":2}");
        // meta has a data key of its own one level down, which must not be mistaken for the list
        // at the top.
        QTest::newRow("rows after other keys")
            << 200
            << QByteArray(
                   " {\"total\": 2, \"meta\": {\"data\": [1]}, \"data\" :\n [ {\"id\":\"a\"} ,\t{\"id\":\"b\"} ] } ");
        // The first id is a,]} and its neighbour holds escaped quotes. A splitter that counted
        // brackets without following strings would cut the first row inside its id.
        QTest::newRow("strings with brackets and quotes")
            << 200
            << QByteArray(
                   "{\"data\":[{\"id\":\"a,]}\",\"n\":\"x\\\"],{\"},{\"id\":\"b\",\"list\":[{\"id\":\"c\"},\"]\"]}]}");
        QTest::newRow("escaped and unicode text")
            << 200
            << QByteArray("{\"data\":[{\"id\":\"\\u00e1\\n\",\"name\":\"Jos\\u00e9 \\\"Pepe\\\"\"},{\"id\":\"ñ\"}]}");
        QTest::newRow("scalars among the rows")
            << 200 << QByteArray("{\"data\":[1,{\"id\":\"a\"},null,\"x\",[2],{\"id\":\"b\"}]}");
        QTest::newRow("empty list") << 200 << QByteArray("{\"data\":[ ]}");
        QTest::newRow("null list") << 200 << QByteArray("{\"data\":null}");
        QTest::newRow("object instead of list") << 200 << QByteArray("{\"data\":{\"id\":\"a\"}}");
        // The table does not say which list counts; the row demands the same choice as the
        // ordinary reader makes.
        QTest::newRow("key twice") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"}],\"data\":[{\"id\":\"b\"}]}");
        QTest::newRow("escaped key") << 200 << QByteArray("{\"d\\u0061ta\":[{\"id\":\"a\"}]}");
        QTest::newRow("top-level list") << 200 << QByteArray("[{\"id\":\"a\"}]");
        QTest::newRow("scalar") << 200 << QByteArray("  42 ");
        QTest::newRow("null") << 200 << QByteArray("null");
        QTest::newRow("blank") << 200 << QByteArray(" \n");
        QTest::newRow("no body") << 204 << QByteArray();
        // From here to "not JSON" the text is broken in different places: inside a row, between
        // rows, before the list or after its end. Rows may have been handed over before the fault
        // shows, so on failure the test compares the errors and not the rows.
        QTest::newRow("cut short") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"}");
        QTest::newRow("cut inside a string") << 200 << QByteArray("{\"data\":[{\"id\":\"a");
        QTest::newRow("bad row") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"},{\"id\":b}]}");
        QTest::newRow("trailing comma") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"},]}");
        QTest::newRow("missing comma") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"} {\"id\":\"b\"}]}");
        QTest::newRow("mismatched brackets") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"}}}");
        QTest::newRow("bad value around the list") << 200 << QByteArray("{\"total\":tru,\"data\":[{\"id\":\"a\"}]}");
        QTest::newRow("garbage after") << 200 << QByteArray("{\"data\":[{\"id\":\"a\"}]} x");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>");
        QTest::newRow("server error") << 500 << QByteArray("{\"message\":\"no\"}");
    }
    void largeListsReadAsOrdinaryAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        PlatformStandIn standIn;
        QVERIFY(standIn.start());
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        kit::HttpClient client(apiClientOptions());
        standIn.on("GET", "/api/v1/answer").status(status).bytes(body, "application/json");

        // The plain get() of the same route is the reference, which is why the table holds no
        // expected rows.
        auto ordinary = waitForTask(api::get(client, "/answer"));
        QList<QJsonObject> rows;
        auto large = waitForTask(finished(api::getRows(
            client, "/answer", QLatin1StringView("data"), [&rows](const QJsonObject &row, QByteArrayView) { rows.append(row); })));
        QCOMPARE(bool(large.error), bool(ordinary.error));
        if (ordinary.error) {
            // isKind answers for one kind at a time, so both errors must give the same yes or no
            // for each of these. A server failure on one side and an unknown one on the other
            // fails here.
            for (const FailureKind kind :
                {FailureKind::network, FailureKind::notFound, FailureKind::server, FailureKind::unknown}) {
                QCOMPARE(api::isKind(large.error, kind), api::isKind(ordinary.error, kind));
            }
        } else {
            // asList drops whatever is not an object, so getRows has to skip it too:
            // [1,{"id":"a"},null,"x",[2],{"id":"b"}] must give just a and b.
            QCOMPARE(rows, api::asList(ordinary.value->toObject().value(QLatin1StringView("data"))));
        }
        AppEnv::resetSettings();
    }
};

QTEST_GUILESS_MAIN(TestRepositorySupport)
#include "tst_repository_support.moc"
