#pragma once

#include "services/telephony/telephony_engine.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tervanis {

class PjsipBindings;
class PjsipEventPort;

// The native engine: drives the SIP library through PjsipBindings and keeps the lines, keyed by the native call
// id, from the event texts the library posts (read on the UI event loop, in posting order).
//
// Both streams give their current value to a listener that connects later (queued, once per turn of the event
// loop; every listener present then receives it again, which is harmless for whole-state values). Listen with
// one lasting connection: re-connecting after each value receives that value again.
class PjsipTelephonyEngine : public TelephonyEngine
{
    Q_OBJECT

public:
    // Opens the bundled library and starts it. Throws PjsipBindingError when the library cannot be loaded or
    // lacks one of its start-up functions; a library that loads but does not start leaves the engine `failed`.
    PjsipTelephonyEngine();
    // The same with the library at libraryPath (empty = the bundled search).
    explicit PjsipTelephonyEngine(const QString &libraryPath);
    ~PjsipTelephonyEngine() override;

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
    // Local three-way conference: each party hears the user and the other party.
    QCoro::Task<> mergeCalls(QString lineId, QString otherLineId);

    void selectInputDevice(std::optional<QString> deviceId, std::optional<QString> label = std::nullopt) override;
    void selectOutputDevice(std::optional<QString> deviceId, std::optional<QString> label = std::nullopt) override;
    void setAudioLevels(std::optional<double> micGain, std::optional<double> speakerGain) override;
    // The library's device list ("idx|in|out|name" lines); empty when the engine did not start.
    QString enumAudioDevices();

    QCoro::Task<> dispose() override;

    bool isReady() const { return m_ready; }
    RegistrationState registrationState() const { return m_registration; }
    QList<ActiveCall> calls() const;

    // One event text as the library posts it: type, call id, code and remote party joined by U+001F.
    void handleNativeEvent(const QString &text);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void initNative();
    void setRegistration(RegistrationState state);
    void publishCalls();
    void putLine(const ActiveCall &line);
    void replayCurrent();
    void handleTransferEvent(const QString &lineId, int code);
    void takeOverLine(const QString &lineId, const QString &replacedId, const QString &remote);
    void holdByLibrary(const QString &lineId);

    std::unique_ptr<PjsipBindings> m_bindings;
    std::unique_ptr<PjsipEventPort> m_port;
    bool m_ready = false;
    bool m_disposed = false;
    RegistrationState m_registration = RegistrationState::unregistered;
    // Insertion order is the order lines are shown in; ids are the decimal native call ids.
    QList<QString> m_order;
    QHash<QString, ActiveCall> m_lines;
    QHash<QString, int> m_refusals; // SIP status of a refused call, until its line ends
    // Lines being transferred, with the state each goes back to when the call stays with us.
    QHash<QString, CallState> m_transferReturns;
    // Lines the library holds of its own accord, until the user holds, resumes or merges them.
    QSet<QString> m_libraryHolds;
    bool m_replayRegistration = false;
    bool m_replayCalls = false;
    bool m_replayQueued = false;
};

} // namespace tervanis
