/*
 * Defines the providers through which the rest of the program obtains its repositories as shared
 * pointers to contracts. Each factory asks its Ref for the HTTP client and builds the matching Api
 * class over it, so the concrete types are named here and not in the header. Most go through one
 * template; the queue and directory repositories have factories of their own because their
 * constructors also take a colour function. No request is sent here: that happens later, when a
 * caller awaits a method of the repository it was given.
 */
#include "repository_providers.h"

#include "core/network/api_client.h"
#include "core/theme/avatar_palette.h"
#include "data/repositories/api_call_recordings_repository.h"
#include "data/repositories/api_callback_repository.h"
#include "data/repositories/api_conversation_repository.h"
#include "data/repositories/api_crm_repository.h"
#include "data/repositories/api_directory_repository.h"
#include "data/repositories/api_email_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "data/repositories/api_notifications_repository.h"
#include "data/repositories/api_queue_repository.h"
#include "data/repositories/api_recents_repository.h"
#include "data/repositories/api_recording_repository.h"
#include "data/repositories/api_sms_repository.h"
#include "data/repositories/api_video_repository.h"
#include "data/repositories/api_voicemail_repository.h"
#include "data/repositories/api_whatsapp_repository.h"
#include "data/repositories/api_wrapup_repository.h"

namespace tervanis {

namespace {
// Contract is the interface callers see and Api the class that implements it. The return type
// turns shared_ptr<Api> into shared_ptr<Contract>, which compiles only if Api derives accessibly
// from Contract, so a wrongly paired instantiation fails at build time. It suits any Api whose
// constructor takes the client alone.
template<typename Contract, typename Api>
std::shared_ptr<Contract> overSharedClient(kit::Ref &ref)
{
    // The client comes from the Ref and not from a new instance, so repositories given the same
    // client share whatever state it carries.
    return std::make_shared<Api>(ref.watch(httpClientProvider));
}
} // namespace

// Only the address of the instantiated function is passed, so this definition does not itself run
// the factory. Changing the back end of an area means changing the second template argument; users
// of the provider see the same contract.
const kit::Provider<std::shared_ptr<RecordingRepository>> recordingRepositoryProvider {
    "recordingRepositoryProvider", &overSharedClient<RecordingRepository, ApiRecordingRepository>};

// Queue and directory rows carry the avatar colour of their names.
const kit::Provider<std::shared_ptr<QueueRepository>> queueRepositoryProvider {
    "queueRepositoryProvider", [](kit::Ref &ref) -> std::shared_ptr<QueueRepository> {
        // The explicit return type of the lambda does the conversion to the contract; without it
        // the deduced type would be shared_ptr<ApiQueueRepository>. The palette is passed as a
        // function, so the repository can ask for colours without this factory knowing the names.
        return std::make_shared<ApiQueueRepository>(ref.watch(httpClientProvider), &AvatarPalette::colorFor);
    }};

// Takes the same colour function as the queues, so a name that appears in both lists is coloured
// by one rule.
const kit::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider {
    "directoryRepositoryProvider", [](kit::Ref &ref) -> std::shared_ptr<DirectoryRepository> {
        return std::make_shared<ApiDirectoryRepository>(ref.watch(httpClientProvider), &AvatarPalette::colorFor);
    }};

const kit::Provider<std::shared_ptr<CallbackRepository>> callbackRepositoryProvider {
    "callbackRepositoryProvider", &overSharedClient<CallbackRepository, ApiCallbackRepository>};
const kit::Provider<std::shared_ptr<ConversationRepository>> conversationRepositoryProvider {
    "conversationRepositoryProvider", &overSharedClient<ConversationRepository, ApiConversationRepository>};
const kit::Provider<std::shared_ptr<InternalChatRepository>> internalChatRepositoryProvider {
    "internalChatRepositoryProvider", &overSharedClient<InternalChatRepository, ApiInternalChatRepository>};
const kit::Provider<std::shared_ptr<CrmRepository>> crmRepositoryProvider {
    "crmRepositoryProvider", &overSharedClient<CrmRepository, ApiCrmRepository>};
const kit::Provider<std::shared_ptr<EmailRepository>> emailRepositoryProvider {
    "emailRepositoryProvider", &overSharedClient<EmailRepository, ApiEmailRepository>};
const kit::Provider<std::shared_ptr<RecentsRepository>> recentsRepositoryProvider {
    "recentsRepositoryProvider", &overSharedClient<RecentsRepository, ApiRecentsRepository>};
const kit::Provider<std::shared_ptr<SmsRepository>> smsRepositoryProvider {
    "smsRepositoryProvider", &overSharedClient<SmsRepository, ApiSmsRepository>};
const kit::Provider<std::shared_ptr<CallRecordingsRepository>> callRecordingsRepositoryProvider {
    "callRecordingsRepositoryProvider", &overSharedClient<CallRecordingsRepository, ApiCallRecordingsRepository>};
const kit::Provider<std::shared_ptr<WrapUpRepository>> wrapUpRepositoryProvider {
    "wrapUpRepositoryProvider", &overSharedClient<WrapUpRepository, ApiWrapUpRepository>};
const kit::Provider<std::shared_ptr<NotificationsRepository>> notificationsRepositoryProvider {
    "notificationsRepositoryProvider", &overSharedClient<NotificationsRepository, ApiNotificationsRepository>};
const kit::Provider<std::shared_ptr<VideoRepository>> videoRepositoryProvider {
    "videoRepositoryProvider", &overSharedClient<VideoRepository, ApiVideoRepository>};
const kit::Provider<std::shared_ptr<WhatsappRepository>> whatsappRepositoryProvider {
    "whatsappRepositoryProvider", &overSharedClient<WhatsappRepository, ApiWhatsappRepository>};
const kit::Provider<std::shared_ptr<VoicemailRepository>> voicemailRepositoryProvider {
    "voicemailRepositoryProvider", &overSharedClient<VoicemailRepository, ApiVoicemailRepository>};

} // namespace tervanis
