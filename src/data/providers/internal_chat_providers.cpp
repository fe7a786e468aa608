/*
 * Supplies internal chat with rooms, messages and user names, all fetched through one chat
 * repository. The tenant's user list is fetched once and feeds two derived values, the index by id
 * and the list without the signed-in user, so refreshing the list refreshes both. Name lookup
 * tries the index first and asks the repository for a single user only when the index cannot
 * answer.
 */
#include "internal_chat_providers.h"

#include "data/providers/repository_providers.h"
#include "data/providers/session_provider.h"
#include "domain/contracts/repositories.h"

namespace tervanis {

namespace {
// The signed-in user's id, "" without a session; watching it follows every new session value.
QString watchedUserId(kit::Ref &ref)
{
    const std::optional<Session> session = ref.watch(sessionProvider);
    return session ? session->userId : QString();
}

QString displayName(const ChatUser &user)
{
    // Only an empty name falls back to the e-mail; with both empty the result is "".
    return user.name.isEmpty() ? user.email : user.name;
}
} // namespace

const kit::FutureProvider<QList<ChatRoom>> internalRoomsProvider {
    "internalRoomsProvider", [](kit::Ref &ref) -> QCoro::Task<QList<ChatRoom>> {
        const auto repository = ref.watch(internalChatRepositoryProvider);
        co_return co_await repository->rooms();
    }};

const kit::FutureProviderFamily<QList<ConvMessage>, QString> internalMessagesProvider {
    "internalMessagesProvider", [](kit::Ref &ref, const QString &roomId) -> QCoro::Task<QList<ConvMessage>> {
        const auto repository = ref.watch(internalChatRepositoryProvider);
        // The id is part of the request, so a change of user must run this again; with no session
        // the request goes out with "".
        const QString userId = watchedUserId(ref);
        co_return co_await repository->messages(roomId, userId);
    }};

const kit::FutureProvider<QList<ChatUser>> tenantUsersProvider {
    "tenantUsersProvider", [](kit::Ref &ref) -> QCoro::Task<QList<ChatUser>> {
        const auto repository = ref.watch(internalChatRepositoryProvider);
        co_return co_await repository->users();
    }};

const kit::FutureProvider<QHash<QString, ChatUser>> usersByIdProvider {
    "usersByIdProvider", [](kit::Ref &ref) -> QCoro::Task<QHash<QString, ChatUser>> {
        const QList<ChatUser> users = co_await ref.watchFuture(tenantUsersProvider);
        QHash<QString, ChatUser> byId;
        for (const ChatUser &user : users) {
            byId.insert(user.id, user); // a later user with the same id wins
        }
        co_return byId;
    }};

const kit::FutureProvider<QList<ChatUser>> internalUsersProvider {
    "internalUsersProvider", [](kit::Ref &ref) -> QCoro::Task<QList<ChatUser>> {
        const QString userId = watchedUserId(ref);
        // This is a local copy, so removing the user below leaves the list held by
        // tenantUsersProvider, and the index built from it, complete.
        QList<ChatUser> users = co_await ref.watchFuture(tenantUsersProvider);
        users.removeIf([&userId](const ChatUser &user) { return user.id == userId; });
        co_return users;
    }};

const kit::FutureProviderFamily<QString, QString> userNameProvider {
    "userNameProvider", [](kit::Ref &ref, const QString &userId) -> QCoro::Task<QString> {
        if (userId.isEmpty()) {
            co_return QString();
        }
        // Watching the index renames a user fetched one by one as soon as the index arrives.
        const auto index = ref.watch(usersByIdProvider);
        // An index without a value, or one that lacks this id, falls through to the single
        // request, so a name does not have to wait for the whole directory.
        if (index.hasValue() && index.value().contains(userId)) {
            co_return displayName(index.value().value(userId));
        }
        const auto repository = ref.watch(internalChatRepositoryProvider);
        const std::optional<ChatUser> user = co_await repository->userById(userId);
        co_return user ? displayName(*user) : QString();
    }};

} // namespace tervanis
