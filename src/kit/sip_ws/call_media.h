#pragma once

// What a SIP call needs of its media: SDP offers and answers, hold, mute and DTMF. The WebRTC implementation
// lives in the media module (loaded on the first call); createCallMedia() hands out one whatever happens, so a
// call without media fails at its media step with the reason instead of never starting.

#include "kit/sip_ws/media_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kit::sip {

class CallMedia : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallMedia() override;

    // Each returns the SDP to put into SIP (empty on failure, see errorText()).
    virtual QCoro::Task<QByteArray> createOffer() = 0;
    virtual QCoro::Task<QByteArray> answerOffer(QByteArray offer) = 0;
    virtual QCoro::Task<bool> acceptAnswer(QByteArray answer) = 0;

    // Our current description again (new version, negotiated codec only) for re-INVITEs. Empty before the
    // first negotiation.
    virtual QByteArray currentDescription() = 0;
    // Whether a new remote description keeps the ICE credentials and DTLS fingerprint we run on.
    virtual bool sameTransport(const QByteArray &remoteSdp) const = 0;

    virtual void setSending(bool sending) = 0;
    // Takes effect when the send chain is built (after the first negotiation).
    virtual void setInputDevice(const QString &device) = 0;
    // Where the far end is heard (a PulseAudio sink name; empty = the default output), also while playing.
    virtual void setOutputDevice(const QString &device) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool canSendDtmf() const = 0;
    virtual QCoro::Task<void> sendDtmf(QString digits) = 0;
    virtual QString errorText() const = 0;

Q_SIGNALS:
    void dtmfReceived(QChar digit);
    void failed(const QString &reason);
};

// The media of a new call, from the media module (loaded here on first use). Where the module cannot be
// loaded, a media whose every negotiation fails with that reason.
CallMedia *createCallMedia(const MediaSettings &settings, QObject *parent);
// The output every call's media plays to (a PulseAudio sink name; empty = the default output): calls made from
// now on start on it and calls in progress move to it.
void setCallOutputDevice(const QString &device);
QString callOutputDevice();
// Loads the module and starts its media framework with the elements calls need; false with the reason otherwise.
bool initializeCallMedia(QString *error = nullptr);

} // namespace kit::sip
