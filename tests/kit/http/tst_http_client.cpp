#include <QTest>
#include <QJsonValue>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "kit/http/http_client.h"
#include "support/platform_standin.h"
#include "support/standin_silent_server.h"
#include "support/standin_wait.h"

using namespace std::chrono_literals;
using kit::HttpClient;
using kit::HttpClientOptions;
using kit::HttpError;
using kit::HttpErrorType;
using kit::HttpRequest;
using kit::HttpResponse;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRoute;
using tervanis::testsupport::waitForTask;

// Lets the enum be a column type in the data tables and be read back with QFETCH. The macro
// belongs at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(HttpErrorType)

namespace {

HttpClientOptions optionsFor(const PlatformStandIn &standIn)
{
    HttpClientOptions options;
    options.baseUrl = standIn.apiBaseUrl();
    options.connectTimeout = 5s;
    options.receiveTimeout = 10s;
    options.headers = {{"Accept", "application/json"}};
    options.extraCaCertificates = standIn.caCertificates();
    return options;
}

// Builds data that can be recomputed for comparison: the same size gives the same bytes. Byte i is
// 'a' + (i * 7) % 26, so the data starts a, h, o, v, c (4 * 7 = 28, 28 % 26 = 2). As 7 and 26
// share no factor, the sequence runs through all 26 letters before it repeats, and a lost or
// misplaced piece shows up unless it is displaced by a multiple of 26.
QByteArray patternBytes(qsizetype size)
{
    // Skipping initialisation is fine only because the loop writes every byte; a size of 0 gives
    // an empty array.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        data[i] = char('a' + (i * 7) % 26);
    }
    return data;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;

private slots:
    // Qt Test calls this before each test function and again for each data row, so routes and
    // request counts never carry over from one row to the next. If the server cannot start, the
    // test function itself is not run.
    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
    }

    // Also runs after a failed check. By then the test function has returned and its local client
    // is gone, so the server is destroyed last.
    void cleanup() { m_standIn.reset(); }

    // Every failure must arrive as its own type: callers retry time-outs and connection errors but not
    // cancellations, certificate failures or answers the server gave.
    void errorTypes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<HttpErrorType>("type");
        // 0 means that the error carries no HTTP status; the check reads the code with
        // value_or(0).
        QTest::addColumn<int>("status");

        QTest::newRow("refused connection") << "refused" << HttpErrorType::connectionError << 0;
        QTest::newRow("tls handshake never completes") << "silent" << HttpErrorType::connectTimeout << 0;
        QTest::newRow("answer never comes") << "stall" << HttpErrorType::receiveTimeout << 0;
        QTest::newRow("answer to a JSON post never comes") << "stallPost" << HttpErrorType::receiveTimeout << 0;
        QTest::newRow("answer to a multipart post never comes")
            << "stallMultipart" << HttpErrorType::receiveTimeout << 0;
        QTest::newRow("upload stalls") << "uploadStalls" << HttpErrorType::sendTimeout << 0;
        QTest::newRow("connection dropped before answer") << "drop" << HttpErrorType::connectionError << 0;
        QTest::newRow("connection dropped mid body") << "dropMidBody" << HttpErrorType::connectionError << 0;
        QTest::newRow("cancelled while waiting") << "cancel" << HttpErrorType::cancel << 0;
        QTest::newRow("cancelled before sending") << "cancelEarly" << HttpErrorType::cancel << 0;
        QTest::newRow("400") << "status" << HttpErrorType::badResponse << 400;
        QTest::newRow("401") << "status" << HttpErrorType::badResponse << 401;
        QTest::newRow("404") << "status" << HttpErrorType::badResponse << 404;
        QTest::newRow("422") << "status" << HttpErrorType::badResponse << 422;
        QTest::newRow("500") << "status" << HttpErrorType::badResponse << 500;
        QTest::newRow("503") << "status" << HttpErrorType::badResponse << 503;
        QTest::newRow("certificate from an unknown authority") << "unknownCa" << HttpErrorType::badCertificate << 0;
        QTest::newRow("certificate for another host") << "wrongHost" << HttpErrorType::badCertificate << 0;
        // An answer did arrive here, so the error keeps status 200 although its type is not
        // badResponse.
        QTest::newRow("200 that is not JSON") << "notJson" << HttpErrorType::unknown << 200;
    }

    // Each branch prepares one way to fail by changing the options, the request or a route; the
    // send and the checks after the branches are shared. A new scenario needs a row above and a
    // branch here, otherwise it would run as a plain GET to a route that was never registered.
    void errorTypes()
    {
        QFETCH(QString, scenario);
        QFETCH(HttpErrorType, type);
        QFETCH(int, status);

        auto options = optionsFor(*m_standIn);
        HttpRequest request("GET", "/thing");
        // Constructed for every row but started only by the two that need it. Like otherStandIn,
        // it is declared before the client and so is destroyed after it.
        tervanis::testsupport::SilentServer silent;
        std::unique_ptr<PlatformStandIn> otherStandIn;

        if (scenario == "refused") {
            options.baseUrl
                = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(tervanis::testsupport::closedLocalPort()));
        } else if (scenario == "silent") {
            // The TCP connection opens but the TLS handshake gets no reply. The expected
            // connectTimeout therefore shows that the connect limit covers the handshake as well
            // as the TCP connection.
            QVERIFY(silent.start());
            options.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(silent.serverPort()));
            options.connectTimeout = 60s; // beyond the wait below: only the request's own time-out can end it
            request.connectTimeout = 300ms;
        } else if (scenario == "stall") {
            // The route would answer successfully after 5 s. If the 300 ms limit were ignored, the
            // task would end with a value and the check for an HttpError would fail.
            m_standIn->on("GET", "/api/v1/thing").json(QJsonObject {}).delay(5s);
            request.receiveTimeout = 300ms;
        } else if (scenario == "stallPost" || scenario == "stallMultipart") {
            m_standIn->on("POST", "/api/v1/thing").json(QJsonObject {}).delay(5s);
            request.method = "POST";
            if (scenario == "stallPost") {
                request.setJson(QJsonObject {{"a", 1}});
            } else {
                // The body is sizeable but is read by the server, so the upload completes and the
                // limit that fires must be the receive one, not the send one.
                request.setMultipart(kit::HttpMultipart().addBytes("file", patternBytes(200000), "a.bin"));
            }
            request.receiveTimeout = 300ms;
        } else if (scenario == "uploadStalls") {
            // Plain TCP that is never read: once the socket buffers are full the upload stops moving.
            QVERIFY(silent.start());
            options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(silent.serverPort()));
            request.method = "PUT";
            // 64 MiB is 67,108,864 bytes, chosen to be far more than the socket buffers on both
            // ends hold. A small body could vanish into them entirely and the upload would look
            // finished.
            request.setBytes(QByteArray(64 * 1024 * 1024, 'x'));
            request.sendTimeout = 500ms;
            // Longer than the 15 s wait below, so a receive time-out cannot end the request in
            // place of the send time-out under test.
            request.receiveTimeout = 60s;
        } else if (scenario == "drop") {
            m_standIn->on("GET", "/api/v1/thing").drop();
        } else if (scenario == "dropMidBody") {
            // The answer has already begun when the connection goes. The row still expects status
            // 0, so a broken answer must be reported as a connection error without a status code.
            m_standIn->on("GET", "/api/v1/thing").bytes(patternBytes(4096)).drop(StandInRoute::Drop::midBody);
        } else if (scenario == "cancel") {
            m_standIn->on("GET", "/api/v1/thing").json(QJsonObject {}).delay(5s);
            // Copies of a token share their state: cancelling this copy cancels the request that
            // is sent later. Cancelling from requestReceived, not after a fixed delay, makes sure
            // the request is already at the server. The lambda is mutable because a captured copy
            // is otherwise const.
            auto token = request.cancelToken;
            connect(m_standIn.get(), &PlatformStandIn::requestReceived, this, [token]() mutable { token.cancel(); });
        } else if (scenario == "cancelEarly") {
            // The token is already cancelled when send() is called; the request count checked at
            // the end shows that nothing went out.
            request.cancelToken.cancel();
        } else if (scenario == "status") {
            m_standIn->on("GET", "/api/v1/thing").status(status).json(QJsonObject {{"message", "nope"}});
        } else if (scenario == "unknownCa" || scenario == "wrongHost") {
            // Only the base URL moves to the second server. The trusted CAs in options remain
            // those taken from m_standIn, and the certificate variant decides why the handshake is
            // refused.
            PlatformStandIn::Options standInOptions;
            standInOptions.certificate = scenario == "unknownCa" ? PlatformStandIn::Certificate::unknownAuthority
                                                                 : PlatformStandIn::Certificate::wrongHost;
            otherStandIn = std::make_unique<PlatformStandIn>(standInOptions);
            QVERIFY(otherStandIn->start());
            otherStandIn->on("GET", "/api/v1/thing").json(QJsonObject {});
            options.baseUrl = otherStandIn->apiBaseUrl();
        } else if (scenario == "notJson") {
            // The request keeps its default response type, which parses the body as JSON, so a
            // successful status with this body still has to end in an error.
            m_standIn->on("GET", "/api/v1/thing").bytes("<html>", "text/html");
        }

        // Constructed only now because the branches above edit options, and the client is built
        // from their final state.
        HttpClient client(options);
        // Without its time-out or cancellation each stalled case would end later than this wait, or with an
        // answer instead of an error, so the checks below need no clock (a loaded machine cannot fail them).
        const auto outcome = waitForTask(client.send(request), 15000);
        QVERIFY(outcome.finished);
        const auto error = outcome.errorAs<HttpError>();
        QVERIFY2(error, "expected an HttpError");
        // Compares names instead of enum values so that a mismatch prints both types in readable
        // form.
        QCOMPARE(httpErrorTypeName(error->type()), httpErrorTypeName(type));
        QCOMPARE(error->statusCode().value_or(0), status);
        QVERIFY(!error->message().isEmpty());
        // The error keeps the path as the caller gave it, without the /api/v1 prefix from the base
        // URL.
        QCOMPARE(error->request().path, QStringLiteral("/thing"));
        // Rows with status 0 have no status to go with a response, so response() is dereferenced
        // only when the server's answer was received.
        if (status > 0) {
            QCOMPARE(error->response()->request.path, QStringLiteral("/thing"));
        }
        // The body of an error answer is parsed too, so callers can read the server's message. The
        // 200 row is left out because its body is not JSON.
        if (status >= 400) {
            QCOMPARE(error->response()->json.toObject().value("message").toString(), QStringLiteral("nope"));
        }
        // These cases must stop before any HTTP request is sent. For the certificate rows the
        // count that matters is otherStandIn's, since the client never points at m_standIn.
        if (scenario == "cancelEarly" || scenario == "unknownCa" || scenario == "wrongHost") {
            QCOMPARE(m_standIn->requestCount(), 0);
            if (otherStandIn) {
                QCOMPARE(otherStandIn->requestCount(), 0);
            }
        }
    }

    // The receive time-out measures silence, not the length of the whole answer.
    void receiveTimeoutIsInactivity()
    {
        // Six pieces 150 ms apart have five gaps, at least 750 ms in total. That is over the 500
        // ms limit set below, while no single gap comes near it. A limit on the whole answer would
        // fail here.
        m_standIn->on("GET", "/api/v1/slow").bytes(patternBytes(6000)).trickle(6, 150ms);
        HttpClient client(optionsFor(*m_standIn));
        HttpRequest request("GET", "/slow");
        // The pattern is not valid JSON, so the default response type would turn this answer into
        // an error.
        request.responseType = kit::HttpResponseType::bytes;
        request.receiveTimeout = 500ms;
        const auto outcome = waitForTask(client.send(request));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->bytes, patternBytes(6000));
    }

    void clientTimeoutAppliesWhenRequestHasNone()
    {
        m_standIn->on("GET", "/api/v1/stall").json(QJsonObject {}).delay(5s);
        auto options = optionsFor(*m_standIn);
        // The request sets no limit, so this one has to apply. With the 10 s from optionsFor the
        // answer would arrive after 5 s and there would be no error.
        options.receiveTimeout = 300ms;
        HttpClient client(options);
        const auto outcome = waitForTask(client.get("/stall"));
        const auto error = outcome.errorAs<HttpError>();
        QVERIFY(error);
        QCOMPARE(error->type(), HttpErrorType::receiveTimeout);
    }

    void jsonRequestCarriesHeadersQueryAndBody()
    {
        // Echoes the decoded path parameter and the parsed body, with status 201 so that the test
        // also sees a success code other than 200 passed through.
        m_standIn->on("POST", "/api/v1/items/:id").handler([](const auto &request) {
            return tervanis::testsupport::StandInResponse::json(
                QJsonObject {{"id", request.params.value("id")}, {"echo", request.json()}}, 201);
        });
        auto options = optionsFor(*m_standIn);
        options.headers.emplaceBack("X-Default", "client");
        options.headers.emplaceBack("X-Overridden", "client");
        HttpClient client(options);

        // The escaped slash must travel unchanged. The server then matches one segment and decodes
        // it to "a/b". If the client decoded it, the path would have an extra segment and miss the
        // route; if it escaped it again, the id would come back as "a%2Fb".
        HttpRequest request("POST", "/items/a%2Fb");
        // Covers what a query encoder can lose: a repeated key, the order of pairs, an empty
        // value, non-ASCII text, and a value containing separators. Left unescaped, "x+y&z=w"
        // would split into a = "x+y" and an extra pair z = "w", and the plus could be read as a
        // space.
        request.query = {{"z", "1"}, {"a", "x+y&z=w"}, {"z", "2"}, {"empty", ""}, {"ñ", "é ü"}};
        // Differs in case from the client's default header on purpose: header names match
        // regardless of case, and the request's value must replace the client's.
        request.setHeader("x-overridden", "request");
        request.setJson(QJsonObject {{"name", "Ana"}, {"n", 3}});
        const auto outcome = waitForTask(client.send(request));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->statusCode, 201);
        QCOMPARE(outcome.value->json["id"].toString(), QStringLiteral("a/b"));
        QCOMPARE(outcome.value->json["echo"]["name"].toString(), QStringLiteral("Ana"));

        const auto received = m_standIn->lastRequest();
        QCOMPARE(received.method, QByteArray("POST"));
        const QList<QPair<QString, QString>> expectedQuery
            = {{"z", "1"}, {"a", "x+y&z=w"}, {"z", "2"}, {"empty", ""}, {"ñ", "é ü"}};
        // List comparison depends on order, so both z entries must arrive, with a between them.
        QCOMPARE(received.query, expectedQuery);
        QCOMPARE(received.header("Accept"), QByteArray("application/json"));
        // The test never sets this header; it comes from setJson().
        QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(received.header("X-Default"), QByteArray("client"));
        QCOMPARE(received.header("X-Overridden"), QByteArray("request"));
        QCOMPARE(received.json()["n"].toInt(), 3);
    }

    void responseBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("json");

        QTest::newRow("object") << QByteArray(R"({"a":1})") << QJsonValue(QJsonObject {{"a", 1}});
        QTest::newRow("list") << QByteArray("[1,2]") << QJsonValue(QJsonArray {1, 2});
        QTest::newRow("bare string") << QByteArray(R"("hola")") << QJsonValue("hola");
        QTest::newRow("bare number") << QByteArray("42") << QJsonValue(42);
        QTest::newRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
        // An empty body succeeds with an undefined value, which callers can tell apart from the
        // literal null in the row above.
        QTest::newRow("empty body") << QByteArray() << QJsonValue(QJsonValue::Undefined);
    }

    void responseBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, json);
        m_standIn->on("GET", "/api/v1/body").bytes(body, "application/json");
        HttpClient client(optionsFor(*m_standIn));
        const auto outcome = waitForTask(client.get("/body"));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->json, json);
        // The raw body stays available beside the parsed value, even when parsing succeeds.
        QCOMPARE(outcome.value->bytes, body);
        QCOMPARE(outcome.value->header("content-type"), QByteArray("application/json"));
    }

    void absoluteUrlIgnoresBase()
    {
        m_standIn->on("GET", "/elsewhere").json(QJsonObject {{"ok", true}});
        auto options = optionsFor(*m_standIn);
        options.baseUrl = QUrl("https://127.0.0.1:1/api/v1");
        HttpClient client(options);
        const auto outcome = waitForTask(client.get(m_standIn->baseUrl().toString() + "/elsewhere"));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->json["ok"].toBool(), true);
    }

    void multipartStreamsFilesAndReportsUploadProgress()
    {
        QTemporaryDir dir;
        // 3 * 1024 * 1024 + 17 is 3,145,745 bytes. Being odd, it is not a multiple of any even
        // block size, so reading the file in such blocks ends with a partial one that must not be
        // dropped or padded.
        const QByteArray content = patternBytes(3 * 1024 * 1024 + 17);
        const QString path = dir.filePath("contacts.csv");
        {
            // The inner scope closes the file, which flushes it to disk before the client reads it
            // by path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        m_standIn->on("POST", "/api/v1/import").json(QJsonObject {{"imported", 3}});
        HttpClient client(optionsFor(*m_standIn));

        HttpRequest request("POST", "/import");
        kit::HttpMultipart form;
        form.addField("name", "Lista \"Q1\"");
        // No file name is given, so the part is expected to take the last component of the path,
        // "contacts.csv".
        form.addFile("file", path, {}, "text/csv");
        form.addBytes("note", "hola", "note.txt", "text/plain");
        request.setMultipart(form);
        QList<QPair<qint64, qint64>> progress;
        request.onSendProgress = [&progress](qint64 sent, qint64 total) { progress.append({sent, total}); };

        const auto outcome = waitForTask(client.send(request));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->json["imported"].toInt(), 3);

        const auto parts = m_standIn->lastRequest().multipartParts();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].name, QStringLiteral("name"));
        QCOMPARE(parts[0].data, QString("Lista \"Q1\"").toUtf8());
        QCOMPARE(parts[1].name, QStringLiteral("file"));
        QCOMPARE(parts[1].fileName, QStringLiteral("contacts.csv"));
        QCOMPARE(parts[1].contentType, QByteArray("text/csv"));
        QVERIFY(parts[1].data == content);
        QCOMPARE(parts[2].fileName, QStringLiteral("note.txt"));
        QCOMPARE(parts[2].data, QByteArray("hola"));

        // One report at the end would not count as progress, so at least two are required. The
        // total covers the whole multipart body, including part headers and boundaries, and is
        // therefore larger than the file alone. The last report must have sent equal to total.
        QVERIFY(progress.size() >= 2);
        QVERIFY(progress.last().second > content.size());
        QCOMPARE(progress.last().first, progress.last().second);
    }

    // The unreadable file is reported through the task as an HttpError, like other failures, and
    // the server must not see a partial upload.
    void missingUploadFileFailsBeforeSending()
    {
        HttpClient client(optionsFor(*m_standIn));
        HttpRequest request("POST", "/import");
        request.setMultipart(kit::HttpMultipart().addFile("file", "/nonexistent/file.csv"));
        const auto error = waitForTask(client.send(request)).errorAs<HttpError>();
        QVERIFY(error);
        QCOMPARE(error->type(), HttpErrorType::unknown);
        QCOMPARE(m_standIn->requestCount(), 0);
    }

    void bytesWithDownloadProgress()
    {
        const QByteArray data = patternBytes(2 * 1024 * 1024);
        // Sending the body in spaced pieces keeps it from arriving in one go, so that several
        // progress reports can be expected.
        m_standIn->on("GET", "/api/v1/recording").bytes(data, "audio/wav").trickle(4, 150ms);
        HttpClient client(optionsFor(*m_standIn));
        HttpRequest request("GET", "/recording");
        request.responseType = kit::HttpResponseType::bytes;
        QList<QPair<qint64, qint64>> progress;
        request.onReceiveProgress = [&progress](qint64 received, qint64 total) { progress.append({received, total}); };

        const auto outcome = waitForTask(client.send(request));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->bytes == data);
        QVERIFY(outcome.value->json.isUndefined());
        QVERIFY(progress.size() >= 3);
        // The final report must have received equal to total, here 2 * 1024 * 1024 = 2,097,152 for
        // both.
        QCOMPARE(progress.last(), qMakePair(qint64(data.size()), qint64(data.size())));
        // Two reports may show the same count, but it must never go backwards.
        for (qsizetype i = 1; i < progress.size(); ++i) {
            QVERIFY(progress[i].first >= progress[i - 1].first);
        }
    }

    void downloadToFile()
    {
        QTemporaryDir dir;
        const QByteArray data = patternBytes(512 * 1024);
        m_standIn->on("GET", "/api/v1/file").bytes(data);
        HttpClient client(optionsFor(*m_standIn));
        const QString target = dir.filePath("saved.bin");
        const auto outcome = waitForTask(client.download(HttpRequest("GET", "/file"), target));
        QVERIFY(outcome.value);
        // The body goes to the file and is not also kept in the response.
        QVERIFY(outcome.value->bytes.isEmpty());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == data);
        // The finished file must be the only one in the directory, so a temporary file used on the
        // way must be gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"saved.bin"});
    }

    // A failed download leaves nothing under the final name (and no temporary file behind), so a later
    // reader never mistakes a fragment for the whole file.
    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<HttpErrorType>("type");
        QTest::newRow("404") << "404" << HttpErrorType::badResponse;
        QTest::newRow("connection dropped mid body") << "midBody" << HttpErrorType::connectionError;
        QTest::newRow("cancelled mid body") << "cancel" << HttpErrorType::cancel;
        QTest::newRow("receive time-out mid body") << "timeout" << HttpErrorType::receiveTimeout;
    }

    void failedDownloadLeavesNoFile()
    {
        QFETCH(QString, scenario);
        QFETCH(HttpErrorType, type);
        QTemporaryDir dir;
        const QByteArray data = patternBytes(256 * 1024);
        // A reference to the registered route, so the branches below can still change it; this has
        // to happen before the download is started.
        auto &route = m_standIn->on("GET", "/api/v1/file").bytes(data);
        HttpRequest request("GET", "/file");
        if (scenario == "404") {
            // The 404 keeps its 256 KiB body, which must not be saved as if it were the requested
            // file.
            route.status(404);
        } else if (scenario == "midBody") {
            route.drop(StandInRoute::Drop::midBody);
        } else if (scenario == "cancel") {
            route.trickle(4, 300ms);
            auto token = request.cancelToken;
            request.onReceiveProgress = [token](qint64 received, qint64) mutable {
                // Waits for actual data, so a report of zero bytes cannot cancel early and the
                // cancellation falls in the middle of the body.
                if (received > 0) {
                    token.cancel();
                }
            };
        } else if (scenario == "timeout") {
            // Two pieces 2 s apart leave a silence well above the 300 ms limit once the transfer
            // has started.
            route.trickle(2, 2s);
            request.receiveTimeout = 300ms;
        }
        HttpClient client(optionsFor(*m_standIn));
        const QString target = dir.filePath("saved.bin");
        const auto error = waitForTask(client.download(request, target)).errorAs<HttpError>();
        QVERIFY(error);
        QCOMPARE(httpErrorTypeName(error->type()), httpErrorTypeName(type));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // A client closed while its request is out (at shutdown) ends that request at once, as cancelled: no answer
    // could reach the caller any more, and it must not wait forever. A download leaves no file behind.
    void closingTheClientEndsItsRequests_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("request") << false;
        QTest::newRow("download") << true;
    }

    void closingTheClientEndsItsRequests()
    {
        QFETCH(bool, download);
        QTemporaryDir dir;
        // Later than the wait below, so a request left waiting cannot pass.
        m_standIn->on("GET", "/api/v1/file").delay(60s).bytes(patternBytes(1024));
        auto client = std::make_unique<HttpClient>(optionsFor(*m_standIn));
        const QString target = dir.filePath("saved.bin");
        auto task = download ? client->download(HttpRequest("GET", "/file"), target) : client->get("/file");
        // Without this wait the client could be destroyed before its request had reached the
        // server, and the test would not cover a request that is out.
        QTRY_COMPARE(m_standIn->requestCount(), 1);
        client.reset();
        // The task outlives the client that made it and must still deliver its result.
        const auto outcome = waitForTask(std::move(task));
        QVERIFY2(outcome.finished, "the request never ended");
        const auto error = outcome.errorAs<HttpError>();
        QVERIFY(error);
        QCOMPARE(httpErrorTypeName(error->type()), httpErrorTypeName(HttpErrorType::cancel));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void helpersUseTheirMethod_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("get") << QByteArray("GET");
        QTest::newRow("post") << QByteArray("POST");
        QTest::newRow("put") << QByteArray("PUT");
        QTest::newRow("patch") << QByteArray("PATCH");
        QTest::newRow("delete") << QByteArray("DELETE");
    }

    void helpersUseTheirMethod()
    {
        QFETCH(QByteArray, method);
        m_standIn->on(method, "/api/v1/r").json(QJsonObject {{"ok", true}});
        HttpClient client(optionsFor(*m_standIn));
        const QJsonObject body {{"k", "v"}};
        // Anything that is not one of the four named methods falls through to deleteResource, so a
        // new row in the table needs its own branch here.
        auto task = method == "GET" ? client.get("/r")
            : method == "POST"      ? client.post("/r", body)
            : method == "PUT"       ? client.put("/r", body)
            : method == "PATCH"     ? client.patch("/r", body)
                                    : client.deleteResource("/r");
        const auto outcome = waitForTask(std::move(task));
        QVERIFY(outcome.value);
        QCOMPARE(m_standIn->lastRequest().method, method);
        // GET and DELETE are called without a body, and the server then sees undefined JSON, not
        // null or an empty object.
        const bool hasBody = method != "GET" && method != "DELETE";
        QCOMPARE(m_standIn->lastRequest().json(), hasBody ? QJsonValue(body) : QJsonValue(QJsonValue::Undefined));
    }

    // The bearer token travels in a header, so a redirect may be followed only within the same origin.
    void redirectsStayOnTheSameOrigin_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("same origin is followed") << true;
        QTest::newRow("other origin is not followed") << false;
    }

    void redirectsStayOnTheSameOrigin()
    {
        QFETCH(bool, sameOrigin);
        PlatformStandIn other;
        QVERIFY(other.start());
        // Both servers serve the same target path with different content, so the answer itself
        // tells which one was reached.
        other.on("GET", "/api/v1/target").json(QJsonObject {{"at", "other"}});
        m_standIn->on("GET", "/api/v1/target").json(QJsonObject {{"at", "same"}});
        const PlatformStandIn &target = sameOrigin ? *m_standIn : other;
        m_standIn->on("GET", "/api/v1/moved")
            .status(302)
            .header("Location", (target.apiBaseUrl().toString() + "/target").toUtf8())
            .bytes({}, "text/plain");
        HttpClient client(optionsFor(*m_standIn));
        HttpRequest request("GET", "/moved");
        // Stands for the token that must not leave the origin.
        request.setHeader("Authorization", "Bearer secret");
        const auto outcome = waitForTask(client.send(request));
        if (sameOrigin) {
            QVERIFY(outcome.value);
            QCOMPARE(outcome.value->json["at"].toString(), QStringLiteral("same"));
        } else {
            const auto error = outcome.errorAs<HttpError>();
            QVERIFY(error);
            // A redirect that is not followed ends as an error, so the caller never mistakes the
            // 302 for a result. The zero count on the other server shows that the header was not
            // sent there.
            QCOMPARE(error->type(), HttpErrorType::unknown);
            QCOMPARE(other.requestCount(), 0);
        }
    }

    // Clients share their TLS set-up when they trust the same CAs, and only then: one made without the
    // stand-in's CA between two made with it is refused, and the third is trusted again.
    void eachClientTrustsItsOwnCas()
    {
        m_standIn->on("GET", "/api/v1/thing").json(QJsonObject {{"ok", true}});
        // The order matters: the first two rounds show that trust does not leak to a client
        // without the CA, the last that the refused client has not spoiled the set-up for later
        // ones.
        for (const bool withCa : {true, false, true}) {
            auto options = optionsFor(*m_standIn);
            if (!withCa) {
                options.extraCaCertificates.clear();
            }
            HttpClient client(options);
            const auto result = waitForTask(client.get(QStringLiteral("/thing")));
            const auto error = result.errorAs<HttpError>();
            if (withCa) {
                // If the wait ran out there is neither a value nor an error, so the message is
                // read only when an error exists.
                QVERIFY2(result.value, qPrintable(error ? error->message() : QString()));
                QCOMPARE(result.value->json.toObject().value("ok"), QJsonValue(true));
            } else {
                QVERIFY(error);
                QCOMPARE(error->type(), HttpErrorType::badCertificate);
            }
        }
    }

    void extraCaFileIsLoaded()
    {
        const auto certificates = HttpClientOptions::loadCaFile(m_standIn->caFile());
        QCOMPARE(certificates.size(), 1);
        // A file that cannot be read gives an empty list, not a failure, so callers that need the
        // CA must check for emptiness themselves.
        QVERIFY(HttpClientOptions::loadCaFile("/nonexistent/ca.pem").isEmpty());
        QVERIFY(HttpClientOptions::loadCaFile({}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
