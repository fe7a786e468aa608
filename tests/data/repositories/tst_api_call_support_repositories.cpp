#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "data/repositories/api_call_recordings_repository.h"
#include "data/repositories/api_callback_repository.h"
#include "data/repositories/api_crm_repository.h"
#include "data/repositories/api_directory_repository.h"
#include "data/repositories/api_queue_repository.h"
#include "data/repositories/api_recents_repository.h"
#include "data/repositories/api_recording_repository.h"
#include "data/repositories/api_voicemail_repository.h"
#include "data/repositories/api_wrapup_repository.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"
#include "support/network_threads.h"
#include "support/platform_demo.h"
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

// Keeps a top-level list as a list. Text that is not valid JSON becomes an empty object.
QJsonValue parse(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Makes two bodies comparable as text. QJsonObject keeps its keys sorted, so the key order in a
// table row does not matter, and a mismatch prints both bodies in full.
QString compact(const QJsonValue &value)
{
    return value.isObject() ? QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact))
                            : QString();
}

// Joins the parameters in the order the request holds them, without escaping them again. A row
// that expects a query must therefore list its parameters in that same order.
QString queryText(const StandInRequest &request)
{
    QStringList pairs;
    for (const auto &[key, value] : request.query) {
        pairs << key + '=' + value;
    }
    return pairs.join('&');
}

// Lets a table cell describe a whole answer: "calls/callbacks.json" serves that fixture, an empty
// cell gives a 204 without a body, and other text is sent as inline JSON. Tests with a local
// variable also named answer must call this as ::answer.
void answer(StandInRoute &route, const QString &answer)
{
    if (answer.endsWith(".json")) {
        route.fixture(answer);
    } else if (answer.isEmpty()) {
        route.status(204);
    } else {
        route.json(parse(answer));
    }
}

// The stand-in, a client pointed at it, and the repositories around a call on that client.
struct Calls
{
    // Members are destroyed in reverse order, so the server, declared first, outlives the client
    // and the repositories.
    PlatformStandIn standIn;
    // One client is shared by the repositories below, and each of them is built with this pointer.
    std::shared_ptr<kit::HttpClient> client;
    // The repository pointers stay null until start() has succeeded.
    std::unique_ptr<ApiCallbackRepository> callbacks;
    std::unique_ptr<ApiWrapUpRepository> wrapUp;
    std::unique_ptr<ApiRecordingRepository> recording;
    std::unique_ptr<ApiVoicemailRepository> voicemail;
    std::unique_ptr<ApiCallRecordingsRepository> recordings;

    bool start()
    {
        // Returning here leaves the application settings untouched.
        if (!standIn.start()) {
            return false;
        }
        // Works on a copy of the current settings, so values other than the address and the CA
        // file stay as they were.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        client = std::make_shared<kit::HttpClient>(apiClientOptions());
        callbacks = std::make_unique<ApiCallbackRepository>(client);
        wrapUp = std::make_unique<ApiWrapUpRepository>(client);
        recording = std::make_unique<ApiRecordingRepository>(client);
        voicemail = std::make_unique<ApiVoicemailRepository>(client);
        recordings = std::make_unique<ApiCallRecordingsRepository>(client);
        return true;
    }
    // The settings are global to the process. Resetting them in the destructor also covers a test
    // that leaves early, since a failed QVERIFY or QCOMPARE simply returns from the function.
    ~Calls() { AppEnv::resetSettings(); }
};

// Runs one named operation and throws away its result.
QCoro::Task<bool> run(Calls *calls, QString operation)
{
    // The name is taken by value, so the coroutine keeps its own copy across suspensions. Calls is
    // only a bare pointer and must live until the task ends; the tests hold it as a local and wait
    // for the task.
    if (operation == "callbacks.list") {
        co_await calls->callbacks->list();
    } else if (operation == "callbacks.create") {
        co_await calls->callbacks->create(
            "Ana Demo", "1001", "Carla Méndez", "+525598765432", QString("2024-03-15T17:00:00Z"));
    } else if (operation == "callbacks.create as soon as possible") {
        // No time at all, as opposed to the present but empty text in the next branch. The table
        // expects neither of them to send scheduled_at.
        co_await calls->callbacks->create("", "1001", "", "+525598765432", std::nullopt);
    } else if (operation == "callbacks.create empty time") {
        co_await calls->callbacks->create("Ana Demo", "1001", "", "+525598765432", QString());
    } else if (operation == "callbacks.cancel") {
        // The slash in this id is deliberate: it shows up in the expected path of the table.
        co_await calls->callbacks->cancel("cb/1");
    } else if (operation == "wrapUp.dispositions") {
        co_await calls->wrapUp->dispositions();
    } else if (operation == "wrapUp.applyDisposition") {
        co_await calls->wrapUp->applyDisposition("1710513100.102", "resolved", "Cliente satisfecho");
    } else if (operation == "wrapUp.applyDisposition without notes") {
        co_await calls->wrapUp->applyDisposition("1710513100.102", "resolved");
    } else if (operation == "wrapUp.addNote") {
        co_await calls->wrapUp->addNote("42", "Pidió factura");
    } else if (operation == "wrapUp.latestCdrId") {
        co_await calls->wrapUp->latestCdrId("ext-demo-1001");
    } else if (operation == "recording.start") {
        co_await calls->recording->start("1001");
    } else if (operation == "recording.stop") {
        co_await calls->recording->stop("1001");
    } else if (operation == "voicemail.listMessages") {
        co_await calls->voicemail->listMessages("ext-demo-1001");
    } else if (operation == "voicemail.markRead") {
        // The space makes this id one that has to be escaped in the URL.
        co_await calls->voicemail->markRead("vm 1");
    } else if (operation == "voicemail.deleteMessage") {
        co_await calls->voicemail->deleteMessage("vm-1");
    } else if (operation == "voicemail.fetchAudio") {
        co_await calls->voicemail->fetchAudio("vm-1");
    } else if (operation == "recordings.forCall") {
        co_await calls->recordings->forCall("1710513000.101");
    } else if (operation == "recordings.fetchAudio") {
        co_await calls->recordings->fetchAudio("rec-1");
    } else if (operation == "recordings.analysisFor") {
        co_await calls->recordings->analysisFor("rec-1");
    } else {
        // Ends the whole process, so a mistyped name in a table cannot pass as an operation that
        // ran.
        qFatal("unknown operation");
    }
    // Reached only when the chosen operation did not throw; an exception becomes the outcome's
    // error instead.
    co_return true;
}

