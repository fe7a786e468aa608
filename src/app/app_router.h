#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace kit {
class Router;
}

namespace tervanis {

class AuthState;

// The four locations of the application, in this order.
inline const QString kShellLocation = QStringLiteral("/");
inline const QString kSplashLocation = QStringLiteral("/splash");
inline const QString kLoginLocation = QStringLiteral("/login");
inline const QString kTwoFactorLocation = QStringLiteral("/2fa");

// The application's router, built once and kept for the whole run. Every change of the auth state makes it
// evaluate the guard again for the current location.
extern const kit::Provider<std::shared_ptr<kit::Router>> routerProvider;

// Where a navigation to the location really goes in the given auth state; nothing when it proceeds.
std::optional<QString> authRedirect(const AuthState &state, const QString &location);

} // namespace tervanis
