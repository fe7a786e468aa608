#include "platform_demo.h"

#include "platform_standin.h"
#include "wav_bytes.h"

#include <QJsonObject>

namespace tervanis::testsupport {

// Demo routes for PBX, callbacks, wrap-up, voicemail and recordings.
void installCallsDemo(PlatformStandIn &standIn)
{
    standIn.on("GET", "/api/v1/contact-center/agents/me/queue-stats").fixture("calls/queue_stats.json");
    standIn.on("GET", "/api/v1/contact-center/wallboard/sla").fixture("calls/wallboard_sla.json");
    standIn.on("GET", "/api/v1/pbx/extensions").handler([](const StandInRequest &request) {
        const QString page = request.queryValue("page");
        return StandInResponse::json(PlatformStandIn::fixture(page == "2" ? "calls/extensions_page2.json"
                : page == "1"                                             ? "calls/extensions_page1.json"
                                                                          : "calls/empty_extensions.json"));
    });
    standIn.on("GET", "/api/v1/pbx/cdr").handler([](const StandInRequest &request) {
        // The wrap-up asks for the newest record only.
        return StandInResponse::json(
            PlatformStandIn::fixture(request.queryValue("limit") == "1" ? "calls/cdr_latest.json" : "calls/cdrs.json"));
    });
    standIn.on("POST", "/api/v1/pbx/cdr/disposition").json(QJsonObject {{"success", true}});
    standIn.on("GET", "/api/v1/crm/contacts/by-phone").handler([](const StandInRequest &request) {
        if (request.queryValue("phone") == "+525598765432") {
            return StandInResponse::json(PlatformStandIn::fixture("calls/crm_by_phone.json"));
        }
        return StandInResponse::json(QJsonObject {{"message", "Contacto no encontrado"}}, 404);
    });
    standIn.on("POST", "/api/v1/crm/contacts").fixture("calls/crm_contact_created.json").status(201);
    standIn.on("POST", "/api/v1/crm/notes").status(201).json(QJsonObject {{"data", QJsonObject {{"id", "note-1"}}}});
    standIn.on("GET", "/api/v1/pbx/callbacks").fixture("calls/callbacks.json");
    standIn.on("POST", "/api/v1/pbx/callbacks")
        .status(201)
        .json(QJsonObject {{"data", QJsonObject {{"id", "cb-new"}}}});
    standIn.on("POST", "/api/v1/pbx/callbacks/:id/cancel").json(QJsonObject {{"success", true}});
    standIn.on("GET", "/api/v1/contact-center/dispositions").fixture("calls/dispositions.json");
    standIn.on("GET", "/api/v1/pbx/voicemails").fixture("calls/voicemail_boxes.json");
    standIn.on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages").fixture("calls/voicemail_messages.json");
    standIn.on("POST", "/api/v1/pbx/voicemail/messages/:id/read").status(204);
    standIn.on("DELETE", "/api/v1/pbx/voicemail/messages/:id").status(204);
    standIn.on("GET", "/api/v1/pbx/voicemail/messages/:id/audio").bytes(pcmWav(500), "audio/wav");
    standIn.on("POST", "/api/v1/pbx/ami/record-by-extension").json(QJsonObject {{"success", true}});
    standIn.on("POST", "/api/v1/pbx/ami/stop-recording-by-extension").json(QJsonObject {{"success", true}});
    standIn.on("GET", "/api/v1/pbx/recordings/call/:callId").fixture("calls/recordings_call.json");
    standIn.on("GET", "/api/v1/pbx/recordings/:id/stream").bytes(pcmWav(500), "audio/wav");
    standIn.on("GET", "/api/v1/transcription/jobs").fixture("calls/transcription_jobs.json");
}

} // namespace tervanis::testsupport
