#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace tervanis::testsupport {

// Demo routes for agent status, queues, extension settings and follow-me.
void installAgentDemo(PlatformStandIn &standIn)
{
    const QString me = QStringLiteral("/api/v1/contact-center/agents/me");
    // The agent's state as the platform keeps it: a status or queue change stays until the next one.
    struct AgentState
    {
        QString status = QStringLiteral("available");
        QStringList queues {QStringLiteral("q-ventas")};
    };
    // Each handler below captures a copy of this pointer, so the state outlives this function and
    // lasts as long as the handlers do. Another install starts afresh, available in one queue.
    auto agent = std::make_shared<AgentState>();
    const auto ok = [] { return StandInResponse::json(QJsonObject {{"ok", true}}); };
    // A missing or non-array queue_ids gives an empty list, which login and logout treat
    // differently. An entry that is not a string becomes an empty id: ["q-ventas", 7] gives
    // "q-ventas" and "".
    const auto queueIds = [](const StandInRequest &request) {
        QStringList ids;
        for (const QJsonValue &id : request.json().toObject().value("queue_ids").toArray()) {
            ids.append(id.toString());
        }
        return ids;
    };
    standIn.on("GET", me).handler([agent](const StandInRequest &) {
        return StandInResponse::json(QJsonObject {{"data",
            QJsonObject {{"id", "usr-demo-agent"}, {"current_status", agent->status},
                {"queues", QJsonArray::fromStringList(agent->queues)}}}});
    });
    // A status that is missing, empty or not a string gets 422 and leaves the state as it was.
    // Other text is kept as sent, without a check against a list of known statuses.
    standIn.on("PUT", me + "/status").handler([agent, ok](const StandInRequest &request) {
        const QString status = request.json().toObject().value("status").toString();
        if (status.isEmpty()) {
            return StandInResponse::json(QJsonObject {{"message", "Falta el estado"}}, 422);
        }
        agent->status = status;
        return ok();
    });
    // The body is not read, so a pause reason sent with it is not kept. The queues stay as they
    // are.
    standIn.on("POST", me + "/pause").handler([agent, ok](const StandInRequest &) {
        agent->status = QStringLiteral("paused");
        return ok();
    });
    // The status from before the pause is not restored: "busy", then pause, then unpause ends as
    // "available".
    standIn.on("POST", me + "/unpause").handler([agent, ok](const StandInRequest &) {
        agent->status = QStringLiteral("available");
        return ok();
    });
    // Joining a queue twice keeps one entry. With "q-ventas" joined, a request for "q-ventas" and
    // "q-soporte" adds just the second; a request without ids changes nothing and still answers
    // ok.
    standIn.on("POST", me + "/queue-login").handler([agent, ok, queueIds](const StandInRequest &request) {
        for (const QString &id : queueIds(request)) {
            if (!agent->queues.contains(id)) {
                agent->queues.append(id);
            }
        }
        return ok();
    });
    standIn.on("POST", me + "/queue-logout").handler([agent, ok, queueIds](const StandInRequest &request) {
        const QStringList ids = queueIds(request);
        // No ids: every queue at once.
        agent->queues.removeIf([&ids](const QString &id) { return ids.isEmpty() || ids.contains(id); });
        return ok();
    });
    standIn.on("GET", me + "/metrics")
        .json(QJsonObject {{"data",
            QJsonObject {{"total_handled_today", 12}, {"avg_handle_time_seconds", 184}, {"break_time_seconds", 900},
                {"online_time_seconds", 14400}}}});
    standIn.on("GET", "/api/v1/pbx/pause-reasons")
        .json(QJsonObject {{"data",
            QJsonArray {QJsonObject {{"code", "lunch"}, {"name", "Comida"}, {"color", "#F2A93B"}, {"is_active", true}},
                QJsonObject {{"code", "training"}, {"name", "Formación"}, {"is_active", true}}}}});
    standIn.on("GET", "/api/v1/pbx/extensions/:id")
        .json(QJsonObject {{"caller_id_name", "Ana Demo"}, {"caller_id_number", "1001"},
            {"display_name", "Ana Demo (1001)"}, {"do_not_disturb", false}, {"call_waiting_enabled", true},
            {"call_forwarding_enabled", false}, {"forward_to", ""}, {"is_active", true}});
    standIn.on("PUT", "/api/v1/pbx/extensions/:id").json(QJsonObject {{"ok", true}});
    // This answer carries the follow-me's own settings but no destinations; those come from the
    // route below, which gives the same list for whatever id is asked.
    standIn.on("GET", "/api/v1/pbx/follow-me/extension/:id")
        .json(QJsonObject {{"id", "fm-demo-1001"}, {"name", "Móvil"}, {"is_enabled", false}, {"strategy", "sequential"},
            {"ring_timeout", 20}});
    standIn.on("GET", "/api/v1/pbx/follow-me/:id")
        .json(QJsonObject {{"data",
            QJsonObject {{"destinations",
                QJsonArray {QJsonObject {{"destination_number", "+34600000001"}, {"destination_type", "external"},
                    {"priority", 1}, {"ring_timeout", 20}}}}}}});
    standIn.on("POST", "/api/v1/pbx/follow-me/:id/enable").json(QJsonObject {{"ok", true}});
    standIn.on("POST", "/api/v1/pbx/follow-me/:id/disable").json(QJsonObject {{"ok", true}});
}

} // namespace tervanis::testsupport
