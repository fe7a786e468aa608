/*
 * Keeps the computer awake through D-Bus and shares that one system lock among several holders.
 * The backend asks logind first and the session's screen saver service second, and remembers which
 * of them granted the request so that release undoes the right one. SleepInhibitor counts Lock
 * objects, and each change of the count starts reconcile(), a coroutine that brings the system
 * lock in line with whether the count is above zero. D-Bus answers arrive later, so a single pass
 * runs at a time and checks the count again after each answer. The backend's state is shared with
 * its pending calls, which may outlive it.
 */
#include "kit/desktop/sleep_inhibitor.h"

#include "kit/desktop/dbus_call.h"

#include <QDBusUnixFileDescriptor>

namespace kit {

// Held through a shared_ptr by the backend and by each running coroutine, so a reply that arrives
// after the backend is destroyed still has somewhere to be stored.
struct DBusSleepInhibitBackend::State
{
    QString applicationName;
    QString reason;
    Mechanism mechanism = Mechanism::none;
    QDBusUnixFileDescriptor logindLock; // logind holds the inhibition while this descriptor is open
    // Number the screen saver service returned; UnInhibit needs the same one back. It has meaning
    // only while mechanism is screenSaver.
    uint screenSaverCookie = 0;
};

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

} // namespace

DBusSleepInhibitBackend::DBusSleepInhibitBackend(QString applicationName, QString reason)
    : m_state(std::make_shared<State>())
{
    m_state->applicationName = std::move(applicationName);
    m_state->reason = std::move(reason);
}

DBusSleepInhibitBackend::~DBusSleepInhibitBackend()
{
    // Only the cookie needs an explicit call. A logind lock ends when the last copy of State
    // closes its descriptor. NoBlock sends the message without waiting for an answer.
    if (m_state->mechanism == Mechanism::screenSaver) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("UnInhibit"));
        call << m_state->screenSaverCookie;
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }
}

DBusSleepInhibitBackend::Mechanism DBusSleepInhibitBackend::mechanism() const
{
    return m_state->mechanism;
}

// Calling this again while a lock is held returns true without a second request, so one release()
// is enough to undo it.
QCoro::Task<bool> DBusSleepInhibitBackend::inhibit()
{
    const auto state = m_state; // the backend may go away while a call is pending
    if (state->mechanism != Mechanism::none) {
        co_return true;
    }
    QDBusMessage logind = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("Inhibit"));
    logind << QStringLiteral("sleep:idle") << state->applicationName << state->reason << QStringLiteral("block");
    const QDBusMessage logindReply = co_await callDBus(QDBusConnection::systemBus(), logind);
    // An error reply, an empty reply and an invalid descriptor all fall through to the screen
    // saver service instead of ending the attempt.
    if (logindReply.type() == QDBusMessage::ReplyMessage && !logindReply.arguments().isEmpty()) {
        const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(logindReply.arguments().constFirst());
        if (fd.isValid()) {
            // Storing the descriptor keeps it open beyond this function; if only the reply held
            // it, the inhibition would end as soon as the reply was destroyed.
            state->logindLock = fd;
            state->mechanism = Mechanism::logind;
            co_return true;
        }
    }

    QDBusMessage screenSaver = QDBusMessage::createMethodCall(
        screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("Inhibit"));
    screenSaver << state->applicationName << state->reason;
    const QDBusMessage screenSaverReply = co_await callDBus(QDBusConnection::sessionBus(), screenSaver);
    if (screenSaverReply.type() == QDBusMessage::ReplyMessage && !screenSaverReply.arguments().isEmpty()) {
        state->screenSaverCookie = screenSaverReply.arguments().constFirst().toUInt();
        state->mechanism = Mechanism::screenSaver;
        co_return true;
    }
    qInfo("sleep inhibit unavailable: logind: %s; screensaver: %s", qPrintable(logindReply.errorMessage()),
        qPrintable(screenSaverReply.errorMessage()));
    co_return false;
}

