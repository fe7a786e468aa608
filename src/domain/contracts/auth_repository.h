#pragma once

#include "domain/entities/auth_result.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace tervanis {

// The sign-in back-end. Every operation fails with AppFailure when the server or the network fails.
class AuthRepository
{
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<AuthResult> login(QString email, QString password) = 0;
    // A result other than a session is a failure.
    virtual QCoro::Task<Session> verifyTwoFactor(QString pendingToken, QString code, bool isBackupCode) = 0;
    // A stop request closes the exchange while it is still out; the refresh then fails.
    virtual QCoro::Task<Tokens> refresh(QString refreshToken, std::stop_token stop) = 0;
    virtual QCoro::Task<> forgotPassword(QString email) = 0;
    virtual QCoro::Task<SsoCheck> ssoCheck(QString domain) = 0;
};

} // namespace tervanis
