#pragma once

#include "kit/sip_ws/call_media.h"
#include "kit/sip_ws/media_settings.h"
#include "kit/sip_ws/playout_target.h"
#include "kit/sip_ws/sdp_adapter.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <atomic>

#include <qcoro/qcorotask.h>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstMessage GstMessage;
typedef struct _GstBuffer GstBuffer;

namespace kit::sip {

// The media of one call: a GStreamer pipeline around webrtcbin (ICE, DTLS-SRTP, Opus/G.711, RFC 4733).
// webrtcbin stays sendrecv all call long; hold lives in the SIP copy of the SDP and a valve stops sending.
// Part of the media module (see kit/media/media_module.h); the rest of the program sees it as CallMedia.
class WebRtcMedia : public CallMedia
{
    Q_OBJECT
public:
    explicit WebRtcMedia(const MediaSettings &settings, QObject *parent = nullptr);
    ~WebRtcMedia() override;

    QCoro::Task<QByteArray> createOffer() override;
    QCoro::Task<QByteArray> answerOffer(QByteArray offer) override;
    QCoro::Task<bool> acceptAnswer(QByteArray answer) override;

    // webrtcbin cannot change direction, so hold and refreshes leave the description alone.
    QByteArray currentDescription() override;
    bool sameTransport(const QByteArray &remoteSdp) const override;

    void setSending(bool sending) override;
    void setInputDevice(const QString &device) override { m_settings.inputDevice = device; }
    void setOutputDevice(const QString &device) override;
    void setMuted(bool muted) override;
    bool canSendDtmf() const override;
    QCoro::Task<void> sendDtmf(QString digits) override;
    QString errorText() const override { return m_error; }

    static bool initialize(QString *error = nullptr);

    // How long the jitter buffer holds the far end's packets now (ms): it follows the path's jitter.
    int jitterBufferMs() const { return m_jitterMs; }
    // The far end's packets played and those given up as lost (never came, or came too late to play), so far.
    struct ReceivedPackets
    {
        quint64 played = 0;
        quint64 lost = 0;
    };
    ReceivedPackets receivedPackets();

Q_SIGNALS:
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
    void watchJitterBuffer(GstElement *jitterBuffer);
    void packetArrived(GstBuffer *buffer);
    void adaptJitterBuffer();
    void fail(const QString &reason);

    MediaSettings m_settings;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_valve = nullptr;
    GstElement *m_volume = nullptr;
    GstElement *m_dtmfSource = nullptr;
    GstElement *m_mux = nullptr;
    GstPad *m_sinkPad = nullptr;
    // The far end's audio sink, made on a streaming thread: both guarded by m_outputLock.
    QMutex m_outputLock;
    GstElement *m_outputSink = nullptr;
    std::optional<sdp::Codec> m_codec;
    // The far end's packets as they reach the jitter buffer (streaming thread), and the hold they need.
    QMutex m_arrivalLock;
    PlayoutTarget m_playoutTarget;
    QList<GstElement *> m_jitterBuffers;
    std::atomic<int> m_clockRate{0};
    QTimer m_jitterTimer;
    int m_jitterMs = PlayoutTarget::floorMs;
    quint64 m_lostCounted = 0;
    qint64 m_lowerSinceUs = 0;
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
