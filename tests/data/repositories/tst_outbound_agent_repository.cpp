/*
 * Tests the outbound agent repository and the session provider that polls through it. The first
 * tests call the repository directly and compare results or recorded requests, while the
 * sessionStream tests put the client into a ProviderContainer and watch outboundSessionProvider.
 * In those, the overrides are given when the container is built, and the campaign, where there is
 * one, is set before listening starts. The polling test depends on real time: it records when
 * requests arrive and compares the gaps.
 */
#include <QTest>
#include <QJsonObject>

#include "data/repositories/outbound_agent_repository.h"
#include "workspace_test_env.h"

#include <QElapsedTimer>

using namespace tervanis;
using namespace tervanis::testsupport;
using namespace std::chrono_literals;

class TestOutboundAgentRepository : public QObject
{
    Q_OBJECT
private slots:
    // The same campaigns are wrapped in several envelopes, and the expected ids also fix their
    // order.
    void campaignEnvelopes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("ids");
        const QStringList ab {"a", "b"};
        QTest::newRow("top-level list") << R"([{"id":"a"},{"id":"b"}])" << ab;
        // The bare number 7 among the campaigns is skipped, and the two objects around it are
        // kept.
        QTest::newRow("data list") << R"({"data":[{"id":"a"},7,{"id":"b"}]})" << ab;
        QTest::newRow("named key") << R"({"campaigns":[{"id":"a"},{"id":"b"}]})" << ab;
        QTest::newRow("data.campaigns") << R"({"data":{"campaigns":[{"id":"a"},{"id":"b"}]}})" << ab;
        // A data object with nothing in it means no campaigns, not a failure.
        QTest::newRow("empty data object") << R"({"data":{}})" << QStringList {};
    }
    void campaignEnvelopes()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, ids);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/outbound/campaigns").json(parseJson(body));
        ApiOutboundAgentRepository repository(env.client);
        const auto outcome = waitForTask(repository.campaigns());
        QVERIFY(!outcome.error);
        QStringList got;
        for (const OutboundCampaign &campaign : *outcome.value) {
            got << campaign.id;
        }
        QCOMPARE(got, ids);
    }

    // Separates three outcomes: a session, no session, and a failure. No session covers an empty
    // data object, an empty body and a 404, whereas a 500 must be reported as an error.
    void session_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("agentStatus"); // "-" for no session
        QTest::addColumn<bool>("fails");
        QTest::newRow("data object") << 200 << R"({"data":{"agent_status":"ready"}})"
                                     << "ready" << false;
        QTest::newRow("empty data object") << 200 << R"({"data":{}})"
                                           << "-" << false;
        QTest::newRow("empty body") << 200 << ""
                                    << "-" << false;
        // A null data does not hide the keys beside it, so the status is read from the top level.
        QTest::newRow("null data beside the keys") << 200 << R"({"data":null,"agent_status":"paused"})"
                                                   << "paused" << false;
        QTest::newRow("not found is none") << 404 << R"({})"
                                           << "-" << false;
        QTest::newRow("server error fails") << 500 << R"({})"
                                            << "-" << true;
    }
    void session()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, agentStatus);
        QFETCH(bool, fails);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The handler keeps references to status and body. They are declared before env and so are
        // destroyed after it, which keeps the references valid for as long as the server can use
        // them.
        env.standIn.on("GET", "/api/v1/outbound/campaigns/:c/sessions/:a").handler([&](const StandInRequest &) {
            // The row without a body is answered with a truly empty response instead of parsing an
            // empty text as JSON.
            return body.isEmpty() ? StandInResponse::empty(status) : StandInResponse::json(parseJson(body), status);
        });
        ApiOutboundAgentRepository repository(env.client);
        const auto outcome = waitForTask(repository.session("camp 1", "ag/1"));
        // Looks at the first request, so the check holds whether or not a failing answer led to
        // further ones. Both ids are encoded: the blank as %20 and the slash as %2F.
        QCOMPARE(
            env.standIn.requests().first().rawPath, QByteArray("/api/v1/outbound/campaigns/camp%201/sessions/ag%2F1"));
        if (fails) {
            QCOMPARE(failureKind(outcome), std::optional(FailureKind::server));
            return;
        }
        QVERIFY(!outcome.error);
        // There are two layers: outcome.value is the result of the task, and inside it an optional
        // session. The inner one is tested before it is read, and "-" stands for its absence.
        QCOMPARE(outcome.value->has_value() ? (*outcome.value)->agentStatus : QString("-"), agentStatus);
    }

    // Both lists arrive out of order, and each is sorted by its own rule before it is returned.
    void scriptsAndDispositionsAreOrdered()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/outbound/campaigns/:c/scripts")
            .json(parseJson(R"({"scripts":[{"name":"one","display_order":1},
                {"name":"three","display_order":3,"is_default":true},{"name":"two","display_order":2}]})"));
        // Both keys hold entries here. Code z must not appear, because data takes precedence over
        // dispositions.
        env.standIn.on("GET", "/api/v1/outbound/dispositions")
            .json(parseJson(R"({"data":[{"code":"b","display_order":2},{"code":"a","display_order":1}],
                "dispositions":[{"code":"z"}]})"));
        ApiOutboundAgentRepository repository(env.client);
        const auto scripts = waitForTask(repository.scripts("c1"));
        QVERIFY(!scripts.error);
        QStringList names;
        for (const CampaignScript &script : *scripts.value) {
            names << script.name;
        }
        // The default script leads despite its display_order of 3; the others follow by
        // display_order, 1 and then 2.
        QCOMPARE(names, (QStringList {"three", "one", "two"}));
        const auto dispositions = waitForTask(repository.dispositions());
        QVERIFY(!dispositions.error);
        QStringList codes;
        for (const auto &disposition : *dispositions.value) {
            codes << disposition.code;
        }
        QCOMPARE(codes, (QStringList {"a", "b"}));
    }

    // Besides method and path, the rows fix which optional fields are sent empty and which are
    // left out.
    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("login") << "login" << QByteArray("POST") << "/api/v1/outbound/campaigns/c%2F1/sessions/login"
                               << "{}";
        QTest::newRow("pause") << "pause" << QByteArray("POST") << "/api/v1/outbound/campaigns/c%2F1/sessions/pause"
                               << "{}";
        // Both an attempt and a contact are given for this action, and the attempt decides the
        // path.
        QTest::newRow("disposition on the attempt")
            << "dispositionAttempt" << QByteArray("PUT") << "/api/v1/outbound/attempts/at1/disposition"
            << R"({"disposition_code":"sale","notes":""})";
        // With an empty attempt id, the same call falls back to the contact k1. The body is
        // identical in both cases, with notes sent as an empty string.
        QTest::newRow("disposition on the contact")
            << "dispositionContact" << QByteArray("PUT") << "/api/v1/outbound/contacts/k1/disposition"
            << R"({"disposition_code":"sale","notes":""})";
        // Unlike notes above, a missing reason is left out of the body altogether.
        QTest::newRow("dnc without reason") << "dnc" << QByteArray("POST") << "/api/v1/outbound/dnc"
                                            << R"({"phone_number":"555","source":"agent"})";
        QTest::newRow("dnc with reason") << "dncReason" << QByteArray("POST") << "/api/v1/outbound/dnc"
                                         << R"({"phone_number":"555","reason":"pidió","source":"agent"})";
        QTest::newRow("transfer") << "transfer" << QByteArray("POST")
                                  << "/api/v1/outbound/campaigns/c%2F1/calls/call1/transfer"
                                  << R"({"destination":"200","transfer_type":"blind"})";
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // Accepts whatever method is sent, so the method comparison below does the checking.
        env.standIn.on("*", "/api/v1/outbound/*").json(QJsonObject {});
        ApiOutboundAgentRepository repository(env.client);
        // A name that is not listed ends up in transferCall, so a new action needs its own branch.
        // transferCall takes the call before the campaign, although the path puts the campaign
        // first.
        QCoro::Task<> task = action == "login" ? repository.login("c/1")
            : action == "pause"                ? repository.pause("c/1")
            : action == "dispositionAttempt"   ? repository.setDisposition("at1", "sale", "k1")
            : action == "dispositionContact"   ? repository.setDisposition("", "sale", "k1")
            : action == "dnc"                  ? repository.addToDnc("555")
            : action == "dncReason"            ? repository.addToDnc("555", "pidió")
                                               : repository.transferCall("call1", "c/1", "200", "blind");
        const auto outcome = waitForAction(std::move(task));
        QVERIFY(!outcome.error);
        QCOMPARE(env.standIn.requestCount(), 1);
        QCOMPARE(env.standIn.lastRequest().method, method);
        QCOMPARE(QString::fromLatin1(env.standIn.lastRequest().rawPath), path);
        QCOMPARE(env.standIn.lastRequest().json(), parseJson(body));
    }

    // With neither an attempt nor a contact there is no path to send to. The repository has to
    // refuse with std::invalid_argument, delivered through the awaited outcome, before making a
    // request.
    void dispositionWithoutTargetSendsNothing()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        ApiOutboundAgentRepository repository(env.client);
        const auto outcome = waitForAction(repository.setDisposition("", "sale", ""));
        const auto error = outcome.errorAs<std::invalid_argument>();
        QVERIFY(error);
        QCOMPARE(QString::fromUtf8(error->what()), QString("sin attemptId ni contactId"));
        QCOMPARE(env.standIn.requestCount(), 0);
    }

    // With no active campaign set, the stream must still deliver a value, so that listeners do not
    // stay in the loading state.
    void sessionStreamWithoutCampaignMakesNoRequest()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        kit::ProviderContainer container({httpClientProvider.overrideWithValue(env.client)});
        auto subscription = container.listen(outboundSessionProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(container.read(outboundSessionProvider).hasValue());
        // The provider has a value, but the optional inside it is empty: the answer is known, and
        // it is "no session".
        QVERIFY(!container.read(outboundSessionProvider).value().has_value());
        QCOMPARE(env.standIn.requestCount(), 0);
    }

    // One poll at a time: the next starts a period after the previous answer; failed polls keep the session.
    void sessionStreamPollsWithoutOverlap()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // Arrival times in milliseconds, one per request; the size doubles as the poll number.
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        env.standIn.on("GET", "/api/v1/outbound/campaigns/:c/sessions/:a")
            .handler([&](const StandInRequest &request) {
                arrivals << clock.elapsed();
                // The second poll fails on purpose, after the first has delivered a session. The
                // later polls show that one failure does not stop the stream.
                if (arrivals.size() == 2) {
                    return StandInResponse::json(QJsonObject {}, 400); // not retried: one request per poll
                }
                // The agent id from the path is echoed as the status, so the final comparison with
                // "agent-7" also proves that the id reached the request.
                return StandInResponse::json(
                    QJsonObject {{"data", QJsonObject {{"agent_status", request.params.value("a")}}}});
            })
            .delay(120ms);
        kit::ProviderContainer container(
            {httpClientProvider.overrideWithValue(env.client), outboundPollPeriodProvider.overrideWithValue(40ms),
                outboundAgentIdProvider.overrideWithValue(QStringLiteral("agent-7"))});
        container.set(activeCampaignProvider, std::optional<QString>(QStringLiteral("c1")));
        auto subscription = container.listen(outboundSessionProvider, [](const auto &, const auto &) {});
        // The fourth request starts after the third was answered, so by now the stream has
        // recovered from the failed second poll.
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 4, 15000);
        // An answer takes 120 ms and the pause after it 40 ms, so requests should be at least 160
        // ms apart; 155 leaves a little room for timer rounding. Polls started on a fixed 40 ms
        // timer would arrive far closer together and fail.
        for (int i = 1; i < arrivals.size(); ++i) {
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= 155, qPrintable(QString::number(arrivals[i] - arrivals[i - 1])));
        }
        const auto value = container.read(outboundSessionProvider);
        // The failed poll must leave no error behind once the session is known.
        QVERIFY(value.hasValue() && !value.hasError());
        QCOMPARE(value.value()->agentStatus, QString("agent-7"));
    }

    // The counterpart to the polling test: when the very first poll fails, there is no earlier
    // session to keep, so the error itself becomes the state.
    void sessionStreamFirstFailureIsTheError()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/outbound/campaigns/:c/sessions/:a").status(403).json(QJsonObject {});
        // An agent id is needed: an empty one is refused before any request is made.
        kit::ProviderContainer container({httpClientProvider.overrideWithValue(env.client),
            outboundPollPeriodProvider.overrideWithValue(40ms),
            outboundAgentIdProvider.overrideWithValue(QStringLiteral("agent-7"))});
        container.set(activeCampaignProvider, std::optional<QString>(QStringLiteral("c1")));
        auto subscription = container.listen(outboundSessionProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(container.read(outboundSessionProvider).hasError());
        // One request was enough to reach the error, so the 403 was not retried before being
        // reported.
        QCOMPARE(env.standIn.requestCount(), 1);
    }
};

// Uses a QCoreApplication, whose event loop the polling timers and network replies rely on,
// without needing a display.
QTEST_GUILESS_MAIN(TestOutboundAgentRepository)
#include "tst_outbound_agent_repository.moc"
