#pragma once

#include "domain/entities/session.h"

#include <QDateTime>
#include <QString>

#include <type_traits>
#include <variant>

namespace tervanis {

// Before the stored session has been looked at.
struct AuthUnknown
{
};

struct Unauthenticated
{
};

// A password was accepted and the account asks for a second factor.
struct TwoFactorPending
{
    QString pendingToken;
    QDateTime expiresAt; // UTC
    QString email;
};

struct Authenticated
{
    Session session;
};

// Who is signed in. Deliberately without equality: every new state (a refreshed session too) reaches watchers.
class AuthState
{
public:
    using Value = std::variant<AuthUnknown, Unauthenticated, TwoFactorPending, Authenticated>;

    AuthState() = default;
    template<typename Kind>
    requires std::is_constructible_v<Value, Kind> AuthState(Kind kind) : m_value(std::move(kind)) { }

    template<typename T>
    bool is() const
    {
        return std::holds_alternative<T>(m_value);
    }
    // The pointers and references below point into this state: a temporary would leave them dangling, so
    // they are refused on one. Keep the state in a variable first.
    template<typename T>
    const T *as() const &
    {
        return std::get_if<T>(&m_value);
    }
    template<typename T>
    const T *as() const && = delete;
    // The session of an Authenticated state, else null.
    const Session *session() const &
    {
        const auto *authenticated = as<Authenticated>();
        return authenticated ? &authenticated->session : nullptr;
    }
    const Session *session() const && = delete;
    const Value &value() const & { return m_value; }
    Value value() && { return std::move(m_value); }

private:
    Value m_value;
};

} // namespace tervanis
