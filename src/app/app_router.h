#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <memory>

namespace kit {
class Router;
}

namespace tervanis {

// The four locations of the application, in this order.
inline const QString kShellLocation = QStringLiteral("/");
inline const QString kSplashLocation = QStringLiteral("/splash");
inline const QString kLoginLocation = QStringLiteral("/login");
inline const QString kTwoFactorLocation = QStringLiteral("/2fa");

// The application's router, built once and kept for the whole run.
extern const kit::Provider<std::shared_ptr<kit::Router>> routerProvider;

// Stands in for a screen that is not built yet: shows the route's path.
class RoutePlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit RoutePlaceholder(const QString &path, QWidget *parent = nullptr);

    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace tervanis
