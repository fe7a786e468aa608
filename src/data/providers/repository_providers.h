/*
 * Declares the providers that hand out repositories by contract, so that a screen or loader can
 * depend on an interface without including any Api class. The contracts are only forward declared,
 * and the objects themselves are defined in repository_providers.cpp, where each contract is
 * paired with its implementation.
 */
#pragma once

#include "kit/reactive/reactive.h"

#include <memory>

namespace tervanis {

// A shared_ptr to an incomplete type may be named and copied, which is all these declarations
// need. Code that calls a method on a repository must include the header of its contract as well.
class RecordingRepository;
class QueueRepository;
class DirectoryRepository;
class CallbackRepository;
class ConversationRepository;
class InternalChatRepository;
class CrmRepository;
class EmailRepository;
class RecentsRepository;
class SmsRepository;
class CallRecordingsRepository;
class WrapUpRepository;
class NotificationsRepository;
class VideoRepository;
class WhatsappRepository;
class VoicemailRepository;

// The repositories of the core backend areas, each built once over the shared client. The agent, extension
// settings and follow-me repositories live in agent_providers.h.
extern const kit::Provider<std::shared_ptr<RecordingRepository>> recordingRepositoryProvider;
// A const object at namespace scope has internal linkage by default. The extern seen here first
// gives the definitions external linkage, so every user refers to the same provider object; a new
// provider needs both a declaration here and a definition in the source file.
extern const kit::Provider<std::shared_ptr<QueueRepository>> queueRepositoryProvider;
extern const kit::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider;
extern const kit::Provider<std::shared_ptr<CallbackRepository>> callbackRepositoryProvider;
extern const kit::Provider<std::shared_ptr<ConversationRepository>> conversationRepositoryProvider;
extern const kit::Provider<std::shared_ptr<InternalChatRepository>> internalChatRepositoryProvider;
extern const kit::Provider<std::shared_ptr<CrmRepository>> crmRepositoryProvider;
extern const kit::Provider<std::shared_ptr<EmailRepository>> emailRepositoryProvider;
extern const kit::Provider<std::shared_ptr<RecentsRepository>> recentsRepositoryProvider;
extern const kit::Provider<std::shared_ptr<SmsRepository>> smsRepositoryProvider;
extern const kit::Provider<std::shared_ptr<CallRecordingsRepository>> callRecordingsRepositoryProvider;
extern const kit::Provider<std::shared_ptr<WrapUpRepository>> wrapUpRepositoryProvider;
extern const kit::Provider<std::shared_ptr<NotificationsRepository>> notificationsRepositoryProvider;
extern const kit::Provider<std::shared_ptr<VideoRepository>> videoRepositoryProvider;
extern const kit::Provider<std::shared_ptr<WhatsappRepository>> whatsappRepositoryProvider;
extern const kit::Provider<std::shared_ptr<VoicemailRepository>> voicemailRepositoryProvider;

} // namespace tervanis
