/*
 * Owns the signed-in state and keeps its tokens fresh. A session from restore, login or
 * verifyTwoFactor goes through setSession, which publishes it, starts the SIP registration and
 * arms the refresh timer. The timer, the HTTP interceptor or another caller then starts a refresh,
 * held in m_refreshing while it runs, which brings new tokens, plans a retry or signs the user
 * out. Coroutines that go on to use members keep a copy of the m_alive flag and test it after a
 * wait, because a rebuild or the controller's destruction may have come in between.
 */
#include "auth_controller.h"

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "core/network/refresh_interceptor.h"
#include "data/providers/agent_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/repositories/auth_repository.h"
#include "domain/contracts/agent_repository.h"
#include "kit/http/http_client.h"
#include "services/observability/crash_reporter.h"
#include "services/session/session_store.h"
#include "services/telephony/telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <coroutine>
#include <vector>

namespace tervanis {

namespace {

const QString kTag = QStringLiteral("AuthController");
// Tokens are renewed this long before they expire. After a renewal the same value is also the
// shortest wait before the next one.
constexpr std::chrono::seconds kRefreshAhead(60);
// Indexed by the attempt number less one, so its length has to match the cap of 4 in
// scheduleRefreshRetry.
constexpr std::chrono::seconds kRetryDelays[]
    = {std::chrono::seconds(5), std::chrono::seconds(15), std::chrono::seconds(45), std::chrono::seconds(90)};

// Runs a step of the sign-in path that nobody awaits; its failure is recorded, never shown.
QCoro::Task<> detached(QCoro::Task<> task, QString source)
{
    try {
        co_await std::move(task);
    } catch (...) {
        CrashReporter::logException(source, std::current_exception());
    }
}

// Unlike detached, this records nothing.
QCoro::Task<> ignoringFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) { }
}

} // namespace

// One token refresh shared by everybody who asks while it runs.
struct AuthController::Flight
{
    // Set before the waiters resume, so an awaiter that comes after the end goes straight on
    // instead of joining a list that nobody will resume.
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter
    {
        Flight *flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
        void await_resume() const noexcept { }
    };

    void finish()
    {
        done = true;
        // Moved to a local because a resumed coroutine runs inside this loop; what it does to the
        // flight then cannot disturb the iteration.
        const std::vector<std::coroutine_handle<>> resumable = std::move(waiters);
        for (std::coroutine_handle<> handle : resumable) {
            handle.resume();
        }
    }
};

AuthController::AuthController() = default;

// The flags fall before the notice goes out, so a request woken by it finds the session unusable
// and does not call into a controller that is being destroyed.
AuthController::~AuthController()
{
    if (m_alive) {
        *m_alive = false;
    }
    if (m_containerAlive) {
        *m_containerAlive = false;
    }
    tellRenewalWaiters();
}

AuthState AuthController::build(kit::Ref &ref)
{
    m_container = &ref.container();
    m_hooks = ref.read(authHooksProvider);
    // A rebuild ends the previous run: its coroutines and callbacks stop at their next test of the
    // old flag, and the new run gets a flag of its own.
    if (m_alive) {
        *m_alive = false;
    }
    m_alive = std::make_shared<bool>(true);
    attachRefreshInterceptor();
    // The flag is captured by value, so this callback clears the one of its own run and not that
    // of a later build.
    ref.onDispose([this, alive = m_alive] {
        *alive = false;
        if (m_refreshTimer) {
            m_refreshTimer->stop();
        }
        // After this, runFlight sends no notice for this run, so requests waiting for a renewal
        // are woken here.
        tellRenewalWaiters();
    });
    // Later, so listeners see AuthUnknown first.
    QTimer::singleShot(0, [this, alive = m_alive] {
        if (*alive) {
            detached(restore(alive), QStringLiteral("AuthController.restore"));
        }
    });
    return AuthUnknown {};
}

