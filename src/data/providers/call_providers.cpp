/*
 * Supplies the phone screens with their data: queues, agent figures, directory, call history,
 * settings, voicemail, recordings, call-backs and CRM look-ups. The usual path is to watch a
 * repository, await one request and return its answer; nothing is caught here, so a failure
 * becomes the provider's error. Providers tied to an extension also watch its id and so load again
 * when it changes. Dependencies are taken before the first co_await, and before any early return,
 * so they are the same on every path.
 */
#include "call_providers.h"

#include "data/providers/agent_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/providers/repository_providers.h"
#include "data/repositories/extension_settings_repository.h"
#include "domain/contracts/agent_repository.h"
#include "domain/contracts/call_recordings_repository.h"
#include "domain/contracts/repositories.h"
#include "domain/contracts/voicemail_repository.h"
#include "domain/contracts/wrapup_repository.h"

#include <algorithm>
#include <stdexcept>

namespace tervanis {

namespace {
// The current extension's record id, "" when there is none.
QString watchedExtensionId(kit::Ref &ref)
{
    // Folds "no extension" and an empty id into one case, so that callers need a single isEmpty
    // test.
    return ref.watch(currentExtensionIdProvider).value_or(QString());
}
} // namespace

// Works on its own copy of the list, so the caller's stays as it was. The sort is stable:
// call-backs with the same schedule text keep the order in which they arrived.
QList<PhoneCallback> pendingCallbacks(QList<PhoneCallback> callbacks)
{
    callbacks.removeIf([](const PhoneCallback &callback) { return !callback.isPending(); });
    std::stable_sort(callbacks.begin(), callbacks.end(),
        [](const PhoneCallback &a, const PhoneCallback &b) { return a.scheduledAt < b.scheduledAt; });
    return callbacks;
}

const kit::FutureProvider<QList<CallQueue>> queuesProvider {
    "queuesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<CallQueue>> {
        const auto repository = ref.watch(queueRepositoryProvider);
        co_return co_await repository->listQueues();
    }};

const kit::FutureProvider<QueueSlaSummary> queueSlaProvider {
    "queueSlaProvider", [](kit::Ref &ref) -> QCoro::Task<QueueSlaSummary> {
        const auto repository = ref.watch(queueRepositoryProvider);
        co_return co_await repository->slaSummary();
    }};

const kit::FutureProvider<AgentMetrics> agentMetricsProvider {
    "agentMetricsProvider", [](kit::Ref &ref) -> QCoro::Task<AgentMetrics> {
        // The local shared pointer lives in the coroutine's frame and keeps the repository alive
        // until the request ends, even if the provider is rebuilt meanwhile. Returning the inner
        // task without awaiting it would lose that hold.
        const auto repository = ref.watch(agentRepositoryProvider);
        co_return co_await repository->metrics();
    }};

const kit::FutureProvider<QStringList> activeQueueIdsProvider {
    "activeQueueIdsProvider", [](kit::Ref &ref) -> QCoro::Task<QStringList> {
        const auto repository = ref.watch(agentRepositoryProvider);
        co_return co_await repository->activeQueueIds();
    }};

const kit::FutureProvider<QList<PauseReason>> pauseReasonsProvider {
    "pauseReasonsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<PauseReason>> {
        const auto repository = ref.watch(agentRepositoryProvider);
        co_return co_await repository->pauseReasons();
    }};

const kit::FutureProvider<QList<wrapup::Disposition>> dispositionsProvider {
    "dispositionsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<wrapup::Disposition>> {
        const auto repository = ref.watch(wrapUpRepositoryProvider);
        co_return co_await repository->dispositions();
    }};

const kit::FutureProvider<QList<Contact>> contactsProvider {
    "contactsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<Contact>> {
        const auto repository = ref.watch(directoryRepositoryProvider);
        co_return co_await repository->listContacts();
    }};

// Synchronous: it looks at the current state of the directory instead of awaiting it, and is
// worked out again when that state changes. The scan is linear and the first contact wins if an id
// occurs twice.
const kit::ValueProviderFamily<std::optional<Contact>, QString> contactByIdProvider {
    "contactByIdProvider", [](kit::Ref &ref, const QString &contactId) -> std::optional<Contact> {
        const auto contacts = ref.watch(contactsProvider);
        if (!contacts.hasValue()) {
            return std::nullopt;
        }
        for (const Contact &contact : contacts.value()) {
            if (contact.id == contactId) {
                return contact;
            }
        }
        return std::nullopt;
    }};

