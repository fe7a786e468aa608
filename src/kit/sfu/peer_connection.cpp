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
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThread>

#include <qcoro/qcorofuture.h>

namespace kit::sfu {

bool initializeMedia(QString *error)
{
    return gst::initializeWithElements({"webrtcbin", "nicesrc", "dtlssrtpenc", "sctpenc", "vp8enc", "vp8dec",
                                           "opusenc", "opusdec", "appsink", "audiomixer", "webrtcdsp"},
        error);
}

// Takes a reference of its own, which the destructor drops, so a caller that owns one must still
// release it. The handlers run on GStreamer's threads and therefore only queue work for this
// object's thread.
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
        // The bytes belong to the emitter and may go once the handler returns, so the queued call
        // carries a deep copy. A null GBytes gives an empty array.
        const QByteArray copy(data, qsizetype(size));
        auto *target = static_cast<DataChannel *>(self);
        // With the target as context, Qt discards the queued call if the object is destroyed
        // before it runs.
        QMetaObject::invokeMethod(target, [target, copy] { Q_EMIT target->received(copy); }, Qt::QueuedConnection);
    }),
        this);
}

DataChannel::~DataChannel()
{
    // Both handlers carry this object as their data, so one call removes them. The channel can
    // outlive the wrapper through references held elsewhere and would otherwise call into a
    // deleted object.
    g_signal_handlers_disconnect_by_data(m_channel, this);
    g_object_unref(m_channel);
}

bool DataChannel::isOpen() const
{
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(m_channel, "ready-state", &state, nullptr);
    return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

// True means that the channel took the bytes, not that the peer received them. A channel that is
// not open and a send that fails both give false, and the error's text is dropped.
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

// webrtcbin finds the m-section of an incoming stream by the SSRCs the remote descriptions announce. It files a
// stream it cannot place under the m-section its bundle travels in, and when that one carries the data channels
// it has no transceiver there and crashes. Such packets are dropped before webrtcbin sees the stream.
struct PeerConnection::AnnouncedStreams
{
    // Guards the fields below, which are shared by the thread that applies descriptions or closes
    // the connection and the streaming threads that call admits().
    QMutex lock;
    QSet<quint32> ssrcs; // of every description applied: webrtcbin keeps them too
    // Starts false, so a stream that arrives before any description was learnt is dropped. Each
    // parsed description replaces it, whereas ssrcs only grows.
    bool unknownFiledAsMedia = false;
    // SSRCs already reported, so that the many dropped packets of one stream give a single
    // unannouncedStreamIgnored().
    QSet<quint32> ignored;
    PeerConnection *owner = nullptr; // cleared when the connection goes

    // What a remote description announces, and whether a stream it does not announce lands on an audio or video
    // m-section (the first one of the bundle) rather than on the data channels.
    void learn(const QByteArray &sdp)
    {
        GstSDPMessage *message = nullptr;
        if (gst_sdp_message_new_from_text(sdp.constData(), &message) != GST_SDP_OK) {
            return;
        }
        QSet<quint32> found;
        QByteArray firstBundled;
        const gchar *group = gst_sdp_message_get_attribute_val(message, "group");
        if (group && g_str_has_prefix(group, "BUNDLE ")) {
            // The offset 7 skips "BUNDLE ", so "BUNDLE 0 1 2" gives "0".
            firstBundled = QByteArray(group + 7).trimmed().split(' ').value(0);
        }
        bool unknownAsMedia = firstBundled.isEmpty(); // without a bundle each m-section has a transport of its own
        for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
            const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
            const QByteArray kind = gst_sdp_media_get_media(media);
            const bool av = kind == "audio" || kind == "video";
            const gchar *mid = gst_sdp_media_get_attribute_val(media, "mid");
            if (!firstBundled.isEmpty() && mid && firstBundled == mid) {
                // With "BUNDLE 0 1", where 0 is the data channel section and 1 is audio, this ends
                // false and unknown SSRCs are refused. With audio at 0 it ends true and they are
                // let through. A first mid that matches no section leaves it false.
                unknownAsMedia = av;
            }
            // The av test in the loop condition skips the attributes of sections that are neither
            // audio nor video.
            for (guint j = 0; av && j < gst_sdp_media_attributes_len(media); ++j) {
                const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, j);
                if (g_strcmp0(attribute->key, "ssrc") == 0 && attribute->value) {
                    bool ok = false;
                    // An attribute value such as "1234 cname:x" starts with the SSRC, here 1234.
                    // Several lines about one SSRC collapse into one entry of the set, and a first
                    // word that is no number is passed over.
                    const quint32 ssrc = QByteArray(attribute->value).split(' ').value(0).toUInt(&ok);
                    if (ok) {
                        found.insert(ssrc);
                    }
                }
            }
        }
        gst_sdp_message_free(message);
        // Taken only after the parsing, so streaming threads wait in admits() just for the merge.
        const QMutexLocker locker(&lock);
        ssrcs.unite(found);
        unknownFiledAsMedia = unknownAsMedia;
    }

    // Streaming thread: whether webrtcbin may be handed this stream.
    bool admits(quint32 ssrc)
    {
        const QMutexLocker locker(&lock);
        if (unknownFiledAsMedia || ssrcs.contains(ssrc)) {
            return true;
        }
        // The call is queued with the lock held. close() needs the same lock to clear owner, so
        // the connection cannot go away between this test and the queuing. If it goes afterwards,
        // Qt discards the call.
        if (owner && !ignored.contains(ssrc)) {
            ignored.insert(ssrc);
            PeerConnection *pc = owner;
            QMetaObject::invokeMethod(
                pc, [pc, ssrc] { Q_EMIT pc->unannouncedStreamIgnored(ssrc); }, Qt::QueuedConnection);
        }
        return false;
    }
};