// Runs once per controller, since a second build would otherwise stack another interceptor on the
// client. The callbacks therefore look the controller up through the container on each call
// instead of binding to one run.
void AuthController::attachRefreshInterceptor()
{
    if (m_interceptorAttached) {
        return;
    }
    m_interceptorAttached = true;
    const std::shared_ptr<kit::HttpClient> client = m_container->read(httpClientProvider);
    kit::ProviderContainer *container = m_container;
    // Separate from m_alive, which falls with each rebuild: this flag lasts as long as the
    // controller, because the interceptor stays attached across rebuilds.
    m_containerAlive = std::make_shared<bool>(true);
    m_renewalNotice = std::make_shared<RenewalNotice>();
    // A request still waiting after the container is gone sees a signed-out session and passes its error on.
    const auto usable = [container, alive = m_containerAlive] { return *alive && !container->isDisposed(); };
    // usable() tests the flag before it follows the container pointer, which may no longer be
    // valid once the flag is false.
    RefreshInterceptor::Session session {
        [container, usable] { return usable() && container->read(authControllerProvider).is<Authenticated>(); },
        [container, usable] { return usable() ? container->read(accessTokenProvider) : std::optional<QString>(); },
        [container, usable] {
            if (usable()) {
                container->notifier(authControllerProvider).startRefresh();
            }
        },
        [container, usable]() -> quint64 {
            return usable() ? container->notifier(authControllerProvider).m_renewals : 0;
        },
        [container, usable]() -> quint64 {
            return usable() ? container->notifier(authControllerProvider).m_failedRenewals : 0;
        },
        [container, usable]() -> std::optional<AppFailure> {
            return usable() ? container->notifier(authControllerProvider).m_renewalFailure : std::nullopt;
        },
        m_renewalNotice};
    if (m_hooks.renewalWaitLimit) {
        session.waitLimit = *m_hooks.renewalWaitLimit;
    }
    client->addInterceptor(std::make_shared<RefreshInterceptor>(client.get(), std::move(session)));
}

// There is no notice until the interceptor is attached, and then nobody waits for one.
void AuthController::tellRenewalWaiters()
{
    if (m_renewalNotice) {
        m_renewalNotice->notify();
    }
}

QDateTime AuthController::now() const
{
    return m_hooks.now ? m_hooks.now() : QDateTime::currentDateTimeUtc();
}

std::shared_ptr<AuthRepository> AuthController::repository() const
{
    return m_container->read(authRepositoryProvider);
}

QCoro::Task<> AuthController::restore(Alive alive)
{
    const std::shared_ptr<SessionStore> store = m_container->read(sessionStoreProvider);
    std::optional<Session> session = co_await store->loadSession();
    if (!*alive) {
        co_return;
    }
    if (!session) {
        setState(Unauthenticated {});
        co_return;
    }
    // A session is stored only when it is to be remembered, so one found there turns remembering
    // on and its renewed tokens are saved too.
    m_remember = true;
    // Permissions in the token replace the stored ones; a token without a readable claim leaves
    // them as they are.
    if (const auto permissions = permissionsFromJwt(session->tokens.accessToken)) {
        session = session->withPermissions(*permissions);
    }
    // An expired token is not checked here: the refresh scheduled below is then due at once.
    setSession(*session, false);
}

QCoro::Task<> AuthController::login(QString email, QString password, bool remember)
{
    const Alive alive = m_alive;
    // Set before the wait because setSession reads it later, also when the sign-in first goes
    // through a second factor. An exception from the repository passes to the caller and leaves
    // the state as it was.
    m_remember = remember;
    CrashReporter::logInfo(kTag,
        QStringLiteral("login (recordar sesión: ") + (remember ? QStringLiteral("true") : QStringLiteral("false"))
            + QLatin1Char(')'));
    detached(m_container->read(sessionStoreProvider)->saveEmail(email), QStringLiteral("SessionStore.saveEmail"));

    const AuthResult result = co_await repository()->login(email, password);
    if (!*alive) {
        co_return;
    }
    if (const auto *success = std::get_if<AuthSuccess>(&result)) {
        setSession(success->session);
    } else {
        const auto &pending = std::get<AuthTwoFactorRequired>(result);
        setState(TwoFactorPending {pending.pendingToken, pending.expiresAt, pending.userEmail});
    }
}

