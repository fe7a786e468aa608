/*
 * Covers video rooms end to end over REST: managing and joining rooms, the lobby, invitations,
 * chat, notes, recordings and session figures. Most calls build a path with the room helpers, send
 * it through the shared client and pass the answer to one of three rules that read a list, a
 * record or a text. Those rules tolerate several spellings of the same answer, so a new endpoint
 * usually needs only its keys. Commands whose answer does not matter go through postEmpty(). The
 * two recording downloads bypass the usual request helpers and therefore translate HTTP errors
 * themselves.
 */
#include "api_video_repository.h"

#include "core/network/http_error_mapping.h"
#include "data/repositories/json_object_answer.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace tervanis {

namespace {
// Recordings can be long: a generous time-out for this one transfer only.
constexpr std::chrono::milliseconds kRecordingReceiveTimeout {900000};
// Two minutes for sending, against the fifteen allowed above for receiving.
constexpr std::chrono::milliseconds kRecordingSendTimeout {120000};

// The first key present and not null must hold the list; anything else there gives an empty list.
template<typename T>
QList<T> listRule(const QJsonObject &answer, std::initializer_list<const char *> keys)
{
    QList<T> out;
    for (const char *key : keys) {
        const QJsonValue value = answer.value(QLatin1StringView(key));
        if (json::isAbsent(value)) {
            continue;
        }
        for (const QJsonObject &object : api::asList(value)) {
            out.append(T::fromJson(object));
        }
        // The first key that is present settles the result, even if its list is empty: with
        // "rooms" as [] and records under "data", the list stays empty.
        break;
    }
    return out;
}

// Reads a record that is either wrapped under the key or is the answer itself, so {"room": {...}}
// and the bare {...} both work.
template<typename T>
T recordRule(const QJsonObject &answer, const char *key)
{
    return T::fromJson(api::nestedObject(answer, QLatin1String(key)).value_or(answer));
}

// Takes the first key that is present and not null. An empty text counts as found, so later keys
// are not tried after it.
QString textRule(const QJsonObject &answer, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = answer.value(QLatin1StringView(key));
        if (!json::isAbsent(value)) {
            return json::text(value);
        }
    }
    return {};
}

// Only the room id goes through api::seg() here. The rest is appended as it is, so it must begin
// with a slash and have its own ids prepared by the caller.
QString roomPath(const QString &roomId, const QString &rest = {})
{
    return QStringLiteral("/video/rooms/") + api::seg(roomId) + rest;
}

QString participantPath(const QString &roomId, const QString &participantId, const char *action)
{
    // Both places are filled by one arg() call, so a "%2" within the participant's id would not be
    // mistaken for a place marker.
    return roomPath(roomId, QStringLiteral("/participants/%1/%2").arg(api::seg(participantId), QLatin1String(action)));
}

// Holds the fields that creating and updating always send. The optional ones are left to the two
// callers, because each treats an empty value differently.
QJsonObject commonRoomBody(const VideoRoomOptions &options)
{
    return QJsonObject {{"name", options.name}, {"audio_only", options.audioOnly},
        {"lobby_enabled", options.lobbyEnabled}, {"wait_for_moderator", options.waitForModerator},
        {"start_with_audio_muted", options.startWithAudioMuted},
        {"start_with_video_muted", options.startWithVideoMuted}, {"allow_recording", options.allowRecording},
        {"video_quality", options.videoQuality}};
}
} // namespace

ApiVideoRepository::ApiVideoRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<QJsonObject> ApiVideoRepository::getObject(QString path, kit::HttpQuery query)
{
    const QJsonValue body = co_await api::get(*m_client, path, query);
    co_return api::requireObject(body);
}

// Sends a POST without a body and drops the answer. The path is taken by value because callers
// pass a temporary and return the task at once, so a reference could outlive its string.
QCoro::Task<> ApiVideoRepository::postEmpty(QString path)
{
    co_await api::send(*m_client, kit::HttpRequest("POST", path));
}

