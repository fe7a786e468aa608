#include <QTest>
#include <QJsonObject>

#include "data/repositories/api_sms_repository.h"
#include "workspace_test_env.h"

#include <QDate>

using namespace tervanis;
using namespace tervanis::testsupport;

using Query = QList<QPair<QString, QString>>;

class TestApiSmsRepository : public QObject
{
    Q_OBJECT
private slots:
    // One list is wrapped in four envelopes with a single expected result, so a reader that misses
    // an envelope fails only in its own row.
    void templates_data()
    {
        QTest::addColumn<QString>("body");
        // Only a and b may survive: x is switched off, the bare 2 is not an object, and b has no
        // is_active at all, which counts as active.
        const char *items = R"([{"name":"a","is_active":true},{"name":"x","is_active":false},2,{"name":"b"}])";
        QTest::newRow("data list") << QString(R"({"data":%1})").arg(items);
        QTest::newRow("templates key") << QString(R"({"templates":%1})").arg(items);
        QTest::newRow("data.templates") << QString(R"({"data":{"templates":%1}})").arg(items);
        QTest::newRow("top-level list") << QString(items);
    }
    void templates()
    {
        QFETCH(QString, body);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/sms/templates").json(parseJson(body));
        ApiSmsRepository repository(env.client);
        const auto outcome = waitForTask(repository.templates());
        QVERIFY(!outcome.error);
        QStringList ids;
        for (const SmsTemplate &item : *outcome.value) {
            ids << item.name;
        }
        QCOMPARE(ids, (QStringList {"a", "b"}));
        // The inactive entry is dropped on the client side, as limit is the only parameter the
        // request carries.
        QCOMPARE(env.standIn.lastRequest().query, (Query {{"limit", "100"}}));
    }

    void counts_data()
    {
        QTest::addColumn<QString>("dateFrom");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("answer");
        // Held as a list of pairs, so a row fixes the order of the parameters as well as their
        // values.
        QTest::addColumn<Query>("query");
        QTest::addColumn<qint64>("count");
        QTest::newRow("all, integer total") << ""
                                            << ""
                                            << R"({"total":12})" << Query {{"page", "1"}, {"limit", "1"}} << qint64(12);
        // A total sent as text is converted: "12" gives the same count as the number 12.
        QTest::newRow("text total") << ""
                                    << ""
                                    << R"({"total":"12"})" << Query {{"page", "1"}, {"limit", "1"}} << qint64(12);
        // A missing total reads as 0 and is not an error.
        QTest::newRow("no total") << ""
                                  << ""
                                  << R"({})" << Query {{"page", "1"}, {"limit", "1"}} << qint64(0);
        // Both filters follow page and limit, with status ahead of date_from although count()
        // takes the date first.
        QTest::newRow("status before date")
            << "2024-05-07"
            << "failed"
            << R"({"total":3})"
            << Query {{"page", "1"}, {"limit", "1"}, {"status", "failed"}, {"date_from", "2024-05-07"}} << qint64(3);
    }
    void counts()
    {
        QFETCH(QString, dateFrom);
        QFETCH(QString, status);
        QFETCH(QString, answer);
        QFETCH(Query, query);
        QFETCH(qint64, count);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/sms/messages").json(parseJson(answer));
        ApiSmsRepository repository(env.client);
        // An empty cell becomes an absent date, while the status below stays a present but empty
        // string; the first three rows thus cover both ways of leaving a filter out.
        const std::optional<QString> date = dateFrom.isEmpty() ? std::nullopt : std::optional(dateFrom);
        const std::optional<QString> state = std::optional(status); // empty status sends nothing
        const auto outcome = waitForTask(repository.count(date, state));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, count);
        QCOMPARE(env.standIn.lastRequest().query, query);
    }

    void statsAskFiveCountsOfOneDay()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The status is tested before the date, so the total tells which count was asked for: 7 or
        // 1 for the two statuses, 30 for a dated request without them, 100 for one with no filter.
        env.standIn.on("GET", "/api/v1/sms/messages").handler([](const StandInRequest &request) {
            const qint64 total = request.queryValue("status") == "delivered" ? 7
                : request.queryValue("status") == "failed"                   ? 1
                : !request.queryValue("date_from").isEmpty()                 ? 30
                                                                             : 100;
            return StandInResponse::json(QJsonObject {{"total", total}});
        });
        ApiSmsRepository repository(env.client);
        const auto outcome = waitForTask(repository.myStats());
        QVERIFY(!outcome.error);
        QCOMPARE(env.standIn.requestCount(), 5);
        const QDate today = QDate::currentDate();
        QStringList dates;
        for (const StandInRequest &request : env.standIn.requests()) {
            if (!request.queryValue("date_from").isEmpty()) {
                dates << request.queryValue("date_from");
            }
        }
        dates.sort();
        // On 7 May 2024 this would be 2024-05-07 and 2024-05-01. Both lists are sorted because the
        // order in which the requests arrive is not part of the rule.
        QStringList expected {
            today.toString("yyyy-MM-dd"), QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd")};
        expected.sort();
        // On the first day of a month both dates are equal and collapse into one entry, so the
        // comparison holds on that day too.
        expected.removeDuplicates();
        dates.removeDuplicates();
        QCOMPARE(dates, expected);
        QCOMPARE(outcome.value->today, 30);
        QCOMPARE(outcome.value->month, 30);
        QCOMPARE(outcome.value->delivered, 7);
        QCOMPARE(outcome.value->failed, 1);
        QCOMPARE(outcome.value->total, 100);
    }

    void statsFailWhenOneCountFails()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // Only the count of failed messages is refused; the others succeed with 1, yet the whole
        // result must be the forbidden failure and not partial figures.
        env.standIn.on("GET", "/api/v1/sms/messages").handler([](const StandInRequest &request) {
            return request.queryValue("status") == "failed" ? StandInResponse::json(QJsonObject {}, 403)
                                                            : StandInResponse::json(QJsonObject {{"total", 1}});
        });
        ApiSmsRepository repository(env.client);
        QCOMPARE(failureKind(waitForTask(repository.myStats())), std::optional(FailureKind::forbidden));
    }

    void messagesAndSending()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/sms/messages")
            .json(parseJson(R"({"data":[{"id":"1"},{"id":"2"}],"total":"40"})"));
        env.standIn.on("POST", "/api/v1/sms/*").json(QJsonObject {});
        ApiSmsRepository repository(env.client);
        const auto page = waitForTask(repository.myMessages(50));
        QVERIFY(!page.error);
        QCOMPARE(page.value->first.size(), 2);
        // The total is the server's figure, converted from the text "40", and not the number of
        // items on the page, which is 2.
        QCOMPARE(page.value->second, 40);
        QCOMPARE(env.standIn.lastRequest().query, (Query {{"page", "1"}, {"limit", "50"}}));

        // The message comes first in the call and the phone number second. The wildcard POST route
        // accepts either kind of send, so the path checks are what tell them apart.
        QVERIFY(!waitForAction(repository.send("hola", "+52 55")).error);
        QCOMPARE(env.standIn.lastRequest().path, QString("/api/v1/sms/send"));
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"phone_number":"+52 55","message":"hola"})"));
        QVERIFY(!waitForAction(repository.sendBulk("hola", {"1", "2"})).error);
        QCOMPARE(env.standIn.lastRequest().path, QString("/api/v1/sms/send-bulk"));
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(R"({"phone_numbers":["1","2"],"message":"hola"})"));
    }
};

QTEST_GUILESS_MAIN(TestApiSmsRepository)
#include "tst_api_sms_repository.moc"