QCoro::Task<> AuthController::verifyTwoFactor(QString code, bool isBackupCode)
{
    const Alive alive = m_alive;
    const auto *pending = state().as<TwoFactorPending>();
    if (!pending) {
        co_return;
    }
    // Copied because pending points into the state, which may be replaced during the wait. The
    // copy also identifies this attempt afterwards.
    const QString pendingToken = pending->pendingToken;
    const Session session = co_await repository()->verifyTwoFactor(pendingToken, code, isBackupCode);
    if (!*alive) {
        co_return;
    }
    // A sign-in abandoned meanwhile ("Back" signs out) stays abandoned.
    const auto *stillPending = state().as<TwoFactorPending>();
    // Comparing tokens also catches a newer attempt: if A was sent and B is now pending, the
    // answer for A is dropped.
    if (!stillPending || stillPending->pendingToken != pendingToken) {
        co_return;
    }
    setSession(session);
}

QCoro::Task<> AuthController::forgotPassword(QString email)
{
    co_await repository()->forgotPassword(email);
}

// The access token is set before the state, so whatever reacts to Authenticated already finds it.
// Saving, SIP registration and the agent status are started but not awaited, so their failure does
// not undo the sign-in. persist is false for a session that was just read from the store.
void AuthController::setSession(const Session &session, bool persist)
{
    m_renewalFailure.reset();
    m_container->set(signingOutProvider, false);
    m_container->set(accessTokenProvider, std::optional<QString>(session.tokens.accessToken));
    setState(Authenticated {session});
    if (m_hooks.identifyUser) {
        m_hooks.identifyUser(session.extension ? std::optional<QString>(session.extension->extension) : std::nullopt,
            session.tenant.id, session.userId);
    }
    m_container->set(currentExtensionProvider,
        session.extension ? std::optional<QString>(session.extension->extension) : std::nullopt);
    m_container->set(
        currentExtensionIdProvider, session.extension ? std::optional<QString>(session.extension->id) : std::nullopt);
    if (m_remember && persist) {
        detached(persistSession(session), QStringLiteral("AuthController.persist"));
    }
    registerSip(session);
    goAvailableOnLogin(session);
    scheduleRefresh(session.tokens.expiresAt);
    if (m_hooks.reportSession) {
        m_hooks.reportSession();
    }
}

// A store that answers no is recorded as false in sessionPersistedProvider; one that throws leaves
// the provider unchanged, and detached logs the exception.
QCoro::Task<> AuthController::persistSession(Session session)
{
    const Alive alive = m_alive;
    const bool saved = co_await m_container->read(sessionStoreProvider)->saveSession(session);
    if (!*alive) {
        co_return;
    }
    m_container->set(sessionPersistedProvider, std::optional<bool>(saved));
    CrashReporter::logInfo(QStringLiteral("SessionStore"),
        saved ? QStringLiteral("sesión guardada en el llavero")
              : QStringLiteral("el llavero RECHAZÓ guardar la sesión"));
}

void AuthController::registerSip(const Session &session)
{
    if (!session.extension || !session.extension->isActive) {
        return;
    }
    const SessionExtension &extension = *session.extension;
    std::shared_ptr<TelephonyEngine> engine;
    // setSession calls this in the middle of its sequence; an exception let through here would
    // keep the refresh timer from being armed.
    try {
        engine = m_container->read(telephonyEngineProvider);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("AuthController.registerSip"), std::current_exception());
        return;
    }
    SipCredentials credentials {extension.sipUsername, extension.sipPassword, extension.sipDomain,
        extension.callerIdName, AppEnv::sipWssUrl(extension.sipDomain)};
    detached(engine->registerAccount(std::move(credentials)), QStringLiteral("AuthController.registerSip"));
    if (m_hooks.reapplyAudioLevels) {
        m_hooks.reapplyAudioLevels();
    }
}

// The local status changes at once and is not taken back if the server call fails.
void AuthController::goAvailableOnLogin(const Session &session)
{
    if (!session.extension || !session.extension->isActive) {
        return;
    }
    m_container->set(agentStatusProvider, QStringLiteral("available"));
    ignoringFailure(m_container->read(agentRepositoryProvider)->setStatus(QStringLiteral("available")));
}

