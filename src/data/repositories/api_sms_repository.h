#pragma once

#include "domain/contracts/repositories.h"
#include "domain/entities/sms.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The SMS service over REST: sending, templates, the user's messages and the dashboard counts.
class ApiSmsRepository : public SmsRepository
{
public:
    explicit ApiSmsRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<std::pair<QList<SmsMessage>, qint64>> myMessages(qint64 limit) override;
    // Counts for today, this month, all time, delivered and failed, fetched together.
    QCoro::Task<SmsStats> myStats() override;
    QCoro::Task<qint64> count(
        std::optional<QString> dateFrom = std::nullopt, std::optional<QString> status = std::nullopt) override;
    QCoro::Task<> send(QString message, QString phone) override;
    QCoro::Task<> sendBulk(QString message, QStringList phones) override;
    // Active templates only.
    QCoro::Task<QList<SmsTemplate>> templates() override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
