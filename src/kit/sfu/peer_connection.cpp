// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include "kit/gst/webrtc_action.h"
#include "kit/sfu/peer_connection.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

namespace kit::sfu {

bool initializeMedia(QString *error)
{
    return gst::initializeWithElements({"webrtcbin", "nicesrc", "dtlssrtpenc", "sctpenc", "vp8enc", "vp8dec",
                                           "opusenc", "opusdec", "appsink", "audiomixer", "webrtcdsp"},
        error);
}

DataChannel::DataChannel(GObject *channel) : m_channel(G_OBJECT(g_object_ref(channel)))
{
    gchar *label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    m_label = QString::fromUtf8(label);
    g_free(label);
    g_signal_connect(channel, "on-open", G_CALLBACK(+[](GObject *, gpointer self) {
        QMetaObject::invokeMethod(static_cast<DataChannel *>(self), &DataChannel::opened, Qt::QueuedConnection);
    }),
        this);
    g_signal_connect(channel, "on-message-data", G_CALLBACK(+[](GObject *, GBytes *bytes, gpointer self) {
        gsize size = 0;
        const auto *data = static_cast<const char *>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
        const QByteArray copy(data, qsizetype(size));
        auto *target = static_cast<DataChannel *>(self);
        QMetaObject::invokeMethod(target, [target, copy] { Q_EMIT target->received(copy); }, Qt::QueuedConnection);
    }),
        this);
}

DataChannel::~DataChannel()
{
    g_signal_handlers_disconnect_by_data(m_channel, this);
    g_object_unref(m_channel);
}

bool DataChannel::isOpen() const
{
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(m_channel, "ready-state", &state, nullptr);
    return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

bool DataChannel::send(const QByteArray &bytes)
{
    if (!isOpen()) {
        return false;
    }
    GBytes *data = g_bytes_new(bytes.constData(), gsize(bytes.size()));
    GError *error = nullptr;
    const bool sent = gst_webrtc_data_channel_send_data_full(GST_WEBRTC_DATA_CHANNEL(m_channel), data, &error);
    g_clear_error(&error);
    g_bytes_unref(data);
    return sent;
}

void DataChannel::close()
{
    gst_webrtc_data_channel_close(GST_WEBRTC_DATA_CHANNEL(m_channel));
}

PeerConnection::PeerConnection(GstElement *pipeline, const IceConfig &iceConfig, QObject *parent)
    : QObject(parent), m_pipeline(pipeline)
{
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc) {
        return;
    }
    gst_object_ref(m_webrtc);
    gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
    if (!iceConfig.stunServer.isEmpty()) {
        g_object_set(m_webrtc, "stun-server", iceConfig.stunServer.toUtf8().constData(), nullptr);
    }
    for (const QString &turn : iceConfig.turnServers) {
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
    }
    GObject *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // A network that lets no UDP through still reaches a server (or relay) that takes TCP.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) {
            g_object_set(ice, "ice-tcp", gboolean(iceConfig.tcp), nullptr);
        }
        NiceAgent *agent = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            g_object_get(ice, "agent", &agent, nullptr);
        }
        if (agent) {
            g_object_set(agent, "upnp", FALSE, nullptr);
            for (const QString &address : iceConfig.localAddresses) {
                NiceAddress niceAddress;
                nice_address_init(&niceAddress);
                if (nice_address_set_from_string(&niceAddress, address.toUtf8().constData())) {
                    nice_agent_add_local_address(agent, &niceAddress);
                }
            }
            g_object_unref(agent);
        }
        gst_object_unref(ice);
    }
    g_signal_connect(m_webrtc, "on-ice-candidate",
        G_CALLBACK(+[](GstElement *, guint mline, gchar *candidate, gpointer self) {
            auto *pc = static_cast<PeerConnection *>(self);
            const QString text = QString::fromUtf8(candidate);
            QMetaObject::invokeMethod(
                pc, [pc, mline, text] { Q_EMIT pc->localCandidate(int(mline), text); }, Qt::QueuedConnection);
        }),
        this);
    g_signal_connect(m_webrtc, "on-data-channel", G_CALLBACK(+[](GstElement *, GObject *channel, gpointer self) {
        auto *pc = static_cast<PeerConnection *>(self);
        // Callbacks are connected here so that no message is missed; the object then moves to the Qt thread.
        auto *wrapped = new DataChannel(channel);
        wrapped->moveToThread(pc->thread());
        QMetaObject::invokeMethod(
            pc,
            [pc, wrapped] {
                wrapped->setParent(pc);
                Q_EMIT pc->dataChannelArrived(wrapped);
            },
            Qt::QueuedConnection);
    }),
        this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer self) {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        auto *pc = static_cast<PeerConnection *>(self);
        GObject *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        const QString mid = transceiver ? PeerConnection::midOf(transceiver) : QString();
        if (transceiver) {
            gst_object_unref(transceiver);
        }
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps) {
            caps = gst_pad_query_caps(pad, nullptr);
        }
        const QByteArray encoding
            = QByteArray(caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name") : "")
                  .toUpper();
        if (caps) {
            gst_caps_unref(caps);
        }
        if (pc->m_receive) {
            pc->m_receive(pad, mid, encoding);
        }
    }),
        this);
    g_signal_connect(m_webrtc, "notify::connection-state",
        G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer self) {
            auto *pc = static_cast<PeerConnection *>(self);
            GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            g_object_get(webrtc, "connection-state", &state, nullptr);
            QMetaObject::invokeMethod(
                pc, [pc, state] { Q_EMIT pc->connectionStateChanged(int(state)); }, Qt::QueuedConnection);
        }),
        this);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    gst_element_sync_state_with_parent(m_webrtc);
}

