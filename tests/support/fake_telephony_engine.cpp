/*
 * Takes the place of a telephony engine in tests: it places no calls, but notes most requests in
 * lists and counters and fails on demand. No coroutine here awaits anything, so its effects are
 * complete when the call returns, while an exception reaches the caller only through awaiting the
 * task. Requests are recorded before a failure is thrown, so a test can check refused ones too.
 */
#include "fake_telephony_engine.h"

#include "core/network/app_failure.h"

#include <stdexcept>

namespace tervanis::testsupport {

QCoro::Task<> FakeTelephonyEngine::registerAccount(SipCredentials credentials)
{
    registrations.append(credentials);
    // The state stays at registering; this method announces no outcome.
    emit registrationStateChanged(RegistrationState::registering);
    co_return;
}

QCoro::Task<> FakeTelephonyEngine::unregister()
{
    ++unregisterCount;
    // The hook runs after the count and before the failure check, so it can still set
    // failUnregister for this same call.
    if (onUnregister) {
        onUnregister();
    }
    // A failed call emits no unregistered state.
    if (failUnregister) {
        throw std::runtime_error("fake engine: unregister failed");
    }
    emit registrationStateChanged(RegistrationState::unregistered);
    co_return;
}

QCoro::Task<> FakeTelephonyEngine::reregister()
{
    ++reregisterCount;
    co_return;
}

QCoro::Task<> FakeTelephonyEngine::dial(QString target)
{
    dialled.append(target);
    if (dialFailure) {
        throw AppFailure(FailureKind::unknown, *dialFailure);
    }
    co_return;
}

QCoro::Task<> FakeTelephonyEngine::answer(QString lineId)
{
    operations.append(QStringLiteral("answer ") + lineId);
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::hangup(QString lineId)
{
    operations.append(QStringLiteral("hangup ") + lineId);
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::setHold(QString lineId, bool held)
{
    // Line "7" put on hold is noted as "hold 7 on".
    operations.append(QStringLiteral("hold %1 %2").arg(lineId, held ? u"on" : u"off"));
    // setMuted obeys the same flag, so hold and mute are refused together.
    if (failHoldAndMute) {
        throw std::runtime_error("fake engine: hold refused");
    }
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::setMuted(QString lineId, bool muted)
{
    operations.append(QStringLiteral("mute %1 %2").arg(lineId, muted ? u"on" : u"off"));
    if (failHoldAndMute) {
        throw std::runtime_error("fake engine: mute refused");
    }
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::sendDtmf(QString lineId, QString digits)
{
    operations.append(QStringLiteral("dtmf %1 %2").arg(lineId, digits));
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::blindTransfer(QString lineId, QString target)
{
    operations.append(QStringLiteral("transfer %1 %2").arg(lineId, target));
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::attendedTransfer(QString lineId, QString otherLineId)
{
    operations.append(QStringLiteral("attended %1 %2").arg(lineId, otherLineId));
    co_return;
}
// Ignores both arguments and leaves no record.
void FakeTelephonyEngine::selectInputDevice(std::optional<QString>, std::optional<QString>) { }
QCoro::Task<> FakeTelephonyEngine::dispose()
{
    co_return;
}

} // namespace tervanis::testsupport