// The session is copied because current points into the state, which may change while the old
// registration is removed. A failed removal does not prevent the new attempt. True means that a
// registration was attempted, not that it succeeded; false means there is no active extension or
// this run has ended.
QCoro::Task<bool> AuthController::reconnectSip()
{
    const Alive alive = m_alive;
    const Session *current = state().session();
    if (!current || !current->extension || !current->extension->isActive) {
        co_return false;
    }
    const Session session = *current;
    try {
        co_await m_container->read(telephonyEngineProvider)->unregister();
    } catch (...) { }
    if (!*alive) {
        co_return false;
    }
    registerSip(session);
    co_return true;
}

// One timer serves both planned renewals and retries, so arming it replaces whichever was pending.
// m_scheduledDelay keeps the unscaled value: with a scale of 0.01, 5000 ms is recorded as 5000 and
// runs for 50 ms.
void AuthController::startTimer(std::chrono::milliseconds delay)
{
    if (!m_refreshTimer) {
        m_refreshTimer = std::make_unique<QTimer>();
        m_refreshTimer->setSingleShot(true);
        QObject::connect(m_refreshTimer.get(), &QTimer::timeout, [this] { refreshTokens(); });
    }
    m_refreshTimer->stop();
    m_scheduledDelay = delay;
    const auto scaled = std::chrono::milliseconds(qRound64(double(delay.count()) * m_hooks.timerScale));
    m_refreshTimer->start(std::max(scaled, std::chrono::milliseconds(0)));
}

// A token valid for 900 s is renewed after 840 s. One with 30 s left gives -30 s, which is raised
// to the minimum, so after a renewal it waits 60 s. An invalid expiry starts from 0 and is raised
// in the same way.
void AuthController::scheduleRefresh(const QDateTime &expiresAt, std::chrono::seconds minimum)
{
    std::chrono::milliseconds delay(0);
    if (expiresAt.isValid()) {
        delay = std::chrono::milliseconds(now().msecsTo(expiresAt)) - kRefreshAhead;
    }
    startTimer(std::max({delay, std::chrono::milliseconds(0), std::chrono::milliseconds(minimum)}));
}

// Successive failures wait 5, 15, 45 and 90 s. The cap keeps the index inside the array, so later
// failures repeat the 90 s, and a successful renewal starts the row again.
void AuthController::scheduleRefreshRetry(std::optional<FailureKind> kind)
{
    m_refreshAttempts = std::min(m_refreshAttempts + 1, 4);
    const std::chrono::seconds delay = kRetryDelays[m_refreshAttempts - 1];
    CrashReporter::logInfo(kTag,
        QStringLiteral("refresh transitorio (") + (kind ? failureKindName(*kind) : QStringLiteral("desconocido"))
            + QStringLiteral("): reintento en ") + QString::number(delay.count())
            + QStringLiteral("s — la sesión guardada se conserva"));
    startTimer(delay);
}

// Gives the delay as it was asked for, before scaling, and not the time left; none while the timer
// is stopped.
std::optional<std::chrono::milliseconds> AuthController::scheduledRefreshDelay() const
{
    if (!m_refreshTimer || !m_refreshTimer->isActive()) {
        return std::nullopt;
    }
    return m_scheduledDelay;
}

// The flight is stored before it runs, so a call made while a refresh is out starts no second one.
void AuthController::startRefresh()
{
    if (!m_refreshing) {
        m_refreshing = std::make_shared<Flight>();
        runFlight(m_refreshing, m_alive);
    }
}

QCoro::Task<> AuthController::refreshTokens()
{
    startRefresh();
    // The awaiter holds a plain pointer: GCC 12 may destroy an awaiter temporary twice, which must cost nothing.
    const std::shared_ptr<Flight> flight = m_refreshing;
    co_await Flight::Awaiter {flight.get()};
}

