/*
 * Answers the transcription job list with the fixture's jobs plus one completed job written out
 * here, which carries a full analysis result. The list is rebuilt at each request and then
 * narrowed by the optional recording id, so requests leave nothing behind for one another.
 */
#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tervanis::testsupport {

// Demo routes for the recents section: the transcription jobs of the recordings, filtered by recording and paged
// as the platform pages them.
void installRecentsDemo(PlatformStandIn &standIn)
{
    standIn.on("GET", "/api/v1/transcription/jobs").handler([](const StandInRequest &request) {
        // Reading the fixture inside the handler gives each request a fresh array; with a shared
        // one, the append below would add another "job-2" every time.
        QJsonArray jobs = PlatformStandIn::fixture("calls/transcription_jobs.json").toObject().value("jobs").toArray();
        jobs.append(QJsonObject {{"id", "job-2"}, {"recording_id", "rec-2"}, {"status", "completed"},
            {"transcript_text", "Cliente: El cargo sigue apareciendo. Agente: Lo escalo a facturación."},
            {"sentiment", "Negative"},
            {"analysis_result",
                QJsonObject {{"summary", "El cliente reclama un cargo duplicado; se escaló a facturación."},
                    {"agent_performance", QJsonObject {{"score", 6}}}, {"customer_satisfaction", "dissatisfied"},
                    {"call_outcome", "escalated"},
                    {"key_topics", QJsonArray {"cargo duplicado", "facturación", "reembolso"}},
                    {"action_items", QJsonArray {"Abrir ticket de facturación", "Llamar en 48 h"}},
                    {"agent_recommendations", QJsonArray {"Confirmar el monto antes de escalar"}},
                    {"customer_handling_tips", QJsonArray {"Reconocer la molestia al inicio"}}}}});
        // An absent parameter reads as an empty string, which the loop takes as "no filter". With
        // "rec-2" the job added above is kept, along with any fixture job of that recording.
        const QString recording = request.queryValue("recording_id");
        QJsonArray matching;
        for (const QJsonValue &job : jobs) {
            if (recording.isEmpty() || job.toObject().value("recording_id").toString() == recording) {
                matching.append(job);
            }
        }
        // The total is counted after filtering, so it matches the jobs returned.
        return StandInResponse::json(QJsonObject {{"jobs", matching}, {"total", matching.size()}});
    });
}

} // namespace tervanis::testsupport