QCoro::Task<QList<VideoRoom>> ApiVideoRepository::list()
{
    const kit::HttpQuery query {{"limit", "100"}};
    const QJsonObject answer = co_await getObject(QStringLiteral("/video/rooms"), query);
    QList<VideoRoom> rooms = listRule<VideoRoom>(answer, {"rooms", "data"});
    // Live rooms come first, then the fuller ones. A live room with 2 people, an idle one with 5
    // and a live one with 4 end up as live 4, live 2, idle 5. The sort is stable, so ties keep the
    // server's order.
    std::stable_sort(rooms.begin(), rooms.end(), [](const VideoRoom &a, const VideoRoom &b) {
        if (a.isLive() != b.isLive()) {
            return a.isLive();
        }
        return a.participantCount > b.participantCount;
    });
    co_return rooms;
}

QCoro::Task<VideoRoom> ApiVideoRepository::create(VideoRoomOptions options)
{
    QJsonObject body = commonRoomBody(options);
    body.insert("room_type", options.roomType);
    if (options.maxParticipants) {
        body.insert("max_participants", *options.maxParticipants);
    }
    // For a new room an unset text and an empty one are the same, and the field is left out. This
    // holds for the end, the recurrence and the password too.
    if (options.scheduledStart && !options.scheduledStart->isEmpty()) {
        body.insert("scheduled_start", *options.scheduledStart);
    }
    if (options.scheduledEnd && !options.scheduledEnd->isEmpty()) {
        body.insert("scheduled_end", *options.scheduledEnd);
    }
    if (options.recurrenceRule && !options.recurrenceRule->isEmpty()) {
        body.insert("recurrence_rule", *options.recurrenceRule);
    }
    // The flag and the password are sent as a pair, so a room without a password mentions neither.
    if (options.password && !options.password->isEmpty()) {
        body.insert("require_password", true);
        body.insert("password", *options.password);
    }
    const QJsonObject answer = api::requireObject(co_await api::post(*m_client, QStringLiteral("/video/rooms"), body));
    co_return recordRule<VideoRoom>(answer, "room");
}

// Here an unset option and an empty one differ: unset leaves the field out of the request, while
// empty is sent as an empty text. The room type is not part of an update.
QCoro::Task<VideoRoom> ApiVideoRepository::updateRoom(QString roomId, VideoRoomOptions options)
{
    QJsonObject body = commonRoomBody(options);
    if (options.maxParticipants) {
        body.insert("max_participants", *options.maxParticipants);
    }
    if (options.scheduledStart) {
        body.insert("scheduled_start", *options.scheduledStart);
    }
    if (options.scheduledEnd) {
        body.insert("scheduled_end", *options.scheduledEnd);
    }
    if (options.recurrenceRule) {
        body.insert("recurrence_rule", *options.recurrenceRule);
    }
    if (options.password) {
        // An empty password sends the flag as false together with the empty text, whereas an unset
        // one sends neither field.
        body.insert("require_password", !options.password->isEmpty());
        body.insert("password", *options.password);
    }
    const QString path = roomPath(roomId);
    const QJsonObject answer = api::requireObject(co_await api::put(*m_client, path, body));
    co_return recordRule<VideoRoom>(answer, "room");
}

QCoro::Task<> ApiVideoRepository::deleteRoom(QString roomId)
{
    const QString path = roomPath(roomId);
    co_await api::del(*m_client, path);
}

// An unknown code can show itself in two ways, as a not-found failure or as an empty object, and
// both become nullopt. Other failures reach the caller.
QCoro::Task<std::optional<VideoRoom>> ApiVideoRepository::byCode(QString code)
{
    QJsonValue body;
    try {
        body = co_await api::get(*m_client, QStringLiteral("/video/rooms/code/") + api::seg(code));
    } catch (const AppFailure &failure) {
        if (failure.kind() == FailureKind::notFound) {
            co_return std::nullopt;
        }
        // Rethrows the same failure, so its kind is kept.
        throw;
    }
    const QJsonObject answer = api::requireObject(body);
    // This must come before recordRule(), which would otherwise build a room from an answer
    // without fields.
    if (answer.isEmpty()) {
        co_return std::nullopt;
    }
    co_return recordRule<VideoRoom>(answer, "room");
}