// When webrtcbin cannot be created, m_webrtc stays null and the connection acts like a closed one:
// its methods return null or empty results. Otherwise the settings, the handlers and the stream
// guard are all in place before the element joins the pipeline.
PeerConnection::PeerConnection(GstElement *pipeline, const IceConfig &iceConfig, QObject *parent)
    : QObject(parent), m_pipeline(pipeline)
{
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc) {
        return;
    }
    // A new element's reference is floating and gst_bin_add() takes it over. This additional one
    // keeps m_webrtc valid until close() releases it, even once the bin has let go.
    gst_object_ref(m_webrtc);
    // Puts media and data channels on one transport, which is how a stream of unknown origin can
    // end up under the data channels' m-section.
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
        // An ICE implementation need not expose a libnice agent. Without the property, agent stays
        // null and the settings below are skipped.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            g_object_get(ice, "agent", &agent, nullptr);
        }
        if (agent) {
            g_object_set(agent, "upnp", FALSE, nullptr);
            // With no address added, libnice gathers on the interfaces it finds itself; adding
            // some limits it to those. Text that is not a numeric address is passed over.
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
            // The candidate string is only lent to the handler, so it is copied before the queued
            // call.
            const QString text = QString::fromUtf8(candidate);
            QMetaObject::invokeMethod(
                pc, [pc, mline, text] { Q_EMIT pc->localCandidate(int(mline), text); }, Qt::QueuedConnection);
        }),
        this);
    g_signal_connect(m_webrtc, "on-data-channel", G_CALLBACK(+[](GstElement *, GObject *channel, gpointer self) {
        auto *pc = static_cast<PeerConnection *>(self);
        // Callbacks are connected here so that no message is missed; the object then moves to the Qt thread.
        auto *wrapped = new DataChannel(channel);
        // An object can only be moved from the thread it lives in, so this happens here. Its
        // parent must live in the same thread as the object, so setParent() waits for the queued
        // call.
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
        // The sink pads that addSendStream() requests raise this signal too; received media comes
        // out of source pads only.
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
        // A pad that has not negotiated its caps yet is asked what it can carry instead.
        if (!caps) {
            caps = gst_pad_query_caps(pad, nullptr);
        }
        // Upper case gives the receiver one spelling to compare: "vp8" and "VP8" both become
        // "VP8". Caps without the field give an empty name.
        const QByteArray encoding
            = QByteArray(caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name") : "")
                  .toUpper();
        if (caps) {
            gst_caps_unref(caps);
        }
        // Called directly on GStreamer's thread, unlike the queued signals around it, so m_receive
        // must not assume the Qt thread. The pad is lent for the call; a receiver that keeps it
        // needs its own reference.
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
    // Must come before the element starts, or a jitter buffer could be created without a probe.
    guardIncomingStreams();
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    // An element added to a pipeline that is already running does not follow its state by itself.
    gst_element_sync_state_with_parent(m_webrtc);
}

PeerConnection::~PeerConnection()
{
    close();
}

void PeerConnection::guardIncomingStreams()
{
    // Shared with the signal handler's data and with each probe, since streaming threads may still
    // use them after this object is gone.
    m_announced = std::make_shared<AnnouncedStreams>();
    m_announced->owner = this;
    GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(m_webrtc), "rtpbin");
    if (!rtpbin) {
        return;
    }
    // webrtcbin forgets an announced SSRC when its sender pauses or says goodbye, and notes an SSRC seen before its
    // description without its m-section (which the description then cannot correct). A stream whose first packets
    // come out of the jitter buffer after that would be filed under the data channels: it keeps what was announced.
    for (const char *forgetting : {"on-sender-timeout", "on-timeout", "on-bye-ssrc", "on-bye-timeout", "on-new-ssrc"}) {
        // A signal that this rtpbin does not have looks up as 0 and is skipped.
        const guint signal = g_signal_lookup(forgetting, G_OBJECT_TYPE(rtpbin));
        if (signal != 0) {
            // Matching on the signal and on webrtcbin as the handler's data blocks webrtcbin's own
            // handlers and leaves those of others running.
            g_signal_handlers_block_matched(rtpbin, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), signal,
                0, nullptr, nullptr, m_webrtc);
        }
    }
    // Every incoming SSRC gets a jitter buffer before its first packet reaches webrtcbin's stream lookup.
    g_signal_connect_data(
        rtpbin, "new-jitterbuffer",
        G_CALLBACK(+[](GstElement *, GstElement *jitterbuffer, guint, guint ssrc, gpointer data) {
            GstPad *src = gst_element_get_static_pad(jitterbuffer, "src");
            if (!src) {
                return;
            }
            struct Guard
            {
                // The probe holds its own share of the state and the SSRC of its one jitter
                // buffer, and the destroy callback below frees both with the probe.
                std::shared_ptr<AnnouncedStreams> announced;
                quint32 ssrc;
            };
            gst_pad_add_probe(
                src, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                +[](GstPad *, GstPadProbeInfo *, gpointer guard) -> GstPadProbeReturn {
                    const auto *g = static_cast<Guard *>(guard);
                    // The first admitted packet takes the probe away, so an accepted stream is not
                    // checked again. A refused packet is dropped but the probe stays, so the
                    // stream starts to flow once a later description announces its SSRC. Events
                    // are not in the probe's mask and pass in either case.
                    return g->announced->admits(g->ssrc) ? GST_PAD_PROBE_REMOVE : GST_PAD_PROBE_DROP;
                },
                new Guard {*static_cast<std::shared_ptr<AnnouncedStreams> *>(data), quint32(ssrc)},
                +[](gpointer guard) { delete static_cast<Guard *>(guard); });
            gst_object_unref(src);
        }),
        new std::shared_ptr<AnnouncedStreams>(m_announced),
        +[](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<AnnouncedStreams> *>(data); },
        GConnectFlags(0));
    gst_object_unref(rtpbin);
}

// Can be called again, as the destructor does, because a null m_webrtc ends it at once. The
// handlers are cut first, so that stopping the element raises no more signals into this object.
void PeerConnection::close()
{
    if (!m_webrtc) {
        return;
    }
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
    if (m_announced) {
        const QMutexLocker locker(&m_announced->lock);
        // Probes can outlive the connection; with owner cleared they go on filtering but no longer
        // report.
        m_announced->owner = nullptr;
    }
    // Locking keeps a state change of the pipeline from starting the element again between the
    // stop and the removal.
    gst_element_set_locked_state(m_webrtc, TRUE);
    // An element must be in the NULL state before its last reference goes, so this precedes the
    // removal and the unref.
    gst_element_set_state(m_webrtc, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline), m_webrtc);
    gst_object_unref(m_webrtc);
    m_webrtc = nullptr;
}

