#pragma once

#include <QList>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kit {

// A location's route: the path it answers to (matched exactly, query and fragment ignored) and the factory
// that builds its view when the route is entered.
struct Route
{
    QString path;
    std::function<QWidget *()> build;
};

// Decides where a navigation really goes: another location to go to instead, or nothing to proceed.
using Redirect = std::function<std::optional<QString>(const QString &location)>;

// Why a navigation could not end on a route. The router then shows its error view.
struct RouteError
{
    enum class Kind {
        notFound, // no route answers to the final location
        redirectLimit, // more redirects than the limit allows
        redirectLoop, // a redirect led back to a location already visited in this navigation
    };

    Kind kind = Kind::notFound;
    QString location; // the location that was asked for
    QStringList chain; // every location visited, the asked-for one first
    QString message() const;
};

struct RouterConfig
{
    QList<Route> routes;
    Redirect redirect;
    QString initialLocation = QStringLiteral("/");
    int redirectLimit = 5;
    // Builds the view shown in the error state; by default a plain label with the error's message.
    std::function<QWidget *(const RouteError &)> errorView;
};

// Location-driven navigation over a stack of views.
//
// Every navigation (go, refresh, the initial location) first runs the redirect function until it stops
// redirecting, then shows the route of the final location. A route's view is built when the route is entered
// and kept for as long as that route stays current: navigating to the current route again, or a refresh that
// keeps it, leaves the very same view in place (its state survives). Leaving the route destroys its view
// (deferred, so a view may trigger the navigation that removes it); coming back builds a fresh one.
//
// The initial location is resolved in the constructor, so a new router already shows a view.
// Navigation requested while one is running (from a factory, a redirect or a locationChanged handler) is
// queued and runs right after it, so the router is never re-entered.
class Router : public QStackedWidget
{
    Q_OBJECT

public:
    explicit Router(RouterConfig config, QWidget *parent = nullptr);
    ~Router() override;

    // The location shown: the final location of the last navigation, or the asked-for one in the error state.
    QString location() const { return m_location; }
    // The error of the last navigation, if it failed.
    const std::optional<RouteError> &error() const { return m_error; }
    // The view of the current route (or the error view).
    QWidget *currentView() const { return m_view; }

    // Re-runs the redirect whenever the sender emits the signal (typically "the signed-in state changed").
    template<typename Sender, typename Signal>
    void refreshOn(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &Router::refresh);
    }

public Q_SLOTS:
    void go(const QString &location);
    // Evaluates the redirect again for the current location.
    void refresh();

Q_SIGNALS:
    void locationChanged(const QString &location);
    void navigationFailed(const kit::RouteError &error);

private:
    void navigate(const QString &requested);
    int match(const QString &location) const;
    void show(QWidget *view, int routeIndex);

    RouterConfig m_config;
    QString m_location;
    std::optional<RouteError> m_error;
    QWidget *m_view = nullptr;
    int m_routeIndex = -1; // route of m_view; -1 for the error view
    bool m_navigating = false;
    std::optional<QString> m_pending;
};

} // namespace kit