QCoro::Task<VideoJoinInfo> ApiVideoRepository::join(QString roomId, bool camera, bool microphone)
{
    const QString path = roomPath(roomId, QStringLiteral("/join"));
    const QJsonObject body {{"camera", camera}, {"microphone", microphone}};
    co_return VideoJoinInfo::fromJson(api::requireObject(co_await api::post(*m_client, path, body)));
}

QCoro::Task<QList<VideoParticipant>> ApiVideoRepository::participants(QString roomId)
{
    const QString path = roomPath(roomId, QStringLiteral("/participants"));
    const QJsonObject answer = co_await getObject(path);
    co_return listRule<VideoParticipant>(answer, {"participants", "data"});
}

QCoro::Task<> ApiVideoRepository::kick(QString roomId, QString participantId)
{
    // This is not a coroutine of its own: the path is built at once and the task of postEmpty() is
    // handed straight to the caller. The other calls that return postEmpty() work in the same way.
    return postEmpty(participantPath(roomId, participantId, "kick"));
}

QCoro::Task<> ApiVideoRepository::mute(QString roomId, QString participantId)
{
    return postEmpty(participantPath(roomId, participantId, "mute"));
}

// The lobby is addressed by the participant alone, so no room id is needed.
QCoro::Task<LobbyStatus> ApiVideoRepository::lobbyStatus(QString participantId)
{
    const QString path = QStringLiteral("/video/lobby/") + api::seg(participantId);
    const QJsonObject answer = co_await getObject(path);
    co_return recordRule<LobbyStatus>(answer, "lobby");
}

QCoro::Task<QList<VideoPending>> ApiVideoRepository::pending(QString roomId)
{
    const QString path = roomPath(roomId, QStringLiteral("/pending"));
    const QJsonObject answer = co_await getObject(path);
    // "pending" wins over "participants", and "data" is read only when both are absent.
    co_return listRule<VideoPending>(answer, {"pending", "participants", "data"});
}

QCoro::Task<> ApiVideoRepository::approve(QString roomId, QString participantId)
{
    return postEmpty(participantPath(roomId, participantId, "approve"));
}

QCoro::Task<> ApiVideoRepository::approveAll(QString roomId)
{
    return postEmpty(roomPath(roomId, QStringLiteral("/approve-all")));
}

QCoro::Task<> ApiVideoRepository::reject(QString roomId, QString participantId)
{
    return postEmpty(participantPath(roomId, participantId, "reject"));
}

QCoro::Task<QList<VideoInvitation>> ApiVideoRepository::invitations(QString roomId)
{
    const QString path = roomPath(roomId, QStringLiteral("/invitations"));
    const QJsonObject answer = co_await getObject(path);
    // "data" comes first here, unlike in the other lists, so it wins when an answer holds both
    // keys.
    co_return listRule<VideoInvitation>(answer, {"data", "invitations"});
}

QCoro::Task<VideoInvitation> ApiVideoRepository::invite(QString roomId, QString email, QString name)
{
    QJsonObject body {{"email", email}};
    // A single invitation without a name omits the field, while inviteBulk() fills one in.
    if (!name.isEmpty()) {
        body.insert("name", name);
    }
    const QString path = roomPath(roomId, QStringLiteral("/invitations"));
    const QJsonObject answer = api::requireObject(co_await api::post(*m_client, path, body));
    co_return recordRule<VideoInvitation>(answer, "invitation");
}