// A task without a result, as one that waitForTask can wait for.
QCoro::Task<bool> done(QCoro::Task<> task)
{
    // An exception from the inner task passes through here into the outcome's error.
    co_await std::move(task);
    co_return true;
}

} // namespace

class TestApiCallSupportRepositories : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row as well, so a network thread left by one row has to
    // end before the next row starts.
    void cleanup()
    {
        // Each test's client is gone by now, but its network thread ends after it; the last one must end
        // before the process does.
        QTRY_COMPARE_WITH_TIMEOUT(tervanis::testsupport::liveNetworkManagerThreads(), 0, 15000);
    }

    // Each row names an operation and the one request it must send. The arguments come from run(),
    // so a value changed there has to be changed here too.
    void requestsSent_data()
    {
        // This is the key that run() compares, and it has to match one of its branches to the
        // letter.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body"); // "-": no body at all
        QTest::newRow("callbacks.list") << "callbacks.list"
                                        << "GET"
                                        << "/api/v1/pbx/callbacks"
                                        << ""
                                        << "-";
        // Shows where the arguments of create() go: the first becomes caller_id_name, the second
        // destination_number, the third name and the fourth callback_number. The destination type
        // and the source type are added by the repository.
        QTest::newRow("callbacks.create") << "callbacks.create"
                                          << "POST"
                                          << "/api/v1/pbx/callbacks"
                                          << ""
                                          << R"({"callback_number":"+525598765432","caller_id_name":"Ana Demo",)"
                                             R"("destination_number":"1001","destination_type":"extension",)"
                                             R"("name":"Carla Méndez","scheduled_at":"2024-03-15T17:00:00Z",)"
                                             R"("source_type":"manual"})";
        // Keys without a value are left out of the body rather than sent as null, so
        // caller_id_name, name and scheduled_at are missing here.
        QTest::newRow("callbacks.create as soon as possible")
            << "callbacks.create as soon as possible"
            << "POST"
            << "/api/v1/pbx/callbacks"
            << ""
            << R"({"callback_number":"+525598765432","destination_number":"1001","destination_type":"extension",)"
               R"("source_type":"manual"})";
        // An empty time is treated like no time: the body has no scheduled_at, while the caller
        // name is still sent.
        QTest::newRow("callbacks.create empty time")
            << "callbacks.create empty time"
            << "POST"
            << "/api/v1/pbx/callbacks"
            << ""
            << R"({"callback_number":"+525598765432","caller_id_name":"Ana Demo","destination_number":"1001",)"
               R"("destination_type":"extension","source_type":"manual"})";
        // This column holds the decoded path, so the id "cb/1" looks like two segments here. The
        // raw form is checked in identifiersStayOneSegment().
        QTest::newRow("callbacks.cancel") << "callbacks.cancel"
                                          << "POST"
                                          << "/api/v1/pbx/callbacks/cb/1/cancel"
                                          << ""
                                          << "-";
        QTest::newRow("wrapUp.dispositions") << "wrapUp.dispositions"
                                             << "GET"
                                             << "/api/v1/contact-center/dispositions"
                                             << ""
                                             << "-";
        QTest::newRow("wrapUp.applyDisposition")
            << "wrapUp.applyDisposition"
            << "POST"
            << "/api/v1/pbx/cdr/disposition"
            << ""
            << R"({"call_id":"1710513100.102","disposition":"resolved","notes":"Cliente satisfecho"})";
        // Without the last argument the notes key is absent, not empty.
        QTest::newRow("wrapUp.applyDisposition without notes")
            << "wrapUp.applyDisposition without notes"
            << "POST"
            << "/api/v1/pbx/cdr/disposition"
            << ""
            << R"({"call_id":"1710513100.102","disposition":"resolved"})";
        // The entity type is set by the repository; the caller gives just the id and the text.
        QTest::newRow("wrapUp.addNote") << "wrapUp.addNote"
                                        << "POST"
                                        << "/api/v1/crm/notes"
                                        << ""
                                        << R"({"content":"Pidió factura","entity_id":"42","entity_type":"contact"})";
        // Only one record is asked for, and latestCdrId() reads just the first one in the answer.
        QTest::newRow("wrapUp.latestCdrId") << "wrapUp.latestCdrId"
                                            << "GET"
                                            << "/api/v1/pbx/cdr"
                                            << "extension_id=ext-demo-1001&limit=1"
                                            << "-";
        QTest::newRow("recording.start") << "recording.start"
                                         << "POST"
                                         << "/api/v1/pbx/ami/record-by-extension"
                                         << ""
                                         << R"({"extension":"1001"})";
        QTest::newRow("recording.stop") << "recording.stop"
                                        << "POST"
                                        << "/api/v1/pbx/ami/stop-recording-by-extension"
                                        << ""
                                        << R"({"extension":"1001"})";
        // Listing messages takes two requests when a mailbox is found. The empty object served in
        // this test holds no mailbox, so the operation stops after the first.
        QTest::newRow("voicemail.listMessages") << "voicemail.listMessages"
                                                << "GET"
                                                << "/api/v1/pbx/voicemails"
                                                << ""
                                                << "-";
        // The message id goes into the path, shown here decoded with its space, and the POST
        // carries no body.
        QTest::newRow("voicemail.markRead") << "voicemail.markRead"
                                            << "POST"
                                            << "/api/v1/pbx/voicemail/messages/vm 1/read"
                                            << ""
                                            << "-";
        QTest::newRow("voicemail.deleteMessage") << "voicemail.deleteMessage"
                                                 << "DELETE"
                                                 << "/api/v1/pbx/voicemail/messages/vm-1"
                                                 << ""
                                                 << "-";
        QTest::newRow("voicemail.fetchAudio") << "voicemail.fetchAudio"
                                              << "GET"
                                              << "/api/v1/pbx/voicemail/messages/vm-1/audio"
                                              << ""
                                              << "-";
        QTest::newRow("recordings.forCall") << "recordings.forCall"
                                            << "GET"
                                            << "/api/v1/pbx/recordings/call/1710513000.101"
                                            << ""
                                            << "-";
        QTest::newRow("recordings.fetchAudio") << "recordings.fetchAudio"
                                               << "GET"
                                               << "/api/v1/pbx/recordings/rec-1/stream"
                                               << ""
                                               << "-";
        // The filter by recording is part of the query, and the repository asks for a single page
        // of up to 100 completed jobs.
        QTest::newRow("recordings.analysisFor") << "recordings.analysisFor"
                                                << "GET"
                                                << "/api/v1/transcription/jobs"
                                                << "status=completed&recording_id=rec-1&limit=100&page=1"
                                                << "-";
    }
    void requestsSent()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        Calls calls;
        QVERIFY(calls.start());
        // One route answers each method below this prefix with an empty object, so the row depends
        // on what is sent and not on a realistic answer. It also means that each operation has to
        // accept an empty object without failing.
        calls.standIn.on("*", "/api/v1/*").json(QJsonObject {});

        const auto outcome = waitForTask(run(&calls, operation));
        QVERIFY(!outcome.error);
        // Checked before the details, so that lastRequest() is known to be the only request.
        QCOMPARE(calls.standIn.requestCount(), 1);
        const StandInRequest request = calls.standIn.lastRequest();
        QCOMPARE(QString::fromLatin1(request.method), method);
        QCOMPARE(request.path, path);
        QCOMPARE(queryText(request), query);
        // The dash keeps "no body was sent" apart from an empty JSON object, which would be a body
        // of two characters.
        if (body == "-") {
            QVERIFY(request.body.isEmpty());
        } else {
            // Both sides go through the same formatting, so only the content is compared.
            QCOMPARE(compact(request.json()), compact(parse(body)));
        }
    }

    // An id is data and must not change the shape of the URL. The decoded path would hide the
    // difference, so the raw path and raw query are looked at.
    void identifiersStayOneSegment()
    {
        Calls calls;
        QVERIFY(calls.start());
        calls.standIn.on("*", "/api/v1/*").json(QJsonObject {});
        // The dots stay as they are but both slashes become %2F, which keeps the id inside its
        // segment. Left unescaped, the path could resolve to a place outside the callbacks.
        QVERIFY(!waitForTask(done(calls.callbacks->cancel("../../admin"))).error);
        QCOMPARE(calls.standIn.lastRequest().rawPath, QByteArray("/api/v1/pbx/callbacks/..%2F..%2Fadmin/cancel"));
        // An unescaped question mark would cut the path at "x" and send y=1 as a query. An empty
        // raw query together with the full id in the decoded path shows that it was escaped.
        QVERIFY(!waitForTask(done(calls.voicemail->deleteMessage("x?y=1"))).error);
        QVERIFY(calls.standIn.lastRequest().rawQuery.isEmpty());
        QCOMPARE(calls.standIn.lastRequest().path, QString("/api/v1/pbx/voicemail/messages/x?y=1"));
    }

    // Pairs operations of each repository with a status and the failure kind it has to become.
    // Both 500 and 502 count as server failures, and a dropped connection as a network failure.
    void failuresBecomeAppFailure_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("callbacks.list 500") << "callbacks.list" << 500 << FailureKind::server;
        QTest::newRow("callbacks.create 401") << "callbacks.create" << 401 << FailureKind::unauthorized;
        QTest::newRow("callbacks.cancel 404") << "callbacks.cancel" << 404 << FailureKind::notFound;
        QTest::newRow("wrapUp.dispositions 403") << "wrapUp.dispositions" << 403 << FailureKind::forbidden;
        QTest::newRow("wrapUp.applyDisposition 429") << "wrapUp.applyDisposition" << 429 << FailureKind::rateLimited;
        QTest::newRow("wrapUp.addNote dropped") << "wrapUp.addNote" << 0 << FailureKind::network;
        QTest::newRow("wrapUp.latestCdrId 502") << "wrapUp.latestCdrId" << 502 << FailureKind::server;
        QTest::newRow("recording.start 404") << "recording.start" << 404 << FailureKind::notFound;
        QTest::newRow("recording.stop 500") << "recording.stop" << 500 << FailureKind::server;
        QTest::newRow("voicemail.listMessages 401") << "voicemail.listMessages" << 401 << FailureKind::unauthorized;
        QTest::newRow("voicemail.markRead 500") << "voicemail.markRead" << 500 << FailureKind::server;
        QTest::newRow("voicemail.deleteMessage 403") << "voicemail.deleteMessage" << 403 << FailureKind::forbidden;
        QTest::newRow("voicemail.fetchAudio 404") << "voicemail.fetchAudio" << 404 << FailureKind::notFound;
        // For this operation 500 and 401 are real failures, while 403 and 404 give an empty list;
        // recordingsOfACall_data() holds those two rows.
        QTest::newRow("recordings.forCall 500") << "recordings.forCall" << 500 << FailureKind::server;
        QTest::newRow("recordings.forCall 401") << "recordings.forCall" << 401 << FailureKind::unauthorized;
        QTest::newRow("recordings.fetchAudio dropped") << "recordings.fetchAudio" << 0 << FailureKind::network;
    }
    void failuresBecomeAppFailure()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(FailureKind, kind);
        Calls calls;
        QVERIFY(calls.start());
        // on() returns a reference to the route it registered, so the answer can be filled in
        // afterwards, depending on the row.
        StandInRoute &route = calls.standIn.on("*", "/api/v1/*");
        if (status == 0) {
            route.drop();
        } else {
            // The body is the same for each status, so the expected kind can only follow from the
            // status.
            route.status(status).json(QJsonObject {{"message", "no"}});
        }

        const auto outcome = waitForTask(run(&calls, operation));
        const auto failure = outcome.errorAs<AppFailure>();
        // An error of another type gives nothing here, so this also guards the access on the next
        // line.
        QVERIFY(failure);
        QCOMPARE(failure->kind(), kind);
    }

    // Together the rows fix the search order: callbacks inside data, then callbacks at the top
    // level, then data itself if it is a list.
    void callbacksFromEachShape_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        const QStringList fixtureIds {"cb-1", "cb-2", "cb-3"};
        QTest::newRow("callbacks under data") << "calls/callbacks.json" << fixtureIds;
        QTest::newRow("callbacks at the top")
            << R"({"callbacks":[{"id":"t1"},{"id":"t2"}]})" << QStringList {"t1", "t2"};
        // The bare 7 is skipped because it is not an object, and the rest of the list is still
        // read.
        QTest::newRow("data is the list") << R"({"data":[{"id":"d1"},7]})" << QStringList {"d1"};
        // An object under data is searched for callbacks only, so a list under another key is not
        // picked up.
        QTest::newRow("data object without callbacks") << R"({"data":{"items":[{"id":"x"}]}})" << QStringList {};
        // A null counts as absent, and the search goes on to the top level.
        QTest::newRow("data.callbacks null falls to the top")
            << R"({"data":{"callbacks":null},"callbacks":[{"id":"t1"}]})" << QStringList {"t1"};
        // With both present the result is t1 alone: the lists are not merged.
        QTest::newRow("top-level callbacks before data list")
            << R"({"data":[{"id":"d1"}],"callbacks":[{"id":"t1"}]})" << QStringList {"t1"};
        // A value of the wrong type counts as found. It gives an empty list, and the search does
        // not go on to data, so d1 does not appear.
        QTest::newRow("callbacks not a list") << R"({"callbacks":"none","data":[{"id":"d1"}]})" << QStringList {};
        // An answer without a body is an empty list, not a failure.
        QTest::newRow("no body") << "" << QStringList {};
    }
    void callbacksFromEachShape()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        Calls calls;
        QVERIFY(calls.start());
        ::answer(calls.standIn.on("GET", "/api/v1/pbx/callbacks"), answer);
        const auto outcome = waitForTask(calls.callbacks->list());
        QVERIFY(!outcome.error);
        QStringList got;
        // The ids are collected in the order received, so the comparison below also fails when the
        // records change places.
        for (const PhoneCallback &callback : *outcome.value) {
            got << callback.id;
        }
        QCOMPARE(got, ids);
    }

    // Looks at single fields of the fixture records, which the comparison of ids above does not
    // cover.
    void callbackRecords()
    {
        Calls calls;
        QVERIFY(calls.start());
        calls.standIn.on("GET", "/api/v1/pbx/callbacks").fixture("calls/callbacks.json");
        const auto outcome = waitForTask(calls.callbacks->list());
        QVERIFY(!outcome.error);
        const QList<PhoneCallback> list = *outcome.value;
        QCOMPARE(list[0].number, QString("+525598765432"));
        QCOMPARE(list[0].maxAttempts, 3);
        QCOMPARE(list[1].number, QString("+525533334444"));
        QCOMPARE(list[1].name, QString("Tienda Norte"));
        QVERIFY(list[1].isPending()); // a null status is pending
        // The third record is the counterpart of the null status above: its status is one that no
        // longer counts as pending.
        QVERIFY(!list[2].isPending());
    }

    // Each expected entry is one text of the form code|name|category.
    void dispositionCatalogue_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("entries"); // code|name|category
        // In the last entry the code also serves as the name, and the category is empty.
        QTest::newRow("fixture") << "calls/dispositions.json"
                                 << QStringList {"resolved|Resuelto|éxito", "callback|Devolver llamada|seguimiento",
                                        "wrong_number|wrong_number|"};
        // A numeric code is turned into text: 7 becomes "7".
        QTest::newRow("numeric code") << R"({"data":[{"code":7,"name":"Siete"}]})" << QStringList {"7|Siete|"};
        // Only a list directly under data is read. An object there gives an empty catalogue, even
        // with a list inside it.
        QTest::newRow("data an object") << R"({"data":{"dispositions":[{"code":"a"}]}})" << QStringList {};
        // A body that is itself a list gives an empty catalogue without an error; latestCdrId()
        // treats the same shape as a failure.
        QTest::newRow("top-level list") << R"([{"code":"a"}])" << QStringList {};
    }
    void dispositionCatalogue()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, entries);
        Calls calls;
        QVERIFY(calls.start());
        ::answer(calls.standIn.on("GET", "/api/v1/contact-center/dispositions"), answer);
        const auto outcome = waitForTask(calls.wrapUp->dispositions());
        QVERIFY(!outcome.error);
        QStringList got;
        for (const wrapup::Disposition &d : *outcome.value) {
            // Joining the three fields lets a single comparison cover them, and a mismatch shows
            // the whole entry.
            got << d.code + '|' + d.name + '|' + d.category;
        }
        QCOMPARE(got, entries);
    }

    // The rows fix which record is looked at, which key wins, and when the result is none rather
    // than a failure.
    void latestCdrId_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("id"); // "-": none
        QTest::newRow("fixture: null ids skipped to call_id") << "calls/cdr_latest.json"
                                                              << "1710513100.102";
        QTest::newRow("empty cdrs") << R"({"cdrs":[]})"
                                    << "-";
        // With no cdrs the list under data is used, and the numeric id 17 comes back as text.
        QTest::newRow("unique_id under data") << R"({"data":[{"unique_id":17}]})"
                                              << "17";
        // The result is "u": uniqueid goes before id within a record, and the second record is not
        // looked at.
        QTest::newRow("uniqueid first") << R"({"cdrs":[{"uniqueid":"u","id":"i"},{"uniqueid":"older"}]})"
                                        << "u";
        // Only the first element counts. As a text has no id the result is none, and the search
        // does not move on to the second element.
        QTest::newRow("first element a text") << R"({"cdrs":["x",{"id":"i"}]})"
                                              << "-";
        // cdrs is present, so data is not tried, even though an object is not a usable list.
        QTest::newRow("cdrs an object hides data") << R"({"cdrs":{},"data":[{"id":"i"}]})"
                                                   << "-";
        // A record without a known id key gives none, not an error.
        QTest::newRow("no id at all") << R"({"cdrs":[{"src":"201"}]})"
                                      << "-";
        QTest::newRow("empty id is an id") << R"({"cdrs":[{"uniqueid":""}]})"
                                           << "";
        QTest::newRow("no body") << ""
                                 << "-";
    }
    void latestCdrId()
    {
        QFETCH(QString, answer);
        QFETCH(QString, id);
        Calls calls;
        QVERIFY(calls.start());
        ::answer(calls.standIn.on("GET", "/api/v1/pbx/cdr"), answer);
        const auto outcome = waitForTask(calls.wrapUp->latestCdrId("ext-demo-1001"));
        QVERIFY(!outcome.error);
        // A missing id is shown as "-", which keeps it apart from an id that is present, whatever
        // its text.
        QCOMPARE(outcome.value->value_or("-"), id);
    }

    // A list as the whole body is refused with the unknown kind, although the record in it has an
    // id.
    void latestCdrIdRefusesNonObjectBody()
    {
        Calls calls;
        QVERIFY(calls.start());
        calls.standIn.on("GET", "/api/v1/pbx/cdr").json(parse(R"([{"id":"i"}])"));
        const auto failure = waitForTask(calls.wrapUp->latestCdrId("ext-demo-1001")).errorAs<AppFailure>();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), FailureKind::unknown);
    }

    // The mailbox is the first one whose extension_id matches the given extension, or else the
    // first in the list. The last column tells which mailbox the second request must name.
    void mailboxChoice_data()
    {
        QTest::addColumn<QString>("extensionId");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("box"); // the box whose messages are asked for; empty: no second request
        QTest::newRow("the extension's box") << "ext-demo-1001"
                                             << "calls/voicemail_boxes.json"
                                             << "box-1001";
        // No mailbox belongs to ext-999, so the first one in the fixture is used instead of giving
        // an empty result.
        QTest::newRow("no match takes the first") << "ext-999"
                                                  << "calls/voicemail_boxes.json"
                                                  << "box-general";
        QTest::newRow("empty id matches a box without one")
            << ""
            << R"({"boxes":[{"id":"b1","extension_id":"e1"},{"id":"b2"}]})"
            << "b2";
        // The text "12" has to match the number 12. The first mailbox belongs to 11, so getting b2
        // proves a match and not the fallback to the first.
        QTest::newRow("numeric extension id matches its text")
            << "12"
            << R"({"boxes":[{"id":"b1","extension_id":11},{"id":"b2","extension_id":12}]})"
            << "b2";
        // The match is final: without an id there is nothing to ask for, and b2 is not tried in
        // its place.
        QTest::newRow("chosen box without id") << "e1"
                                               << R"({"boxes":[{"extension_id":"e1"},{"id":"b2"}]})"
                                               << "";
        QTest::newRow("no boxes") << "e1"
                                  << R"({"boxes":[]})"
                                  << "";
        // Unlike callbacks and call records, mailboxes are not looked for under data.
        QTest::newRow("boxes under data are not read") << "e1"
                                                       << R"({"data":[{"id":"b1"}]})"
                                                       << "";
        // The route's :id stands for one segment, so the id must be escaped to reach it, and it
        // has to read "a/b" again once decoded.
        QTest::newRow("box id needing escape") << "e1"
                                               << R"({"boxes":[{"id":"a/b","extension_id":"e1"}]})"
                                               << "a/b";
    }
    void mailboxChoice()
    {
        QFETCH(QString, extensionId);
        QFETCH(QString, boxes);
        QFETCH(QString, box);
        Calls calls;
        QVERIFY(calls.start());
        ::answer(calls.standIn.on("GET", "/api/v1/pbx/voicemails"), boxes);
        // The route accepts any mailbox id and records it, which is how the choice is seen below.
        calls.standIn.on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages").fixture("calls/voicemail_messages.json");

        const auto outcome = waitForTask(calls.voicemail->listMessages(extensionId));
        QVERIFY(!outcome.error);
        // Without a usable mailbox the result is an empty list and not an error, and the count
        // shows that the messages were not asked for.
        if (box.isEmpty()) {
            QCOMPARE(calls.standIn.requestCount(), 1);
            QVERIFY(outcome.value->isEmpty());
            return;
        }
        // One request for the mailboxes and one for the messages, so lastRequest() is the second.
        QCOMPARE(calls.standIn.requestCount(), 2);
        const StandInRequest second = calls.standIn.lastRequest();
        QCOMPARE(second.params.value("id"), box);
        QCOMPARE(queryText(second), QString("limit=100"));
        // The two messages of the fixture, served whichever mailbox was chosen.
        QCOMPARE(outcome.value->size(), 2);
    }

    // Messages are taken from messages first and from data second.
    void voicemailMessagesFromEachShape_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("messages") << "calls/voicemail_messages.json" << QStringList {"vm-1", "vm-2"};
        QTest::newRow("data") << R"({"data":[{"id":"d1"}]})" << QStringList {"d1"};
        // A null under messages counts as absent, so data is used.
        QTest::newRow("messages null falls back to data")
            << R"({"messages":null,"data":[{"id":"d1"}]})" << QStringList {"d1"};
        // An object under messages is present but not a list: the result is empty and data is
        // ignored.
        QTest::newRow("messages not a list hides data") << R"({"messages":{},"data":[{"id":"d1"}]})" << QStringList {};
        QTest::newRow("no body") << "" << QStringList {};
    }
    void voicemailMessagesFromEachShape()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        Calls calls;
        QVERIFY(calls.start());
        // The first answer is the same for each row and leads to a mailbox, so only the second
        // answer decides the result.
        calls.standIn.on("GET", "/api/v1/pbx/voicemails").fixture("calls/voicemail_boxes.json");
        ::answer(calls.standIn.on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages"), answer);
        const auto outcome = waitForTask(calls.voicemail->listMessages("ext-demo-1001"));
        QVERIFY(!outcome.error);
        QStringList got;
        for (const VoicemailMessage &message : *outcome.value) {
            got << message.id;
        }
        QCOMPARE(got, ids);
        // Only the fixture row expects two ids. The inline rows have at most one, and their
        // records lack the fields checked here.
        if (ids.size() == 2) {
            QCOMPARE(outcome.value->at(1).callerNumber, QString("+525533334444"));
            QVERIFY(outcome.value->at(1).unknownCaller());
            QVERIFY(!outcome.value->at(1).unheard);
            QVERIFY(outcome.value->at(0).unheard);
        }
    }

    void voicemailFirstFailureMakesNoSecondRequest()
    {
        Calls calls;
        QVERIFY(calls.start());
        // The messages route below would answer normally, so the failure can only come from this
        // first request.
        calls.standIn.on("GET", "/api/v1/pbx/voicemails").status(500).json(QJsonObject {});
        calls.standIn.on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages").fixture("calls/voicemail_messages.json");
        const auto failure = waitForTask(calls.voicemail->listMessages("ext-demo-1001")).errorAs<AppFailure>();
        QVERIFY(failure);
        QCOMPARE(failure->kind(), FailureKind::server);
        // One request in all: the messages were not asked for after the failure.
        QCOMPARE(calls.standIn.requestCount(), 1);
    }

    void audioBytes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");
        // Built in pieces because a literal ends at its first zero byte. The zero would cut the
        // data short if it were handled as text, and the brace would break an attempt to parse it,
        // so an exact match shows that the bytes pass through untouched.
        const QByteArray wav = QByteArray("RIFF") + QByteArray(1, '\0') + QByteArray("{not json");
        QTest::newRow("voicemail audio") << "voicemail"
                                         << "/api/v1/pbx/voicemail/messages/:id/audio" << wav;
        QTest::newRow("voicemail empty body") << "voicemail"
                                              << "/api/v1/pbx/voicemail/messages/:id/audio" << QByteArray();
        QTest::newRow("recording stream") << "recording"
                                          << "/api/v1/pbx/recordings/:id/stream" << wav;
        QTest::newRow("recording empty body") << "recording"
                                              << "/api/v1/pbx/recordings/:id/stream" << QByteArray();
    }
    void audioBytes()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        Calls calls;
        QVERIFY(calls.start());
        // An empty row is served as a 204, so a missing body has to come back as empty bytes and
        // not as an error.
        if (bytes.isEmpty()) {
            calls.standIn.on("GET", path).status(204);
        } else {
            calls.standIn.on("GET", path).bytes(bytes, "audio/wav");
        }
        // Both fetches return the same kind of task, so one wait and one comparison serve the two
        // repositories.
        const auto outcome = waitForTask(
            operation == "voicemail" ? calls.voicemail->fetchAudio("vm-1") : calls.recordings->fetchAudio("rec-1"));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, bytes);
    }

    // Recordings are taken from data first and from recordings second. The last column is the
    // number of requests the call may cost.
    void recordingsOfACall_data()
    {
        QTest::addColumn<QString>("callId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("requests");
        QTest::newRow("list under data") << "u1" << 200 << "calls/recordings_call.json"
                                         << QStringList {"rec-1", "rec-2"} << 1;
        QTest::newRow("list under recordings")
            << "u1" << 200 << R"({"recordings":[{"id":"r1"}]})" << QStringList {"r1"} << 1;
        // A null under data counts as absent, so recordings is read.
        QTest::newRow("data null falls back")
            << "u1" << 200 << R"({"data":null,"recordings":[{"id":"r1"}]})" << QStringList {"r1"} << 1;
        // An object under data is present but not a list, so it gives an empty result and hides
        // r1.
        QTest::newRow("data not a list hides recordings")
            << "u1" << 200 << R"({"data":{},"recordings":[{"id":"r1"}]})" << QStringList {} << 1;
        // 403 and 404 are both taken to mean that there is nothing to show. Other failures, such
        // as 500, still surface as an AppFailure.
        QTest::newRow("forbidden is empty") << "u1" << 403 << R"({"message":"no"})" << QStringList {} << 1;
        QTest::newRow("not found is empty") << "u1" << 404 << R"({"message":"no"})" << QStringList {} << 1;
        QTest::newRow("empty call id asks nothing") << "" << 200 << "calls/recordings_call.json" << QStringList {} << 0;
    }
    void recordingsOfACall()
    {
        QFETCH(QString, callId);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QStringList, ids);
        QFETCH(int, requests);
        Calls calls;
        QVERIFY(calls.start());
        ::answer(calls.standIn.on("GET", "/api/v1/pbx/recordings/call/:id").status(status), answer);
        const auto outcome = waitForTask(calls.recordings->forCall(callId));
        QVERIFY(!outcome.error);
        QStringList got;
        for (const CallRecording &recording : *outcome.value) {
            got << recording.id;
        }
        QCOMPARE(got, ids);
        // A count of 0 proves that the result was given without asking the server.
        QCOMPARE(calls.standIn.requestCount(), requests);
        // Only the fixture row has two recordings. The second has no format, which has to stay an
        // empty optional and not become an empty text.
        if (ids.size() == 2) {
            QCOMPARE(outcome.value->at(0).callId, QString("1710513000.101"));
            QCOMPARE(outcome.value->at(0).format.value_or("none"), QString("wav"));
            QVERIFY(!outcome.value->at(1).format);
        }
    }

    // Three results are kept apart: a transcript, no analysis, and a failed look-up.
    void analysis_data()
    {
        QTest::addColumn<QString>("recordingId");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected"); // "-": none, "!": a failure, else the transcript
        // A negative number means that the count is left open.
        QTest::addColumn<int>("requests");
        QTest::newRow("job found under jobs") << "rec-1" << 200 << "calls/transcription_jobs.json"
                                              << "Agente: Buenas tardes. Cliente: Quiero cambiar mi plan." << 1;
        // The jobs may also stand under data, as with the other lists.
        QTest::newRow("jobs under data") << "r9" << 200
                                         << R"({"data":[{"recording_id":"r9","transcript_text":"hola"}]})"
                                         << "hola" << 1;
        // The numeric id 42 matches the text "42".
        QTest::newRow("numeric recording id matches")
            << "42" << 200 << R"({"jobs":[{"recording_id":42,"transcript_text":"x"}]})"
            << "x" << 1;
        // The repository compares recording_id itself and does not simply take the first job it
        // gets.
        QTest::newRow("no matching job") << "rec-404" << 200 << "calls/transcription_jobs.json"
                                         << "-" << 1;
        // The job matches, but a sentiment of "Mixed" on its own leaves nothing to show, so the
        // result is none.
        QTest::newRow("empty analysis is none")
            << "r1" << 200 << R"({"jobs":[{"recording_id":"r1","sentiment":"Mixed"}]})"
            << "-" << 1;
        // A failed look-up is a failure, not "no analysis", so that it is asked again later.
        QTest::newRow("server error fails") << "rec-1" << 500 << R"({"message":"no"})"
                                            << "!" << -1;
        QTest::newRow("unauthorized fails") << "rec-1" << 401 << R"({"message":"no"})"
                                            << "!" << 1;
        QTest::newRow("dropped connection fails") << "rec-1" << 0 << ""
                                                  << "!" << -1;
        // A list as the whole body counts as no analysis, even though it holds a matching job.
        QTest::newRow("list body is none") << "rec-1" << 200 << R"([{"recording_id":"rec-1"}])"
                                           << "-" << 1;
        QTest::newRow("empty id asks nothing") << "" << 200 << "calls/transcription_jobs.json"
                                               << "-" << 0;
    }
    void analysis()
    {
        QFETCH(QString, recordingId);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        Calls calls;
        QVERIFY(calls.start());
        // The reference is kept because the row decides whether the route drops the connection or
        // answers.
        StandInRoute &route = calls.standIn.on("GET", "/api/v1/transcription/jobs");
        if (status == 0) {
            route.drop();
        } else {
            ::answer(route.status(status), answer);
        }
        const auto outcome = waitForTask(calls.recordings->analysisFor(recordingId));
        // A row marked "!" ends here, as a failed outcome has no value to unwrap.
        if (expected == "!") {
            QVERIFY(outcome.errorAs<AppFailure>());
            return;
        }
        QVERIFY(!outcome.error);
        if (requests >= 0) { // a dropped connection may be re-sent by the client
            QCOMPARE(calls.standIn.requestCount(), requests);
        }
        // The value is an optional inside an optional: the outer one says that the task succeeded,
        // the inner one whether there is an analysis.
        const std::optional<RecordingAnalysis> analysis = *outcome.value;
        if (expected == "-") {
            QVERIFY(!analysis);
            return;
        }
        QVERIFY(analysis);
        // A missing transcript reads as "none", which matches no row.
        QCOMPARE(analysis->transcript.value_or("none"), expected);
    }

    // An analysis_result that cannot be read is neither a network failure nor "no analysis". The
    // JSON error reaches the caller under its own type.
    void analysisReadFailurePassesThrough()
    {
        Calls calls;
        QVERIFY(calls.start());
        calls.standIn.on("GET", "/api/v1/transcription/jobs")
            .json(parse(R"({"jobs":[{"recording_id":"r1","analysis_result":"garbled"}]})"));
        const auto outcome = waitForTask(calls.recordings->analysisFor("r1"));
        QVERIFY(outcome.errorAs<json::JsonReadError>());
    }

    void fullAnalysisFromFixture()
    {
        Calls calls;
        QVERIFY(calls.start());
        calls.standIn.on("GET", "/api/v1/transcription/jobs").fixture("calls/transcription_jobs.json");
        const auto outcome = waitForTask(calls.recordings->analysisFor("rec-1"));
        QVERIFY(!outcome.error);
        const std::optional<RecordingAnalysis> analysis = *outcome.value;
        QVERIFY(analysis);
        // -1 stands for a missing score and cannot be mistaken for the expected 88.
        QCOMPARE(analysis->qaScore.value_or(-1), 88);
        // The order of the topics is compared as well as their text.
        QCOMPARE(analysis->keyTopics, QStringList({"cambio de plan", "facturación"}));
        QVERIFY(analysis->sentiment);
        QVERIFY(analysis->hasCoaching());
    }

    // The hand-started stand-in answers every operation with data the screens can show.
    void demoRoutesServeEveryOperation()
    {
        // The steps share one server, so a change made by an earlier step can be seen by a later
        // one.
        Calls calls;
        QVERIFY(calls.start());
        // Replaces the hand-made answers of the other tests: nothing else is registered in this
        // one.
        tervanis::testsupport::PlatformDemo::install(calls.standIn);
        // The queue and directory repositories need a function that gives a colour for a text. One
        // fixed value is enough, since no check below looks at colours.
        const auto color = [](const QString &) -> quint32 { return 0xFF0A6B72; };
        ApiQueueRepository queues(calls.client, color);
        ApiDirectoryRepository directory(calls.client, color);
        ApiRecentsRepository recents(calls.client);
        ApiCrmRepository crm(calls.client);

        // A failed call falls back to an empty list, so it shows up as 0 instead of 3 rather than
        // as a crash on an empty optional.
        QCOMPARE(waitForTask(queues.listQueues()).value.value_or(QList<CallQueue> {}).size(), 3);
        QCOMPARE(waitForTask(queues.slaSummary()).value.value_or(QueueSlaSummary {}).todayAbandoned, 7);
        QCOMPARE(waitForTask(directory.listContacts()).value.value_or(QList<Contact> {}).size(), 3);
        // Kept for later: the ids of these calls are used below to look up the newest call record
        // and the recordings.
        const QList<RecentCall> history
            = waitForTask(recents.listRecents("ext-demo-1001")).value.value_or(QList<RecentCall> {});
        QCOMPARE(history.size(), 5);
        const auto card = waitForTask(crm.lookupByPhone("+525598765432"));
        QVERIFY(card.value && card.value->has_value());
        // An unknown number is a call that succeeds and finds nothing, so the outer value must be
        // there while the inner one is empty.
        const auto unknown = waitForTask(crm.lookupByPhone("+520000000000"));
        QVERIFY(unknown.value && !unknown.value->has_value());
        QCOMPARE(waitForTask(crm.createContact("Nuevo", "+5255")).value.value_or(""), QString("crm-new-1"));
        QVERIFY(!waitForTask(done(crm.createNote("crm-77", "nota"))).error);
        // Counted before the create and the cancel below, so the number does not depend on what
        // those two change.
        QCOMPARE(waitForTask(calls.callbacks->list()).value.value_or(QList<PhoneCallback> {}).size(), 3);
        QVERIFY(!waitForTask(run(&calls, "callbacks.create")).error);
        QVERIFY(!waitForTask(run(&calls, "callbacks.cancel")).error);
        QCOMPARE(waitForTask(calls.wrapUp->dispositions()).value.value_or(QList<wrapup::Disposition> {}).size(), 3);
        // The first value_or covers a failed call, the second a call without an id. The newest
        // call record must carry the same id as the newest recent call, so that the screens agree.
        QCOMPARE(waitForTask(calls.wrapUp->latestCdrId("ext-demo-1001")).value.value_or(std::nullopt).value_or("-"),
            history.first().uniqueId);
        QVERIFY(!waitForTask(run(&calls, "wrapUp.applyDisposition")).error);
        QVERIFY(!waitForTask(run(&calls, "wrapUp.addNote")).error);
        QVERIFY(!waitForTask(run(&calls, "recording.start")).error);
        QVERIFY(!waitForTask(run(&calls, "recording.stop")).error);
        // The messages are counted before one of them is marked read and deleted.
        QCOMPARE(waitForTask(calls.voicemail->listMessages("ext-demo-1001"))
                     .value.value_or(QList<VoicemailMessage> {})
                     .size(),
            3);
        QVERIFY(!waitForTask(run(&calls, "voicemail.markRead")).error);
        QVERIFY(!waitForTask(run(&calls, "voicemail.deleteMessage")).error);
        // vm-1 was just deleted; the demo keeps that.
        QVERIFY(waitForTask(calls.voicemail->fetchAudio("vm-3")).value.value_or(QByteArray {}).startsWith("RIFF"));
        // The newest call has its one recording; a call without one has none.
        const auto recordingsOf = [&calls](const QString &callId) {
            return waitForTask(calls.recordings->forCall(callId)).value.value_or(QList<CallRecording> {}).size();
        };
        QCOMPARE(recordingsOf(history.first().uniqueId), 1);
        QCOMPARE(recordingsOf(history.at(2).uniqueId), 0);
        // RIFF is the opening of a WAV file, so the answer is audio data and not a JSON body.
        QVERIFY(waitForTask(calls.recordings->fetchAudio("rec-1")).value.value_or(QByteArray {}).startsWith("RIFF"));
        const auto analysis = waitForTask(calls.recordings->analysisFor("rec-1"));
        // Checks the outer value first, as reading the inner one of a failed call would not be
        // valid.
        QVERIFY(analysis.value && analysis.value->has_value());
    }
};

// Starts a core application without a GUI, which provides the event loop that the waits and the
// network code need.
QTEST_GUILESS_MAIN(TestApiCallSupportRepositories)
#include "tst_api_call_support_repositories.moc"
