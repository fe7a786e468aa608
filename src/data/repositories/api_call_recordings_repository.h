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

    explicit ApiCallRecordingsRepository(std::shared_ptr<kit::HttpClient> client);

    // Recordings the user may not see (403) or that do not exist (404) read as none.
    QCoro::Task<QList<CallRecording>> forCall(QString callId) override;
    QCoro::Task<QByteArray> fetchAudio(QString id) override;
    // Searches the newest completed transcription jobs; a failed request gives none, not a failure.
    QCoro::Task<std::optional<RecordingAnalysis>> analysisFor(QString recordingId) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
