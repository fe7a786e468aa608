/*
 * Registers canned answers for the workspace sections, from supervision and outbound campaigns to
 * CRM, notifications and video meetings. Unlike the conversation routes, nothing is remembered:
 * reads return fixtures or fixed objects, and writes report success or echo parts of the request,
 * so a later read does not show what was written. installWorkspaceDemo() is the entry point and
 * ends by calling installVideoRoutes(), whose answers are put together by small builders for rooms
 * and recordings. Some figures in different answers are derived from each other and have to be
 * changed together.
 */
#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

// The number of participants alone decides whether the room is live: above 0 it is active, at 0 it
// is scheduled, so status, is_active and current_participants cannot contradict each other. It
// stands outside the unnamed namespace, so other files can build rooms of the same shape.
QJsonObject demoVideoRoom(const QString &id, const QString &name, const QString &code, int participants)
{
    const bool live = participants > 0;
    return QJsonObject {{"id", id}, {"name", name}, {"room_code", code}, {"room_type", "instant"},
        {"status", live ? "active" : "scheduled"}, {"is_active", live}, {"current_participants", participants},
        {"max_participants", 25}, {"lobby_enabled", false}, {"allow_recording", true}, {"video_quality", "high"}};
}

namespace {
const QString kDemoWorkspaceApi = QStringLiteral("/api/v1");

// The body for operations whose result is only that they worked. It is a plain object and not a
// response, for use with json() on a route.
QJsonObject ok()
{
    return QJsonObject {{"success", true}};
}

// A live room has 3 participants and any other has 0, which is what makes demoVideoRoom() call it
// active or scheduled.
QJsonObject demoRoom(const QString &id, const QString &name, const QString &code, bool live)
{
    return demoVideoRoom(id, name, code, live ? 3 : 0);
}

// A finished recording in which only the ids and the file name vary: rec-1 gives rec-1.mp4. The
// recording statistics below are sums over two of these, so a new size or duration here means
// changing them too.
QJsonObject demoRecording(const QString &id, const QString &roomId)
{
    return QJsonObject {{"id", id}, {"room_id", roomId}, {"status", "completed"}, {"duration_seconds", 1260},
        {"size_bytes", 48234496}, {"filename", id + QStringLiteral(".mp4")}, {"room_name", "Reunión diaria de ventas"},
        {"created_at", "2026-12-10T16:00:00Z"}};
}

// Video meetings: every operation of the video repository gets an answer. Specific routes come after the
// general ones, since the newest matching route wins.
void installVideoRoutes(PlatformStandIn &standIn)
{
    // Built once and copied into the handler for look-up by code, so the list and the look-up
    // describe the same room.
    const QJsonObject daily = demoRoom("vr-1", "Reunión diaria de ventas", "VEN-4821", true);
    const QJsonObject training = demoRoom("vr-2", "Capacitación de nuevos agentes", "CAP-1177", false);
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms").json(QJsonObject {{"rooms", QJsonArray {daily, training}}});
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms").handler([](const StandInRequest &request) {
        // The default applies when name is missing or not text; an empty name is kept as it is.
        // The new room is returned but does not join the list, which stays at two.
        const QString name = request.json().toObject().value("name").toString(QStringLiteral("Sala nueva"));
        return StandInResponse::json(QJsonObject {{"room", demoRoom("vr-new", name, "NEW-0001", false)}});
    });
    // Echoes the id from the path and the name from the body, in a scheduled room. Without a name
    // in the body the answer has an empty one, as there is no stored room to take it from.
    standIn.on("PUT", kDemoWorkspaceApi + "/video/rooms/:id").handler([](const StandInRequest &request) {
        const QString name = request.json().toObject().value("name").toString();
        return StandInResponse::json(
            QJsonObject {{"room", demoRoom(request.params.value("id"), name, "EDT-0001", false)}});
    });
    standIn.on("DELETE", kDemoWorkspaceApi + "/video/rooms/:id").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/code/:code").handler([daily](const StandInRequest &request) {
        // Only the daily room can be found by its code, in upper or lower case: ven-4821 works,
        // while any other code, CAP-1177 included, gets the 404.
        if (request.params.value("code").compare(QLatin1String("VEN-4821"), Qt::CaseInsensitive) != 0) {
            return StandInResponse::json(QJsonObject {{"message", "Sala no encontrada"}}, 404);
        }
        return StandInResponse::json(QJsonObject {{"room", daily}});
    });
    // The answer is the same for each room: no wait in the lobby, and moderator rights. The server
    // address points at this machine.
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/join")
        .json(QJsonObject {{"participant_id", "vp-me"}, {"in_lobby", false},
            {"livekit_config",
                QJsonObject {{"server_url", "wss://127.0.0.1/sfu"}, {"token", "demo-video-token"},
                    {"settings", QJsonObject {}},
                    {"user_info", QJsonObject {{"display_name", "Agente Demo"}, {"is_moderator", true}}}}}});
    // Approved at the first question, for the same participant id that join hands out, so waiting
    // in the lobby ends at once.
    standIn.on("GET", kDemoWorkspaceApi + "/video/lobby/:id")
        .json(QJsonObject {{"lobby", QJsonObject {{"status", "approved"}, {"participant_id", "vp-me"}}}});
    // The second participant has no is_moderator field, so a reader also meets the case where it
    // is absent.
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/:id/participants")
        .json(QJsonObject {{"participants",
            QJsonArray {QJsonObject {{"id", "vp-1"}, {"name", "Laura Méndez"}, {"is_moderator", true}},
                QJsonObject {{"id", "vp-2"}, {"name", "Carlos Ruiz"}}}}});
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/:id/pending")
        .json(QJsonObject {{"pending", QJsonArray {QJsonObject {{"id", "vp-9"}, {"name", "Invitado externo"}}}}});
    // One POST route for each action, with the same answer. The participant list above does not
    // change, even after a kick.
    for (const char *action : {"approve", "reject", "kick", "mute", "hand"}) {
        standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/participants/:participant/" + QLatin1String(action)).json(ok());
    }
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/approve-all").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/:id/invitations")
        .json(QJsonObject {{"invitations",
            QJsonArray {QJsonObject {
                {"id", "vi-1"}, {"email", "cliente@ejemplo.mx"}, {"name", "Ana Torres"}, {"status", "pending"}}}}});
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/invitations").handler([](const StandInRequest &request) {
        // Starts from the body so that the fields sent come back, then sets id and status,
        // replacing any the caller put there. Each new invitation gets the same id, vi-new.
        QJsonObject invitation = request.json().toObject();
        invitation.insert("id", "vi-new");
        invitation.insert("status", "pending");
        return StandInResponse::json(QJsonObject {{"invitation", invitation}});
    });
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/invitations/bulk").handler([](const StandInRequest &request) {
        // The list comes back as sent, without the id and status a single invitation gets; a body
        // without the array yields an empty list.
        const QJsonArray sent = request.json().toObject().value("invitations").toArray();
        return StandInResponse::json(QJsonObject {{"invitations", sent}});
    });
    standIn.on("POST", kDemoWorkspaceApi + "/video/invitations/:id/resend").json(ok());
    standIn.on("DELETE", kDemoWorkspaceApi + "/video/invitations/:id").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/:id/chat")
        .json(QJsonObject {{"messages",
            QJsonArray {QJsonObject {{"id", "vc-1"}, {"sender", "Laura Méndez"}, {"message", "Buenos días a todos"},
                {"timestamp", "2026-12-14T09:01:00Z"}}}}});
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/chat").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/:id/notes")
        .json(QJsonObject {{"notes", "Objetivo de la semana: 40 cierres."}});
    standIn.on("PUT", kDemoWorkspaceApi + "/video/rooms/:id/notes").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/recordings/start").handler([](const StandInRequest &request) {
        // Starts as a completed recording and has its status replaced, so duration and size are
        // still those of a finished one. Stopping it is only acknowledged, and rec-live does not
        // appear in the lists.
        QJsonObject recording = demoRecording("rec-live", request.params.value("id"));
        recording.insert("status", "recording");
        return StandInResponse::json(QJsonObject {{"recording", recording}});
    });
    standIn.on("POST", kDemoWorkspaceApi + "/video/rooms/:id/recordings/:recording/stop").json(ok());
    // Whatever room is asked for has one recording, rec-1, carrying that room's id.
    standIn.on("GET", kDemoWorkspaceApi + "/video/rooms/:id/recordings").handler([](const StandInRequest &request) {
        return StandInResponse::json(
            QJsonObject {{"recordings", QJsonArray {demoRecording("rec-1", request.params.value("id"))}}});
    });
    standIn.on("GET", kDemoWorkspaceApi + "/video/recordings")
        .json(
            QJsonObject {{"recordings", QJsonArray {demoRecording("rec-1", "vr-1"), demoRecording("rec-2", "vr-2")}}});
    // The sums of the two recordings listed above: 2 x 48234496 is 96468992 for the size, and 2 x
    // 1260 is 2520 for the duration.
    standIn.on("GET", kDemoWorkspaceApi + "/video/recordings/stats")
        .json(QJsonObject {{"total", 2}, {"total_size", 96468992}, {"total_duration", 2520}});
    standIn.on("GET", kDemoWorkspaceApi + "/video/recordings/:id/download").handler([](const StandInRequest &) {
        // 65536 zero bytes under a video type: enough to try out the download, but not a playable
        // film, and shorter than the size_bytes the recording states.
        return StandInResponse::bytes(QByteArray(64 * 1024, '\0'), "video/mp4");
    });
    standIn.on("POST", kDemoWorkspaceApi + "/video/recordings/:id/summary")
        .json(QJsonObject {{"summary", "Se revisaron las metas de la semana y se asignaron cuentas nuevas."}});
    standIn.on("GET", kDemoWorkspaceApi + "/video/sessions")
        .json(QJsonObject {{"sessions",
            QJsonArray {QJsonObject {{"id", "vs-1"}, {"room_id", "vr-1"}, {"room_name", "Reunión diaria de ventas"},
                {"started_at", "2026-12-13T09:00:00Z"}, {"ended_at", "2026-12-13T09:25:00Z"}, {"duration_minutes", 25},
                {"total_participants", 6}, {"was_recorded", true}}}}});
    // The average follows from the other figures: 24720 over 14 sessions is 1765.7.
    standIn.on("GET", kDemoWorkspaceApi + "/video/sessions/stats")
        .json(QJsonObject {
            {"total_sessions", 14}, {"total_duration", 24720}, {"unique_users", 23}, {"avg_duration", 1765.7}});
}
} // namespace

