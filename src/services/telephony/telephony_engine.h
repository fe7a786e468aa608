#pragma once

#include "domain/entities/active_call.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tervanis {

// What an engine needs to register the user's extension.
struct SipCredentials
{
    QString user;
    QString password;
    QString domain;
    std::optional<QString> displayName;
    QString wssUrl;
};

enum class RegistrationState { unregistered, registering, registered, failed };

// How a transfer that the far end accepted came out, as the far end reported it.
enum class TransferOutcome {
    // A final 2xx report, or the transferee ended our call while the transfer was under way.
    transferred,
    // A final failure (300 or more), or the report subscription ended without a final status.
    failed,
    // The report subscription expired with no outcome: nobody can tell whether the party was moved.
    unreported,
};

// "RegistrationState.registered", as the telephony log lines show it.
QString registrationStateText(RegistrationState state);

// The one SIP engine of a run. Its two streams are signals: broadcast, no initial value, no replay. A failed
// registration never makes registerAccount() fail; it shows up on registrationStateChanged.
class TelephonyEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~TelephonyEngine() override = default;

    virtual QCoro::Task<> registerAccount(SipCredentials credentials) = 0;
    virtual QCoro::Task<> unregister() = 0;
    virtual QCoro::Task<> reregister() = 0;

    virtual QCoro::Task<> dial(QString target) = 0;
    virtual QCoro::Task<> answer(QString lineId) = 0;
    virtual QCoro::Task<> hangup(QString lineId) = 0;
    virtual QCoro::Task<> setHold(QString lineId, bool held) = 0;
    virtual QCoro::Task<> setMuted(QString lineId, bool muted) = 0;
    virtual QCoro::Task<> sendDtmf(QString lineId, QString digits) = 0;
    // A transfer completes once the far end has accepted it (the REFER's 2xx) and fails when it was refused or
    // could not be sent. From then on the line is `transferring` until the far end's report ends the attempt:
    // transferEnded tells how, and with `failed` or `unreported` the line is back in the state it had before.
    virtual QCoro::Task<> blindTransfer(QString lineId, QString target) = 0;
    virtual QCoro::Task<> attendedTransfer(QString lineId, QString otherLineId) = 0;

    virtual void selectInputDevice(std::optional<QString> deviceId, std::optional<QString> label = std::nullopt) = 0;
    // Engines that cannot route output or apply gains leave these as they are.
    virtual void selectOutputDevice(std::optional<QString> deviceId, std::optional<QString> label = std::nullopt);
    virtual void setAudioLevels(std::optional<double> micGain, std::optional<double> speakerGain);

    virtual QCoro::Task<> dispose() = 0;

signals:
    // The complete list of lines after every change, in the order each line first appeared.
    void callsChanged(const QList<tervanis::ActiveCall> &calls);
    void registrationStateChanged(tervanis::RegistrationState state);
    // A line is about to leave the list: its last value and the SIP status the far end ended it with (486 busy,
    // 603 declined, 404, 408/480 no answer...; 0 when it ended without a refusal).
    void lineEnded(const tervanis::ActiveCall &line, int sipStatus);
    // A transfer accepted by the far end has ended (see blindTransfer). Emitted before the line's new state or
    // its end is published. A line the user hangs up meanwhile ends with no report: nobody can say where the
    // party went.
    void transferEnded(const QString &lineId, tervanis::TransferOutcome outcome);
};

} // namespace tervanis
