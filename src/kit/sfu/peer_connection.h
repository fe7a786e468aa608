#pragma once

// One WebRTC peer connection (GStreamer webrtcbin) inside a pipeline that its owner runs, with trickle ICE and
// data channels. Everything here is called on the Qt thread; what webrtcbin reports on its own threads arrives
// as queued signals, except the receive handler, which must link new streams at once on the streaming thread.

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GObject GObject;

namespace kit::sfu {

class DataChannel : public QObject
{
    Q_OBJECT
public:
    // Takes a reference to the webrtcbin data channel; connects its callbacks at once (any thread).
    explicit DataChannel(GObject *channel);
    ~DataChannel() override;

    QString label() const { return m_label; }
    bool isOpen() const;
    bool send(const QByteArray &bytes);
    void close();

Q_SIGNALS:
    void opened();
    void received(const QByteArray &bytes);

private:
    GObject *m_channel = nullptr;
    QString m_label;
};

// How a connection finds its way to the other end: the local addresses to offer (none: every interface; loopback
// is offered only when listed), a STUN server and TURN relays as GStreamer URIs ("stun://host:port",
// "turn://user:password@host:port?transport=udp", "turns://…"), and whether TCP candidates are gathered too.
struct IceConfig
{
    QStringList localAddresses;
    QString stunServer;
    QStringList turnServers;
    bool tcp = true;
};

class PeerConnection : public QObject
{
    Q_OBJECT
public:
    // Streaming thread: link `pad` (RTP of one incoming stream) to a receive chain.
    using ReceiveHandler = std::function<void(GstPad *pad, const QString &mid, const QByteArray &encodingName)>;

    // Adds a webrtcbin to `pipeline`.
    PeerConnection(GstElement *pipeline, const IceConfig &ice, QObject *parent = nullptr);
    ~PeerConnection() override;

    GstElement *webrtc() const { return m_webrtc; }
    void setReceiveHandler(ReceiveHandler handler) { m_receive = std::move(handler); }

    // Links `src` (an RTP source pad) to a new send-only transceiver with those caps; returns the transceiver
    // (owned by webrtcbin) or null.
    GObject *addSendStream(GstPad *src, const QByteArray &rtpCaps);
    static QString midOf(GObject *transceiver);
    DataChannel *createDataChannel(const QString &label, bool ordered);

    // Each sets the local description too; empty on failure.
    QCoro::Task<QByteArray> createOffer();
    QCoro::Task<QByteArray> acceptOffer(QByteArray offer);
    QCoro::Task<bool> acceptAnswer(QByteArray answer);
    // Candidates that come before the remote description wait for it.
    void addRemoteCandidate(int mlineIndex, const QByteArray &candidate);
    void close();

Q_SIGNALS:
    void localCandidate(int mlineIndex, const QString &candidate);
    void dataChannelArrived(kit::sfu::DataChannel *channel);
    void connectionStateChanged(int state);
    // Packets of a stream the other side never announced arrived and are dropped (once per SSRC).
    void unannouncedStreamIgnored(quint32 ssrc);

private:
    // The incoming streams the other side announced, shared with the streaming threads (defined in the .cpp).
    struct AnnouncedStreams;

    QCoro::Task<QByteArray> runPromise(const char *action, int sdpType, const QByteArray &sdp);
    QCoro::Task<QByteArray> setRemote(int sdpType, QByteArray sdp);
    void guardIncomingStreams();
    void flushCandidates();

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    ReceiveHandler m_receive;
    std::shared_ptr<AnnouncedStreams> m_announced;
    QList<QPair<int, QByteArray>> m_pendingCandidates;
    bool m_hasRemote = false;
};

// GStreamer set up once per process; false (with a reason) when the media elements are missing.
bool initializeMedia(QString *error = nullptr);

} // namespace kit::sfu
