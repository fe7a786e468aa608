#include "platform_demo.h"

#include "demo_call_log.h"
#include "platform_standin.h"
#include "wav_bytes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

namespace {

// A UTC time relative to now, so the history keeps its age whenever the demo runs: 25 minutes
// become -1500 seconds.
QString demoCallsAgo(qint64 minutes)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate);
}

// A past call of the agent (extension record ext-demo-1001): inbound ones name the caller, outbound ones the
// called party; missed ones have no talk time.
QJsonObject demoCdr(
    const QString &id, bool outbound, const QString &number, const QString &name, qint64 talkSeconds, qint64 minutesAgo)
{
    // The uniqueid grows towards the present and ends in the last character of the id: cdr-d1, 25
    // minutes ago, gets 900000 - 25 = 899975 and so "1765899975.1". Recordings are looked up by
    // this value, not by the id.
    QJsonObject cdr {{"id", id}, {"uniqueid", QStringLiteral("1765%1.%2").arg(900000 - minutesAgo).arg(id.right(1))},
        {"start", demoCallsAgo(minutesAgo)}};
    cdr.insert("src", outbound ? QStringLiteral("1001") : number);
    cdr.insert("dst", outbound ? number : QStringLiteral("1001"));
    // Only outbound records carry the agent's extension record; inbound ones show the agent just
    // as dst 1001.
    if (outbound) {
        cdr.insert("source_extension_id", "ext-demo-1001");
    }
    if (!name.isEmpty()) {
        cdr.insert(outbound ? "dest_display_name" : "source_display_name", name);
    }
    // A call nobody answered has no talk time.
    cdr.insert("billsec", talkSeconds);
    return cdr;
}

// addCall() prepends, so the calls must be added from oldest to newest to leave cdr-d1 first.
// Adding them the other way round would make the wrap-up, which takes the first record, pick the
// oldest call.
void seedCallLog(DemoCallLog &log)
{
    // Oldest first; the first two recordings have the transcriptions of the demo (rec-1 and rec-2).
    log.addCall(demoCdr("cdr-d5", false, "+525566667777", "Marta Cliente", 47, 60 * 24 * 6), 47);
    // The 0 means no recording, although the call has 318 seconds of talk time.
    log.addCall(demoCdr("cdr-d4", true, "+525544445555", "Jorge Salas", 318, 60 * 26), 0);
    log.addCall(demoCdr("cdr-d3", false, "+525533334444", "", 0, 60 * 20), 0);
    // The id is given explicitly because the default would be "rec-cdr-d2", which the
    // transcriptions would not match.
    log.addCall(demoCdr("cdr-d2", true, "+525511112222", "", 12, 95), 12, QStringLiteral("rec-2"));
    log.addCall(demoCdr("cdr-d1", false, "+525598765432", "Carla Méndez", 125, 25), 125, QStringLiteral("rec-1"));
    log.voicemails = QJsonArray {
        QJsonObject {{"id", "vm-1"}, {"voicemail_box_id", "box-1001"}, {"caller_name", "Carla Méndez"},
            {"caller_number", "+525598765432"}, {"duration", 34}, {"created_at", demoCallsAgo(40)}, {"is_read", false}},
        QJsonObject {{"id", "vm-2"}, {"voicemail_box_id", "box-1001"}, {"caller_number", "+525533334444"},
            {"duration", 8}, {"created_at", demoCallsAgo(60 * 20)}, {"is_read", true}},
        QJsonObject {{"id", "vm-3"}, {"voicemail_box_id", "box-1001"}, {"caller_name", "Jorge Salas"},
            {"caller_number", "+525544445555"}, {"duration", 21}, {"created_at", demoCallsAgo(60 * 27)},
            {"is_read", false}}};
}

// The audio of a recording or voicemail: a quiet tone as long as its list says.
StandInResponse demoCallsAudio(qint64 seconds)
{
    // The log's length lookups return -1 for an unknown id, which becomes a 404 here.
    if (seconds < 0) {
        return StandInResponse::json(QJsonObject {{"message", "Audio no encontrado"}}, 404);
    }
    // The length is passed in milliseconds, so the 34 seconds of vm-1 become 34000 and the audio
    // agrees with the duration in the list.
    return StandInResponse::bytes(pcmWav(int(seconds * 1000), 440), "audio/wav");
}

} // namespace

