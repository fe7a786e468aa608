#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "data/repositories/agent_repository.h"
#include "data/repositories/extension_settings_repository.h"
#include "data/repositories/follow_me_repository.h"
#include "domain/entities/follow_me.h"
#include "domain/entities/json_read.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {
// The other agent routes are made by appending to this path, such as kMe + "/pause".
const QString kMe = QStringLiteral("/api/v1/contact-center/agents/me");

QJsonValue parse(const char *json)
{
    // object() gives an empty object when the text is a list or not valid JSON, so tests that need
    // a list body build a QJsonArray themselves.
    return QJsonDocument::fromJson(json).object();
}

// Gives a task without a result a bool one, so that its outcome can be waited for like the others.
// An exception leaves through the co_await and ends up in the outcome's error, so true means the
// task finished.
QCoro::Task<bool> completes(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}
} // namespace

// The agent's presence, extension settings and follow-me repositories on the shared client, against the stand-in.
class TestAgentRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::shared_ptr<kit::HttpClient> client() { return m_container->read(httpClientProvider); }

private slots:
    // Qt Test runs this before each test function and before each data row, so no route or request
    // count carries over.
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        // The settings are global to the process; cleanup() puts them back.
        AppEnv::overrideSettings(settings);
        m_container = std::make_unique<kit::ProviderContainer>();
    }
    void cleanup()
    {
        // The container is taken down while the server it talks to still exists.
        m_container->dispose();
        m_container.reset();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    // The rows fix the order of choice: current_status, then status, then "offline".
    void currentStatus_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("current wins") << parse("{\"data\":{\"current_status\":\"on_break\",\"status\":\"available\"}}")
                                      << "on_break";
        // A JSON null counts as absent, so "busy" is taken from the second key.
        QTest::newRow("null current") << parse("{\"data\":{\"current_status\":null,\"status\":\"busy\"}}") << "busy";
        QTest::newRow("neither") << parse("{\"data\":{}}") << "offline";
        QTest::newRow("no data") << parse("{}") << "offline";
        // A number is turned into text rather than refused: 3 becomes "3".
        QTest::newRow("numeric") << parse("{\"data\":{\"current_status\":3}}") << "3";
    }
    void currentStatus()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, status);
        m_standIn->on("GET", kMe).json(answer);
        ApiAgentRepository repository(client());
        QCOMPARE(*waitForTask(repository.currentStatus()).value, status);
    }

    // The two wrong shapes fail at different depths. A list under data fails while its fields are
    // read and surfaces as a JSON type error; a body that is itself a list is reported as an
    // AppFailure of unknown kind.
    void currentStatusBadShapes()
    {
        ApiAgentRepository repository(client());
        m_standIn->on("GET", kMe).json(parse("{\"data\":[1]}"));
        QVERIFY(waitForTask(repository.currentStatus()).errorAs<json::JsonTypeError>());
        m_standIn->on("GET", kMe).json(QJsonArray {1});
        QCOMPARE(waitForTask(repository.currentStatus()).errorAs<AppFailure>()->kind(), FailureKind::unknown);
    }

    // After each call the last recorded request shows which keys the repository put in the body.
    void queueBodies()
    {
        m_standIn->on("POST", kMe + "/queue-logout").json(QJsonObject {});
        m_standIn->on("POST", kMe + "/queue-login").json(QJsonObject {});
        m_standIn->on("POST", kMe + "/pause").json(QJsonObject {});
        m_standIn->on("PUT", kMe + "/status").json(QJsonObject {});
        ApiAgentRepository repository(client());
        QVERIFY(!waitForTask(completes(repository.queueLogout())).error);
        QCOMPARE(m_standIn->lastRequest().json().toObject(), QJsonObject {});
        QVERIFY(!waitForTask(completes(repository.queueLogout({"q1"}))).error);
        QCOMPARE(m_standIn->lastRequest().json().toObject(), (QJsonObject {{"queue_ids", QJsonArray {"q1"}}}));
        // An empty list passed on purpose is sent as an empty queue_ids, whereas the logout
        // without an argument above leaves the key out.
        QVERIFY(!waitForTask(completes(repository.queueLogin({}))).error);
        QCOMPARE(m_standIn->lastRequest().json().toObject(), (QJsonObject {{"queue_ids", QJsonArray {}}}));
        QVERIFY(!waitForTask(completes(repository.pause("lunch", {"q2"}))).error);
        QCOMPARE(m_standIn->lastRequest().json().toObject(),
            (QJsonObject {{"reason", "lunch"}, {"queue_ids", QJsonArray {"q2"}}}));
        QVERIFY(!waitForTask(completes(repository.setStatus("available"))).error);
        QCOMPARE(m_standIn->lastRequest().json().toObject(), (QJsonObject {{"status", "available"}}));
    }

    void queuesMetricsAndReasons()
    {
        // Of these four entries two are kept, and the number 7 comes back as the text "7".
        m_standIn->on("GET", kMe)
            .json(parse("{\"data\":{\"queues\":[\"q1\",\"\",\"00000000-0000-0000-0000-000000000000\",7]}}"));
        // An object without counters reads as zeros, not as a failure.
        m_standIn->on("GET", kMe + "/metrics").json(QJsonObject {});
        // "a" is dropped because it is inactive, and the bare 3 because it is not an object. "b"
        // has no is_active and is kept, with its code as its name and a default colour, so two
        // reasons remain.
        m_standIn->on("GET", "/api/v1/pbx/pause-reasons")
            .json(parse("{\"data\":[{\"code\":\"a\",\"is_active\":false},{\"code\":\"b\"},"
                        "{\"code\":\"c\",\"name\":\"Comida\",\"color\":\"#fff\",\"is_active\":true},3]}"));
        ApiAgentRepository repository(client());
        QCOMPARE(*waitForTask(repository.activeQueueIds()).value, (QStringList {"q1", "7"}));
        const AgentMetrics metrics = *waitForTask(repository.metrics()).value;
        QCOMPARE(metrics.totalHandledToday + metrics.onlineTimeSeconds, 0);
        const QList<PauseReason> reasons = *waitForTask(repository.pauseReasons()).value;
        QCOMPARE(reasons.size(), 2);
        QCOMPARE(reasons[0].name, QStringLiteral("b"));
        QCOMPARE(reasons[0].color, QStringLiteral("#8A93A1"));
        QCOMPARE(reasons[1].name, QStringLiteral("Comida"));
    }

    void extensionUpdate()
    {
        // The slash in "ext/1" must travel as %2F, or the id would become two path segments. Only
        // the raw path shows this.
        const QString path = QStringLiteral("/api/v1/pbx/extensions/ext%2F1");
        // An update first reads the extension and then writes it back. The body of the PUT carries
        // the fields that were read, including the null user_id, but not the secret.
        m_standIn->on("GET", "/api/v1/pbx/extensions/:id")
            .json(parse("{\"caller_id_name\":\"Ana\",\"do_not_disturb\":false,\"call_waiting_enabled\":true,"
                        "\"forward_to\":\"200\",\"secret\":\"x\",\"user_id\":null}"));
        m_standIn->on("PUT", "/api/v1/pbx/extensions/:id").json(QJsonObject {});
        ApiExtensionSettingsRepository repository(client());
        ExtensionCallSettingsChange change;
        // Only this field is set; call waiting and the forward number must keep the values from
        // the GET.
        change.dnd = true;
        const ExtensionCallSettings settings = *waitForTask(repository.update("ext/1", change)).value;
        QCOMPARE(QString::fromLatin1(m_standIn->lastRequest().rawPath), path);
        QCOMPARE(m_standIn->lastRequest().json().toObject(),
            (QJsonObject {{"caller_id_name", "Ana"}, {"do_not_disturb", true}, {"call_waiting_enabled", true},
                {"forward_to", "200"}, {"user_id", QJsonValue::Null}}));
        QVERIFY(settings.doNotDisturb);
        QVERIFY(settings.callWaiting);
        QCOMPARE(settings.forwardTo, QStringLiteral("200"));

        // A failed GET sends no PUT.
        m_standIn->on("GET", "/api/v1/pbx/extensions/:id").json(QJsonObject {}).status(500);
        // The id "ext" is new to this test, so the earlier requests for "ext/1" do not mix with
        // the ones counted from here.
        const int before = m_standIn->requestCount();
        QCOMPARE(waitForTask(repository.update("ext", {})).errorAs<AppFailure>()->kind(), FailureKind::server);
        // Compares two counts instead of naming a number, so it holds however often the GET is
        // sent.
        QCOMPARE(m_standIn->requestsTo("/api/v1/pbx/extensions/ext").size(), m_standIn->requestCount() - before);
        for (const auto &request : m_standIn->requests()) {
            QVERIFY(!(request.method == "PUT" && request.path == "/api/v1/pbx/extensions/ext"));
        }
    }

    void followMe()
    {
        ApiFollowMeRepository repository(client());
        // A 404 means that the extension has no follow-me: the task succeeds with an empty
        // optional.
        m_standIn->on("GET", "/api/v1/pbx/follow-me/extension/:id").json(QJsonObject {}).status(404);
        const auto none = waitForTask(repository.forExtension("e1"));
        QVERIFY(!none.error);
        QVERIFY(!none.value->has_value());

        m_standIn->on("GET", "/api/v1/pbx/follow-me/extension/:id")
            .json(parse("{\"id\":\"fm1\",\"name\":\"Casa\",\"is_enabled\":true,\"ring_timeout\":20}"));
        // The first answer gives the id fm1 and the second request uses it to fetch the
        // destinations, here wrapped in data.
        m_standIn->on("GET", "/api/v1/pbx/follow-me/:id")
            .json(parse(
                "{\"data\":{\"destinations\":[{\"destination_number\":\"2\",\"priority\":2},"
                "{\"destination_number\":\"1\",\"priority\":1},{\"destination_number\":\"1b\",\"priority\":1}]}}"));
        auto config = *waitForTask(repository.forExtension("e1")).value;
        QVERIFY(config);
        QCOMPARE(config->name, QStringLiteral("Casa"));
        QCOMPARE(config->destinations.size(), 3);
        // Sorted by priority, with equal ones left in the order they arrived: 2, 1, 1b becomes 1,
        // 1b, 2.
        QCOMPARE(config->destinations[0].number, QStringLiteral("1"));
        QCOMPARE(config->destinations[1].number, QStringLiteral("1b"));

        // The destinations are an extra: their failure leaves the set-up without them.
        m_standIn->on("GET", "/api/v1/pbx/follow-me/:id").json(QJsonObject {}).status(500);
        config = *waitForTask(repository.forExtension("e1")).value;
        QVERIFY(config && config->destinations.isEmpty());

        m_standIn->on("POST", "/api/v1/pbx/follow-me/:id/enable").json(QJsonObject {});
        QVERIFY(!waitForTask(completes(repository.setEnabled("fm1", true))).error);
        QCOMPARE(m_standIn->lastRequest().path, QStringLiteral("/api/v1/pbx/follow-me/fm1/enable"));
    }
};

QTEST_GUILESS_MAIN(TestAgentRepository)
#include "tst_agent_repository.moc"