QCoro::Task<> DBusSleepInhibitBackend::release()
{
    const auto state = m_state;
    switch (state->mechanism) {
    case Mechanism::none:
        break;
    case Mechanism::logind:
        state->logindLock = QDBusUnixFileDescriptor(); // closing our copy ends the inhibition
        break;
    case Mechanism::screenSaver: {
        QDBusMessage call = QDBusMessage::createMethodCall(
            screenSaverService, screenSaverPath, screenSaverService, QStringLiteral("UnInhibit"));
        call << state->screenSaverCookie;
        // Cleared before the await, so that a destructor or a second release() running meanwhile
        // finds no mechanism and does not send UnInhibit again for the same cookie.
        state->screenSaverCookie = 0;
        state->mechanism = Mechanism::none;
        co_await callDBus(QDBusConnection::sessionBus(), call);
        co_return;
    }
    }
    state->mechanism = Mechanism::none;
}

SleepInhibitor::Lock::Lock(SleepInhibitor *owner) : m_owner(owner) { }

SleepInhibitor::Lock::Lock(Lock &&other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) { }

SleepInhibitor::Lock &SleepInhibitor::Lock::operator=(Lock &&other) noexcept
{
    // The lock held so far is given back before the other's is taken over; moving a lock onto
    // itself must not release it.
    if (this != &other) {
        release();
        m_owner = std::exchange(other.m_owner, nullptr);
    }
    return *this;
}

SleepInhibitor::Lock::~Lock()
{
    release();
}

bool SleepInhibitor::Lock::isHeld() const
{
    return !m_owner.isNull();
}

void SleepInhibitor::Lock::release()
{
    // The owner is forgotten before it is told, so a repeated release() counts once. If the
    // SleepInhibitor is already gone, the QPointer is null and nothing happens.
    if (SleepInhibitor *owner = m_owner.data()) {
        m_owner = nullptr;
        owner->releaseOne();
    }
}

SleepInhibitor::SleepInhibitor(std::unique_ptr<SleepInhibitBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{ }

SleepInhibitor::~SleepInhibitor() = default;

SleepInhibitor::Lock SleepInhibitor::acquire()
{
    if (++m_holders == 1) {
        m_lastAttemptFailed = false; // a new period of use tries the system again
    }
    // The task is not awaited: it starts at once and finishes on its own, so the returned Lock
    // does not mean that the system has already agreed.
    reconcile();
    return Lock(this);
}

void SleepInhibitor::releaseOne()
{
    --m_holders;
    reconcile();
}

// Example: a holder arrives and leaves while inhibit() is pending. The second call returns at once
// because a pass is running; that pass then sets m_inhibiting, sees zero holders on its next turn
// and releases again.
QCoro::Task<> SleepInhibitor::reconcile()
{
    // One pass at a time; a pass re-reads the holder count after every await, so changes made meanwhile count.
    if (m_reconciling) {
        co_return;
    }
    m_reconciling = true;
    QPointer<SleepInhibitor> self(this);
    while (true) {
        const bool wanted = m_holders > 0;
        // A refused request is not repeated while holders remain, which would otherwise loop
        // forever; acquire() clears the mark when the count rises from 0 to 1.
        if (wanted == m_inhibiting || (wanted && m_lastAttemptFailed)) {
            break;
        }
        if (wanted) {
            const bool ok = co_await m_backend->inhibit();
            // The object may have been deleted during the await, so no member may be touched
            // before this check.
            if (!self) {
                co_return;
            }
            if (!ok) {
                m_lastAttemptFailed = true;
                continue;
            }
            m_inhibiting = true;
        } else {
            co_await m_backend->release();
            if (!self) {
                co_return;
            }
            m_inhibiting = false;
        }
        emit inhibitingChanged(m_inhibiting);
    }
    m_reconciling = false;
}

} // namespace kit
