/*
 * Checks the video-meeting types: rooms, join details, lobby state, participants, chat messages,
 * recordings, invitations, sessions and statistics. JSON is turned into an object by jsonObject
 * and read by fromJson, after which fields and derived answers such as isLive or canConnect are
 * compared. Room counts and the join configuration are strict and throw JsonFormatError on a wrong
 * type, while the statistics accept numeric text. Chat is also followed outward, from a composed
 * message to packet bytes and back. The time checks rely on the zone set once in initTestCase.
 */
#include <QTest>

#include "domain/entities/json_read.h"
#include "domain/entities/video.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestVideo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. The expected "10:00" and "+02:00" texts
    // further down hold only in this zone, whatever the zone of the machine.
    void initTestCase() { useZoneTwoHoursAheadOfUtc(); }

    void roomDefaultsAndCounts()
    {
        // A null current_participants counts as absent, so participant_count supplies the 4.
        const auto room = VideoRoom::fromJson(jsonObject(R"({"id": 1, "code": "abc", "participant_count": 4,
                                                              "current_participants": null})"));
        QCOMPARE(room.roomType, QStringLiteral("instant"));
        QCOMPARE(room.videoQuality, QStringLiteral("high"));
        QCOMPARE(room.code, QStringLiteral("abc"));
        QCOMPARE(room.participantCount, 4);
        QCOMPARE(VideoRoom::fromJson({}).participantCount, 0);
        // When both counts are usable, current_participants wins, even though it is the smaller
        // one here.
        QCOMPARE(
            VideoRoom::fromJson(jsonObject(R"({"current_participants": 2, "participant_count": 9})")).participantCount,
            2);
    }

    void roomStrictCounts_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Unlike the SMS and supervisor readers, which turn a bad number into 0 or cut it, these
        // room fields reject fractions, numeric text and booleans by throwing.
        QTest::newRow("real count") << QByteArray(R"({"participant_count": 3.5})");
        QTest::newRow("text count") << QByteArray(R"({"participant_count": "3"})");
        QTest::newRow("text current") << QByteArray(R"({"current_participants": "3"})");
        QTest::newRow("real maximum") << QByteArray(R"({"max_participants": 10.5})");
        QTest::newRow("bool maximum") << QByteArray(R"({"max_participants": true})");
    }
    void roomStrictCounts()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, VideoRoom::fromJson(jsonObject(json)));
    }

    void roomLive_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("live");
        // A non-empty status decides alone and overrides the flag in both directions; the flag
        // matters only when the status is empty.
        QTest::newRow("active status, inactive flag") << "active" << false << true;
        QTest::newRow("ended with active flag") << "ended" << true << false;
        QTest::newRow("empty status with active flag") << "" << true << true;
        QTest::newRow("empty status, inactive") << "" << false << false;
    }
    void roomLive()
    {
        QFETCH(QString, status);
        QFETCH(bool, active);
        QFETCH(bool, live);
        QCOMPARE((VideoRoom {.status = status, .isActive = active}.isLive()), live);
    }

    void roomSchedule()
    {
        const VideoRoom room {.scheduledStart = u"2024-06-01T08:00:00Z"_qs, .scheduledEnd = u"luego"_qs};
        QVERIFY(room.scheduledStartAt());
        // The scheduled time is returned in local time: 08:00 UTC reads as 10:00 in the zone set
        // above. The next check shows that the instant itself is unchanged.
        QCOMPARE(room.scheduledStartAt()->toString(u"HH:mm"_qs), QStringLiteral("10:00"));
        QCOMPARE(room.scheduledStartAt()->toUTC(), QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC));
        // Text that is not a time and text that is empty both give no value, not an error.
        QVERIFY(!room.scheduledEndAt());
        QVERIFY(!VideoRoom {}.scheduledStartAt());
    }

    void joinInfo()
    {
        // The name, moderator flag and participant id come from user_info inside livekit_config,
        // while in_lobby is read from the outer object. A null settings entry is accepted.
        const auto info = VideoJoinInfo::fromJson(jsonObject(R"({"in_lobby": true,
            "livekit_config": {"server_url": "wss:/sfu", "token": "t", "settings": null,
                               "user_info": {"name": "Ana", "is_moderator": true, "id": "u1"}}})"));
        QVERIFY(info.canConnect());
        QCOMPARE(info.displayName, QStringLiteral("Ana"));
        QVERIFY(info.isModerator && info.inLobby);
        QCOMPARE(info.participantId, QStringLiteral("u1"));
        // An outer participant_id takes precedence over the one in user_info.
        const auto outerId = VideoJoinInfo::fromJson(
            jsonObject(R"({"participant_id": "p0", "livekit_config": {"user_info": {"participant_id": "p1"}}})"));
        QCOMPARE(outerId.participantId, QStringLiteral("p0"));

        const auto missing = VideoJoinInfo::fromJson({});
        QVERIFY(!missing.canConnect());
        QVERIFY(missing.serverUrl.isEmpty() && missing.token.isEmpty());
        // A missing livekit_config is fine and merely leaves nothing to connect with, but one of
        // the wrong type throws. The same holds one level down for user_info and settings, so a
        // malformed answer is not mistaken for an incomplete one.
        QVERIFY_THROWS_EXCEPTION(
            json::JsonFormatError, VideoJoinInfo::fromJson(jsonObject(R"({"livekit_config": "x"})")));
        QVERIFY_THROWS_EXCEPTION(
            json::JsonFormatError, VideoJoinInfo::fromJson(jsonObject(R"({"livekit_config": {"user_info": [1]}})")));
        QVERIFY_THROWS_EXCEPTION(
            json::JsonFormatError, VideoJoinInfo::fromJson(jsonObject(R"({"livekit_config": {"settings": 1}})")));
    }

    void lobby_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasJoinInfo");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("rejected");
        // Without a status, the presence of a token or a config is enough to report "approved" and
        // to create join details.
        QTest::newRow("token only") << QByteArray(R"({"token": "t"})") << "approved" << true << true << false;
        // The status text is kept as received, yet isApproved is true because join details exist.
        // Code that compares the text alone would keep this guest waiting.
        QTest::newRow("waiting with full config")
            << QByteArray(R"({"status": "waiting", "livekit_config": {"server_url": "u", "token": "t"}})") << "waiting"
            << true << true << false;
        QTest::newRow("nothing") << QByteArray("{}") << "waiting" << false << false << false;
        // Approval can also come from the status alone, so isApproved does not guarantee that
        // joinInfo has a value; check it before dereferencing.
        QTest::newRow("admitted") << QByteArray(R"({"status": "admitted"})") << "admitted" << false << true << false;
        QTest::newRow("denied") << QByteArray(R"({"status": "denied"})") << "denied" << false << false << true;
        // A null status is treated like a missing one, and even an empty config object counts as
        // present.
        QTest::newRow("null status with config")
            << QByteArray(R"({"status": null, "livekit_config": {}})") << "approved" << true << true << false;
    }
    void lobby()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, status);
        QFETCH(bool, hasJoinInfo);
        QFETCH(bool, approved);
        QFETCH(bool, rejected);
        const auto lobby = LobbyStatus::fromJson(jsonObject(json));
        QCOMPARE(lobby.status, status);
        QCOMPARE(lobby.joinInfo.has_value(), hasJoinInfo);
        QCOMPARE(lobby.isApproved(), approved);
        QCOMPARE(lobby.isRejected(), rejected);
    }

    void tokenOnlyLobbyCannotConnect()
    {
        const auto lobby = LobbyStatus::fromJson(jsonObject(R"({"token": "t"})"));
        QVERIFY(lobby.isApproved());
        QVERIFY(!lobby.joinInfo->canConnect()); // the token sits outside the media-server config
    }

    void peopleInRooms()
    {
        // With neither an id nor a name given, identity fills both.
        const auto p
            = VideoParticipant::fromJson(jsonObject(R"({"identity": "ana", "role": "moderator", "is_muted": true})"));
        QCOMPARE(p.id, QStringLiteral("ana"));
        QCOMPARE(p.name, QStringLiteral("ana"));
        QVERIFY(p.isModerator && p.audioMuted);
        // The role comparison is case-sensitive, and the text "true" does not stand in for the
        // boolean, so neither key grants moderator rights here.
        QVERIFY(
            !VideoParticipant::fromJson(jsonObject(R"({"role": "Moderator", "is_moderator": "true"})")).isModerator);

        QCOMPARE(VideoPending::fromJson({}).name, QStringLiteral("Invitado"));
        // A numeric participant_id is turned into the text "3".
        QCOMPARE(VideoPending::fromJson(jsonObject(R"({"name": null, "display_name": "Bea", "participant_id": 3})")).id,
            QStringLiteral("3"));
    }

    void chatWireForm()
    {
        // Reading accepts from and message as other keys for the sender and the text.
        const auto read = VideoChatMessage::fromJson(jsonObject(R"({"from": "Ana", "message": "hola", "ts": "t1"})"));
        QCOMPARE(read.sender, QStringLiteral("Ana"));
        QCOMPARE(read.text, QStringLiteral("hola"));
        QCOMPARE(read.sentAt, QStringLiteral("t1"));
        QVERIFY(!read.mine);
        // The byte-for-byte comparison fixes the outgoing form: compact JSON under the keys
        // sender, text and ts, whichever keys the message was read from.
        QCOMPARE(read.toPacket(), QByteArray(R"({"sender":"Ana","text":"hola","ts":"t1"})"));

        const QDateTime now(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
        // An empty sender name falls back to the second argument, and the text is trimmed. The
        // time is passed in rather than taken from the clock, which makes the result exact.
        const auto mine = VideoChatMessage::composed(QString(), u"Yo"_qs, u"  hola  "_qs, now);
        QCOMPARE(mine.sender, QStringLiteral("Yo"));
        QCOMPARE(mine.text, QStringLiteral("hola"));
        QVERIFY(mine.mine);
        // The time is written in local time with its offset and milliseconds, so 08:00 UTC becomes
        // 10:00 at +02:00.
        QCOMPARE(mine.sentAt, QStringLiteral("2024-06-01T10:00:00.000+02:00"));
        QCOMPARE(json::parseIsoInstantUtc(mine.sentAt), now); // the same instant for a peer in any zone
        QCOMPARE(VideoChatMessage::composed(u"Ana"_qs, u"Yo"_qs, u"x"_qs, now).sender, QStringLiteral("Ana"));

        // The packet carries no ownership mark, so the same message read back is no longer flagged
        // as the user's own.
        const auto back = VideoChatMessage::fromPacket(mine.toPacket());
        QVERIFY(back);
        QCOMPARE(back->text, QStringLiteral("hola"));
        QVERIFY(!back->mine);
    }

    void chatPackets_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("shown");
        QTest::newRow("chat") << QByteArray(R"({"sender": "A", "text": "hola"})") << true;
        // An empty text gives no message at all, so there is no blank entry to show.
        QTest::newRow("empty text") << QByteArray(R"({"sender": "A", "text": ""})") << false;
        // A packet of another type is dropped even though it has a text, which keeps signals such
        // as a raised hand out of the chat.
        QTest::newRow("raised hand") << QByteArray(R"({"type": "hand", "text": "up"})") << false;
        QTest::newRow("list") << QByteArray("[1]") << false;
        QTest::newRow("not JSON") << QByteArray("hola") << false;
        // The bytes FF and FE can never occur in UTF-8, so this packet must be refused as a whole,
        // not shown with replacement characters.
        QTest::newRow("not UTF-8") << QByteArray("{\"text\": \"\xff\xfe\"}") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void chatPackets()
    {
        QFETCH(QByteArray, packet);
        QFETCH(bool, shown);
        QCOMPARE(VideoChatMessage::fromPacket(packet).has_value(), shown);
    }

    void recordings()
    {
        // The id is taken from EgressID and the room name from room_title. Number reading is
        // lenient here: the text "90" is accepted and 2048.9 is cut to 2048 bytes.
        const auto r = VideoRecording::fromJson(jsonObject(
            R"({"EgressID": "EG_1", "duration": "90", "file_size": 2048.9, "room_title": "Daily", "status": "Active"})"));
        QCOMPARE(r.id, QStringLiteral("EG_1"));
        QCOMPARE(r.durationSeconds, 90);
        QCOMPARE(r.sizeBytes, 2048);
        QCOMPARE(r.roomName, QStringLiteral("Daily"));
        QVERIFY(!r.isRecording()); // case-sensitive
        QVERIFY(VideoRecording {.status = u"active"_qs}.isRecording());
        QVERIFY(VideoRecording {.status = u"uploading"_qs}.isProcessing());
        QVERIFY(VideoRecording {.status = u"failed"_qs}.isFailed());

        // An invitation without a status counts as pending.
        QVERIFY(VideoInvitation::fromJson(jsonObject(R"({"invitee_name": "Bea"})")).isPending());
        QVERIFY(!VideoInvitation::fromJson(jsonObject(R"({"status": "accepted"})")).isPending());
        QCOMPARE(VideoInvitation::fromJson(jsonObject(R"({"invitee_name": "Bea"})")).name, QStringLiteral("Bea"));
    }

    void sessionDuration_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("minutes");
        // Seconds are converted to whole minutes by dropping the rest: 125 / 60 gives 2.
        QTest::newRow("seconds only") << QByteArray(R"({"duration_seconds": 125})") << qint64(2);
        QTest::newRow("null minutes use seconds")
            << QByteArray(R"({"duration_minutes": null, "duration_seconds": 125})") << qint64(2);
        // The fallback wants a real JSON number; seconds given as text yield 0, although minutes
        // given as text are accepted below.
        QTest::newRow("seconds as text") << QByteArray(R"({"duration_seconds": "125"})") << qint64(0);
        QTest::newRow("minutes win") << QByteArray(R"({"duration_minutes": "7", "duration_seconds": 125})")
                                     << qint64(7);
        // Only absent or null minutes hand over to the seconds. Minutes that are present but
        // unreadable give 0, not the 2 that 125 seconds would give.
        QTest::newRow("minutes unreadable")
            << QByteArray(R"({"duration_minutes": "x", "duration_seconds": 125})") << qint64(0);
    }
    void sessionDuration()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, minutes);
        QCOMPARE(VideoSession::fromJson(jsonObject(json)).durationMinutes, minutes);
    }

    void statistics()
    {
        // Totals are integers, so 3600.5 is cut to 3600, while the average keeps its fraction. A
        // null count reads as 0.
        const auto s = SessionStats::fromJson(jsonObject(R"({"total_sessions": "4", "total_duration": 3600.5,
                                                              "unique_users": null, "avg_duration": "90.5"})"));
        QCOMPARE(s.totalSessions, 4);
        QCOMPARE(s.totalDurationSeconds, 3600);
        QCOMPARE(s.uniqueUsers, 0);
        QCOMPARE(s.avgDurationSeconds, 90.5);
        // A null total is skipped in favour of count, so the 3 is used rather than 0.
        const auto r = RecordingsStats::fromJson(jsonObject(R"({"total": null, "count": 3, "total_size": "100",
                                                                 "duration": 60})"));
        QCOMPARE(r.count, 3);
        QCOMPARE(r.totalSizeBytes, 100);
        QCOMPARE(r.totalDurationSeconds, 60);
        // Without a title of its own, the session takes the room's name.
        QCOMPARE(VideoSession::fromJson(jsonObject(R"({"room_name": "Daily", "total_participants": 3})")).title,
            QStringLiteral("Daily"));
    }
};

QTEST_GUILESS_MAIN(TestVideo)
#include "tst_video.moc"