PeerConnection::~PeerConnection()
{
    close();
}

void PeerConnection::close()
{
    if (!m_webrtc) {
        return;
    }
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
    gst_element_set_locked_state(m_webrtc, TRUE);
    gst_element_set_state(m_webrtc, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline), m_webrtc);
    gst_object_unref(m_webrtc);
    m_webrtc = nullptr;
}

GObject *PeerConnection::addSendStream(GstPad *src, const QByteArray &rtpCaps)
{
    if (!m_webrtc) {
        return nullptr;
    }
    GstPad *sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    if (!sink) {
        return nullptr;
    }
    GObject *transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstCaps *caps = gst_caps_from_string(rtpCaps.constData());
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_util_set_object_arg(transceiver, "direction", "sendonly");
        gst_caps_unref(caps);
        g_object_unref(transceiver); // webrtcbin keeps it
    }
    const bool linked = gst_pad_link(src, sink) == GST_PAD_LINK_OK;
    gst_object_unref(sink);
    return linked ? transceiver : nullptr;
}

QString PeerConnection::midOf(GObject *transceiver)
{
    gchar *mid = nullptr;
    g_object_get(transceiver, "mid", &mid, nullptr);
    const QString text = QString::fromUtf8(mid);
    g_free(mid);
    return text;
}

DataChannel *PeerConnection::createDataChannel(const QString &label, bool ordered)
{
    if (!m_webrtc) {
        return nullptr;
    }
    GstStructure *options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, gboolean(ordered), nullptr);
    if (!ordered) {
        gst_structure_set(options, "max-retransmits", G_TYPE_INT, 0, nullptr);
    }
    GObject *channel = nullptr;
    g_signal_emit_by_name(m_webrtc, "create-data-channel", label.toUtf8().constData(), options, &channel);
    gst_structure_free(options);
    if (!channel) {
        return nullptr;
    }
    auto *wrapped = new DataChannel(channel);
    wrapped->setParent(this);
    g_object_unref(channel);
    return wrapped;
}

QCoro::Task<QByteArray> PeerConnection::runPromise(const char *action, int sdpType, const QByteArray &sdp)
{
    if (!m_webrtc) {
        co_return QByteArray();
    }
    co_return co_await gst::runWebrtcAction(m_webrtc, action, sdpType, sdp);
}

QCoro::Task<QByteArray> PeerConnection::createOffer()
{
    QPointer<PeerConnection> self(this);
    const QByteArray offer = co_await runPromise("create-offer", 0, {});
    if (!self || offer.isEmpty()) {
        co_return QByteArray();
    }
    const QByteArray set = co_await runPromise("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, offer);
    co_return set.isEmpty() ? QByteArray() : offer;
}

QCoro::Task<QByteArray> PeerConnection::acceptOffer(QByteArray offer)
{
    QPointer<PeerConnection> self(this);
    const QByteArray remote = co_await runPromise("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, offer);
    if (!self || remote.isEmpty()) {
        co_return QByteArray();
    }
    m_hasRemote = true;
    flushCandidates();
    const QByteArray answer = co_await runPromise("create-answer", 0, {});
    if (!self || answer.isEmpty()) {
        co_return QByteArray();
    }
    const QByteArray set = co_await runPromise("set-local-description", GST_WEBRTC_SDP_TYPE_ANSWER, answer);
    co_return set.isEmpty() ? QByteArray() : answer;
}

QCoro::Task<bool> PeerConnection::acceptAnswer(QByteArray answer)
{
    QPointer<PeerConnection> self(this);
    const QByteArray set = co_await runPromise("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, answer);
    if (!self || set.isEmpty()) {
        co_return false;
    }
    m_hasRemote = true;
    flushCandidates();
    co_return true;
}

void PeerConnection::addRemoteCandidate(int mlineIndex, const QByteArray &candidate)
{
    m_pendingCandidates.append({mlineIndex, candidate});
    if (m_hasRemote) {
        flushCandidates();
    }
}

void PeerConnection::flushCandidates()
{
    if (!m_webrtc) {
        return;
    }
    const auto pending = std::exchange(m_pendingCandidates, {});
    for (const auto &[mline, candidate] : pending) {
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), candidate.constData());
    }
}

} // namespace kit::sfu
