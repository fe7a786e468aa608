/*
 * Declares the HTTP implementation of the call-back contract, one coroutine per operation over a
 * shared client.
 */
#pragma once

#include "domain/contracts/repositories.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// The user's scheduled call-backs: list, schedule, cancel.
class ApiCallbackRepository final : public CallbackRepository
{
public:
    explicit ApiCallbackRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<QList<PhoneCallback>> list() override;
    // The first four parameters are all QString, so swapped arguments still compile: the caller's
    // name comes first and the number to call back fourth.
    QCoro::Task<> create(QString callerIdName, QString destinationNumber, QString name, QString number,
        std::optional<QString> scheduledAt) override;
    QCoro::Task<> cancel(QString id) override;

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
