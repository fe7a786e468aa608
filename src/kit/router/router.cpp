/*
 * Resolves a location to a view in three stages: follow the redirects, match the final path to a
 * route, then swap the shown widget if the route differs. go() is the entry for each navigation
 * and loops over m_pending, so navigate() never runs inside itself. A failed redirect or match
 * ends in the error view through the same show(), with route index -1. State is updated before the
 * signals go out, so handlers read the new location and error.
 */
#include "kit/router/router.h"

#include <QDebug>
#include <QLabel>
#include <QUrl>

namespace kit {

namespace {

QString pathOf(const QString &location)
{
    // "/contacts?id=3#top" gives "/contacts"; an empty location or a bare "?id=3" gives "/".
    const QString path = QUrl(location).path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QWidget *defaultErrorView(const RouteError &error)
{
    auto *label = new QLabel(error.message());
    // The message contains the location, which must not be interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString RouteError::message() const
{
    switch (kind) {
    case Kind::notFound:
        if (chain.size() > 1) {
            return QStringLiteral("No route for %1, reached from %2").arg(chain.last(), location);
        }
        return QStringLiteral("No route for %1").arg(location);
    case Kind::redirectLimit:
        return QStringLiteral("Too many redirects for %1: %2").arg(location, chain.join(QStringLiteral(" -> ")));
    case Kind::redirectLoop:
        return QStringLiteral("Redirect loop for %1: %2").arg(location, chain.join(QStringLiteral(" -> ")));
    }
    return {};
}

Router::Router(RouterConfig config, QWidget *parent) : QStackedWidget(parent), m_config(std::move(config))
{
    if (m_config.redirectLimit < 0) {
        m_config.redirectLimit = 0;
    }
    go(m_config.initialLocation);
}

Router::~Router() = default;

void Router::go(const QString &location)
{
    // One slot, not a list: of several requests made during a navigation, only the last one runs.
    m_pending = location;
    if (m_navigating) {
        return;
    }
    m_navigating = true;
    while (m_pending) {
        // Emptied before navigate(), so that a go() made during it fills the slot again and the
        // loop takes another turn.
        const QString next = *std::exchange(m_pending, std::nullopt);
        navigate(next);
    }
    m_navigating = false;
}

void Router::refresh()
{
    go(m_location);
}

void Router::navigate(const QString &requested)
{
    QStringList chain {requested};
    QString location = requested;
    std::optional<RouteError::Kind> failure;

    while (m_config.redirect) {
        const std::optional<QString> target = m_config.redirect(location);
        // A redirect that names the current location means "stay", not a loop.
        if (!target || *target == location) {
            break;
        }
        // With /a to /b to /a, the chain becomes /a, /b, /a and the navigation fails here.
        if (chain.contains(*target)) {
            chain.append(*target);
            failure = RouteError::Kind::redirectLoop;
            break;
        }
        chain.append(*target);
        // The chain also holds the requested location, hence the minus one: with a limit of 5, the
        // sixth redirect fails.
        if (chain.size() - 1 > m_config.redirectLimit) {
            failure = RouteError::Kind::redirectLimit;
            break;
        }
        location = *target;
    }

    const int routeIndex = failure ? -1 : match(location);
    if (!failure && routeIndex < 0) {
        failure = RouteError::Kind::notFound;
    }

    if (failure) {
        RouteError error {*failure, requested, chain};
        qWarning().noquote() << "router:" << error.message();
        const bool changed = m_location != requested;
        m_location = requested;
        m_error = error;
        show(m_config.errorView ? m_config.errorView(error) : defaultErrorView(error), -1);
        Q_EMIT navigationFailed(error);
        if (changed) {
            Q_EMIT locationChanged(m_location);
        }
        return;
    }

    const bool changed = m_location != location;
    m_location = location;
    m_error.reset();
    // After an error m_routeIndex is -1, so a successful navigation builds a view even for the
    // route shown before the error.
    if (routeIndex != m_routeIndex || !m_view) {
        const Route &route = m_config.routes.at(routeIndex);
        QWidget *view = route.build ? route.build() : nullptr;
        show(view ? view : new QWidget, routeIndex);
    }
    if (changed) {
        Q_EMIT locationChanged(m_location);
    }
}

int Router::match(const QString &location) const
{
    const QString path = pathOf(location);
    // When routes share a path, the first one wins.
    for (int i = 0; i < m_config.routes.size(); ++i) {
        if (m_config.routes.at(i).path == path) {
            return i;
        }
    }
    return -1;
}

void Router::show(QWidget *view, int routeIndex)
{
    QWidget *previous = m_view;
    m_view = view;
    m_routeIndex = routeIndex;
    // The new view becomes current before the old one leaves the stack; removeWidget() neither
    // deletes nor reparents the old one.
    addWidget(view);
    setCurrentWidget(view);
    if (previous) {
        removeWidget(previous);
        // The old view may be the one whose signal led here (a sign-in button, say): let it return first.
        previous->hide();
        previous->deleteLater();
    }
}

} // namespace kit
