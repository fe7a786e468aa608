#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

namespace {
const QString kPanelsApi = QStringLiteral("/api/v1");
} // namespace

// Demo routes of the conversation panels: the customer's CRM contact with its deals, tickets and activities, and
// the answer to a text sent from a WhatsApp session chat.
void installPanelsDemo(PlatformStandIn &standIn)
{
    const QJsonObject contact {{"id", "crm-7"}, {"first_name", "Lucía"}, {"last_name", "Fernández"},
        {"email", "lucia@example.test"}, {"phone", "+5215512345678"}};
    // The panels' customer by phone; the call screens' demo caller and unknown numbers answer as before.
    standIn.on("GET", kPanelsApi + QStringLiteral("/crm/contacts/by-phone"))
        .handler([contact](const StandInRequest &request) {
            const QString phone = request.queryValue("phone");
            if (phone == contact.value("phone").toString()) {
                return StandInResponse::json(QJsonObject {{"data", contact}});
            }
            if (phone == QStringLiteral("+525598765432")) {
                return StandInResponse::json(PlatformStandIn::fixture("calls/crm_by_phone.json"));
            }
            return StandInResponse::json(QJsonObject {{"message", "Contacto no encontrado"}}, 404);
        });
    standIn.on("GET", kPanelsApi + QStringLiteral("/crm/contacts/by-email")).json(QJsonObject {{"data", contact}});
    standIn.on("GET", kPanelsApi + QStringLiteral("/crm/contacts/:id/related"))
        .json(QJsonObject {{"data",
            QJsonObject {{"deals", QJsonArray {QJsonObject {{"id", "d1"}, {"title", "Plan empresarial 20 licencias"},
                                                   {"value", 1500}, {"currency", "MXN"}, {"status", "open"}},
                                       QJsonObject {{"id", "d2"}, {"title", "Renovación anual"}, {"value", 2500.5},
                                           {"currency", "MXN"}, {"status", "won"}}}},
                {"tickets", QJsonArray {QJsonObject {{"id", "t1"}, {"ticket_number", 42},
                                {"subject", "No llega la factura de marzo"}, {"status", "open"}, {"priority", "high"}}}},
                {"activities",
                    QJsonArray {QJsonObject {{"id", "a1"}, {"type", "call"}, {"subject", "Llamada de seguimiento"},
                                    {"body", "Confirmar datos fiscales"}, {"is_completed", false}},
                        QJsonObject {{"id", "a2"}, {"type", "note"}, {"subject", "Prefiere WhatsApp"},
                            {"is_completed", true}}}}}}});
    for (const QString &path : {QStringLiteral("/crm/deals"), QStringLiteral("/crm/deals/:id/won"),
             QStringLiteral("/crm/deals/:id/lost"), QStringLiteral("/crm/tickets"),
             QStringLiteral("/crm/tickets/:id/resolve"), QStringLiteral("/crm/tickets/:id/close"),
             QStringLiteral("/crm/tickets/:id/assign"), QStringLiteral("/crm/activities"),
             QStringLiteral("/crm/activities/:id/complete")}) {
        standIn.on("POST", kPanelsApi + path).json(QJsonObject {{"success", true}});
    }
    // The WhatsApp session panel reads the platform's answer to a sent text; an empty one would read as a failure.
    standIn.on("POST", kPanelsApi + QStringLiteral("/whatsapp/messages/text")).json(QJsonObject {{"success", true}});
}

} // namespace tervanis::testsupport
