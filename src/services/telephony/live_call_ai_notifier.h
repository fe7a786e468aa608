#pragma once

#include "domain/entities/live_call_ai.h"
#include "kit/reactive/reactive.h"

#include <QJsonObject>

#include <memory>
#include <optional>

namespace tervanis {

struct RealtimeEvent;

// Gathers the assistant's transcript, suggestions and sentiment for the current call from the realtime
// channel. It only listens: nothing is sent to start or steer the assistant.
class LiveCallAiNotifier : public kit::Notifier<LiveCallAi>
{
public:
    static constexpr int maxSegments = 250;

    LiveCallAi build(kit::Ref &ref) override;

    // The event routing, also fed directly by tests.
    void onEvent(const RealtimeEvent &event);

private:
    void onTranscript(const QJsonObject &payload);
    void onSuggestion(const QJsonObject &payload);
    void onSentiment(const QJsonObject &payload);

    std::optional<QString> m_callId;
};

extern const kit::NotifierProvider<LiveCallAiNotifier> liveCallAiProvider;

} // namespace tervanis
