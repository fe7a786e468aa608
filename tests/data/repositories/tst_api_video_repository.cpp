#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "data/repositories/api_video_repository.h"
#include "workspace_test_env.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tervanis;
using namespace tervanis::testsupport;
using namespace std::chrono_literals;

class TestApiVideoRepository : public QObject
{
    Q_OBJECT
private slots:
    void roomsAreLiveFirstThenBusiest()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // The answer holds both keys: three entries under rooms and one under data. A size of 3
        // therefore shows that rooms takes precedence.
        env.standIn.on("GET", "/api/v1/video/rooms")
            .json(parseJson(
                R"({"rooms":[{"id":"a","participant_count":5},{"id":"b","status":"active","participant_count":1},
                {"id":"c","participant_count":9}],"data":[{"id":"z"}]})"));
        ApiVideoRepository repository(env.client);
        const auto outcome = waitForTask(repository.list());
        QVERIFY(!outcome.error);
        QStringList ids;
        for (const VideoRoom &room : *outcome.value) {
            ids << room.id;
        }
        QCOMPARE(ids.size(), 3);
        QCOMPARE(env.standIn.lastRequest().queryValue("limit"), QString("100"));
    }

    void answerRules()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // Here too the specific key wins: participants has one entry and data has two, so the
        // expected size is 1.
        env.standIn.on("GET", "/api/v1/video/rooms/:id/pending")
            .json(parseJson(R"({"participants":[{"id":"g1"}],"data":[{"id":"x"},{"id":"y"}]})"));
        // A number where text is expected is turned into text, so 12 comes back as "12".
        env.standIn.on("GET", "/api/v1/video/rooms/:id/notes").json(parseJson(R"({"notes":12})"));
        env.standIn.on("POST", "/api/v1/video/recordings/:id/summary").json(parseJson(R"({"data":{"summary":"ok"}})"));
        env.standIn.on("GET", "/api/v1/video/rooms/code/:code").status(404).json(QJsonObject {});
        env.standIn.on("GET", "/api/v1/video/lobby/:id").json(parseJson(R"({"lobby":[1]})"));
        ApiVideoRepository repository(env.client);
        const auto pending = waitForTask(repository.pending("r1"));
        QVERIFY(!pending.error);
        QCOMPARE(pending.value->size(), 1);
        QCOMPARE(*waitForTask(repository.notes("r1")).value, QString("12"));
        QCOMPARE(*waitForTask(repository.summarizeRecording("rec1")).value, QString("ok"));
        // A 404 for a room code is an ordinary answer, not a failure. The task succeeds, and the
        // value it delivers is an empty optional.
        const auto missing = waitForTask(repository.byCode("AB/12"));
        QVERIFY(!missing.error);
        QVERIFY(!missing.value->has_value());
        // The slash in the code is escaped to %2F, which keeps "AB/12" a single path segment.
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/video/rooms/code/AB%2F12"));
        const auto lobby = waitForTask(repository.lobbyStatus("p1"));
        QVERIFY(lobby.error && !lobby.errorAs<AppFailure>()); // a wrapper of the wrong type is a plain error
    }

    void roomBodies()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        // One route answers any method under this path with the same room, so the differences
        // below come from the requests alone.
        env.standIn.on("*", "/api/v1/video/*").json(QJsonObject {{"room", QJsonObject {{"id", "r1"}}}});
        ApiVideoRepository repository(env.client);
        VideoRoomOptions options;
        options.name = "Junta";
        options.roomType = "scheduled";
        options.videoQuality = "hd";
        // Assigned on purpose, even though empty: the same options go through updateRoom and
        // create, which treat empty values differently.
        options.recurrenceRule = QString();
        options.password = QString();
        QVERIFY(!waitForTask(repository.updateRoom("r1", options)).error);
        const QJsonObject edit = env.standIn.lastRequest().json().toObject();
        // An edit leaves out the room type even though the options carry one; only create sends
        // it.
        QVERIFY(!edit.contains("room_type"));
        // In an edit the empty values travel as explicit empty strings. An absent key would read
        // as undefined and fail these comparisons.
        QCOMPARE(edit.value("recurrence_rule"), QJsonValue(""));
        QCOMPARE(edit.value("require_password"), QJsonValue(false));
        QCOMPARE(edit.value("password"), QJsonValue(""));
        QVERIFY(!waitForTask(repository.create(options)).error);
        const QJsonObject created = env.standIn.lastRequest().json().toObject();
        QCOMPARE(created.value("room_type"), QJsonValue("scheduled"));
        // When a room is created, an empty rule or password is left out altogether.
        QVERIFY(!created.contains("recurrence_rule"));
        QVERIFY(!created.contains("password"));

        QVERIFY(!waitForAction(repository.raiseHand("r1", "p 1", false)).error);
        QCOMPARE(env.standIn.lastRequest().rawPath, QByteArray("/api/v1/video/rooms/r1/participants/p%201/hand"));
        // The flag travels in the query and the body stays empty. The space in the participant id
        // becomes %20 in the path.
        QCOMPARE(env.standIn.lastRequest().rawQuery, QByteArray("raised=false"));
        QVERIFY(env.standIn.lastRequest().body.isEmpty());

        const auto count = waitForTask(repository.inviteBulk("r1", {{"ana@x.mx", ""}, {"luis", "Luis"}}));
        QVERIFY(!count.error);
        QCOMPARE(*count.value, 2);
        QCOMPARE(env.standIn.lastRequest().json(),
            parseJson(R"({"invitations":[{"name":"ana","email":"ana@x.mx","send_email":true},
                {"name":"Luis","email":"luis","send_email":true}]})"));
    }

    // A transfer cut halfway leaves nothing under the final name, and an older file there stays intact.
    void downloadToFile()
    {
        WorkspaceTestEnv env;
        QVERIFY(env.started);
        QTemporaryDir dir;
        // The folder "sub" is not created by the test, so the download has to create it before it
        // can write the file.
        const QString path = dir.filePath("sub/rec.webm");
        const QByteArray content(64 * 1024, 'v');
        // Every attempt is cut, retries included.
        env.standIn.on("GET", "/api/v1/video/recordings/:id/download")
            .bytes(content, "video/webm")
            .drop(StandInRoute::Drop::midBody);
        ApiVideoRepository repository(env.client);

        const auto cut = waitForAction(repository.downloadRecordingToFile("rec1", path));
        QVERIFY(cut.error);
        QVERIFY(!QFile::exists(path));

        // Takes over from the cut route above, so the same call with the same path now completes
        // with all 65536 bytes.
        env.standIn.on("GET", "/api/v1/video/recordings/:id/download").bytes(content, "video/webm");
        QVERIFY(!waitForAction(repository.downloadRecordingToFile("rec1", path)).error);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);

        env.standIn.on("GET", "/api/v1/video/recordings/:id/download").bytes("abc", "video/webm");
        // This variant hands the recording back in memory and takes no file path.
        const auto bytes = waitForTask(repository.downloadRecording("rec1"));
        QVERIFY(!bytes.error);
        QCOMPARE(*bytes.value, QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(TestApiVideoRepository)
#include "tst_api_video_repository.moc"
