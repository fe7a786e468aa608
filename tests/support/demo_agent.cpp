#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

// Demo routes for agent status, queues, extension settings and follow-me.
void installAgentDemo(PlatformStandIn &standIn)
{
    const QString me = QStringLiteral("/api/v1/contact-center/agents/me");
    standIn.on("GET", me).json(QJsonObject {{"data",
        QJsonObject {{"current_status", "available"}, {"status", "available"}, {"queues", QJsonArray {"q-ventas"}}}}});
    standIn.on("PUT", me + "/status").json(QJsonObject {{"ok", true}});
    standIn.on("POST", me + "/pause").json(QJsonObject {{"ok", true}});
    standIn.on("POST", me + "/unpause").json(QJsonObject {{"ok", true}});
    standIn.on("POST", me + "/queue-login").json(QJsonObject {{"ok", true}});
    standIn.on("POST", me + "/queue-logout").json(QJsonObject {{"ok", true}});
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
