#include <QTest>

#include <QJsonObject>

#include "kit/http/http_client.h"
#include "support/network_threads.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

using namespace std::chrono_literals;
using kit::HttpClient;
using kit::HttpClientOptions;
using kit::HttpError;
using kit::HttpErrorType;
using kit::HttpRequest;
using kit::HttpResponse;
using kit::HttpStep;
using tervanis::testsupport::liveNetworkManagerThreads;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

// Records every call into a shared log and answers as the test scripted it.
class ScriptedInterceptor : public kit::HttpInterceptor
{
public:
    // The log is borrowed, not owned: it must outlive the interceptor, which writes to it on every
    // call.
    ScriptedInterceptor(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) { }

    // An unset script, or one returning nullopt, lets the call go on. The script gets the
    // handler's own copy by reference, so changes made to it travel on even when it returns
    // nullopt.
    std::function<std::optional<HttpStep>(HttpRequest &)> requestScript;
    std::function<std::optional<HttpStep>(HttpResponse &)> responseScript;
    std::function<std::optional<HttpStep>(HttpError &)> errorScript;

    // The name is logged before the script runs, so a handler that ends the call or throws still
    // appears in the log. The other two handlers work in the same way.
    QCoro::Task<HttpStep> onRequest(HttpRequest request) override
    {
        m_log->append(m_name + QStringLiteral(".request"));
        if (requestScript) {
            if (auto step = requestScript(request)) {
                co_return std::move(*step);
            }
        }
        co_return HttpStep::next(std::move(request));
    }

    QCoro::Task<HttpStep> onResponse(HttpResponse response) override
    {
        m_log->append(m_name + QStringLiteral(".response"));
        if (responseScript) {
            if (auto step = responseScript(response)) {
                co_return std::move(*step);
            }
        }
        co_return HttpStep::next(std::move(response));
    }

    QCoro::Task<HttpStep> onError(HttpError error) override
    {
        m_log->append(m_name + QStringLiteral(".error"));
        if (errorScript) {
            if (auto step = errorScript(error)) {
                co_return std::move(*step);
            }
        }
        co_return HttpStep::next(std::move(error));
    }

private:
    QString m_name;
    QStringList *m_log;
};

// Re-sends through the client after a 503, keeping its count in the request's extra map, the way a retry
// policy does.
class ResendOn503 : public kit::HttpInterceptor
{
public:
    ResendOn503(HttpClient *client, int limit) : m_client(client), m_limit(limit) { }

    // Each nested send enters this handler again with a count one higher, and the innermost
    // outcome is handed back through all the waiting levels. With a limit of 3 and constant 503
    // replies, counts 0, 1 and 2 are sent again and count 3 is passed on, which makes four sends
    // in all.
    QCoro::Task<HttpStep> onError(HttpError error) override
    {
        // A first send has no such key; the empty variant converts to 0, so nobody has to set the
        // count up.
        const int attempt = error.request().extra.value("attempt").toInt();
        // A failure that carries no status is passed on too, since an empty optional never equals
        // a number.
        if (error.statusCode() != 503 || attempt >= m_limit) {
            co_return HttpStep::next(std::move(error));
        }
        // Copying the whole request keeps its extra map and its cancel token, so a cancelled call
        // stays cancelled on the re-send.
        HttpRequest again = error.request();
        again.extra.insert("attempt", attempt + 1);
        // Once the try block is left normally or through the catch, exactly one of the two is set.
        // An exception of another type is not caught here and leaves the handler.
        std::optional<HttpResponse> response;
        std::optional<HttpError> newer;
        try {
            response = co_await m_client->send(again);
        } catch (HttpError &failure) {
            newer = std::move(failure);
        }
        if (newer) {
            co_return HttpStep::next(std::move(*newer));
        }
        co_return HttpStep::resolve(std::move(*response));
    }

private:
    // Not owned. The client must be alive whenever the handler runs, because the re-send goes
    // through it.
    HttpClient *m_client;
    int m_limit;
};

HttpResponse madeUpResponse(const HttpRequest &request, int status, const QString &from)
{
    HttpResponse response;
    response.statusCode = status;
    response.json = QJsonObject {{"from", from}};
    response.request = request;
    return response;
}

} // namespace

