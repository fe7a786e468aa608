#pragma once

#include "domain/entities/call_recording.h"
#include "domain/entities/recording_analysis.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace tervanis {

// The stored recordings of a call, their audio and their AI analysis.
class CallRecordingsRepository
{
public:
    virtual ~CallRecordingsRepository() = default;

    virtual QCoro::Task<QList<CallRecording>> forCall(QString callId) = 0;
    virtual QCoro::Task<QByteArray> fetchAudio(QString id) = 0;
    virtual QCoro::Task<std::optional<RecordingAnalysis>> analysisFor(QString recordingId) = 0;
};

} // namespace tervanis
