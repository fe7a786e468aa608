#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/repositories/supervisor_repository.h"
#include "workspace_test_env.h"

#include <QElapsedTimer>

using namespace tervanis;
using namespace tervanis::testsupport;
using namespace std::chrono_literals;

namespace {
// An empty body string means a 200 with no body at all, which is not the same as {} and can't be
// written as JSON, so it needs a handler of its own.
void answer(PlatformStandIn &standIn, const QByteArray &method, const QString &path, const QString &body)
{
    if (body.isEmpty()) {
        standIn.on(method, path).handler([](const StandInRequest &) { return StandInResponse::empty(200); });
    } else {
        standIn.on(method, path).json(parseJson(body));
    }
}
} // namespace

class TestSupervisorRepository : public QObject
{
    Q_OBJECT
private slots:
    // The rows separate shapes that are tolerated from one that is refused. An object without a
    // list under data counts as an empty list, while a list at the top level is a failure, even
    // though the status is 200 in both cases.
    void lists_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        // The 3 and the null are dropped, so four elements give a count of 2.
        QTest::newRow("objects among other values") << R"({"data":[{"id":"a"},{"id":"b"},3,null]})" << 2 << false;
        QTest::newRow("data is an object") << R"({"data":{"id":"a"}})" << 0 << false;
        QTest::newRow("list under another key") << R"({"calls":[{"id":"a"}]})" << 0 << false;
        QTest::newRow("no body") << "" << 0 << false;
        QTest::newRow("top-level list fails") << R"([{"id":"a"}])" << 0 << true;
    }
    void lists()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        QFETCH(bool, fails);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        answer(env.standIn, "GET", "/api/v1/contact-center/supervisor/active-calls", body);
        ApiSupervisorRepository repository(env.client);
        const auto outcome = waitForTask(repository.activeCalls());
        if (fails) {
            QCOMPARE(failureKind(outcome), std::optional(FailureKind::unknown));
            // A failed outcome has no list to measure, so the row ends here.
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->size(), count);
    }

    // The three answers differ in where the record sits. The dashboard is looked for under data,
    // so the 4 at the top level is not picked up; the SLA figures are found at the top level; the
    // abandonment hours are a list under data.
    void recordsAndReports()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        answer(env.standIn, "GET", "/api/v1/contact-center/supervisor/dashboard", R"({"summary":{"waiting":4}})");
        answer(env.standIn, "GET", "/api/v1/contact-center/reports/sla", R"({"sla_response_percentage":91})");
        answer(env.standIn, "GET", "/api/v1/contact-center/reports/abandonment",
            R"({"data":[{"hour":9,"total":10,"abandoned":2}]})");
        ApiSupervisorRepository repository(env.client);

        const auto dashboard = waitForTask(repository.dashboard());
        QVERIFY(!dashboard.error);
        QCOMPARE(dashboard.value->summary.waiting, 0); // "data" absent: all zeros
        const auto sla = waitForTask(repository.slaReport());
        QVERIFY(!sla.error);
        QCOMPARE(sla.value->responsePercent, 91.0);
        const auto hours = waitForTask(repository.abandonment("2024-05-07"));
        QVERIFY(!hours.error);
        QCOMPARE(hours.value->size(), 1);
        // The abandonment call was awaited last, so this is its request. Comparing the whole list
        // also shows that date is the sole query parameter.
        QCOMPARE(env.standIn.lastRequest().query, (QList<QPair<QString, QString>> {{"date", "2024-05-07"}}));
    }

    // Each row gives the call, the exact path on the wire and the JSON sent, where an empty string
    // means that the request must have no body. The ids show the escaping: "u 1" becomes u%201,
    // and "c/1" becomes c%2F1 and so stays one segment.
    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // A reason left out is still sent, as an empty string, and not dropped from the body.
        QTest::newRow("force logout without reason") << "forceLogout"
                                                     << "/api/v1/contact-center/supervisor/agents/u%201/force-logout"
                                                     << R"({"reason":""})";
        QTest::newRow("force ready") << "forceReady"
                                     << "/api/v1/contact-center/supervisor/agents/u%201/force-ready"
                                     << "";
        QTest::newRow("broadcast") << "broadcast"
                                   << "/api/v1/contact-center/supervisor/broadcast"
                                   << R"({"message":"hola","type":"urgent","agents":["u1","u2"]})";
        QTest::newRow("reassign") << "reassign"
                                  << "/api/v1/contact-center/supervisor/conversations/c%2F1/reassign"
                                  << R"({"to_agent_id":"u2"})";
        QTest::newRow("spy") << "startSpy"
                             << "/api/v1/contact-center/supervisor/conversations/c%2F1/spy"
                             << R"({"mode":"whisper","supervisor_extension":"101"})";
        QTest::newRow("stop spy") << "stopSpy"
                                  << "/api/v1/contact-center/supervisor/conversations/c%2F1/spy/stop"
                                  << "";
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QString, body);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The free segments let these routes answer every agent and conversation action:
        // force-logout has three segments after supervisor, spy/stop has four. A wrong path of the
        // same length is answered too, so it is the comparison of rawPath that catches it.
        env.standIn.on("POST", "/api/v1/contact-center/supervisor/:a/:b/:c").json(QJsonObject {});
        env.standIn.on("POST", "/api/v1/contact-center/supervisor/:a/:b/:c/:d").json(QJsonObject {});
        env.standIn.on("POST", "/api/v1/contact-center/supervisor/broadcast").json(QJsonObject {});
        ApiSupervisorRepository repository(env.client);
        // Only the chosen branch is evaluated, so a single call is made. The last branch takes any
        // name not tested before it, which in this table is stopSpy.
        QCoro::Task<> task = action == "forceLogout" ? repository.forceLogout("u 1")
            : action == "forceReady"                 ? repository.forceReady("u 1")
            : action == "broadcast"                  ? repository.broadcast("hola", {"u1", "u2"}, "urgent")
            : action == "reassign"                   ? repository.reassign("c/1", "u2")
            : action == "startSpy"                   ? repository.startSpy("c/1", "whisper", "101")
                                                     : repository.stopSpy("c/1");
        const auto outcome = waitForAction(std::move(task));
        QVERIFY(!outcome.error);
        QCOMPARE(env.standIn.requestCount(), 1);
        // The raw path is compared because a decoded one would show c/1 whether or not the slash
        // had been escaped.
        QCOMPARE(QString::fromLatin1(env.standIn.lastRequest().rawPath), path);
        if (body.isEmpty()) {
            QVERIFY(env.standIn.lastRequest().body.isEmpty());
        } else {
            QCOMPARE(env.standIn.lastRequest().json(), parseJson(body));
        }
    }

    // A refusal must surface as forbidden after a single request. Were it retried, the count would
    // be higher than 1.
    void forbiddenActionIsSentOnce()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("POST", "/api/v1/contact-center/supervisor/agents/:id/force-ready")
            .status(403)
            .json(QJsonObject {});
        ApiSupervisorRepository repository(env.client);
        const auto outcome = waitForAction(repository.forceReady("u1"));
        QCOMPARE(failureKind(outcome), std::optional(FailureKind::forbidden));
        QCOMPARE(env.standIn.requestCount(), 1);
    }

    // A poll starts only a period after the previous answer, however slow the server is.
    void liveListPollsWithoutOverlap()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        env.standIn.on("GET", "/api/v1/contact-center/supervisor/agents")
            .handler([&](const StandInRequest &) {
                // Noted when the request comes in; the answer is then held back for 150 ms.
                arrivals << clock.elapsed();
                return StandInResponse::json(QJsonObject {{"data", QJsonArray {QJsonObject {{"user_id", "u1"}}}}});
            })
            .delay(150ms);
        // The period is overridden so that the test need not wait for the regular one.
        kit::ProviderContainer container(
            {httpClientProvider.overrideWithValue(env.client), supervisorPollPeriodProvider.overrideWithValue(50ms)});
        int values = 0;
        auto subscription = container.listen(supervisorAgentsProvider,
            [&](const auto &, const kit::AsyncValue<QList<SupAgent>> &next) { values += next.hasValue() ? 1 : 0; });
        // Four arrivals give three gaps to measure.
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 4, 15000);
        for (int i = 1; i < arrivals.size(); ++i) {
            // The next poll waits for the answer and then for the period, 150 + 50 = 200 ms; the
            // bound of 190 leaves 10 ms for coarse timers. Polling every 50 ms regardless of the
            // answer would fall far below it.
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= 190, qPrintable(QString::number(arrivals[i] - arrivals[i - 1])));
        }
        // The answers are all alike, so the test leaves open whether an equal value notifies the
        // listener again and asks for one notification only.
        QVERIFY(values >= 1);
        QVERIFY(container.read(supervisorAgentsProvider).hasValue());
    }

    // statuses are the answers to successive polls, and errorsSeen is how many times the listener
    // must see the state turn into an error.
    void liveListErrors_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("errorsSeen");
        QTest::addColumn<bool>("endsWithData");
        // 400: a failure the shared client does not retry, so each poll is one request.
        QTest::newRow("fail then succeed") << QList<int> {400, 200} << 1 << true;
        // Once there is data, the two later failures do not reach the listener as errors, and the
        // value stays readable.
        QTest::newRow("succeed then fail keeps the data") << QList<int> {200, 400, 400} << 0 << true;
        // Before any data each failed poll is reported by itself, so two failures give a count of
        // 2.
        QTest::newRow("every failure before data is shown") << QList<int> {400, 400, 200} << 2 << true;
    }
    void liveListErrors()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, errorsSeen);
        QFETCH(bool, endsWithData);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        int served = 0;
        env.standIn.on("GET", "/api/v1/contact-center/supervisor/dashboard").handler([&](const StandInRequest &) {
            // Polls beyond the end of the list repeat the last status, so an extra poll does not
            // change the expected result: {200, 400, 400} goes on with 400.
            const int status = statuses.value(served++, statuses.last());
            return StandInResponse::json(QJsonObject {{"data", QJsonObject {}}}, status);
        });
        kit::ProviderContainer container(
            {httpClientProvider.overrideWithValue(env.client), supervisorPollPeriodProvider.overrideWithValue(30ms)});
        int errors = 0;
        auto subscription = container.listen(
            supervisorDashboardProvider, [&](const auto &previous, const kit::AsyncValue<SupDashboard> &next) {
                // Counts entries into a settled error, not every notification. An error that is
                // still loading is left out, and a second error counts only if the state before it
                // was something else, such as loading.
                if (next.hasError() && !next.isLoading() && !(previous.hasError() && !previous.isLoading())) {
                    ++errors;
                }
            });
        (void)container.read(supervisorDashboardProvider);
        // One request more than listed is awaited because a poll starts only after the previous
        // answer. When it arrives, every listed answer has been dealt with and the count of errors
        // is final.
        QTRY_VERIFY_WITH_TIMEOUT(served >= statuses.size() + 1, 15000);
        QCOMPARE(errors, errorsSeen);
        QCOMPARE(container.read(supervisorDashboardProvider).hasValue(), endsWithData);
    }

    void noListenerNoRequestAndLateAnswerDropped()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/contact-center/supervisor/active-calls")
            .json(QJsonObject {{"data", QJsonArray {QJsonObject {{"id", "a"}}}}})
            .delay(200ms);
        // Creating the container does not start the polling; the count below must still be 0.
        kit::ProviderContainer container(
            {httpClientProvider.overrideWithValue(env.client), supervisorPollPeriodProvider.overrideWithValue(30ms)});
        QCOMPARE(env.standIn.requestCount(), 0);
        int changes = 0;
        {
            // The subscription lives only in this block, and its destruction is how the listener
            // leaves.
            auto subscription = container.listen(
                supervisorCallsProvider, [&](const auto &, const auto &next) { changes += next.hasValue() ? 1 : 0; });
            // The block ends once the request has arrived, while its answer is still held back for
            // 200 ms.
            QTRY_COMPARE(env.standIn.requestCount(), 1);
        }
        // The late answer arrives after the listener left and is dropped.
        QVERIFY(!QTest::qWaitFor([&] { return changes > 0; }, 400));
        // Still the one request: without a listener no further poll was started.
        QCOMPARE(env.standIn.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSupervisorRepository)
#include "tst_supervisor_repository.moc"
