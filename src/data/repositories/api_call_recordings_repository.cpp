#include "data/repositories/api_call_recordings_repository.h"

#include "core/network/http_error_mapping.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

// The list under the first key when it is present and not null, else under the second.
QList<QJsonObject> recordingsListUnder(const QJsonValue &body, QLatin1StringView first, QLatin1StringView second)
{
    const QJsonObject object = body.toObject();
    const QJsonValue value = object.value(first);
    return api::asList(json::isAbsent(value) ? object.value(second) : value);
}

} // namespace

ApiCallRecordingsRepository::ApiCallRecordingsRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<CallRecording>> ApiCallRecordingsRepository::forCall(QString callId)
{
    if (callId.isEmpty()) {
        co_return QList<CallRecording> {};
    }
    QJsonValue body;
    try {
        body = co_await api::get(*m_client, QStringLiteral("/pbx/recordings/call/") + api::seg(callId));
    } catch (const AppFailure &failure) {
        if (failure.status() == 403 || failure.status() == 404) {
            co_return QList<CallRecording> {};
        }
        throw;
    }
    QList<CallRecording> recordings;
    for (const QJsonObject &element : recordingsListUnder(body, QLatin1StringView("data"), QLatin1StringView("recordings"))) {
        recordings.append(CallRecording::fromJson(element));
    }
    co_return recordings;
}

QCoro::Task<QByteArray> ApiCallRecordingsRepository::fetchAudio(QString id)
{
    kit::HttpRequest request("GET", QStringLiteral("/pbx/recordings/%1/stream").arg(api::seg(id)));
    request.responseType = kit::HttpResponseType::bytes;
    std::optional<kit::HttpResponse> response;
    try {
        response = co_await m_client->send(std::move(request));
    } catch (const kit::HttpError &) {
        throw mapHttpError(std::current_exception());
    }
    co_return QByteArray(response->bytes);
}

QCoro::Task<std::optional<RecordingAnalysis>> ApiCallRecordingsRepository::analysisFor(QString recordingId)
{
    if (recordingId.isEmpty()) {
        co_return std::nullopt;
    }
    // The recording is named in the request; a back end that does not filter by it is paged through, so the
    // job is found however many the tenant has. A failure is thrown, so that it is not kept as "no analysis".
    QString previousFirst;
    for (qint64 page = 1; page <= maxJobPages; ++page) {
        const kit::HttpQuery query {{QStringLiteral("status"), QStringLiteral("completed")},
            {QStringLiteral("recording_id"), recordingId}, {QStringLiteral("limit"), QString::number(jobLimit)},
            {QStringLiteral("page"), QString::number(page)}};
        const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/transcription/jobs"), query);
        const QList<QJsonObject> jobs = recordingsListUnder(body, QLatin1StringView("jobs"), QLatin1StringView("data"));
        for (const QJsonObject &job : jobs) {
            if (json::text(job, QLatin1StringView("recording_id")) == recordingId) {
                co_return RecordingAnalysis::fromJob(job);
            }
        }
        if (jobs.size() < jobLimit) {
            break;
        }
        const QJsonValue total = body.toObject().value(QLatin1StringView("total"));
        if (total.isDouble() && page * jobLimit >= qint64(total.toDouble())) {
            break;
        }
        // A back end that ignores the page answers the same jobs again.
        const QString first = json::text(jobs.first(), QLatin1StringView("id"));
        if (page > 1 && first == previousFirst) {
            break;
        }
        previousFirst = first;
    }
    co_return std::nullopt;
}

} // namespace tervanis
