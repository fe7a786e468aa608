#include <QTest>

#include "data/providers/messaging_providers.h"
#include "data/repositories/api_video_repository.h"
#include "provider_test_env.h"
#include "support/platform_demo.h"

#include <QTemporaryDir>

using namespace tervanis;
using namespace tervanis::testsupport;

// The hand-started stand-in answers every operation of the video screens, with answers the repository reads.
class TestVideoDemoRoutes : public QObject
{
    Q_OBJECT

    template<typename T>
    static T value(QCoro::Task<T> task)
    {
        // A failed task does not throw here: its reason goes to the log and the caller gets a
        // default-built T, so the check around the call fails instead of the whole run.
        auto outcome = waitForTask(std::move(task));
        if (outcome.error) {
            // The error is held as an exception pointer, and rethrowing it is the way to reach its
            // message.
            try {
                std::rethrow_exception(outcome.error);
            } catch (const std::exception &e) {
                qWarning() << "failed:" << e.what();
            }
        }
        return outcome.value.value_or(T {});
    }
    static bool done(QCoro::Task<> task) { return !waitForAction(std::move(task)).error; }

private slots:
    void everyOperationIsAnswered()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        installWorkspaceDemo(t.env.standIn);
        ApiVideoRepository video(t.env.client);

        const QList<VideoRoom> rooms = value(video.list());
        QCOMPARE(rooms.size(), 2);
        // The size check above returns from the test when it fails, so first() is not reached with
        // an empty list.
        QVERIFY(rooms.first().isLive());
        const QString roomId = rooms.first().id;
        VideoRoomOptions options;
        options.name = QStringLiteral("Sala de prueba");
        options.roomType = QStringLiteral("instant");
        QCOMPARE(value(video.create(options)).name, QStringLiteral("Sala de prueba"));
        QCOMPARE(value(video.updateRoom(roomId, options)).id, roomId);
        QVERIFY(value(video.byCode(QStringLiteral("VEN-4821"))).has_value());
        QVERIFY(!value(video.byCode(QStringLiteral("NADA-0000"))).has_value());
        const VideoJoinInfo join = value(video.join(roomId));
        QVERIFY(!join.token.isEmpty());
        QVERIFY(!join.serverUrl.isEmpty());
        QVERIFY(value(video.lobbyStatus(join.participantId)).isApproved());
        QCOMPARE(value(video.participants(roomId)).size(), 2);
        QCOMPARE(value(video.pending(roomId)).size(), 1);
        QVERIFY(done(video.approve(roomId, QStringLiteral("vp-9"))));
        QVERIFY(done(video.reject(roomId, QStringLiteral("vp-9"))));
        QVERIFY(done(video.kick(roomId, QStringLiteral("vp-2"))));
        QVERIFY(done(video.mute(roomId, QStringLiteral("vp-2"))));
        QVERIFY(done(video.approveAll(roomId)));
        QVERIFY(done(video.raiseHand(roomId, QStringLiteral("vp-me"), true)));
        QCOMPARE(value(video.invitations(roomId)).size(), 1);
        QCOMPARE(value(video.invite(roomId, QStringLiteral("nuevo@ejemplo.mx"), QString())).email,
            QStringLiteral("nuevo@ejemplo.mx"));
        const QList<VideoInvitee> invitees {
            {QStringLiteral("a@ejemplo.mx"), QString()}, {QStringLiteral("b@ejemplo.mx"), QStringLiteral("Bea")}};
        // The count is a qint64, and QCOMPARE needs the same type on both sides.
        QCOMPARE(value(video.inviteBulk(roomId, invitees)), qint64(2));
        QVERIFY(done(video.resendInvitation(QStringLiteral("vi-1"))));
        QVERIFY(done(video.deleteInvitation(QStringLiteral("vi-1"))));
        QCOMPARE(value(video.chatHistory(roomId)).size(), 1);
        QVERIFY(done(video.postChat(roomId, QStringLiteral("Agente Demo"), QStringLiteral("Hola"))));
        QVERIFY(!value(video.notes(roomId)).isEmpty());
        QVERIFY(done(video.saveNotes(roomId, QStringLiteral("Notas"))));
        const VideoRecording started = value(video.startRecording(roomId));
        QVERIFY(!started.id.isEmpty());
        QVERIFY(done(video.stopRecording(roomId, started.id)));
        QCOMPARE(value(video.roomRecordings(roomId)).size(), 1);
        QCOMPARE(value(video.allRecordings()).size(), 2);
        QCOMPARE(value(video.recordingsStats()).count, qint64(2));
        QVERIFY(!value(video.downloadRecording(QStringLiteral("rec-1"))).isEmpty());
        // The folder and the file in it are removed when this object goes out of scope.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rec-1.mp4"));
        QVERIFY(done(video.downloadRecordingToFile(QStringLiteral("rec-1"), path)));
        // QFileInfo reports size 0 for a file that does not exist, so this covers both existence
        // and content.
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(!value(video.summarizeRecording(QStringLiteral("rec-1"))).isEmpty());
        QCOMPARE(value(video.sessions()).size(), 1);
        QCOMPARE(value(video.sessionStats()).totalSessions, qint64(14));
        QVERIFY(done(video.deleteRoom(roomId)));

        // The loaders of the video views read the same answers.
        QCOMPARE(t.load(videoRoomsProvider).value->size(), 2);
        // One invitation is expected again, as at the first read, although two invites and a
        // deletion came in between.
        QCOMPARE(t.load(videoInvitationsProvider(roomId)).value->size(), 1);
    }
};

QTEST_MAIN(TestVideoDemoRoutes)
#include "tst_video_demo_routes.moc"
