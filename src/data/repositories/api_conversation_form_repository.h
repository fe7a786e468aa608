#pragma once

#include "kit/reactive/reactive.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

struct ConversationForm;
struct ConversationFormResponse;

// The forms an agent can fill for an open conversation, the responses already given, and submitting one.
class ApiConversationFormRepository
{
public:
    explicit ApiConversationFormRepository(std::shared_ptr<kit::HttpClient> client);

    // Manual forms, limited to the queue when one is given.
    QCoro::Task<QList<ConversationForm>> byTrigger(QString queueId);
    QCoro::Task<QList<ConversationFormResponse>> responses(QString conversationId);
    // answers: field name to value.
    QCoro::Task<> submit(QString conversationId, QString formId, QJsonObject answers);

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiConversationFormRepository>> conversationFormRepositoryProvider;
// Keyed by the conversation's queue (its assigned team id).
extern const kit::AutoDisposeFutureProviderFamily<QList<ConversationForm>, QString> conversationFormsProvider;
// Keyed by conversation id.
extern const kit::AutoDisposeFutureProviderFamily<QList<ConversationFormResponse>, QString>
    conversationFormResponsesProvider;

} // namespace tervanis