QCoro::Task<> AuthController::runFlight(std::shared_ptr<Flight> flight, Alive alive)
{
    try {
        co_await doRefresh(alive);
    } catch (...) {
        CrashReporter::logException(QStringLiteral("AuthController.refresh"), std::current_exception());
    }
    // Cleared before the waiters resume, so one that asks for another refresh starts a new flight
    // instead of joining the finished one.
    if (*alive && m_refreshing == flight) {
        m_refreshing.reset();
    }
    // Outside the test of the flag: the waiting coroutines have to be resumed even if this run has
    // ended.
    flight->finish();
    // Tested again because a resumed waiter may have ended this run. The notice comes after
    // doRefresh has updated the counters that the interceptor reads.
    if (*alive) {
        tellRenewalWaiters();
    }
}

// Ends with new tokens, a planned retry or a logout; an answer that comes after a stop or for
// another user is dropped. The session is copied because current points into the state, which may
// change during the wait.
QCoro::Task<> AuthController::doRefresh(Alive alive)
{
    const Session *current = state().session();
    if (!current) {
        co_return;
    }
    const Session session = *current;
    // Each refresh gets a fresh source, as one already stopped by a logout would call this refresh
    // off from the start.
    m_refreshStop = std::stop_source();
    const std::stop_token stop = m_refreshStop.get_token();
    std::optional<Tokens> tokens;
    std::exception_ptr error;
    try {
        tokens = co_await repository()->refresh(session.tokens.refreshToken, stop);
    } catch (...) {
        // Kept until the tests below have passed, so the failure of an abandoned refresh neither
        // plans a retry nor signs anybody out.
        error = std::current_exception();
    }
    if (!*alive || stop.stop_requested()) {
        co_return;
    }
    // Signed out (or in as someone else) meanwhile: this answer belongs to nobody.
    const Session *now = state().session();
    if (!now || now->userId != session.userId) {
        co_return;
    }

    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const AppFailure &failure) {
            // These two kinds end the session. Other failures keep it and are tried again later.
            if (failure.kind() == FailureKind::unauthorized || failure.kind() == FailureKind::forbidden) {
                error = nullptr; // handled below, outside the catch block
            } else {
                noteFailedRenewal(failure);
                scheduleRefreshRetry(failure.kind());
                co_return;
            }
        } catch (...) {
            CrashReporter::logException(QStringLiteral("AuthController.refresh"), std::current_exception());
            noteFailedRenewal(AppFailure(FailureKind::unknown));
            scheduleRefreshRetry(std::nullopt);
            co_return;
        }
        co_await logout(QStringLiteral("refresh rechazado"));
        co_return;
    }

    Session renewed = session.withTokens(*tokens);
    if (const auto permissions = permissionsFromJwt(renewed.tokens.accessToken)) {
        renewed = renewed.withPermissions(*permissions);
    }
    // Unlike setSession, a renewal leaves the SIP registration and the agent status alone, so an
    // agent who changed status is not put back to available.
    setState(Authenticated {renewed});
    m_container->set(accessTokenProvider, std::optional<QString>(renewed.tokens.accessToken));
    m_refreshAttempts = 0;
    m_renewalFailure.reset();
    ++m_renewals;
    // Whatever failed while the session could not be renewed (refused for its token, or the platform away) is
    // this user's data all the same: it loads again with the new token, on screen now, elsewhere when next shown.
    m_container->reloadFailed();
    if (m_remember) {
        detached(persistSession(renewed), QStringLiteral("AuthController.persist"));
    }
    // An answer without a usable expiry would otherwise be renewed again at once, in a loop.
    scheduleRefresh(renewed.tokens.expiresAt, kRefreshAhead);
}

// The counter moves even when the same failure comes twice, so a reader can tell a new failed
// attempt from the last one.
void AuthController::noteFailedRenewal(const AppFailure &failure)
{
    m_renewalFailure = failure;
    ++m_failedRenewals;
}

