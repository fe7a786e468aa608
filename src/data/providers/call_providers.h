#pragma once

#include "domain/entities/agent_metrics.h"
#include "domain/entities/call_queue.h"
#include "domain/entities/call_recording.h"
#include "domain/entities/contact.h"
#include "domain/entities/crm_brief.h"
#include "domain/entities/crm_card.h"
#include "domain/entities/extension_call_settings.h"
#include "domain/entities/follow_me.h"
#include "domain/entities/phone_callback.h"
#include "domain/entities/recent_call.h"
#include "domain/entities/recording_analysis.h"
#include "domain/entities/voicemail_message.h"
#include "domain/entities/wrapup_disposition.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tervanis {

// A row of the call history as one object: the recordings of a row are cached per row object, so a row read
// anew from the server asks for its recordings again.
using RecentCallPtr = std::shared_ptr<const RecentCall>;

// Queues, the agent's own figures and the wrap-up outcomes.
extern const kit::FutureProvider<QList<CallQueue>> queuesProvider;
extern const kit::FutureProvider<QueueSlaSummary> queueSlaProvider;
extern const kit::FutureProvider<AgentMetrics> agentMetricsProvider;
extern const kit::FutureProvider<QStringList> activeQueueIdsProvider;
extern const kit::FutureProvider<QList<PauseReason>> pauseReasonsProvider;
extern const kit::FutureProvider<QList<wrapup::Disposition>> dispositionsProvider;

// The extension directory, loaded once; the live directory (live_providers.h) is what contact views refresh.
extern const kit::FutureProvider<QList<Contact>> contactsProvider;
// The loaded directory's contact with that id; none while the directory has no data or when none matches.
extern const kit::ValueProviderFamily<std::optional<Contact>, QString> contactByIdProvider;

// The signed-in extension's call history, settings, follow-me and voicemail; each follows the current
// extension id.
extern const kit::FutureProvider<QList<RecentCallPtr>> recentsProvider;
extern const kit::FutureProvider<ExtensionCallSettings> extensionSettingsProvider;
extern const kit::FutureProvider<std::optional<FollowMeConfig>> followMeProvider;
extern const kit::FutureProvider<QList<VoicemailMessage>> voicemailsProvider;
extern const kit::FutureProviderFamily<QList<CallRecording>, RecentCallPtr, kit::KeyByIdentity>
    recordingsForCallProvider;
// The AI analysis of one recording; an empty id gives none without a request.
extern const kit::FutureProviderFamily<std::optional<RecordingAnalysis>, QString> recordingAnalysisProvider;

// The user's pending call-backs, earliest first.
extern const kit::FutureProvider<QList<PhoneCallback>> myCallbacksProvider;

// What the CRM knows about a phone number.
extern const kit::FutureProviderFamily<std::optional<CrmCard>, QString> crmCardProvider;
extern const kit::FutureProviderFamily<std::optional<CrmContactBrief>, QString> crmScreenPopProvider;

// Keeps the pending call-backs, sorted by their schedule text (ISO-8601 sorts by time; none sorts first).
QList<PhoneCallback> pendingCallbacks(QList<PhoneCallback> callbacks);

} // namespace tervanis
