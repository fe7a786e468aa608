#pragma once

#include "domain/contracts/auth_repository.h"

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

// Sign-in exchanges on a client of its own, without the shared client's interceptors: a sign-in or refresh
// never carries a stale bearer token, is never retried, and cannot set off the refresh-on-401 that waits on it.
class ApiAuthRepository : public AuthRepository
{
public:
    ApiAuthRepository();
    ~ApiAuthRepository() override;

    QCoro::Task<AuthResult> login(QString email, QString password) override;
    QCoro::Task<Session> verifyTwoFactor(QString pendingToken, QString code, bool isBackupCode) override;
    QCoro::Task<Tokens> refresh(QString refreshToken, std::stop_token stop) override;
    QCoro::Task<> forgotPassword(QString email) override;
    QCoro::Task<SsoCheck> ssoCheck(QString domain) override;

    kit::HttpClient &client() { return *m_client; }

private:
    std::unique_ptr<kit::HttpClient> m_client;
};

} // namespace tervanis
