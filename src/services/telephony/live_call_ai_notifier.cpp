/*
 * Folds the assistant's realtime events into one state for the current call. build() sets up two
 * inputs: a change of call id empties the state, and realtime events pass through onEvent() to a
 * handler chosen by type. Each handler hands copyWith only its own part, so transcript,
 * suggestions and sentiment arrive independently and in any order.
 */
#include "services/telephony/live_call_ai_notifier.h"

#include "domain/entities/json_read.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/realtime_event_stream.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/telephony/call_controller.h"

#include <QJsonArray>

namespace tervanis {

const kit::NotifierProvider<LiveCallAiNotifier> liveCallAiProvider {
    "liveCallAiProvider", [] { return std::make_unique<LiveCallAiNotifier>(); }};

namespace {

QJsonValue firstPresent(const QJsonObject &payload, const char *key, const char *fallback)
{
    // An explicit null counts as absent: {"speaker": null, "role": "agent"} yields "agent". With
    // neither key the result is undefined, which the callers pass on.
    const QJsonValue value = payload.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isNull()) {
        return value;
    }
    return payload.value(QLatin1String(fallback));
}

// Partial transcripts are marked explicitly; anything the assistant did not mark counts as final.
bool asBool(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isString()) {
        // Lower-cased first, so "Interim" marks a partial just as "interim" does.
        const QString text = value.toString().toLower();
        if (text == u"false" || text == u"0" || text == u"partial" || text == u"interim") {
            return false;
        }
        return true;
    }
    return true;
}

} // namespace

LiveCallAi LiveCallAiNotifier::build(kit::Ref &ref)
{
    ref.listen(
        callControllerProvider, [this](const std::optional<ActiveCall> &, const std::optional<ActiveCall> &next) {
            // The same id means only the call's own details changed, such as a hold, so what was
            // gathered stays. A new id or no call at all clears it.
            if (next && m_callId == next->id) {
                return;
            }
            m_callId = next ? std::optional<QString>(next->id) : std::nullopt;
            setState(LiveCallAi());
        });

    if (const std::shared_ptr<RealtimeService> service = ref.watch(realtimeServiceProvider)) {
        // Held by a shared pointer so the dispose callback can own it too. The listener captures
        // this, so it has to be cancelled on disposal.
        auto subscription = std::make_shared<RealtimeEventStream::Subscription>(
            service->events().listen([this](const RealtimeEvent &event) {
                // An event that fails to parse is logged here and does not throw into the stream.
                try {
                    onEvent(event);
                } catch (...) {
                    CrashReporter::logException(QStringLiteral("liveCallAi"), std::current_exception());
                }
            }));
        ref.onDispose([subscription] { subscription->cancel(); });
    }

    // Seeds the id with a call already in progress; otherwise its next state change would look
    // like a new call and wipe the state.
    const std::optional<ActiveCall> current = ref.read(callControllerProvider);
    m_callId = current ? std::optional<QString>(current->id) : std::nullopt;
    return LiveCallAi();
}

void LiveCallAiNotifier::onEvent(const RealtimeEvent &event)
{
    if (event.type == u"ai.assist.transcript") {
        onTranscript(event.payload);
    } else if (event.type == u"ai.assist.suggestion") {
        onSuggestion(event.payload);
    } else if (event.type == u"ai.assist.sentiment") {
        onSentiment(event.payload);
    }
}

void LiveCallAiNotifier::onTranscript(const QJsonObject &payload)
{
    // Blank text is dropped before it can overwrite a partial line that is still growing.
    const QString text = json::text(payload.value(QLatin1String("text"))).trimmed();
    if (text.isEmpty()) {
        return;
    }
    TranscriptSegment segment;
    segment.speaker = TranscriptSegment::speakerFrom(firstPresent(payload, "speaker", "role"));
    segment.text = text;
    segment.isFinal = asBool(firstPresent(payload, "final", "is_final"));

    QList<TranscriptSegment> segments = state().segments;
    // A partial line of the same speaker grows in place until it is final.
    if (!segments.isEmpty() && !segments.last().isFinal && segments.last().speaker == segment.speaker) {
        // Partial "good", partial "good mor" and final "good morning" leave one segment; the same
        // speaker's next text then starts another.
        segments.last() = segment;
    } else {
        segments.append(segment);
    }
    // The oldest segments go first: the 251st pushes out the one at the front.
    if (segments.size() > maxSegments) {
        segments.remove(0, segments.size() - maxSegments);
    }
    setState(state().copyWith(segments));
}

void LiveCallAiNotifier::onSuggestion(const QJsonObject &payload)
{
    QStringList suggestions;
    const QJsonValue list = payload.value(QLatin1String("suggestions"));
    if (list.isArray()) {
        for (const QJsonValue &item : list.toArray()) {
            const QString text = json::text(item);
            if (!text.trimmed().isEmpty()) {
                suggestions.append(text);
            }
        }
    }
    // A payload may carry a list, a single text or both; the single one goes last.
    const QString single = json::text(firstPresent(payload, "text", "suggestion")).trimmed();
    if (!single.isEmpty()) {
        suggestions.append(single);
    }
    // An event with nothing usable leaves the earlier suggestions in place.
    if (!suggestions.isEmpty()) {
        setState(state().copyWith(std::nullopt, std::nullopt, suggestions));
    }
}

void LiveCallAiNotifier::onSentiment(const QJsonObject &payload)
{
    setState(state().copyWith(std::nullopt, sentimentFrom(firstPresent(payload, "sentiment", "label"))));
}

} // namespace tervanis
