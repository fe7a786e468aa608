#pragma once

#include "domain/entities/chat_room.h"
#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tervanis {

extern const kit::FutureProvider<QList<ChatRoom>> internalRoomsProvider;
// A room's messages as the signed-in user sees them; fetched again for every new session value.
extern const kit::FutureProviderFamily<QList<ConvMessage>, QString> internalMessagesProvider;
// The tenant's user directory, indexed by id, and without the signed-in user.
extern const kit::FutureProvider<QList<ChatUser>> tenantUsersProvider;
extern const kit::FutureProvider<QHash<QString, ChatUser>> usersByIdProvider;
extern const kit::FutureProvider<QList<ChatUser>> internalUsersProvider;
// A user's display name: the name, else the e-mail; "" for an unknown or empty id.
extern const kit::FutureProviderFamily<QString, QString> userNameProvider;

} // namespace tervanis
