#include "support/session_outage.h"

#include "core/network/api_client.h"
#include "services/session/auth_controller.h"

#include <QJsonObject>

namespace tervanis::testsupport {

namespace {
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");
// Large enough that the refusals don't run out before end() sets them to zero.
constexpr int kUntilEnded = 1000000;
} // namespace

SessionOutage::SessionOutage(StandInApp &app, QStringList paths) : m_app(app), m_paths(std::move(paths))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { end(); });
}

void SessionOutage::begin(std::chrono::milliseconds length)
{
    for (const QString &path : std::as_const(m_paths)) {
        m_app.standIn.on("GET", path)
            .status(401)
            .json(QJsonObject {{"message", "token expirado"}})
            .times(kUntilEnded);
    }
    m_app.standIn.on("POST", kRefreshPath).status(503).json(QJsonObject {}).times(kUntilEnded);
    m_tokens = m_app.container->listen(accessTokenProvider,
        [this](const std::optional<QString> &previous, const std::optional<QString> &next) {
            // A sign-in or sign-out has one side empty and doesn't count; later renewals leave the
            // first stamp alone.
            if (m_over && !m_renewedAt && previous && next && *previous != *next) {
                m_renewedAt = m_clock.elapsed();
            }
        });
    m_clock.start();
    m_timer.start(length);
}

void SessionOutage::end()
{
    for (const QString &path : std::as_const(m_paths)) {
        // Finds the newest route for this path, so one added during the outage would be ended
        // instead.
        m_app.standIn.route("GET", path)->times(0);
    }
    m_app.standIn.route("POST", kRefreshPath)->times(0);
    m_over = true;
}

qint64 SessionOutage::sinceRenewalMs() const
{
    return m_renewedAt ? m_clock.elapsed() - *m_renewedAt : -1;
}

bool openScaledWindow(StandInApp &app)
{
    AuthHooks hooks;
    // A 5 s wait becomes 0.25 s.
    hooks.timerScale = 0.05;
    return app.wire({authHooksProvider.overrideWithValue(hooks)}) && app.openWindow();
}

} // namespace tervanis::testsupport