class TestHttpInterceptors : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    std::unique_ptr<HttpClient> m_client;
    QStringList m_log;
    QList<std::shared_ptr<ScriptedInterceptor>> m_interceptors;

    // Names count from 1 while the list counts from 0: m_interceptors[0] logs as i1. The client
    // must already exist, and the order of adding is the order the tests expect the handlers to
    // run in.
    void addInterceptors(int count)
    {
        for (int i = 1; i <= count; ++i) {
            auto interceptor = std::make_shared<ScriptedInterceptor>(QStringLiteral("i%1").arg(i), &m_log);
            m_interceptors.append(interceptor);
            m_client->addInterceptor(interceptor);
        }
    }

private slots:
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY(m_standIn->start());
        HttpClientOptions options;
        options.baseUrl = m_standIn->apiBaseUrl();
        options.receiveTimeout = 10s;
        options.extraCaCertificates = m_standIn->caCertificates();
        m_client = std::make_unique<HttpClient>(options);
        m_log.clear();
        m_interceptors.clear();
    }

    void cleanup()
    {
        // The client goes before the server, so no connection is cut under a client that is still
        // alive.
        m_interceptors.clear();
        m_client.reset();
        m_standIn.reset();
        // The client's network thread ends after the client; the last one must end before the process does.
        QTRY_COMPARE_WITH_TIMEOUT(liveNetworkManagerThreads(), 0, 15000);
    }

    // Response and error handlers run in the order of adding, like the request handlers, and not
    // in reverse. A 500 takes the error handlers in place of the response handlers.
    void handlersRunInOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("success") << 200
                                 << QStringList {"i1.request", "i2.request", "i3.request", "i1.response", "i2.response",
                                        "i3.response"};
        QTest::newRow("failure") << 500
                                 << QStringList {
                                        "i1.request", "i2.request", "i3.request", "i1.error", "i2.error", "i3.error"};
    }

    void handlersRunInOrder()
    {
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        m_standIn->on("GET", "/api/v1/x").status(status).json(QJsonObject {});
        addInterceptors(3);
        // Each request handler adds its mark to a header, so the server sees the order too.
        for (const auto &interceptor : m_interceptors) {
            // Returning nullopt sends the edited request on. The header grows from empty to +, ++
            // and +++, so the server's copy proves that all three edits reached the network.
            interceptor->requestScript = [](HttpRequest &request) -> std::optional<HttpStep> {
                request.setHeader("X-Trail", request.header("X-Trail") + "+");
                return std::nullopt;
            };
        }
        waitForTask(m_client->get("/x"));
        QCOMPARE(m_log, expected);
        QCOMPARE(m_standIn->lastRequest().header("X-Trail"), QByteArray("+++"));
    }

    // Every way a handler can end or divert the call: which handlers ran, whether the network was used,
    // and what the caller got.
    void resolveAndReject_data()
    {
        // The script name picks the handler that resolveAndReject sets up. A name ending in Follow
        // asks for the response or error handlers to run as well; without it the chain ends at
        // once.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("serverStatus");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<int>("requestsSent");
        QTest::addColumn<QString>("outcome"); // "response:<from>" or "error:<type>"

        QTest::newRow("request handler resolves")
            << "requestResolve" << 200 << QStringList {"i1.request"} << 0 << "response:i1";
        // The response handlers start from the first, so i1 sees the reply it made itself, and
        // i2.response runs though i2.request never did.
        QTest::newRow("request handler resolves, response handlers follow")
            << "requestResolveFollow" << 200 << QStringList {"i1.request", "i1.response", "i2.response"} << 0
            << "response:i1";
        QTest::newRow("request handler rejects")
            << "requestReject" << 200 << QStringList {"i1.request"} << 0 << "error:cancel";
        QTest::newRow("request handler rejects, error handlers follow")
            << "requestRejectFollow" << 200 << QStringList {"i1.request", "i1.error", "i2.error"} << 0
            << "error:cancel";
        QTest::newRow("response handler resolves, the rest are skipped")
            << "responseResolve" << 200 << QStringList {"i1.request", "i2.request", "i1.response"} << 1
            << "response:i1";
        QTest::newRow("response handler rejects a 2xx")
            << "responseReject" << 200 << QStringList {"i1.request", "i2.request", "i1.response"} << 1
            << "error:badResponse";
        QTest::newRow("error handler resolves a failure")
            << "errorResolve" << 500 << QStringList {"i1.request", "i2.request", "i1.error"} << 1 << "response:i1";
        QTest::newRow("error handler passes on, the next resolves")
            << "errorNextThenResolve" << 500 << QStringList {"i1.request", "i2.request", "i1.error", "i2.error"} << 1
            << "response:i2";
        // Rejecting and replacing differ in what follows: reject ends the chain after i1.error,
        // while next with a new error, as in the row below, still gives i2 its turn.
        QTest::newRow("error handler rejects, the rest are skipped")
            << "errorReject" << 500 << QStringList {"i1.request", "i2.request", "i1.error"} << 1 << "error:unknown";
        QTest::newRow("error handler replaces the error and passes it on")
            << "errorReplace" << 500 << QStringList {"i1.request", "i2.request", "i1.error", "i2.error"} << 1
            << "error:receiveTimeout";
    }

    void resolveAndReject()
    {
        QFETCH(QString, script);
        QFETCH(int, serverStatus);
        QFETCH(QStringList, expectedLog);
        QFETCH(int, requestsSent);
        QFETCH(QString, outcome);

        m_standIn->on("GET", "/api/v1/x").status(serverStatus).json(QJsonObject {{"from", "server"}});
        addInterceptors(2);
        auto &first = m_interceptors[0];
        auto &second = m_interceptors[1];
        const bool follow = script.endsWith("Follow");

        if (script.startsWith("requestResolve")) {
            first->requestScript = [follow](HttpRequest &request) -> std::optional<HttpStep> {
                return HttpStep::resolve(madeUpResponse(request, 200, "i1"), follow);
            };
        } else if (script.startsWith("requestReject")) {
            first->requestScript = [follow](HttpRequest &request) -> std::optional<HttpStep> {
                return HttpStep::reject(HttpError(HttpErrorType::cancel, "stopped", request), follow);
            };
        } else if (script == "responseResolve") {
            first->responseScript = [](HttpResponse &response) -> std::optional<HttpStep> {
                return HttpStep::resolve(madeUpResponse(response.request, 200, "i1"));
            };
        } else if (script == "responseReject") {
            first->responseScript = [](HttpResponse &response) -> std::optional<HttpStep> {
                return HttpStep::reject(HttpError(HttpErrorType::badResponse, "refused", response.request, response));
            };
        } else if (script == "errorResolve") {
            first->errorScript = [](HttpError &error) -> std::optional<HttpStep> {
                return HttpStep::resolve(madeUpResponse(error.request(), 200, "i1"));
            };
        } else if (script == "errorNextThenResolve") {
            second->errorScript = [](HttpError &error) -> std::optional<HttpStep> {
                return HttpStep::resolve(madeUpResponse(error.request(), 200, "i2"));
            };
        } else if (script == "errorReject") {
            first->errorScript = [](HttpError &error) -> std::optional<HttpStep> {
                return HttpStep::reject(HttpError(HttpErrorType::unknown, "nope", error.request()));
            };
        } else if (script == "errorReplace") {
            first->errorScript = [](HttpError &error) -> std::optional<HttpStep> {
                return HttpStep::next(HttpError(HttpErrorType::receiveTimeout, "replaced", error.request()));
            };
        }

        const auto result = waitForTask(m_client->get("/x"));
        QVERIFY(result.finished);
        QCOMPARE(m_log, expectedLog);
        QCOMPARE(m_standIn->requestCount(), requestsSent);
        if (outcome.startsWith("response:")) {
            QVERIFY(result.value);
            // The prefix is 9 characters long, so response:i2 leaves i2; error: below is 6 long.
            // The from value shows whether the caller got the made-up reply or the server's.
            QCOMPARE(result.value->json["from"].toString(), outcome.mid(9));
        } else {
            const auto error = result.errorAs<HttpError>();
            QVERIFY(error);
            QCOMPARE(httpErrorTypeName(error->type()), outcome.mid(6));
        }
    }

    // A re-send runs the whole chain again, request handlers included, and the extra map travels with it.
    void resendRunsWholeChainWithExtra()
    {
        // The route added last answers first, and only twice; after that this older one takes
        // over. The sends therefore get 503, 503 and 200.
        m_standIn->on("GET", "/api/v1/flaky").json(QJsonObject {{"ok", true}});
        m_standIn->on("GET", "/api/v1/flaky").status(503).json(QJsonObject {}).times(2);

        auto stamp = std::make_shared<ScriptedInterceptor>("stamp", &m_log);
        stamp->requestScript = [](HttpRequest &request) -> std::optional<HttpStep> {
            request.setHeader("X-Attempt", QByteArray::number(request.extra.value("attempt").toInt()));
            request.setHeader("X-Caller", request.extra.value("caller").toByteArray());
            return std::nullopt;
        };
        m_client->addInterceptor(stamp);
        m_client->addInterceptor(std::make_shared<ResendOn503>(m_client.get(), 3));

        HttpRequest request("GET", "/flaky");
        request.extra.insert("caller", "contacts");
        const auto result = waitForTask(m_client->send(request));
        QVERIFY(result.value);
        QCOMPARE(result.value->json["ok"].toBool(), true);
        // The reply carries the request of the last send, so its count is 2 although the caller's
        // own request never had one.
        QCOMPARE(result.value->request.extra.value("attempt").toInt(), 2);
        QCOMPARE(result.value->request.extra.value("caller").toString(), QStringLiteral("contacts"));

        const auto sent = m_standIn->requests();
        QCOMPARE(sent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].header("X-Attempt"), QByteArray::number(i));
            QCOMPARE(sent[i].header("X-Caller"), QByteArray("contacts"));
        }
        QCOMPARE(m_log.count("stamp.request"), 3);
    }

    // When the re-send fails too, the caller sees the newer failure, not the first one.
    void failedResendPassesNewerErrorOn()
    {
        m_standIn->on("GET", "/api/v1/flaky").status(404).json(QJsonObject {{"message", "gone"}});
        // This newer route is used up by the first send, so the re-send falls through to the 404.
        m_standIn->on("GET", "/api/v1/flaky").status(503).json(QJsonObject {}).times(1);
        m_client->addInterceptor(std::make_shared<ResendOn503>(m_client.get(), 3));

        const auto error = waitForTask(m_client->get("/flaky")).errorAs<HttpError>();
        QVERIFY(error);
        QCOMPARE(error->statusCode().value_or(0), 404);
        // The error belongs to the re-sent request, so the count is 1. A 404 is not sent again,
        // which leaves two requests at the server.
        QCOMPARE(error->request().extra.value("attempt").toInt(), 1);
        QCOMPARE(m_standIn->requestCount(), 2);
    }

    // An exception that is not an HttpError must reach the caller with its own type, not wrapped
    // in an HttpError.
    void foreignExceptionPropagatesUnchanged()
    {
        m_standIn->on("GET", "/api/v1/x").json(QJsonObject {});
        addInterceptors(1);
        m_interceptors[0]->responseScript
            = [](HttpResponse &) -> std::optional<HttpStep> { throw std::runtime_error("parser broke"); };
        const auto result = waitForTask(m_client->get("/x"));
        QVERIFY(result.error);
        QVERIFY(!result.errorAs<HttpError>());
        QVERIFY(result.errorAs<std::runtime_error>());
    }

    // The scripted interceptor is added before ResendOn503, so it cancels during the first 503 and
    // then passes the error on. The re-send uses a copy of the request whose token shares the
    // cancelled state, so it ends as cancel and never reaches the server, which keeps the request
    // count at 1.
    void cancelTokenStopsResends()
    {
        m_standIn->on("GET", "/api/v1/flaky").status(503).json(QJsonObject {});
        HttpRequest request("GET", "/flaky");
        // The user gives up between the failure and the re-send.
        addInterceptors(1);
        m_interceptors[0]->errorScript = [token = request.cancelToken](HttpError &) mutable -> std::optional<HttpStep> {
            token.cancel();
            return std::nullopt;
        };
        m_client->addInterceptor(std::make_shared<ResendOn503>(m_client.get(), 3));
        const auto error = waitForTask(m_client->send(request)).errorAs<HttpError>();
        QVERIFY(error);
        QCOMPARE(error->type(), HttpErrorType::cancel);
        QCOMPARE(m_standIn->requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpInterceptors)
#include "tst_http_interceptors.moc"