// Requesting the sink pad makes webrtcbin create a transceiver for it. The returned pointer is
// borrowed and must not be used after close(); null means that no stream was linked.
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
        // The offer is built from the preferences and the direction, so streams must be added
        // before createOffer() is called. The property takes its own reference, which is why the
        // caps are released here.
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_util_set_object_arg(transceiver, "direction", "sendonly");
        gst_caps_unref(caps);
        g_object_unref(transceiver); // webrtcbin keeps it
    }
    const bool linked = gst_pad_link(src, sink) == GST_PAD_LINK_OK;
    gst_object_unref(sink);
    return linked ? transceiver : nullptr;
}

// Before negotiation gives the transceiver a mid the property is null, which yields an empty
// string; g_free() accepts null.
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
        // With no retransmissions a lost message stays lost, so an unordered channel is also
        // unreliable. An ordered one leaves the limit out and is fully reliable.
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
    // The wrapper took its own reference, so the one returned by the signal is dropped.
    g_object_unref(channel);
    return wrapped;
}

// The callers take an empty result as failure, and a closed connection gives the same.
QCoro::Task<QByteArray> PeerConnection::runPromise(const char *action, int sdpType, const QByteArray &sdp)
{
    if (!m_webrtc) {
        co_return QByteArray();
    }
    co_return co_await gst::runWebrtcAction(m_webrtc, action, sdpType, sdp);
}

