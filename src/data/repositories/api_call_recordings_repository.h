#pragma once

#include "domain/contracts/call_recordings_repository.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The stored recordings of a call, their audio and the AI analysis of their transcription.
class ApiCallRecordingsRepository final : public CallRecordingsRepository
{
public:
    static constexpr int jobLimit = 100;
    static constexpr qint64 maxJobPages = 1000;

    explicit ApiCallRecordingsRepository(std::shared_ptr<kit::HttpClient> client);

    // Recordings the user may not see (403) or that do not exist (404) read as none.
    QCoro::Task<QList<CallRecording>> forCall(QString callId) override;
    QCoro::Task<QByteArray> fetchAudio(QString id) override;
    // The completed transcription job of that recording, asked for by its id and paged through when the back
    // end lists other jobs too; none when no job has it. A failed request throws AppFailure.
    QCoro::Task<std::optional<RecordingAnalysis>> analysisFor(QString recordingId) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
