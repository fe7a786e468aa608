/*
 * Fixes the reading rules for supervisor data (active calls, agents, dashboard, service-level
 * report, abandonment by hour) and the text forms derived from it, namely display names and
 * durations. JSON goes through jsonObject into a type's fromJson, and the resulting fields are
 * compared; malformed input is expected to give zeros, empty texts or empty lists rather than an
 * error. Display names and durations are checked without JSON, on a directly built agent and on
 * plain second counts. The slots share no state.
 */
#include <QTest>

#include "domain/entities/supervisor.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestSupervisor : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjects()
    {
        const auto call = SupActiveCall::fromJson({});
        QVERIFY(call.id.isEmpty() && call.channel.isEmpty() && call.direction.isEmpty());
        QCOMPARE(call.waitSeconds, 0);
        const auto agent = SupAgent::fromJson({});
        QVERIFY(!agent.isOnline);
        QCOMPARE(agent.sessionCalls, 0);
        const auto dashboard = SupDashboard::fromJson({});
        QCOMPARE(dashboard.summary.conversationsToday, 0);
        QCOMPARE(dashboard.summary.slaPercent, 0.0);
        QVERIFY(dashboard.agentsByStatus.isEmpty());
        QVERIFY(dashboard.queues.isEmpty());
        const auto sla = SlaReport::fromJson({});
        QCOMPARE(sla.avgWaitSeconds, 0.0);
    }

    void valueReaders_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asNum");
        QTest::addColumn<QString>("asText");
        // Real JSON numbers are cut toward zero for integer fields, so 2.9 gives 2 and -2.9 gives
        // -2, not -3.
        QTest::newRow("real truncated") << QByteArray("2.9") << qint64(2) << 2.9 << "2.9";
        QTest::newRow("negative real truncated") << QByteArray("-2.9") << qint64(-2) << -2.9 << "-2.9";
        QTest::newRow("whole text") << QByteArray("\"12\"") << qint64(12) << 12.0 << "12";
        // Text is stricter than a number here: "12.5" as text gives integer 0, although the bare
        // number 2.9 above gives 2. The real-valued reader still takes 12.5 from it.
        QTest::newRow("real text") << QByteArray("\"12.5\"") << qint64(0) << 12.5 << "12.5";
        QTest::newRow("word") << QByteArray("\"doce\"") << qint64(0) << 0.0 << "doce";
        // A boolean counts as 0 for both number readers, not as 1, yet has a text form.
        QTest::newRow("true") << QByteArray("true") << qint64(0) << 0.0 << "true";
        QTest::newRow("null") << QByteArray("null") << qint64(0) << 0.0 << "";
        QTest::newRow("list") << QByteArray("[1]") << qint64(0) << 0.0 << "[1]";
        // 1e300 does not fit in qint64, and converting such a double directly is undefined in C++,
        // so the reader has to clamp to the maximum.
        QTest::newRow("beyond 64 bits saturates")
            << QByteArray("1e300") << std::numeric_limits<qint64>::max() << 1e300 << "1e+300";
    }
    void valueReaders()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, asInt);
        QFETCH(double, asNum);
        QFETCH(QString, asText);
        // The row's value is spliced in unquoted, so it must itself be valid JSON; rows that mean
        // text carry their own quotes. The same value fills an integer and a text field, which
        // tests two readers in one parse.
        const auto call
            = SupActiveCall::fromJson(jsonObject("{\"wait_time_seconds\": " + value + ", \"id\": " + value + "}"));
        QCOMPARE(call.waitSeconds, asInt);
        QCOMPARE(call.id, asText);
        const auto hour = AbandonmentHour::fromJson(jsonObject("{\"abandonment_rate\": " + value + "}"));
        QCOMPARE(hour.rate, asNum);
    }

    void onlineFlag_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("online");
        // Unlike the template flag for SMS, this one also accepts the text "true", but only in
        // lower case; 1 is not taken as true in either form.
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("text true") << QByteArray("\"true\"") << true;
        QTest::newRow("text True") << QByteArray("\"True\"") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("text one") << QByteArray("\"1\"") << false;
    }
    void onlineFlag()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, online);
        QCOMPARE(SupAgent::fromJson(jsonObject("{\"is_online\": " + value + "}")).isOnline, online);
    }

    void agentStateNesting()
    {
        // When agent_state is an object, the agent's fields come from it, so the inner user_id
        // "u1" wins over "outer". The duration 65.9 is cut to 65, and the text "2" is read as a
        // count.
        const auto nested = SupAgent::fromJson(jsonObject(R"({
            "user_id": "outer", "is_online": "true",
            "agent_state": {"user_id": "u1", "user_name": "Ana", "status": "busy", "status_duration_seconds": 65.9,
                            "current_conversations": "2", "max_concurrent_chats": 4, "session_calls": 9,
                            "is_online": false}})"));
        QCOMPARE(nested.userId, QStringLiteral("u1"));
        QVERIFY(nested.isOnline); // the online flag is the outer record's
        QCOMPARE(nested.statusSeconds, 65);
        QCOMPARE(nested.currentConversations, 2);
        QCOMPARE(nested.sessionCalls, 9);

        // An agent_state that is not an object is ignored, and the fields are read from the outer
        // record instead.
        const auto flat
            = SupAgent::fromJson(jsonObject(R"({"user_id": "u2", "agent_state": "idle", "status": "dnd"})"));
        QCOMPARE(flat.userId, QStringLiteral("u2"));
        QCOMPARE(flat.status, QStringLiteral("dnd"));
    }

    void agentDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("shown");
        // Blankness is judged on the trimmed text, but a name that passes is shown as it stands,
        // spaces included.
        QTest::newRow("name kept untrimmed") << " Ana "
                                             << "a@x"
                                             << " Ana ";
        QTest::newRow("blank name gives e-mail") << "  "
                                                 << "a@x"
                                                 << "a@x";
        QTest::newRow("both blank give id") << " "
                                            << "\t"
                                            << "u9";
    }
    void agentDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, shown);
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // commas inside the braces. Designated initialisers must follow the order in which
        // SupAgent declares its fields.
        QCOMPARE((SupAgent {.userId = u"u9"_qs, .userName = name, .userEmail = email}.displayName()), shown);
    }

    void dashboard()
    {
        const auto d = SupDashboard::fromJson(jsonObject(R"({
            "summary": {"total_conversations_today": 10, "currently_waiting": "3", "avg_wait_time_seconds": 12.5,
                        "sla_percentage": "95.5"},
            "agents_by_status": {"available": "4", "busy": 2.7, "paused": "x"},
            "queues_by_channel": {"email": "closed", "whatsapp": {"channel": "whatsapp", "waiting": 5}}})"));
        QCOMPARE(d.summary.conversationsToday, 10);
        QCOMPARE(d.summary.waiting, 3);
        QCOMPARE(d.summary.avgWaitSeconds, 12.5);
        QCOMPARE(d.summary.slaPercent, 95.5);
        // List comparison depends on order, so this fixes the sequence of the statuses as well as
        // their counts. An unreadable count keeps its entry with 0: "paused" stays in the list.
        const QList<QPair<QString, qint64>> statuses {{u"available"_qs, 4}, {u"busy"_qs, 2}, {u"paused"_qs, 0}};
        QCOMPARE(d.agentsByStatus, statuses);
        // The "email" entry is not an object and is dropped whole, which leaves one queue out of
        // two.
        QCOMPARE(d.queues.size(), 1);
        QCOMPARE(d.queues.first().channel, QStringLiteral("whatsapp"));
        QCOMPARE(d.queues.first().waiting, 5);

        // Sections of the wrong JSON type act like missing ones, so one bad section does not make
        // the whole dashboard fail.
        const auto broken = SupDashboard::fromJson(jsonObject(R"({"summary": [1], "agents_by_status": [1],
                                                                   "queues_by_channel": "x"})"));
        QCOMPARE(broken.summary.conversationsToday, 0);
        QVERIFY(broken.agentsByStatus.isEmpty() && broken.queues.isEmpty());
    }

    void slaReport()
    {
        // Numbers and numeric texts are mixed on purpose; the total is an integer field, so 12.7
        // becomes 12, while the wait time keeps its fraction.
        const auto r
            = SlaReport::fromJson(jsonObject(R"({"sla_response_percentage": 90, "sla_resolution_percentage": "80.5",
            "total_conversations": 12.7, "resolution_rate": 0.5, "abandonment_rate": "0.1", "avg_wait_time": 61.4})"));
        QCOMPARE(r.responsePercent, 90.0);
        QCOMPARE(r.resolutionPercent, 80.5);
        QCOMPARE(r.totalConversations, 12);
        QCOMPARE(r.abandonmentRate, 0.1);
        QCOMPARE(r.avgWaitSeconds, 61.4);
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << "0m 0s";
        QTest::newRow("zero") << qint64(0) << "0m 0s";
        QTest::newRow("59 s") << qint64(59) << "0m 59s";
        QTest::newRow("61 s") << qint64(61) << "1m 1s";
        // 3599 is the last value in the minutes form: 59 * 60 + 59. From 3600 on the text switches
        // to hours and minutes and drops the seconds, so 3725, which is 1 h 2 min 5 s, shows as
        // "1h 2m".
        QTest::newRow("just under an hour") << qint64(3599) << "59m 59s";
        QTest::newRow("an hour") << qint64(3600) << "1h 0m";
        QTest::newRow("3725 s") << qint64(3725) << "1h 2m";
        // Hours are not carried over into days.
        QTest::newRow("a day") << qint64(86400) << "24h 0m";
        // The lowest qint64 has no positive counterpart, so negating it would overflow; negative
        // input has to be clamped to zero instead.
        QTest::newRow("lowest integer") << std::numeric_limits<qint64>::min() << "0m 0s";
    }
    void duration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(fmtDuration(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestSupervisor)
#include "tst_supervisor.moc"
