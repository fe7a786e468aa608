/*
 * Declares the HTTP-backed implementation of the conversation contract, whose public calls return
 * coroutine tasks to be awaited. Results arrive as entities or lists of them, while actions return
 * an empty task that completes or fails. The conversation lists and the tag reads each go through
 * a shared private helper that takes only the address. The object remembers nothing about earlier
 * calls, so the caller has to load a list again after changing it.
 */
#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The REST client of the agent's omnichannel inbox: reads, writes, tags, quick replies, transfer targets, the
// customer card and the AI calls. Holds only the shared client.
class ApiConversationRepository : public ConversationRepository
{
public:
    explicit ApiConversationRepository(std::shared_ptr<kit::HttpClient> client);

    // Like list(), it returns rows with the most recent activity first.
    QCoro::Task<QList<AgentConversation>> queue() override;
    QCoro::Task<QList<AgentConversation>> list() override;
    // Newest first, limited to 100 messages by the request.
    QCoro::Task<QList<ConvMessage>> messages(QString conversationId) override;
    QCoro::Task<> reply(QString conversationId, QString content) override;
    QCoro::Task<> addNote(QString conversationId, QString content) override;
    QCoro::Task<> sendAttachment(
        QString conversationId, QString url, QString type, QString name, qint64 size, QString content) override;
    QCoro::Task<QString> uploadFile(QString path, QString name) override;
    QCoro::Task<> accept(QString conversationId) override;
    QCoro::Task<> reject(QString conversationId) override;
    // An empty disposition or note is left out of the request.
    QCoro::Task<> close(QString conversationId, QString disposition, QString notes) override;
    // The kind "agent" makes targetId an agent's id; any other kind makes it a team's.
    QCoro::Task<> transfer(QString conversationId, QString reason, QString targetId, QString targetKind) override;
    QCoro::Task<> setPriority(QString conversationId, qint64 priority) override;
    // Failures are swallowed, so completion does not prove that the mark was stored.
    QCoro::Task<> markConversationRead(QString conversationId) override;
    QCoro::Task<QList<ConvTag>> tagDefinitions() override;
    QCoro::Task<QList<ConvTag>> conversationTags(QString conversationId) override;
    QCoro::Task<> addTags(QString conversationId, QStringList tagIds) override;
    QCoro::Task<> removeTag(QString conversationId, QString tagId) override;
    QCoro::Task<QList<CannedResponse>> cannedResponses() override;
    QCoro::Task<> createCanned(QString title, QString content, QString category) override;
    QCoro::Task<> updateCanned(QString cannedId, QString title, QString content, QString category) override;
    QCoro::Task<> deleteCanned(QString cannedId) override;
    QCoro::Task<QList<TransferTeam>> teams() override;
    QCoro::Task<QList<TransferAgent>> agents() override;
    QCoro::Task<CustomerCard> lookupCustomer(std::optional<QString> email, std::optional<QString> phone) override;
    QCoro::Task<QList<CustomerInteraction>> customerInteractions(QString customerId) override;
    // Gives a path such as "/survey/abc", without a host, or an empty text when the answer has
    // neither a path nor a token.
    QCoro::Task<QString> createSurvey(QString conversationId, QString channel, QString customerId) override;
    QCoro::Task<QList<AiSuggestion>> aiSuggestions(
        QString channel, QString conversationId, QString customerMessage, QJsonArray history) override;
    QCoro::Task<QList<AiKbArticle>> aiKbSuggestions(QString conversationId, QString query) override;
    // No value when the answer carries no score.
    QCoro::Task<std::optional<AiSentiment>> aiSentiment(
        QString channel, QString conversationId, QStringList messages) override;
    QCoro::Task<std::optional<AiTransferSummary>> aiTransferSummary(QString conversationId) override;

    // One contact-centre message object as the thread shows it.
    static ConvMessage readMessage(const QJsonObject &item);

private:
    QCoro::Task<QList<AgentConversation>> inbox(QString path);
    QCoro::Task<QList<ConvTag>> tags(QString path);

    // Calls use the client by reference, so the repository should stay alive until its tasks have
    // finished.
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