QCoro::Task<QByteArray> PeerConnection::createOffer()
{
    // The connection may be destroyed while the coroutine is suspended. The QPointer lives in the
    // coroutine and tells so before any member is touched again.
    QPointer<PeerConnection> self(this);
    const QByteArray offer = co_await runPromise("create-offer", 0, {});
    if (!self || offer.isEmpty()) {
        co_return QByteArray();
    }
    // Creating an offer does not apply it. Setting it as the local description does, and lets
    // candidate gathering begin, so the caller gets the text only if that worked.
    const QByteArray set = co_await runPromise("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, offer);
    co_return set.isEmpty() ? QByteArray() : offer;
}

QCoro::Task<QByteArray> PeerConnection::setRemote(int sdpType, QByteArray sdp)
{
    // Known before webrtcbin applies it: its streams may start at once.
    if (m_announced) {
        m_announced->learn(sdp);
    }
    co_return co_await runPromise("set-remote-description", sdpType, sdp);
}

QCoro::Task<QByteArray> PeerConnection::acceptOffer(QByteArray offer)
{
    QPointer<PeerConnection> self(this);
    const QByteArray remote = co_await setRemote(GST_WEBRTC_SDP_TYPE_OFFER, offer);
    if (!self || remote.isEmpty()) {
        co_return QByteArray();
    }
    // webrtcbin can place candidates once it knows the remote m-sections, so those kept until now
    // go in before the answer is made. Later ones are passed on by addRemoteCandidate() as they
    // come.
    m_hasRemote = true;
    flushCandidates();
    const QByteArray answer = co_await runPromise("create-answer", 0, {});
    if (!self || answer.isEmpty()) {
        co_return QByteArray();
    }
    const QByteArray set = co_await runPromise("set-local-description", GST_WEBRTC_SDP_TYPE_ANSWER, answer);
    co_return set.isEmpty() ? QByteArray() : answer;
}

// Completes the exchange that createOffer() began. On false, m_hasRemote is left alone and waiting
// candidates stay queued.
QCoro::Task<bool> PeerConnection::acceptAnswer(QByteArray answer)
{
    QPointer<PeerConnection> self(this);
    const QByteArray set = co_await setRemote(GST_WEBRTC_SDP_TYPE_ANSWER, answer);
    if (!self || set.isEmpty()) {
        co_return false;
    }
    m_hasRemote = true;
    flushCandidates();
    co_return true;
}

void PeerConnection::addRemoteCandidate(int mlineIndex, const QByteArray &candidate)
{
    // Candidates may arrive ahead of the description they belong to. Queuing each one first keeps
    // their order, whether they are flushed now or later.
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
    // Emptying the member before the loop hands each candidate over once, even if an emission led
    // back here.
    const auto pending = std::exchange(m_pendingCandidates, {});
    for (const auto &[mline, candidate] : pending) {
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), candidate.constData());
    }
}

} // namespace kit::sfu