// Demo routes for PBX, callbacks, wrap-up, voicemail and recordings.
void installCallsDemo(PlatformStandIn &standIn)
{
    standIn.on("GET", "/api/v1/contact-center/agents/me/queue-stats").fixture("calls/queue_stats.json");
    standIn.on("GET", "/api/v1/contact-center/wallboard/sla").fixture("calls/wallboard_sla.json");
    // Only pages "1" and "2" have their own fixture; a request for a later page, or with no page
    // at all, gets the empty one.
    standIn.on("GET", "/api/v1/pbx/extensions").handler([](const StandInRequest &request) {
        const QString page = request.queryValue("page");
        return StandInResponse::json(PlatformStandIn::fixture(page == "2" ? "calls/extensions_page2.json"
                : page == "1"                                             ? "calls/extensions_page1.json"
                                                                          : "calls/empty_extensions.json"));
    });
    DemoCallLog &log = DemoCallLog::of(standIn);
    seedCallLog(log);
    standIn.on("GET", "/api/v1/pbx/cdr").handler([&log](const StandInRequest &request) {
        // The wrap-up asks for the newest record only.
        const QString asked = request.queryValue("limit");
        // No limit means the whole log. With limit=1 only the newest record is returned, with
        // limit=20 all there are; text that is not a number converts to 0 and gives an empty list.
        const qsizetype limit = asked.isEmpty() ? log.cdrs.size() : asked.toInt();
        QJsonArray page;
        for (qsizetype i = 0; i < log.cdrs.size() && i < limit; ++i) {
            page.append(log.cdrs.at(i));
        }
        return StandInResponse::json(QJsonObject {{"cdrs", page}});
    });
    standIn.on("POST", "/api/v1/pbx/cdr/disposition").json(QJsonObject {{"success", true}});
    standIn.on("GET", "/api/v1/crm/contacts/by-phone").handler([](const StandInRequest &request) {
        // The number must match exactly. It is the caller of cdr-d1 and vm-1, so those lead to a
        // contact, while other numbers take the not-found path.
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
    // Only box-1001 names an extension, the same record that the outbound calls carry, and the
    // seeded voicemails are all in that box. Asking for the messages of box-general gives an empty
    // list rather than an error.
    standIn.on("GET", "/api/v1/pbx/voicemails")
        .json(QJsonObject {{"boxes", QJsonArray {QJsonObject {{"id", "box-general"}},
                                         QJsonObject {{"id", "box-1001"}, {"extension_id", "ext-demo-1001"}}}}});
    standIn.on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages").handler([&log](const StandInRequest &request) {
        QJsonArray inBox;
        for (const QJsonValue &message : std::as_const(log.voicemails)) {
            if (message.toObject().value("voicemail_box_id").toString() == request.params.value("id")) {
                inBox.append(message);
            }
        }
        return StandInResponse::json(QJsonObject {{"messages", inBox}});
    });
    standIn.on("POST", "/api/v1/pbx/voicemail/messages/:id/read").handler([&log](const StandInRequest &request) {
        for (qsizetype i = 0; i < log.voicemails.size(); ++i) {
            // toObject() yields a copy, so the changed message has to be put back with replace();
            // the insert alone would leave the log as it was.
            QJsonObject message = log.voicemails.at(i).toObject();
            if (message.value("id").toString() == request.params.value("id")) {
                message.insert("is_read", true);
                log.voicemails.replace(i, message);
            }
        }
        return StandInResponse::empty();
    });
    standIn.on("DELETE", "/api/v1/pbx/voicemail/messages/:id").handler([&log](const StandInRequest &request) {
        // Runs from the end, because removeAt() shifts the later entries down and a forward loop
        // would skip the one after a removed message. An id that is not in the list still gets the
        // empty success answer.
        for (qsizetype i = log.voicemails.size() - 1; i >= 0; --i) {
            if (log.voicemails.at(i).toObject().value("id").toString() == request.params.value("id")) {
                log.voicemails.removeAt(i);
            }
        }
        return StandInResponse::empty();
    });
    // The length is read from the log at each request, so the audio of a deleted voicemail turns
    // into a 404.
    standIn.on("GET", "/api/v1/pbx/voicemail/messages/:id/audio").handler([&log](const StandInRequest &request) {
        return demoCallsAudio(log.voicemailSeconds(request.params.value("id")));
    });
    // Starting and stopping a recording only report success; recordings enter the log through
    // addCall().
    standIn.on("POST", "/api/v1/pbx/ami/record-by-extension").json(QJsonObject {{"success", true}});
    standIn.on("POST", "/api/v1/pbx/ami/stop-recording-by-extension").json(QJsonObject {{"success", true}});
    // callId is the call's uniqueid, such as "1765899975.1" for rec-1; the stream route below
    // takes the recording's own id instead.
    standIn.on("GET", "/api/v1/pbx/recordings/call/:callId").handler([&log](const StandInRequest &request) {
        return StandInResponse::json(QJsonObject {{"data", log.recordingsOf(request.params.value("callId"))}});
    });
    standIn.on("GET", "/api/v1/pbx/recordings/:id/stream").handler([&log](const StandInRequest &request) {
        return demoCallsAudio(log.recordingSeconds(request.params.value("id")));
    });
    standIn.on("GET", "/api/v1/transcription/jobs").fixture("calls/transcription_jobs.json");
}

} // namespace tervanis::testsupport
