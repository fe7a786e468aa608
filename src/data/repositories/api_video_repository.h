/*
 * Declares a VideoRepository whose operations run as QCoro tasks over one shared HTTP client.
 * String ids tie the calls together: most take a roomId, moderating one person adds a
 * participantId, and a finished recording is fetched or summarized by its recordingId alone.
 * Arguments come in by value, so a coroutine body owns them across its suspensions and the
 * caller's variables may go away meanwhile.
 */
#pragma once

#include "domain/contracts/repositories.h"
#include "domain/entities/video.h"
#include "kit/http/http_types.h"

#include <memory>

namespace kit {
// The forward declaration is enough because std::shared_ptr may hold an incomplete type; code that
// calls the client must include its full header.
class HttpClient;
}

namespace tervanis {

// Video meetings over REST: rooms, lobby, moderation, chat and notes, invitations, recordings and history.
class ApiVideoRepository : public VideoRepository
{
public:
    explicit ApiVideoRepository(std::shared_ptr<kit::HttpClient> client);

    // Live rooms first, then by participant count, descending.
    QCoro::Task<QList<VideoRoom>> list() override;
    QCoro::Task<VideoRoom> create(VideoRoomOptions options) override;
    QCoro::Task<VideoRoom> updateRoom(QString roomId, VideoRoomOptions options) override;
    QCoro::Task<> deleteRoom(QString roomId) override;
    // The result can be an empty optional, so test it before reading the room.
    QCoro::Task<std::optional<VideoRoom>> byCode(QString code) override;
    // Default arguments follow the static type of the caller's pointer: a call through
    // VideoRepository uses the defaults declared there, so keep both declarations in step.
    QCoro::Task<VideoJoinInfo> join(QString roomId, bool camera = true, bool microphone = true) override;
    QCoro::Task<QList<VideoParticipant>> participants(QString roomId) override;
    QCoro::Task<> kick(QString roomId, QString participantId) override;
    QCoro::Task<> mute(QString roomId, QString participantId) override;
    // Needs just the participant's id, whereas approve and reject also take the room's.
    QCoro::Task<LobbyStatus> lobbyStatus(QString participantId) override;
    QCoro::Task<QList<VideoPending>> pending(QString roomId) override;
    QCoro::Task<> approve(QString roomId, QString participantId) override;
    QCoro::Task<> approveAll(QString roomId) override;
    QCoro::Task<> reject(QString roomId, QString participantId) override;
    QCoro::Task<QList<VideoInvitation>> invitations(QString roomId) override;
    QCoro::Task<VideoInvitation> invite(QString roomId, QString email, QString name) override;
    QCoro::Task<qint64> inviteBulk(QString roomId, QList<VideoInvitee> invitees) override;
    QCoro::Task<> resendInvitation(QString invitationId) override;
    QCoro::Task<> deleteInvitation(QString invitationId) override;
    QCoro::Task<QList<VideoChatMessage>> chatHistory(QString roomId) override;
    QCoro::Task<> postChat(QString roomId, QString sender, QString text) override;
    QCoro::Task<> raiseHand(QString roomId, QString participantId, bool raised) override;
    QCoro::Task<QString> notes(QString roomId) override;
    QCoro::Task<> saveNotes(QString roomId, QString text) override;
    QCoro::Task<VideoRecording> startRecording(QString roomId) override;
    QCoro::Task<> stopRecording(QString roomId, QString recordingId) override;
    QCoro::Task<QList<VideoRecording>> roomRecordings(QString roomId) override;
    QCoro::Task<QList<VideoRecording>> allRecordings() override;
    QCoro::Task<RecordingsStats> recordingsStats() override;
    // Returns the recording as one QByteArray held in memory; downloadRecordingToFile avoids that
    // for long recordings.
    QCoro::Task<QByteArray> downloadRecording(QString recordingId) override;
    // Streams into path through a temporary name; a failed download leaves nothing under path.
    QCoro::Task<> downloadRecordingToFile(
        QString recordingId, QString path, std::function<void(qint64 done, qint64 total)> onProgress = {}) override;
    QCoro::Task<QString> summarizeRecording(QString recordingId) override;
    QCoro::Task<QList<VideoSession>> sessions() override;
    QCoro::Task<SessionStats> sessionStats() override;

private:
    // The default argument needs the complete HttpQuery type, hence the include of http_types.h.
    QCoro::Task<QJsonObject> getObject(QString path, kit::HttpQuery query = {});
    QCoro::Task<> postEmpty(QString path);

    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
