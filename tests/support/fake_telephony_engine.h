#pragma once

#include "services/telephony/telephony_engine.h"

#include <QList>

namespace tervanis::testsupport {

// An engine that only remembers what it was asked; registration outcomes are published by the test.
class FakeTelephonyEngine : public TelephonyEngine
{
    Q_OBJECT

public:
    QList<SipCredentials> registrations;
    int unregisterCount = 0;
    int reregisterCount = 0;
    bool failUnregister = false;
    QStringList dialled;

    QCoro::Task<> registerAccount(SipCredentials credentials) override;
    QCoro::Task<> unregister() override;
    QCoro::Task<> reregister() override;
    QCoro::Task<> dial(QString target) override;
    QCoro::Task<> answer(QString lineId) override;
    QCoro::Task<> hangup(QString lineId) override;
    QCoro::Task<> setHold(QString lineId, bool held) override;
    QCoro::Task<> setMuted(QString lineId, bool muted) override;
    QCoro::Task<> sendDtmf(QString lineId, QString digits) override;
    QCoro::Task<> blindTransfer(QString lineId, QString target) override;
    QCoro::Task<> attendedTransfer(QString lineId, QString otherLineId) override;
    void selectInputDevice(std::optional<QString> deviceId, std::optional<QString> label = std::nullopt) override;
    QCoro::Task<> dispose() override;
};

} // namespace tervanis::testsupport
