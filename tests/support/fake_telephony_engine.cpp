#include "fake_telephony_engine.h"

#include <stdexcept>

namespace tervanis::testsupport {

QCoro::Task<> FakeTelephonyEngine::registerAccount(SipCredentials credentials)
{
    registrations.append(credentials);
    emit registrationStateChanged(RegistrationState::registering);
    co_return;
}

QCoro::Task<> FakeTelephonyEngine::unregister()
{
    ++unregisterCount;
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
    co_return;
}

QCoro::Task<> FakeTelephonyEngine::answer(QString)
{
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::hangup(QString)
{
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::setHold(QString, bool)
{
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::setMuted(QString, bool)
{
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::sendDtmf(QString, QString)
{
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::blindTransfer(QString, QString)
{
    co_return;
}
QCoro::Task<> FakeTelephonyEngine::attendedTransfer(QString, QString)
{
    co_return;
}
void FakeTelephonyEngine::selectInputDevice(std::optional<QString>, std::optional<QString>) { }
QCoro::Task<> FakeTelephonyEngine::dispose()
{
    co_return;
}

} // namespace tervanis::testsupport
