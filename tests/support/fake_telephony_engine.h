#pragma once

#include "services/telephony/telephony_engine.h"

#include <QList>

#include <functional>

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
    // Runs when unregister() is called, before it does anything else.
    std::function<void()> onUnregister;
    QStringList dialled;
    // Every line operation in order, e.g. "answer L1", "hold L1 on", "mute L1 off", "dtmf L1 5#",
    // "transfer L1 300", "attended L1 L2".
    QStringList operations;
    // When set, dial() throws an AppFailure with this message (a dial code such as "not_registered").
    std::optional<QString> dialFailure;
    // When set, setHold() and setMuted() throw.
    bool failHoldAndMute = false;

    // Publishes a list of lines as the engine would after a change.
    void publish(const QList<ActiveCall> &calls) { emit callsChanged(calls); }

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
