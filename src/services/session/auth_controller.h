#pragma once

#include "core/network/app_failure.h"
#include "data/providers/session_provider.h"
#include "kit/reactive/reactive.h"
#include "services/session/auth_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QTimer;

namespace tervanis {

class AuthRepository;
class AppFailure;
class RenewalNotice;
enum class FailureKind;

// What the controller does outside its own area, behind plain functions so it is tested without them: the
// error reporter's user, the telemetry check-in, the saved audio gains, and the clock and timers of the
// token refresh. Every hook defaults to doing nothing.
struct AuthHooks
{
    std::function<QDateTime()> now; // UTC; the system clock when empty
    // Multiplies every refresh wait; tests shrink the 5 to 90 s retries to milliseconds.
    double timerScale = 1.0;
    // The longest a request refused for its token waits for the renewal; the refresh-on-401 interceptor's own
    // limit when unset.
    std::optional<std::chrono::milliseconds> renewalWaitLimit;
    std::function<void(const std::optional<QString> &extension, const QString &tenantId, const QString &userId)>
        identifyUser;
    std::function<void()> clearUser;
    std::function<void()> reportSession; // starts the check-in; not awaited
    std::function<void()> reapplyAudioLevels;
};

// Who is signed in: restores a remembered session, signs in (with a second factor when asked), keeps the
// access token fresh, registers the SIP extension and signs out.
class AuthController : public kit::Notifier<AuthState>
{
public:
    AuthController();
    ~AuthController() override;

    AuthState build(kit::Ref &ref) override;

    // Failures (AppFailure and others) reach the caller; a failed attempt leaves the state unchanged.
    QCoro::Task<> login(QString email, QString password, bool remember);
    // Does nothing unless a second factor is pending.
    QCoro::Task<> verifyTwoFactor(QString code, bool isBackupCode);
    QCoro::Task<> forgotPassword(QString email);
    // Always ends signed out, whatever fails on the way; `caller` names who asked, for the log.
    QCoro::Task<> logout(QString caller = QStringLiteral("usuario"));
    // One refresh at a time: every caller waiting meanwhile completes with the same one. Never throws.
    QCoro::Task<> refreshTokens();
    // False without an active extension.
    QCoro::Task<bool> reconnectSip();

    // The nominal wait of the pending refresh (before timerScale), and failed refreshes since the last success.
    std::optional<std::chrono::milliseconds> scheduledRefreshDelay() const;
    int refreshAttempts() const { return m_refreshAttempts; }

    // The "permissions" claim of an access token, when it holds a list. The signature is not checked: the claims
    // only shape what the interface offers; the server enforces access.
    static std::optional<QStringList> permissionsFromJwt(const QString &token);

private:
    struct Flight;
    using Alive = std::shared_ptr<bool>;

    QCoro::Task<> restore(Alive alive);
    void setSession(const Session &session, bool persist = true);
    QCoro::Task<> persistSession(Session session);
    void registerSip(const Session &session);
    void goAvailableOnLogin(const Session &session);
    void scheduleRefresh(const QDateTime &expiresAt, std::chrono::seconds minimum = std::chrono::seconds(0));
    void scheduleRefreshRetry(std::optional<FailureKind> kind);
    // Kept for the requests refused meanwhile: they end as this refresh did until the session is renewed.
    void noteFailedRenewal(const AppFailure &failure);
    void startTimer(std::chrono::milliseconds delay);
    QCoro::Task<> runFlight(std::shared_ptr<Flight> flight, Alive alive);
    QCoro::Task<> doRefresh(Alive alive);
    void attachRefreshInterceptor();
    void startRefresh();
    void tellRenewalWaiters();
    QDateTime now() const;

    std::shared_ptr<AuthRepository> repository() const;

    kit::ProviderContainer *m_container = nullptr;
    AuthHooks m_hooks;
    Alive m_alive;
    std::unique_ptr<QTimer> m_refreshTimer;
    std::optional<std::chrono::milliseconds> m_scheduledDelay;
    std::shared_ptr<Flight> m_refreshing;
    // Stops the refresh exchange still out, when a sign-out ends the session it belongs to.
    std::stop_source m_refreshStop;
    bool m_interceptorAttached = false;
    // False once this controller is gone: the client's interceptor may outlive the container.
    Alive m_containerAlive;
    bool m_remember = false;
    int m_refreshAttempts = 0;
    // Refreshes that renewed the session, and the notice that wakes the requests waiting for one.
    quint64 m_renewals = 0;
    // Refreshes that failed for a passing reason, and the latest one's failure until the session is renewed.
    quint64 m_failedRenewals = 0;
    std::optional<AppFailure> m_renewalFailure;
    std::shared_ptr<RenewalNotice> m_renewalNotice;
};

extern const kit::Provider<AuthHooks> authHooksProvider;
extern const kit::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;
extern const kit::NotifierProvider<AuthController> authControllerProvider;
// The signed-in user's id; unchanged by a token refresh.
extern const kit::Provider<std::optional<QString>> sessionUserKeyProvider;

} // namespace tervanis