const kit::FutureProvider<QList<RecentCallPtr>> recentsProvider {
    "recentsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<RecentCallPtr>> {
        const QString extensionId = watchedExtensionId(ref);
        const auto repository = ref.watch(recentsRepositoryProvider);
        QList<RecentCallPtr> rows;
        // Having no extension is an ordinary state for the history: the list is empty and no
        // request goes out.
        if (extensionId.isEmpty()) {
            co_return rows;
        }
        const QList<RecentCall> recents = co_await repository->listRecents(extensionId);
        rows.reserve(recents.size());
        // Each load makes new pointers, even for calls that were already listed. Views should pass
        // on the same pointer, because wrapping a copy of the row in another shared_ptr makes a
        // different key for recordingsForCallProvider.
        for (const RecentCall &row : recents) {
            rows.append(std::make_shared<const RecentCall>(row));
        }
        co_return rows;
    }};

// The result type has no way to say "none", so a missing extension has to surface as an error,
// unlike in the history above and follow-me below.
const kit::FutureProvider<ExtensionCallSettings> extensionSettingsProvider {
    "extensionSettingsProvider", [](kit::Ref &ref) -> QCoro::Task<ExtensionCallSettings> {
        const QString extensionId = watchedExtensionId(ref);
        const auto repository = ref.watch(extensionSettingsRepositoryProvider);
        if (extensionId.isEmpty()) {
            // Not a failure of the backend: a generic view shows it as an unexpected error.
            throw std::logic_error("Sin extensión en sesión");
        }
        co_return co_await repository->load(extensionId);
    }};

const kit::FutureProvider<std::optional<FollowMeConfig>> followMeProvider {
    "followMeProvider", [](kit::Ref &ref) -> QCoro::Task<std::optional<FollowMeConfig>> {
        const QString extensionId = watchedExtensionId(ref);
        const auto repository = ref.watch(followMeRepositoryProvider);
        // No extension ends with an empty optional and without a request.
        if (extensionId.isEmpty()) {
            co_return std::nullopt;
        }
        co_return co_await repository->forExtension(extensionId);
    }};

const kit::FutureProvider<QList<VoicemailMessage>> voicemailsProvider {
    "voicemailsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<VoicemailMessage>> {
        // The id is handed on even when it is empty; there is no early return here, so
        // listMessages is also called with "".
        const QString extensionId = watchedExtensionId(ref);
        const auto repository = ref.watch(voicemailRepositoryProvider);
        co_return co_await repository->listMessages(extensionId);
    }};

const kit::FutureProviderFamily<QList<CallRecording>, RecentCallPtr, kit::KeyByIdentity> recordingsForCallProvider {
    "recordingsForCallProvider", [](kit::Ref &ref, const RecentCallPtr &row) -> QCoro::Task<QList<CallRecording>> {
        const auto repository = ref.watch(callRecordingsRepositoryProvider);
        // A null row is a valid key and is treated like a call without a unique id. CdrDto leaves
        // uniqueId empty when the record carries no such id, and then there is nothing to ask the
        // server for.
        const QString uniqueId = row ? row->uniqueId : QString();
        if (uniqueId.isEmpty()) {
            co_return QList<CallRecording>();
        }
        co_return co_await repository->forCall(uniqueId);
    }};

// Keyed by the id's text, not by an object, so all views of one recording share a single analysis.
const kit::FutureProviderFamily<std::optional<RecordingAnalysis>, QString> recordingAnalysisProvider {
    "recordingAnalysisProvider",
    [](kit::Ref &ref, const QString &recordingId) -> QCoro::Task<std::optional<RecordingAnalysis>> {
        const auto repository = ref.watch(callRecordingsRepositoryProvider);
        if (recordingId.isEmpty()) {
            co_return std::nullopt;
        }
        co_return co_await repository->analysisFor(recordingId);
    }};

const kit::FutureProvider<QList<PhoneCallback>> myCallbacksProvider {
    "myCallbacksProvider", [](kit::Ref &ref) -> QCoro::Task<QList<PhoneCallback>> {
        const auto repository = ref.watch(callbackRepositoryProvider);
        QList<PhoneCallback> callbacks = co_await repository->list();
        // The full list is moved in, which spares a copy, and only the pending entries reach the
        // screens.
        co_return pendingCallbacks(std::move(callbacks));
    }};

// The phone text is the key exactly as given. Nothing here normalises it, so two spellings of one
// number are two separate look-ups.
const kit::FutureProviderFamily<std::optional<CrmCard>, QString> crmCardProvider {
    "crmCardProvider", [](kit::Ref &ref, const QString &phone) -> QCoro::Task<std::optional<CrmCard>> {
        const auto repository = ref.watch(crmRepositoryProvider);
        co_return co_await repository->lookupByPhone(phone);
    }};

// Uses the same repository as the card but keeps its own state, so the brief and the card load and
// fail independently of each other.
const kit::FutureProviderFamily<std::optional<CrmContactBrief>, QString> crmScreenPopProvider {
    "crmScreenPopProvider", [](kit::Ref &ref, const QString &phone) -> QCoro::Task<std::optional<CrmContactBrief>> {
        const auto repository = ref.watch(crmRepositoryProvider);
        co_return co_await repository->briefByPhone(phone);
    }};

} // namespace tervanis
