#include <QTest>
#include <QJsonObject>

#include "data/repositories/api_gamification_repository.h"
#include "data/repositories/api_notifications_repository.h"
#include "workspace_test_env.h"

using namespace tervanis;
using namespace tervanis::testsupport;

// Gamification and in-app notifications: both expect an object answer with their list under "data".
class TestApiGamificationRepository : public QObject
{
    Q_OBJECT
private slots:
    void badges_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        // The bare 1 is skipped, which leaves a and b, hence 2.
        QTest::newRow("objects and numbers") << R"({"data":[{"id":"a"},1,{"id":"b"}]})" << 2 << false;
        QTest::newRow("empty data") << R"({"data":[]})" << 0 << false;
        QTest::newRow("other key") << R"({"badges":[{"id":"a"}]})" << 0 << false;
        QTest::newRow("top-level list fails") << R"([{"id":"a"}])" << 0 << true;
    }
    void badges()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        QFETCH(bool, fails);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/contact-center/gamification/my-badges").json(parseJson(body));
        ApiGamificationRepository repository(env.client);
        const auto outcome = waitForTask(repository.myBadges());
        if (fails) {
            // A body of the wrong shape is reported as kind unknown, although the request itself
            // went through.
            QCOMPARE(failureKind(outcome), std::optional(FailureKind::unknown));
        } else {
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.value->size(), count);
        }
    }

    void statsAndLeaderboard()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("GET", "/api/v1/contact-center/gamification/stats/agent")
            .json(parseJson(R"({"data":{"total_points":10}})"))
            .times(1);
        env.standIn.on("GET", "/api/v1/contact-center/gamification/leaderboard")
            .json(parseJson(R"({"data":[{"rank":2},{"rank":0},{"rank":1}]})"));
        ApiGamificationRepository repository(env.client);
        const auto nested = waitForTask(repository.myStats());
        QVERIFY(!nested.error);
        QCOMPARE(nested.value->totalPoints, 10);
        // The wrapped answer above is limited to one call, so the second myStats() gets this one,
        // with the figures at the top level. Both shapes must give the same 10 points.
        env.standIn.on("GET", "/api/v1/contact-center/gamification/stats/agent")
            .json(parseJson(R"({"total_points":10})"));
        const auto bare = waitForTask(repository.myStats());
        QVERIFY(!bare.error);
        QCOMPARE(bare.value->totalPoints, 10);
        const auto rows = waitForTask(repository.leaderboard());
        QVERIFY(!rows.error);
        QList<qint64> ranks;
        for (const GamLeaderRow &row : *rows.value) {
            ranks << row.rank;
        }
        // The rows arrive as 2, 0, 1. Rank 0 sorts as a plain number and comes first; it is not
        // moved to the end as "no rank".
        QCOMPARE(ranks, (QList<qint64> {0, 1, 2}));
    }

    void notifications_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("fails");
        // A full timestamp becomes day/month with hour and minute, a bare date is kept as it came,
        // and a missing one gives an empty label.
        QTest::newRow("paged envelope")
            << R"({"data":{"data":[{"id":"1","created_at":"2024-05-07T09:30:12Z","read":true},
                  {"id":"2","created_at":"2024-05-07"},{"id":"3"}]}})"
            << QStringList {"07/05 09:30", "2024-05-07", ""} << false;
        QTest::newRow("list under another key") << R"({"data":{"items":[{"id":"1"}]}})" << QStringList {} << false;
        QTest::newRow("no body") << "" << QStringList {} << false;
        QTest::newRow("outer data is a list") << R"({"data":[{"id":"1"}]})" << QStringList {} << true;
    }
    void notifications()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, labels);
        QFETCH(bool, fails);
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        if (body.isEmpty()) {
            // The answer here is a 200 without a body, which no JSON text in the table could
            // express.
            env.standIn.on("GET", "/api/v1/notifications").handler([](const StandInRequest &) {
                return StandInResponse::empty(200);
            });
        } else {
            env.standIn.on("GET", "/api/v1/notifications").json(parseJson(body));
        }
        ApiNotificationsRepository repository(env.client);
        const auto outcome = waitForTask(repository.list());
        // Checked before the failing rows return, so the limit is pinned for them as well.
        QCOMPARE(env.standIn.lastRequest().queryValue("limit"), QString("50"));
        if (fails) {
            QVERIFY(outcome.error);
            return;
        }
        QVERIFY(!outcome.error);
        QStringList got;
        for (const AppNotification &notification : *outcome.value) {
            got << notification.timeLabel;
        }
        QCOMPARE(got, labels);
        // The comparison above has passed, so a filled list of labels guarantees that entries 0
        // and 1 exist. Entry 1 comes without "read" and has to count as unread.
        if (!labels.isEmpty()) {
            QVERIFY(outcome.value->at(0).read);
            QVERIFY(!outcome.value->at(1).read);
        }
    }

    void notificationWrites()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        env.standIn.on("*", "/api/v1/notifications/*").json(QJsonObject {});
        ApiNotificationsRepository repository(env.client);
        QVERIFY(!waitForAction(repository.markRead("n/1")).error);
        // The slash in the id must be sent as %2F. Sent bare, "n/1" would split into two path
        // segments and name another resource.
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/notifications/n%2F1/read"));
        QVERIFY(!waitForAction(repository.markAllRead()).error);
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/notifications/read-all"));
        QVERIFY(!waitForAction(repository.remove("n/1")).error);
        QCOMPARE(env.standIn.lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/notifications/n%2F1"));
    }
};

QTEST_GUILESS_MAIN(TestApiGamificationRepository)
#include "tst_api_gamification_repository.moc"
