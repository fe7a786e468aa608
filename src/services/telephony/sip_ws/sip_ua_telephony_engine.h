#pragma once

#include "kit/sip_ws/media_settings.h"
#include "services/telephony/telephony_engine.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

namespace kit::sip {
class SipCall;
class SipUserAgent;
} // namespace kit::sip

namespace tervanis {

// What the WebSocket engine takes from the build besides the credentials.
struct SipUaEngineOptions
{
    QString extraCaFile; // PEM trusted besides the system store; the server is always verified
    kit::sip::MediaSettings media; // STUN server; tests also pin ICE addresses and audio sources here
};

// Options from the build-time settings (AppEnv).
SipUaEngineOptions sipUaEngineOptionsFromEnv();

// The SIP target for what the user typed: a SIP URI as it stands, user@host with "sip:", else a user at the
// registered domain.
QString sipTarget(const QString &target, const QString &domain);

// The engine that speaks SIP over a secure WebSocket with WebRTC media. Lines are the stack's calls, keyed by
// their Call-ID. Both streams hand their current value to each new listener.
class SipUaTelephonyEngine : public TelephonyEngine
{
    Q_OBJECT

public:
    SipUaTelephonyEngine();
    explicit SipUaTelephonyEngine(SipUaEngineOptions options);
    ~SipUaTelephonyEngine() override;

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

    std::optional<RegistrationState> currentRegistrationState() const { return m_registration; }
    QList<ActiveCall> currentCalls() const;
    // The PulseAudio source the next dialled or answered call opens; empty means the default microphone.
    QString microphoneForNextCall() const;
    kit::sip::SipUserAgent *userAgent() const { return m_ua.get(); }

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    enum class Report { state, hold, muted, unmuted };

    void watch(kit::sip::SipCall *call);
    void onCallReport(kit::sip::SipCall *call, Report report);
    void onRegistrationReport(int state, int status, const QString &reason);
    void publishCalls();
    void publishRegistration(RegistrationState state);
    kit::sip::SipCall *stackCall(const QString &id) const;

    SipUaEngineOptions m_options;
    std::unique_ptr<kit::sip::SipUserAgent> m_ua;
    QStringList m_order; // line ids in the order they first appeared
    QHash<QString, ActiveCall> m_lines;
    QString m_domain;
    std::optional<QString> m_microphone;
    std::optional<RegistrationState> m_registration;
    bool m_callsPublished = false;
    bool m_disposed = false;
    bool m_mediaChecked = false;
};

} // namespace tervanis
