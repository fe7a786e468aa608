/*
 * Loads the forms an agent can fill in by hand, loads the answers already given in a conversation,
 * and submits new ones. The providers at the end build the repository over the shared client and
 * wrap its two reads as loaders keyed by queue and by conversation. Submitting goes straight
 * through the repository and returns no data, so the loaders are not touched by it.
 */
#include "api_conversation_form_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/repository_support.h"
#include "domain/entities/conversation_form.h"
#include "kit/http/http_client.h"

namespace tervanis {

namespace {

// The objects under the key when there is at least one, else those under "data"; nested objects are not searched.
QList<QJsonObject> unwrapKeyOrData(const QJsonValue &body, const QString &key)
{
    const QJsonObject object = body.toObject();
    // Chosen by content and not by presence: {"forms": [], "data": [f]} gives f. If both hold
    // objects, the named key wins and data is ignored.
    const QList<QJsonObject> named = api::asList(object.value(key));
    return named.isEmpty() ? api::asList(object.value(QLatin1StringView("data"))) : named;
}

// Reading and submitting share this path and differ only in the HTTP method, so both must change
// together.
QString formResponsesPath(const QString &conversationId)
{
    return QStringLiteral("/contact-center/conversations/%1/form-responses").arg(api::seg(conversationId));
}

} // namespace

ApiConversationFormRepository::ApiConversationFormRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<ConversationForm>> ApiConversationFormRepository::byTrigger(QString queueId)
{
    kit::HttpQuery query {{QStringLiteral("trigger_type"), QStringLiteral("manual")}};
    // Without a queue the parameter is left out, not sent empty; the manual trigger is asked for
    // either way.
    if (!queueId.isEmpty()) {
        query.append({QStringLiteral("queue_id"), queueId});
    }
    const QString path = QStringLiteral("/contact-center/forms/by-trigger");
    const QJsonValue body = co_await api::get(*m_client, path, query);
    QList<ConversationForm> out;
    for (const QJsonObject &item : unwrapKeyOrData(body, QStringLiteral("forms"))) {
        out.append(ConversationForm::fromJson(item));
    }
    co_return out;
}

QCoro::Task<QList<ConversationFormResponse>> ApiConversationFormRepository::responses(QString conversationId)
{
    const QString path = formResponsesPath(conversationId);
    const QJsonValue body = co_await api::get(*m_client, path);
    QList<ConversationFormResponse> out;
    for (const QJsonObject &item : unwrapKeyOrData(body, QStringLiteral("responses"))) {
        out.append(ConversationFormResponse::fromJson(item));
    }
    co_return out;
}

QCoro::Task<> ApiConversationFormRepository::submit(QString conversationId, QString formId, QJsonObject answers)
{
    const QString path = formResponsesPath(conversationId);
    // The answers are nested whole under response_data, so their keys cannot collide with form_id.
    // They are not checked against the form here.
    const QJsonObject body {{QStringLiteral("form_id"), formId}, {QStringLiteral("response_data"), answers}};
    co_await api::post(*m_client, path, body);
}

// Handed out as the concrete class, not as a contract, unlike the providers in
// repository_providers.cpp.
const kit::Provider<std::shared_ptr<ApiConversationFormRepository>> conversationFormRepositoryProvider {
    "conversationFormRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiConversationFormRepository>(ref.watch(httpClientProvider)); }};

// The key is the queue id and may be empty, in which case byTrigger asks without a queue.
const kit::AutoDisposeFutureProviderFamily<QList<ConversationForm>, QString> conversationFormsProvider {
    "conversationFormsProvider", [](kit::Ref &ref, const QString &queueId) -> QCoro::Task<QList<ConversationForm>> {
        // The local shared_ptr lives in the coroutine's frame and keeps the repository alive until
        // the request ends. The Ref is used only before the first suspension.
        const auto repository = ref.watch(conversationFormRepositoryProvider);
        co_return co_await repository->byTrigger(queueId);
    }};

const kit::AutoDisposeFutureProviderFamily<QList<ConversationFormResponse>, QString> conversationFormResponsesProvider {
    "conversationFormResponsesProvider",
    [](kit::Ref &ref, const QString &conversationId) -> QCoro::Task<QList<ConversationFormResponse>> {
        const auto repository = ref.watch(conversationFormRepositoryProvider);
        co_return co_await repository->responses(conversationId);
    }};

} // namespace tervanis