// Sends the whole list in one request and returns how many invitations were made, as far as the
// answer tells.
QCoro::Task<qint64> ApiVideoRepository::inviteBulk(QString roomId, QList<VideoInvitee> invitees)
{
    QJsonArray list;
    for (const VideoInvitee &invitee : invitees) {
        QString name = invitee.name;
        if (name.isEmpty()) {
            const qsizetype at = invitee.email.indexOf(QLatin1Char('@'));
            // The name falls back to what stands before the first "@": an address starting "ana@"
            // gives "ana". Without an "@" the whole text is used.
            name = at >= 0 ? invitee.email.left(at) : invitee.email;
        }
        list.append(QJsonObject {{"name", name}, {"email", invitee.email}, {"send_email", true}});
    }
    const QString path = roomPath(roomId, QStringLiteral("/invitations/bulk"));
    const QJsonObject body {{"invitations", list}};
    const QJsonObject answer = api::requireObject(co_await api::post(*m_client, path, body));
    const QJsonValue sent = answer.value("invitations");
    // The returned array decides the count when there is one: for 5 invitees an array of 4 gives 4
    // and an empty array gives 0. Without an array all 5 are taken as invited.
    co_return sent.isArray() ? qint64(sent.toArray().size()) : qint64(invitees.size());
}

QCoro::Task<> ApiVideoRepository::resendInvitation(QString invitationId)
{
    return postEmpty(QStringLiteral("/video/invitations/%1/resend").arg(api::seg(invitationId)));
}

QCoro::Task<> ApiVideoRepository::deleteInvitation(QString invitationId)
{
    const QString path = QStringLiteral("/video/invitations/") + api::seg(invitationId);
    co_await api::del(*m_client, path);
}

QCoro::Task<QList<VideoChatMessage>> ApiVideoRepository::chatHistory(QString roomId)
{
    const QString path = roomPath(roomId, QStringLiteral("/chat"));
    const QJsonObject answer = co_await getObject(path);
    co_return listRule<VideoChatMessage>(answer, {"messages", "data"});
}

QCoro::Task<> ApiVideoRepository::postChat(QString roomId, QString sender, QString text)
{
    const QString path = roomPath(roomId, QStringLiteral("/chat"));
    const QJsonObject body {{"sender", sender}, {"message", text}};
    co_await api::post(*m_client, path, body);
}

QCoro::Task<> ApiVideoRepository::raiseHand(QString roomId, QString participantId, bool raised)
{
    kit::HttpRequest request("POST", participantPath(roomId, participantId, "hand"));
    // The state travels in the query as the word "true" or "false", and the request has no body.
    request.query = {{"raised", raised ? QStringLiteral("true") : QStringLiteral("false")}};
    co_await api::send(*m_client, std::move(request));
}

QCoro::Task<QString> ApiVideoRepository::notes(QString roomId)
{
    const QString path = roomPath(roomId, QStringLiteral("/notes"));
    const QJsonObject answer = co_await getObject(path);
    co_return textRule(answer, {"notes", "content", "text"});
}

QCoro::Task<> ApiVideoRepository::saveNotes(QString roomId, QString text)
{
    const QString path = roomPath(roomId, QStringLiteral("/notes"));
    // The same text goes under two keys, which are the first two that notes() looks for when
    // reading it back.
    const QJsonObject body {{"notes", text}, {"content", text}};
    co_await api::put(*m_client, path, body);
}

QCoro::Task<VideoRecording> ApiVideoRepository::startRecording(QString roomId)
{
    kit::HttpRequest request("POST", roomPath(roomId, QStringLiteral("/recordings/start")));
    // The answer is needed here, so postEmpty() would not do although the request has no body
    // either.
    const QJsonObject answer = api::requireObject(co_await api::send(*m_client, std::move(request)));
    co_return recordRule<VideoRecording>(answer, "recording");
}

QCoro::Task<> ApiVideoRepository::stopRecording(QString roomId, QString recordingId)
{
    return postEmpty(roomPath(roomId, QStringLiteral("/recordings/%1/stop").arg(api::seg(recordingId))));
}

QCoro::Task<QList<VideoRecording>> ApiVideoRepository::roomRecordings(QString roomId)
{
    const QString path = roomPath(roomId, QStringLiteral("/recordings"));
    const QJsonObject answer = co_await getObject(path);
    co_return listRule<VideoRecording>(answer, {"recordings", "data"});
}

