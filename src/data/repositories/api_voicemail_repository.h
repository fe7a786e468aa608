#pragma once

#include "domain/contracts/voicemail_repository.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The messages of the user's mailbox: list, mark heard, delete, fetch audio.
class ApiVoicemailRepository final : public VoicemailRepository
{
public:
    static constexpr int messageLimit = 100;

    explicit ApiVoicemailRepository(std::shared_ptr<kit::HttpClient> client);

    // The mailbox of the extension (its record id), else the first mailbox.
    QCoro::Task<QList<VoicemailMessage>> listMessages(QString extensionId) override;
    QCoro::Task<> markRead(QString id) override;
    QCoro::Task<> deleteMessage(QString id) override;
    QCoro::Task<QByteArray> fetchAudio(QString id) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
