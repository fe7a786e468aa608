#pragma once

#include "domain/entities/session.h"

#include <QDateTime>
#include <QString>

#include <variant>

namespace tervanis {

struct AuthSuccess
{
    Session session;
};

struct AuthTwoFactorRequired
{
    QString pendingToken;
    QDateTime expiresAt; // UTC
    QString userEmail;
};

// The result of a login: either a session or a second factor to ask for.
using AuthResult = std::variant<AuthSuccess, AuthTwoFactorRequired>;

// The single-sign-on answer for a domain.
struct SsoCheck
{
    bool enabled = false;
    QString loginUrl;
};

} // namespace tervanis