QCoro::Task<QList<VideoRecording>> ApiVideoRepository::allRecordings()
{
    // One page of at most 100 is asked for, and no further page is fetched.
    const kit::HttpQuery query {{"limit", "100"}};
    const QJsonObject answer = co_await getObject(QStringLiteral("/video/recordings"), query);
    co_return listRule<VideoRecording>(answer, {"recordings", "data"});
}

QCoro::Task<RecordingsStats> ApiVideoRepository::recordingsStats()
{
    const QJsonObject answer = co_await getObject(QStringLiteral("/video/recordings/stats"));
    co_return recordRule<RecordingsStats>(answer, "stats");
}

// Returns the whole recording in memory. downloadRecordingToFile() fetches the same address to
// disk, with longer time-outs and progress reports.
QCoro::Task<QByteArray> ApiVideoRepository::downloadRecording(QString recordingId)
{
    kit::HttpRequest request("GET", QStringLiteral("/video/recordings/%1/download").arg(api::seg(recordingId)));
    request.responseType = kit::HttpResponseType::bytes;
    // Declared outside the try block so that the response is still there after it, and optional
    // because it has no value until the request succeeds.
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await m_client->send(std::move(request));
    } catch (const kit::HttpError &) {
        // The client is called directly here, so its HTTP error has to be turned into the
        // application's failure by hand. Other exceptions pass through as they are.
        throw mapHttpError(std::current_exception());
    }
    co_return response->bytes;
}

QCoro::Task<> ApiVideoRepository::downloadRecordingToFile(
    QString recordingId, QString path, std::function<void(qint64 done, qint64 total)> onProgress)
{
    kit::HttpRequest request("GET", QStringLiteral("/video/recordings/%1/download").arg(api::seg(recordingId)));
    request.responseType = kit::HttpResponseType::bytes;
    request.receiveTimeout = kRecordingReceiveTimeout;
    request.sendTimeout = kRecordingSendTimeout;
    request.onReceiveProgress = std::move(onProgress);
    // The target folder is created before the transfer writes into it. For "a/b/c.mp4" that is the
    // folder "a/b", made absolute, with missing parents included.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        co_await m_client->download(std::move(request), path);
    } catch (const kit::HttpError &) {
        throw mapHttpError(std::current_exception());
    }
}

// Asks the server for a summary with a POST and searches the answer in two stages: three keys at
// the top level, then "summary" inside "data".
QCoro::Task<QString> ApiVideoRepository::summarizeRecording(QString recordingId)
{
    const QString path = QStringLiteral("/video/recordings/%1/summary").arg(api::seg(recordingId));
    const QJsonObject answer = api::requireObject(co_await api::send(*m_client, kit::HttpRequest("POST", path)));
    for (const char *key : {"summary", "content", "text"}) {
        const QJsonValue value = answer.value(QLatin1StringView(key));
        if (!json::isAbsent(value)) {
            // A present value ends the search even when its text is empty, so "data" is not
            // consulted then.
            co_return json::text(value);
        }
    }
    const QJsonValue data = answer.value("data");
    // Only "summary" is tried at this level, and a "data" that is no object gives an empty text.
    co_return data.isObject() ? json::text(data.toObject(), QLatin1StringView("summary")) : QString();
}

QCoro::Task<QList<VideoSession>> ApiVideoRepository::sessions()
{
    const kit::HttpQuery query {{"limit", "100"}};
    const QJsonObject answer = co_await getObject(QStringLiteral("/video/sessions"), query);
    co_return listRule<VideoSession>(answer, {"sessions", "data"});
}

QCoro::Task<SessionStats> ApiVideoRepository::sessionStats()
{
    const QJsonObject answer = co_await getObject(QStringLiteral("/video/sessions/stats"));
    // The figures may stand under "stats" or directly at the top level.
    co_return recordRule<SessionStats>(answer, "stats");
}

} // namespace tervanis
