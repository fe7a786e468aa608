#pragma once

#include "data/repositories/api_whatsapp_repository.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/email.h"
#include "domain/entities/sms.h"
#include "domain/entities/video.h"
#include "kit/reactive/reactive.h"

#include <QList>
#include <QString>

#include <optional>

namespace tervanis {

// E-mail: the two folders, the sending accounts, and the mail and folder the e-mail view shows.
extern const kit::FutureProvider<QList<EmailMessage>> emailInboxProvider;
extern const kit::FutureProvider<QList<EmailMessage>> emailSentProvider;
extern const kit::FutureProvider<QList<EmailServer>> emailServersProvider;
extern const kit::StateProvider<std::optional<EmailMessage>> selectedEmailProvider;
extern const kit::StateProvider<QString> emailFolderProvider; // "inbox" or "sent"

// SMS: the user's figures and latest 50 messages, and the templates (dropped when the sheet closes).
extern const kit::FutureProvider<SmsStats> smsStatsProvider;
extern const kit::FutureProvider<QList<SmsMessage>> smsRecentProvider;
extern const kit::AutoDisposeFutureProvider<QList<SmsTemplate>> smsTemplatesProvider;

// Video meetings.
extern const kit::FutureProvider<QList<VideoRoom>> videoRoomsProvider;
extern const kit::FutureProvider<QList<VideoSession>> videoSessionsProvider;
extern const kit::FutureProvider<SessionStats> sessionStatsProvider;
extern const kit::FutureProvider<QList<VideoRecording>> allRecordingsProvider;
extern const kit::FutureProvider<RecordingsStats> recordingsStatsProvider;
extern const kit::FutureProviderFamily<QList<VideoRecording>, QString> videoRecordingsProvider; // by room id
extern const kit::FutureProviderFamily<QList<VideoInvitation>, QString> videoInvitationsProvider; // by room id

extern const kit::FutureProvider<QList<AppNotification>> notificationsProvider;
extern const kit::FutureProvider<QList<WhatsappSession>> whatsappSessionsProvider;

} // namespace tervanis
