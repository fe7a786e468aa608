#pragma once

#include "kit/sip_ws/media_settings.h"
#include "kit/sip_ws/sdp_adapter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstMessage GstMessage;

namespace kit::sip {

// The media of one call: a GStreamer pipeline around webrtcbin (ICE, DTLS-SRTP, Opus/G.711, RFC 4733).
// webrtcbin stays sendrecv all call long; hold lives in the SIP copy of the SDP and a valve stops sending.
class WebRtcMedia : public QObject
{
    Q_OBJECT
public:
    explicit WebRtcMedia(const MediaSettings &settings, QObject *parent = nullptr);
    ~WebRtcMedia() override;

    // Each returns the SDP to put into SIP (empty on failure, see errorText()).
    QCoro::Task<QByteArray> createOffer();
    QCoro::Task<QByteArray> answerOffer(QByteArray offer);
    QCoro::Task<bool> acceptAnswer(QByteArray answer);

    // Our current description again (new version, negotiated codec only) for re-INVITEs: webrtcbin cannot
    // change direction, so hold and refreshes leave it alone. Empty before the first negotiation.
    QByteArray currentDescription();
    // Whether a new remote description keeps the ICE credentials and DTLS fingerprint we run on.
    bool sameTransport(const QByteArray &remoteSdp) const;

    void setSending(bool sending);
    // Takes effect when the send chain is built (after the first negotiation).
    void setInputDevice(const QString &device) { m_settings.inputDevice = device; }
    void setMuted(bool muted);
    bool canSendDtmf() const;
    QCoro::Task<void> sendDtmf(QString digits);
    QString errorText() const { return m_error; }

    static bool initialize(QString *error = nullptr);

Q_SIGNALS:
    void dtmfReceived(QChar digit);
    void failed(const QString &reason);
    void gatheringCompleted(); // internal, posted from GStreamer threads

private:
    struct Description
    {
        QByteArray sdp;
        bool ok = false;
    };
    QCoro::Task<Description> runPromise(const char *action, int sdpType, const QByteArray &sdp);
    QCoro::Task<bool> setDescription(bool local, int sdpType, const QByteArray &sdp);
    QCoro::Task<QByteArray> localSdpForSip(bool waitForGathering);
    bool ensurePipeline();
    void configureIce();
    bool chooseCodec(const QByteArray &remoteSdp);
    void linkSendChain();
    bool ensureDtmfSource();
    void setCodecPreferences(bool withTelephoneEvent);
    QByteArray withOurTelephoneEvents(const QByteArray &sdp, bool answer) const;
    void onPadAdded(GstPad *pad);
    void onBusMessage(GstMessage *message);
    void fail(const QString &reason);

    MediaSettings m_settings;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_valve = nullptr;
    GstElement *m_volume = nullptr;
    GstElement *m_dtmfSource = nullptr;
    GstElement *m_mux = nullptr;
    GstPad *m_sinkPad = nullptr;
    std::optional<sdp::Codec> m_codec;
    std::optional<sdp::Codec> m_telephoneEvent;
    QStringList m_candidates;
    QByteArray m_lastLocal;
    QString m_remoteTransport;
    quint64 m_sessionId = 0;
    quint64 m_version = 0;
    bool m_sending = true;
    bool m_muted = false;
    bool m_dtmfBusy = false;
    bool m_negotiating = false;
    QString m_dtmfQueue;
    QString m_error;
};

} // namespace kit::sip