// Demo routes for e-mail, SMS, CRM, supervision, outbound, gamification, notifications and video.
void installWorkspaceDemo(PlatformStandIn &standIn)
{
    // Supervision.
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/supervisor/active-calls")
        .fixture("workspace/supervisor_active_calls.json");
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/supervisor/agents").fixture("workspace/supervisor_agents.json");
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/supervisor/dashboard").fixture("workspace/supervisor_dashboard.json");
    // The supervisor's actions are acknowledged only; the agents and calls above stay as the
    // fixtures have them.
    standIn.on("POST", kDemoWorkspaceApi + "/contact-center/supervisor/agents/:id/force-logout").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/contact-center/supervisor/agents/:id/force-ready").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/contact-center/supervisor/broadcast").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/contact-center/supervisor/conversations/:id/reassign").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/contact-center/supervisor/conversations/:id/spy").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/contact-center/supervisor/conversations/:id/spy/stop").json(ok());
    QJsonArray hours;
    // One row for each hour from 8 to 19, twelve in all.
    for (int hour = 8; hour < 20; ++hour) {
        // Varies the rows in a repeatable way. Hour 8 gives 20 + 3 * 4 = 32 in total and 2
        // abandoned, a rate of 6.25; hour 9 gives 36 and none abandoned, so a rate of 0 occurs as
        // well. The total is at least 20, so the division below never meets a zero, and 100.0
        // keeps it from being cut to whole numbers.
        const int total = 20 + (hour % 5) * 4;
        const int abandoned = hour % 3;
        hours.append(QJsonObject {
            {"hour", hour}, {"total", total}, {"abandoned", abandoned}, {"rate", 100.0 * abandoned / total}});
    }
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/reports/abandonment").json(QJsonObject {{"data", hours}});
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/reports/sla")
        .json(QJsonObject {{"data",
            QJsonObject {{"sla_response_percentage", 91}, {"sla_resolution_percentage", 84},
                {"total_conversations", 148}, {"resolution_rate", 88.5}, {"abandonment_rate", 4.1},
                {"avg_wait_seconds", 18.5}}}});

    // Outbound campaigns.
    standIn.on("GET", kDemoWorkspaceApi + "/outbound/campaigns").fixture("workspace/outbound_campaigns.json");
    // The session actions are POST, so they do not collide with the GET route below, where the
    // last part of the path is an agent.
    for (const char *action : {"login", "logout", "pause", "ready"}) {
        standIn.on("POST", kDemoWorkspaceApi + "/outbound/campaigns/:id/sessions/" + QLatin1String(action)).json(ok());
    }
    standIn.on("GET", kDemoWorkspaceApi + "/outbound/campaigns/:id/sessions/:agent").fixture("workspace/outbound_session.json");
    standIn.on("GET", kDemoWorkspaceApi + "/outbound/contacts/:id").fixture("workspace/outbound_contact.json");
    standIn.on("GET", kDemoWorkspaceApi + "/outbound/campaigns/:id/scripts").fixture("workspace/outbound_scripts.json");
    standIn.on("GET", kDemoWorkspaceApi + "/outbound/dispositions").fixture("workspace/outbound_dispositions.json");
    // A disposition can be saved on an attempt or on a contact; both are accepted without checking
    // the value against the dispositions list.
    standIn.on("PUT", kDemoWorkspaceApi + "/outbound/attempts/:id/disposition").json(ok());
    standIn.on("PUT", kDemoWorkspaceApi + "/outbound/contacts/:id/disposition").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/outbound/dnc").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/outbound/campaigns/:id/calls/:call/transfer").json(ok());

    // E-mail: demo_mail.cpp; SMS and mail groups: demo_sms.cpp.

    // CRM.
    // Look-up by phone is served with the call routes (it answers 404 for unknown numbers).
    standIn.on("GET", kDemoWorkspaceApi + "/crm/contacts/by-email")
        .json(QJsonObject {{"data", QJsonObject {{"contact", QJsonObject {{"id", "c-2"}, {"name", "Ana Torres"}}}}}});
    standIn.on("GET", kDemoWorkspaceApi + "/crm/contacts/:id/related").fixture("workspace/crm_related.json");
    standIn.on("GET", kDemoWorkspaceApi + "/crm/contacts").fixture("workspace/crm_contacts.json");
    standIn.on("PUT", kDemoWorkspaceApi + "/crm/contacts/:id").json(ok());
    standIn.on("PUT", kDemoWorkspaceApi + "/crm/contacts/:id/favorite").json(ok());
    // Creating, moving, winning or losing a deal leaves the deals fixture as it is, so a list
    // loaded again shows the old stages.
    standIn.on("POST", kDemoWorkspaceApi + "/crm/deals").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/crm/deals/:id/won").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/crm/deals/:id/lost").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/crm/deals/:id/move").json(ok());
    standIn.on("PUT", kDemoWorkspaceApi + "/crm/deals/:id").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/crm/deals").fixture("workspace/crm_deals.json");
    standIn.on("POST", kDemoWorkspaceApi + "/crm/tickets").json(ok());
    for (const char *action : {"assign", "resolve", "close"}) {
        standIn.on("POST", kDemoWorkspaceApi + "/crm/tickets/:id/" + QLatin1String(action)).json(ok());
    }
    standIn.on("POST", kDemoWorkspaceApi + "/crm/activities").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/crm/activities/:id/complete").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/crm/pipelines").fixture("workspace/crm_pipelines.json");
    // Each pipeline id gets the same stages.
    standIn.on("GET", kDemoWorkspaceApi + "/crm/pipelines/:id/stages").fixture("workspace/crm_stages.json");

    // Gamification, notifications, embedded pages.
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/gamification/stats/agent").fixture("workspace/gamification_stats.json");
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/gamification/my-badges").fixture("workspace/gamification_badges.json");
    standIn.on("GET", kDemoWorkspaceApi + "/contact-center/gamification/leaderboard")
        .fixture("workspace/gamification_leaderboard.json");
    standIn.on("GET", kDemoWorkspaceApi + "/notifications").fixture("workspace/notifications.json");
    // Marking as read and deleting are acknowledged, but the next load brings the same
    // notifications back.
    standIn.on("POST", kDemoWorkspaceApi + "/notifications/:id/read").json(ok());
    standIn.on("POST", kDemoWorkspaceApi + "/notifications/read-all").json(ok());
    standIn.on("DELETE", kDemoWorkspaceApi + "/notifications/:id").json(ok());
    standIn.on("GET", kDemoWorkspaceApi + "/embedded-pages/my").fixture("workspace/embedded_pages.json");

    // Screen share.
    standIn.on("POST", kDemoWorkspaceApi + "/video/screen-share/rooms").json(ok());
    // The answer has its own shape, with token and ws_url at the top level, where joining a video
    // room nests them in livekit_config under other names.
    standIn.on("POST", kDemoWorkspaceApi + "/video/screen-share/join")
        .json(QJsonObject {{"token", "demo-token"}, {"ws_url", "wss://127.0.0.1/sfu"}});

    // None of the patterns added here matches a route registered above, so nothing above is
    // replaced by this call coming last.
    installVideoRoutes(standIn);
}

} // namespace tervanis::testsupport
