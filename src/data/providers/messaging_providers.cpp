/*
 * Turns repository requests into watchable values for e-mail, SMS, video meetings, notifications
 * and WhatsApp. Each fetching provider watches its repository, awaits one request and returns the
 * answer, so a replaced repository leads to a new fetch. Nothing is caught here: a failed request
 * leaves the coroutine as an exception and is not turned into an empty list. The two e-mail state
 * providers hold what the view shows and start no request.
 */
#include "messaging_providers.h"

#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"

namespace tervanis {

// Inbox and sent mail are separate requests, and neither reads emailFolderProvider, so switching
// folder does not by itself fetch again.
const kit::FutureProvider<QList<EmailMessage>> emailInboxProvider {
    "emailInboxProvider", [](kit::Ref &ref) -> QCoro::Task<QList<EmailMessage>> {
        const auto repository = ref.watch(emailRepositoryProvider);
        co_return co_await repository->inbox();
    }};

const kit::FutureProvider<QList<EmailMessage>> emailSentProvider {
    "emailSentProvider", [](kit::Ref &ref) -> QCoro::Task<QList<EmailMessage>> {
        const auto repository = ref.watch(emailRepositoryProvider);
        co_return co_await repository->sent();
    }};

const kit::FutureProvider<QList<EmailServer>> emailServersProvider {
    "emailServersProvider", [](kit::Ref &ref) -> QCoro::Task<QList<EmailServer>> {
        const auto repository = ref.watch(emailRepositoryProvider);
        co_return co_await repository->servers();
    }};

// Holds a copy of the whole message and not its id, so a later fetch of the inbox does not change
// the open mail.
const kit::StateProvider<std::optional<EmailMessage>> selectedEmailProvider {"selectedEmailProvider", std::nullopt};
const kit::StateProvider<QString> emailFolderProvider {"emailFolderProvider", QStringLiteral("inbox")};

const kit::FutureProvider<SmsStats> smsStatsProvider {"smsStatsProvider", [](kit::Ref &ref) -> QCoro::Task<SmsStats> {
                                                          const auto repository = ref.watch(smsRepositoryProvider);
                                                          co_return co_await repository->myStats();
                                                      }};

const kit::FutureProvider<QList<SmsMessage>> smsRecentProvider {
    "smsRecentProvider", [](kit::Ref &ref) -> QCoro::Task<QList<SmsMessage>> {
        const auto repository = ref.watch(smsRepositoryProvider);
        // The answer is a pair: its first part is the message list, and the second is dropped
        // here. With 120 messages, the older 70 are not in this list.
        const auto page = co_await repository->myMessages(50);
        co_return page.first;
    }};

// The only auto-disposed provider in this group, so reopening the sheet asks for the templates
// again instead of showing the earlier list.
const kit::AutoDisposeFutureProvider<QList<SmsTemplate>> smsTemplatesProvider {
    "smsTemplatesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<SmsTemplate>> {
        const auto repository = ref.watch(smsRepositoryProvider);
        co_return co_await repository->templates();
    }};

const kit::FutureProvider<QList<VideoRoom>> videoRoomsProvider {
    "videoRoomsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<VideoRoom>> {
        const auto repository = ref.watch(videoRepositoryProvider);
        co_return co_await repository->list();
    }};

const kit::FutureProvider<QList<VideoSession>> videoSessionsProvider {
    "videoSessionsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<VideoSession>> {
        const auto repository = ref.watch(videoRepositoryProvider);
        co_return co_await repository->sessions();
    }};

// These figures come from their own request and are not counted from videoSessionsProvider, so
// refreshing the list alone leaves them as they were.
const kit::FutureProvider<SessionStats> sessionStatsProvider {
    "sessionStatsProvider", [](kit::Ref &ref) -> QCoro::Task<SessionStats> {
        const auto repository = ref.watch(videoRepositoryProvider);
        co_return co_await repository->sessionStats();
    }};

const kit::FutureProvider<QList<VideoRecording>> allRecordingsProvider {
    "allRecordingsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<VideoRecording>> {
        const auto repository = ref.watch(videoRepositoryProvider);
        co_return co_await repository->allRecordings();
    }};

const kit::FutureProvider<RecordingsStats> recordingsStatsProvider {
    "recordingsStatsProvider", [](kit::Ref &ref) -> QCoro::Task<RecordingsStats> {
        const auto repository = ref.watch(videoRepositoryProvider);
        co_return co_await repository->recordingsStats();
    }};

// Each room id has its own entry and request, independent of allRecordingsProvider; after a
// recording changes, both need refreshing to agree.
const kit::FutureProviderFamily<QList<VideoRecording>, QString> videoRecordingsProvider {
    "videoRecordingsProvider", [](kit::Ref &ref, const QString &roomId) -> QCoro::Task<QList<VideoRecording>> {
        const auto repository = ref.watch(videoRepositoryProvider);
        co_return co_await repository->roomRecordings(roomId);
    }};

const kit::FutureProviderFamily<QList<VideoInvitation>, QString> videoInvitationsProvider {
    "videoInvitationsProvider", [](kit::Ref &ref, const QString &roomId) -> QCoro::Task<QList<VideoInvitation>> {
        const auto repository = ref.watch(videoRepositoryProvider);
        // roomId is a reference, so the coroutine frame holds no copy of the text. It is used here
        // to start the request; code added after the await should not rely on it.
        co_return co_await repository->invitations(roomId);
    }};

// One request per run and no polling loop, so a new notification appears here only once the
// provider runs again.
const kit::FutureProvider<QList<AppNotification>> notificationsProvider {
    "notificationsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<AppNotification>> {
        const auto repository = ref.watch(notificationsRepositoryProvider);
        co_return co_await repository->list();
    }};

const kit::FutureProvider<QList<WhatsappSession>> whatsappSessionsProvider {
    "whatsappSessionsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<WhatsappSession>> {
        const auto repository = ref.watch(whatsappRepositoryProvider);
        co_return co_await repository->sessions();
    }};

} // namespace tervanis