QCoro::Task<> AuthController::logout(QString caller)
{
    const Alive alive = m_alive;
    m_renewalFailure.reset();
    CrashReporter::logInfo(kTag, QStringLiteral("logout ← ") + caller);
    // Remains true after the logout is done; the next setSession puts it back to false.
    m_container->set(signingOutProvider, true);
    if (m_refreshTimer) {
        m_refreshTimer->stop();
    }
    // A refresh still out would hand the signed-out user a new token pair: it is closed before anything else.
    m_refreshStop.request_stop();
    // Cleared before the waits below, so a renewal that ends during them does not start saving a
    // session that is being removed.
    m_remember = false;
    if (m_hooks.clearUser) {
        m_hooks.clearUser();
    }
    // Every step runs even when an earlier one fails: a half-done logout would leave a dead session on screen.
    try {
        co_await m_container->read(sessionStoreProvider)->clearSession();
    } catch (...) {
        CrashReporter::logException(QStringLiteral("AuthController.logout(clearSession)"), std::current_exception());
    }
    if (!*alive) {
        co_return;
    }
    // An engine never created holds no registration; reading it here would start one for nothing.
    if (m_container->contains(telephonyEngineProvider)) {
        try {
            co_await m_container->read(telephonyEngineProvider)->unregister();
        } catch (...) {
            CrashReporter::logException(QStringLiteral("AuthController.logout(unregister)"), std::current_exception());
        }
        if (!*alive) {
            co_return;
        }
    }
    // Stopped a second time because the state is still Authenticated during the waits above, and a
    // refresh started then may have armed the timer again.
    if (m_refreshTimer) {
        m_refreshTimer->stop();
    }
    // Comes before the state change: the screen share reacts to the lost token while its realtime
    // service is still there to tell the other side.
    m_container->set(accessTokenProvider, std::optional<QString>());
    m_container->set(currentExtensionProvider, std::optional<QString>());
    setState(Unauthenticated {});
    // Sent after the state change, so a woken request already sees that nobody is signed in.
    tellRenewalWaiters();
}

// No value means that no claim could be read, and the callers then keep the permissions they have.
// An empty array is a valid claim and replaces them with an empty list.
std::optional<QStringList> AuthController::permissionsFromJwt(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    QString payload = parts.at(1);
    // The payload uses the URL form of base64 without padding, so two characters are mapped back
    // and the length is filled up to a multiple of 4: 22 characters get two equals signs, 23 get
    // one and 24 none.
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    if (payload.size() % 4 == 2) {
        payload += QStringLiteral("==");
    } else if (payload.size() % 4 == 3) {
        payload += QLatin1Char('=');
    }
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue claim = document.object().value(QLatin1StringView("permissions"));
    if (!claim.isArray()) {
        return std::nullopt;
    }
    QStringList permissions;
    for (const QJsonValue &element : claim.toArray()) {
        // A number such as 7 becomes the text 7, while null or an object gives an empty text and
        // is skipped.
        const QString text = element.isString() ? element.toString() : element.toVariant().toString();
        if (!text.isEmpty()) {
            permissions.append(text);
        }
    }
    return permissions;
}

const kit::Provider<AuthHooks> authHooksProvider {"authHooksProvider", [](kit::Ref &) { return AuthHooks {}; }};

const kit::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider {"authRepositoryProvider",
    [](kit::Ref &) -> std::shared_ptr<AuthRepository> { return std::make_shared<ApiAuthRepository>(); }};

const kit::NotifierProvider<AuthController> authControllerProvider {"authControllerProvider"};

const kit::StateProvider<bool> signingOutProvider {"signingOutProvider", false};

// Gives a new value on each token refresh as well as on sign-in and sign-out, so whatever watches
// it is built again each time.
const kit::Provider<std::optional<Session>> sessionProvider {
    "sessionProvider", [](kit::Ref &ref) -> std::optional<Session> {
        const AuthState state = ref.watch(authControllerProvider);
        if (const Session *session = state.session()) {
            return *session;
        }
        return std::nullopt;
    }};

// Keeps an equal value across a token refresh, which suits data that depends on the user and not
// on the tokens.
const kit::Provider<std::optional<QString>> sessionUserKeyProvider {
    "sessionUserKeyProvider", [](kit::Ref &ref) -> std::optional<QString> {
        const std::optional<Session> session = ref.watch(sessionProvider);
        return session ? std::optional<QString>(session->userId) : std::nullopt;
    }};

} // namespace tervanis
