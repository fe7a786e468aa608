// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/rtp.h>

#include "support/loopback_sfu.h"

#include "support/platform_standin.h"

#include "kit/async/signal_wait.h"
#include "kit/sfu/peer_connection.h"
#include "kit/sfu/sfu_media.h"
#include "kit/sfu/sfu_signal.pb.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>

namespace tervanis::testsupport {

namespace wire = kit::sfu::wire;
using kit::sfu::DataChannel;
using kit::sfu::PeerConnection;

namespace {

// Looked up by access token when a socket connects. The identity decides whether a join replaces
// an earlier session.
struct SfuAccount
{
    QString identity;
    QString name;
};

// One subscriber's entry into the media of a published track: an appsrc in the subscriber's own pipeline.
struct SfuFanOutTarget
{
    GstElement *source = nullptr; // a reference of its own
    GstClockTimeDiff shift = 0; // the publisher's running time to the subscriber's
    // Set once the first timestamped buffer has fixed the shift. Later buffers reuse that shift,
    // so their spacing stays as published.
    bool shifted = false;
};

// The decoded media of one published track, handed from the publisher's pipeline to every subscriber's. Each
// participant has a pipeline of its own: what goes wrong in one (a failed branch, a state change, a participant
// leaving) can never stop the media of another, as it could when one pipeline and a tee joined them all.
struct SfuFanOut
{
    // Guards the target list, which the publisher's streaming thread walks while the server's
    // thread adds and removes entries.
    QMutex lock;
    QList<SfuFanOutTarget> targets;
    // What arrives, as tests look at it: the layer's rid and SSRC, its RTP packets (with the moment of the last one,
    // on the monotonic clock) and the size of its decoded pictures.
    QString rid;
    // This and the counters below are written on streaming threads and read by publishedLayers(),
    // hence the atomics.
    std::atomic<quint32> ssrc {0};
    std::atomic<qint64> packets {0};
    std::atomic<qint64> lastPacketMs {0};
    std::atomic<int> width {0};
    std::atomic<int> height {0};

    // The reference taken here keeps the source valid until remove() or clear() gives it back.
    // Duplicates are not checked: a source added twice would get each buffer twice, so
    // chooseLayer() registers it only on a real change.
    void add(GstElement *source)
    {
        const QMutexLocker locker(&lock);
        targets.append({GST_ELEMENT(gst_object_ref(source)), 0, false});
    }

    void remove(GstElement *source)
    {
        // Waits for a push() in progress, which holds the same lock. After the return no buffer
        // from this fan-out can reach the source, so its bin may be taken down. A source that is
        // not listed is ignored.
        const QMutexLocker locker(&lock);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            if (targets[i].source == source) {
                gst_object_unref(targets.takeAt(i).source);
                return;
            }
        }
    }

    // Lets go of all subscribers at once when the publisher leaves; their sources live on in their
    // own bins.
    void clear()
    {
        const QMutexLocker locker(&lock);
        for (const SfuFanOutTarget &target : std::as_const(targets)) {
            gst_object_unref(target.source);
        }
        targets.clear();
    }

    // Streaming thread of the publisher's pipeline: one decoded buffer goes to every subscriber, stamped with
    // the subscriber pipeline's running time (the pipelines share the clock, not their base times).
    void push(GstSample *sample)
    {
        // The buffer and the caps are borrowed from the sample, which the caller releases
        // afterwards.
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstCaps *caps = gst_sample_get_caps(sample);
        if (!buffer || !caps) {
            return;
        }
        int w = 0;
        int h = 0;
        const GstStructure *format = gst_caps_get_structure(caps, 0);
        // Sound has neither field, so the size of an audio track stays 0 by 0.
        if (gst_structure_get_int(format, "width", &w) && gst_structure_get_int(format, "height", &h)) {
            width = w;
            height = h;
        }
        // Held for the whole round of pushes, not just for copying the list: remove() relies on
        // this to know that no push is still under way.
        const QMutexLocker locker(&lock);
        for (SfuFanOutTarget &target : targets) {
            GstClock *clock = gst_element_get_clock(target.source);
            if (!clock) {
                continue; // not running yet
            }
            // Running time is the clock's time minus the pipeline's base time. With the clock at
            // 100 s and a subscriber pipeline started at 90 s, the buffer belongs at 10 s.
            const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(target.source);
            gst_object_unref(clock);
            // Each subscriber needs timestamps of its own, so only the metadata is duplicated per
            // target.
            GstBuffer *copy = gst_buffer_copy(buffer); // shares the memory
            if (!GST_BUFFER_PTS_IS_VALID(copy)) {
                GST_BUFFER_PTS(copy) = now;
            } else {
                if (!target.shifted) {
                    // Example: the first buffer carries 2 s and the subscriber's pipeline stands
                    // at 10 s, so the shift is 8 s. A buffer at 2.04 s then goes out at 10.04 s,
                    // however late it was pushed.
                    target.shift = GstClockTimeDiff(now) - GstClockTimeDiff(GST_BUFFER_PTS(copy));
                    target.shifted = true;
                }
                const GstClockTimeDiff pts = GstClockTimeDiff(GST_BUFFER_PTS(copy)) + target.shift;
                // GstClockTime is unsigned, so a negative sum would turn into a huge time; it
                // becomes 0 instead.
                GST_BUFFER_PTS(copy) = pts > 0 ? GstClockTime(pts) : 0;
            }
            // A decoding time would still be in the publisher's running time and contradict the
            // new timestamp.
            GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
            // The sample carries the caps along, so the appsrc learns the format with the media,
            // including a new picture size when the layer changes.
            GstSample *stamped = gst_sample_new(copy, caps, nullptr, nullptr);
            gst_buffer_unref(copy);
            // The call takes no ownership, so the sample is released here. Its result is not
            // looked at: a subscriber that refuses the buffer must not keep the others from
            // getting theirs.
            gst_app_src_push_sample(GST_APP_SRC(target.source), stamped);
            gst_sample_unref(stamped);
        }
    }
};

// The quality a layer's rid names; a stream without one is the only, full layer.
wire::VideoQuality sfuQualityOfRid(const QString &rid)
{
    // Any other rid, the empty one included, counts as HIGH, so a single stream is stored under
    // the top quality.
    return rid == u"q" ? wire::LOW : rid == u"h" ? wire::MEDIUM : wire::HIGH;
}

// Comes into being in two steps: the client's AddTrack request creates it with its info and cid,
// and the layers follow when the first packets of each stream arrive. Until then there is nothing
// to forward.
struct SfuTrack
{
    wire::TrackInfo info;
    // The id the client gave the track. onTrackMedia() matches an arriving stream to its track by
    // it.
    QString cid;
    // Keyed in ascending order of quality, which chooseLayer() needs to start at the lowest layer
    // and publishedLayers() to list them from the top.
    QMap<int, std::shared_ptr<SfuFanOut>> layers; // the decoded media of each quality, as it arrives
    // Starts at -2 because -1 already means that no subscriber wants any quality; the first
    // announcement therefore differs from this value and is sent.
    int announcedQualities = -2; // the highest quality last announced to the publisher as subscribed
};

// One published track on its way to one subscriber, in the subscriber's pipeline.
struct SfuForward
{
    QString trackSid;
    QString ownerSid;
    std::shared_ptr<SfuFanOut> media; // the layer it receives; none while the subscriber wants nothing
    // Starts at the top, so a subscriber that sends no settings gets the best layer there is.
    int wanted = wire::HIGH; // the quality the subscriber asked for
    bool disabled = false;
    // A borrowed pointer, like the gate below: both elements belong to the bin and are valid only
    // as long as it is.
    GstElement *source = nullptr; // the appsrc the media enters by
    GstElement *bin = nullptr;
    GstElement *gate = nullptr; // closed until the subscriber has answered an offer with this stream
    GObject *transceiver = nullptr;
    // Ties the forward to its media section in an offer, by which negotiateSubscriber() finds the
    // mid and knows whether the stream was offered yet.
    quint32 ssrc = 0;
};

// One participant and all it owns. The peer list holds the shared pointer; callbacks hold weak
// ones, so a late call finds nothing once the peer is gone. The raw pointers are not released by a
// destructor: releaseMedia() must run before the last shared pointer goes.
struct SfuPeer
{
    QString sid;
    QString identity;
    QString name;
    QPointer<QWebSocket> socket; // none for the server's own participant
    GstElement *pipeline = nullptr; // everything of this participant's: its connections, decoders and forwards
    PeerConnection *publisher = nullptr;
    PeerConnection *subscriber = nullptr;
    // Created by the subscriber connection and only cleared, not deleted, when that connection is
    // deleted. relay() skips a peer that has none.
    DataChannel *toClient = nullptr;
    QList<SfuTrack> tracks;
    QHash<QString, QString> cidByMid; // publisher side, from the client's offers
    // Shared with the packet probes, which read it on streaming threads and may outlive the peer.
    // It is 0 until the first offer has been read.
    std::shared_ptr<std::atomic<int>> ridExtension = std::make_shared<std::atomic<int>>(0); // from its offers
    QList<SfuForward> forwards;
    QList<GstElement *> ownBins; // receive chains and test sources
    // Only one offer may be open per subscriber connection. A request that comes during a round
    // sets the flag below, and the running round then makes another offer.
    bool negotiating = false;
    bool renegotiate = false;
    bool answered = false; // the subscriber answered the offer last sent
    // Each video forward takes the next number, so the first gets 96 and the second 97. Numbers
    // are not given back when a forward goes.
    int nextVideoPayload = 96;
    int nextAudioPayload = 111;
};

// Locking the state first keeps a state change of the running pipeline from restarting the bin.
// Going to NULL ends its streaming threads before the removal, which also gives up the pipeline's
// reference and with it, normally, the bin.
void dropBin(GstElement *pipeline, GstElement *bin)
{
    gst_element_set_locked_state(bin, TRUE);
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline), bin);
}

// A running pipeline of one participant's, whose errors are logged and whose latency follows new branches.
GstElement *newParticipantPipeline()
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstBus *bus = gst_element_get_bus(pipeline);
    // A synchronous handler runs on the thread that posts the message, usually a streaming thread,
    // so it must neither block nor touch the participants.
    gst_bus_set_sync_handler(
        bus,
        +[](GstBus *, GstMessage *message, gpointer data) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *gerror = nullptr;
                gchar *details = nullptr;
                gst_message_parse_error(message, &gerror, &details);
                gchar *where = gst_object_get_path_string(GST_MESSAGE_SRC(message));
                qWarning("loopback SFU media error in %s: %s (%s)", where, gerror ? gerror->message : "unknown",
                    details ? details : "");
                g_free(where);
                g_free(details);
                g_clear_error(&gerror);
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
                // Never from the posting thread: it may hold locks the recalculation needs.
                gst_element_call_async(
                    GST_ELEMENT(data),
                    +[](GstElement *element, gpointer) { gst_bin_recalculate_latency(GST_BIN(element)); },
                    nullptr, nullptr);
            }
            return GST_BUS_DROP;
        },
        pipeline, nullptr);
    // Only the reference taken above goes; the pipeline keeps the bus and its handler.
    gst_object_unref(bus);
    // Plays while still empty. Branches are added later and each takes over this state by itself.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    return pipeline;
}

// The decoded media of a track leaves its pipeline through an appsink named "out" in `bin`.
std::shared_ptr<SfuFanOut> fanOutOf(GstElement *bin)
{
    // A chain without such a sink, like the fakesink for an unknown encoding, gives an empty
    // pointer, which callers take as no media.
    GstElement *sink = bin ? gst_bin_get_by_name(GST_BIN(bin), "out") : nullptr;
    if (!sink) {
        return {};
    }
    auto media = std::make_shared<SfuFanOut>();
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = +[](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        // Gives nothing when the sink is stopping or at the end of the stream, which is no error
        // here.
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (sample) {
            (*static_cast<std::shared_ptr<SfuFanOut> *>(data))->push(sample);
            gst_sample_unref(sample);
        }
        // Success whatever happened to the subscribers, so their trouble does not stop the
        // publisher's stream.
        return GST_FLOW_OK;
    };
    // The sink keeps the fan-out alive for as long as it may call it.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<SfuFanOut>(media),
        +[](gpointer data) { delete static_cast<std::shared_ptr<SfuFanOut> *>(data); });
    gst_object_unref(sink);
    return media;
}

// Decoded media crosses to the subscribers in the formats their encoders take, so each forward converts nothing
// it need not (an appsink would accept anything, and test sources offer costly formats first).
const QString kFanOutVideo = QStringLiteral("video/x-raw,format=I420 ! ");
// With one fixed rate and sample format, all audio sources look alike to the forwards.
const QString kFanOutAudio = QStringLiteral("audio/x-raw,format=S16LE,rate=48000 ! ");
// The end of every decoded track: handed on as it comes, never waiting for a clock or a preroll.
const QString kFanOutSink = QStringLiteral("appsink name=out sync=false async=false max-buffers=8 drop=true");

} // namespace

// The participant list and the signalling live on the server object's own thread. Streaming
// threads come back through queued calls, and what they share directly with this side is limited
// to the fan-outs and a few atomics.
struct LoopbackSfu::Private
{
    LoopbackSfu *q = nullptr;
    QWebSocketServer server {QStringLiteral("loopback-sfu"), QWebSocketServer::NonSecureMode};
    std::unique_ptr<QWebSocketServer> secureServer;
    QHash<QString, SfuAccount> accounts;
    QStringList iceAddresses {QStringLiteral("127.0.0.1")};
    bool iceTcp = false;
    QList<LoopbackSfu::IceServer> iceServers;
    QString videoCodec = QStringLiteral("VP8");
    QList<std::shared_ptr<SfuPeer>> peers;
    bool mediaReady = false;
    int nextId = 0;
    int pingInterval = 5;
    int pingTimeout = 15;
    // Counts deliveries, not packets: one packet passed to three participants adds three.
    int relayed = 0;
    int pongs = 0;
    QString error;

    // One counter serves all prefixes, so numbers do not repeat across kinds: the first
    // participant may be PA_1 and its first track TR_2.
    QString newId(const char *prefix) { return QLatin1String(prefix) + QString::number(++nextId); }

    std::shared_ptr<SfuPeer> peerBySid(const QString &sid) const
    {
        for (const auto &peer : peers) {
            if (peer->sid == sid) {
                return peer;
            }
        }
        return {};
    }

    // Does nothing for a participant without a socket or with one that is closing, so callers need
    // not tell the server's own participants apart.
    static void send(SfuPeer &peer, const wire::SignalResponse &response)
    {
        if (peer.socket && peer.socket->state() == QAbstractSocket::ConnectedState) {
            const std::string bytes = response.SerializeAsString();
            peer.socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
        }
    }

    // A leaving participant is described with its tracks but in the state DISCONNECTED, which is
    // what tells the others to remove it.
    static wire::ParticipantInfo infoOf(const SfuPeer &peer, bool leaving = false)
    {
        wire::ParticipantInfo info;
        info.set_sid(peer.sid.toStdString());
        info.set_identity(peer.identity.toStdString());
        info.set_name(peer.name.toStdString());
        info.set_state(leaving ? wire::ParticipantInfo::DISCONNECTED : wire::ParticipantInfo::ACTIVE);
        for (const SfuTrack &track : peer.tracks) {
            *info.add_tracks() = track.info;
        }
        return info;
    }

    // Skips its subject by sid instead of relying on the list, so it works both for a peer that is
    // listed and for one dropPeer() has already taken out.
    void broadcastUpdate(const SfuPeer &about, bool leaving = false)
    {
        wire::SignalResponse response;
        *response.mutable_update()->add_participants() = infoOf(about, leaving);
        for (const auto &peer : peers) {
            if (peer->sid != about.sid) {
                send(*peer, response);
            }
        }
    }

    // Each client has two connections here, so the target tells it which of them the candidate
    // belongs to.
    void sendTrickle(SfuPeer &peer, wire::SignalTarget target, int mline, const QString &candidate)
    {
        wire::SignalResponse response;
        response.mutable_trickle()->set_candidateinit(kit::sfu::candidateInitJson(mline, candidate).toStdString());
        response.mutable_trickle()->set_target(target);
        send(peer, response);
    }

    // Initialises once and remembers only success: after a failure the next call tries again, and
    // errorString() gives the reason.
    bool ensureMedia()
    {
        if (!mediaReady) {
            mediaReady = kit::sfu::initializeMedia(&error);
        }
        return mediaReady;
    }

    // A participant's published track reaches another participant: encoded again for that subscriber.
    void addForward(SfuPeer &to, const SfuPeer &owner, const SfuTrack &track)
    {
        // A track is announced before its media arrives, so it may have no layer yet;
        // onTrackMedia() calls here again when the first one comes. A synthetic participant has no
        // subscriber connection and receives nothing.
        if (track.layers.isEmpty() || !to.subscriber || !to.pipeline) {
            return;
        }
        const bool video = track.info.type() == wire::VIDEO;
        const int payload = video ? to.nextVideoPayload++ : to.nextAudioPayload++;
        // A fresh SSRC per forward keeps streams apart within the subscriber's connection and lets
        // the offer be searched for this one.
        const quint32 ssrc = kit::sfu::newSsrc();
        // The size the publisher announced (one layer, as published); test pictures have none. A layered track
        // goes on in the size of the layer the subscriber receives.
        const bool layered = track.info.simulcast();
        // Width 0 marks a layered track whose size is left open. A single layer without an
        // announced size falls back to 640 by 360.
        const int width = layered ? 0 : track.info.width() > 0 ? int(track.info.width()) : 640;
        const int height = track.info.height() > 0 ? int(track.info.height()) : 360;
        // A single layer of 1280 by 720 has 921600 pixels and gets 2.5 Mbit/s; one of 640 by 360
        // gets 800 kbit/s. A layered track has width 0, so its height alone decides.
        const int bitrate = width * height >= 1280 * 720 || (layered && height >= 720) ? 2500000 : 800000;
        const QString encode = video ? kit::sfu::videoEncodeChain(videoCodec, payload, ssrc, width, height, 15, bitrate)
                                     : kit::sfu::opusEncodeChain(payload, ssrc, false);
        if (encode.isEmpty()) {
            return;
        }
        // Pictures may skip to the newest; sound may not. Each dropped stretch of decoded audio is a gap the
        // subscriber plays as silence, and the sending side stalls after a gap, so a small leaky queue keeps dropping.
        // As in the client: nothing reaches the connection before it is negotiated (caps pass, so that the offer
        // describes the stream).
        const QString entry = video
            ? QStringLiteral("appsrc name=in is-live=true format=time max-bytes=0 max-buffers=4 leaky-type=downstream ! ")
            : QStringLiteral("appsrc name=in is-live=true format=time max-bytes=0 max-time=1000000000 leaky-type=downstream ! ");
        const QString description = entry + encode + QStringLiteral(" ! valve name=gate drop=true drop-mode=1");
        GError *gerror = nullptr;
        // TRUE asks for ghost pads: the open end behind the valve becomes the bin's own "src" pad,
        // which is fetched below.
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &gerror);
        g_clear_error(&gerror);
        if (!bin) {
            return;
        }
        // The pipeline takes over the new bin, so the bin needs no release of its own here.
        gst_bin_add(GST_BIN(to.pipeline), bin);
        GstPad *src = gst_element_get_static_pad(bin, "src");
        SfuForward forward;
        forward.trackSid = QString::fromStdString(track.info.sid());
        forward.ownerSid = owner.sid;
        forward.bin = bin;
        forward.source = gst_bin_get_by_name(GST_BIN(bin), "in");
        gst_object_unref(forward.source); // the bin keeps it
        forward.ssrc = ssrc;
        forward.gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
        gst_object_unref(forward.gate); // the bin keeps it
        forward.transceiver = to.subscriber->addSendStream(
            src, video ? kit::sfu::videoRtpCaps(videoCodec, payload, ssrc) : kit::sfu::opusRtpCaps(payload, ssrc));
        gst_object_unref(src);
        // A bin added to a playing pipeline stays stopped until told to follow it. This comes
        // after the stream was added to the connection, so nothing flows from an unconnected pad.
        gst_element_sync_state_with_parent(bin);
        to.forwards << forward;
        // Passes the entry in the list, not the local copy, because chooseLayer() records the
        // chosen media in it. The later removal from the fan-out depends on that record.
        chooseLayer(to.forwards.last(), track);
    }

    // A subscriber receives the layer nearest below the quality it wants (the lowest there is when none is).
    static void chooseLayer(SfuForward &forward, const SfuTrack &track)
    {
        // With LOW and HIGH present and MEDIUM wanted, the result is LOW. With only HIGH present
        // and LOW wanted it is HIGH, as something is better than nothing. A disabled forward ends
        // with no layer.
        std::shared_ptr<SfuFanOut> next;
        if (!forward.disabled && !track.layers.isEmpty()) {
            next = track.layers.first();
            for (auto it = track.layers.cbegin(); it != track.layers.cend(); ++it) {
                if (it.key() <= forward.wanted) {
                    next = it.value();
                }
            }
        }
        // An unchanged choice stops here. Going on would ask for a needless key frame each time a
        // subscriber repeats its settings.
        if (next == forward.media) {
            return;
        }
        // Leaves the old layer before entering the new one, so that pictures of two layers never
        // mix in one encoder.
        if (forward.media) {
            forward.media->remove(forward.source);
        }
        forward.media = next;
        if (next) {
            next->add(forward.source);
            // The new layer starts with a picture the subscriber can decode from.
            GstStructure *request = gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
            gst_element_send_event(forward.gate, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
        }
    }

    // The quality fitting a view of that size: the smallest layer that covers it, else the largest.
    static int qualityForSize(const SfuTrack &track, uint32_t width, uint32_t height)
    {
        int quality = wire::HIGH;
        int best = -1;
        for (const wire::VideoLayer &layer : track.info.layers()) {
            // Both sides must be covered. With layers of 320x180, 640x360 and 1280x720, a view of
            // 500x280 gets the middle one, while 1920x1080 is covered by none and gets HIGH. Among
            // fitting layers the lowest quality number wins.
            if (layer.width() >= width && layer.height() >= height && (best < 0 || int(layer.quality()) < best)) {
                best = int(layer.quality());
            }
        }
        return best >= 0 ? best : quality;
    }

    // Dynacast: the publisher of a layered track hears which of its qualities anyone receives (every one up to
    // the highest received), whenever that changes.
    void announceSubscribedQualities(const QString &ownerSid, const QString &trackSid)
    {
        // The owner may have left already, for example when dropPeer() reports the tracks its
        // participant used to receive.
        const auto owner = peerBySid(ownerSid);
        if (!owner) {
            return;
        }
        for (SfuTrack &track : owner->tracks) {
            // Tracks with a single layer are left out, as there is no quality to switch off.
            if (QString::fromStdString(track.info.sid()) != trackSid || !track.info.simulcast()) {
                continue;
            }
            // Stays at -1 when forwards exist but all are disabled; the update then switches off
            // all three qualities.
            int highest = -1;
            bool anyForward = false;
            for (const auto &peer : std::as_const(peers)) {
                for (const SfuForward &forward : std::as_const(peer->forwards)) {
                    if (forward.trackSid == trackSid) {
                        anyForward = true;
                        if (!forward.disabled) {
                            highest = std::max(highest, forward.wanted);
                        }
                    }
                }
            }
            // Without any forward nothing is sent, so the publisher keeps to what it heard last.
            // An unchanged maximum is not repeated either.
            if (!anyForward || highest == track.announcedQualities) {
                return;
            }
            track.announcedQualities = highest;
            wire::SignalResponse response;
            wire::SubscribedQualityUpdate *update = response.mutable_subscribed_quality_update();
            update->set_track_sid(trackSid.toStdString());
            // If the highest wish is MEDIUM, then LOW and MEDIUM are enabled and HIGH is not. The
            // lower ones stay on although nobody may receive them at the moment.
            for (int quality = wire::LOW; quality <= wire::HIGH; ++quality) {
                wire::SubscribedQuality *subscribed = update->add_subscribed_qualities();
                subscribed->set_quality(wire::VideoQuality(quality));
                subscribed->set_enabled(quality <= highest);
            }
            send(*owner, response);
            return;
        }
    }

    // A subscriber's wish for tracks it receives: a size or quality, or nothing at all.
    void applyTrackSettings(SfuPeer &peer, const wire::UpdateTrackSettings &settings)
    {
        for (const std::string &sid : settings.track_sids()) {
            const QString trackSid = QString::fromStdString(sid);
            for (SfuForward &forward : peer.forwards) {
                if (forward.trackSid != trackSid) {
                    continue;
                }
                const auto owner = peerBySid(forward.ownerSid);
                if (!owner) {
                    continue;
                }
                for (const SfuTrack &track : std::as_const(owner->tracks)) {
                    if (QString::fromStdString(track.info.sid()) != trackSid) {
                        continue;
                    }
                    forward.disabled = settings.disabled();
                    // A width takes precedence over the quality field, which is read only when the
                    // width is 0.
                    forward.wanted = settings.width() > 0 ? qualityForSize(track, settings.width(), settings.height())
                                                          : int(settings.quality());
                    chooseLayer(forward, track);
                }
                // Follows the change of the forward, because the announcement is worked out anew
                // from the wishes stored in all forwards.
                announceSubscribedQualities(forward.ownerSid, trackSid);
            }
        }
    }

    // The stream starts flowing to its subscriber, pictures with a key frame the subscriber can start from.
    static void openForward(const SfuForward &forward)
    {
        gboolean closed = FALSE;
        g_object_get(forward.gate, "drop", &closed, nullptr);
        // A gate opened in an earlier round stays as it is, so a renegotiation does not ask for
        // key frames on streams already running.
        if (!closed) {
            return;
        }
        // Opens before the key frame is requested; in the other order the closed valve could
        // swallow the very picture the subscriber has to start from.
        g_object_set(forward.gate, "drop", FALSE, nullptr);
        GstStructure *request = gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
        gst_element_send_event(forward.gate, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
    }

    // The media stops entering before the branch goes: nothing pushes into a source being taken down.
    static void dropForward(GstElement *pipeline, const SfuForward &forward)
    {
        // remove() returns only when no push is under way, so the bin can be stopped afterwards
        // without a streaming thread inside it.
        if (forward.media) {
            forward.media->remove(forward.source);
        }
        dropBin(pipeline, forward.bin);
    }

    // Runs offer and answer rounds until no request is left. The peer comes by value, so the
    // coroutine's own copy keeps it alive across the waits. Callers do not await it: it runs on by
    // itself after its first suspension.
    QCoro::Task<> negotiateSubscriber(std::shared_ptr<SfuPeer> peer)
    {
        if (!peer->subscriber) {
            co_return;
        }
        // Calls during a round are merged: three tracks added while an offer is open lead to one
        // further offer, not three.
        if (peer->negotiating) {
            peer->renegotiate = true;
            co_return;
        }
        peer->negotiating = true;
        // The server can be destroyed during a wait, and this struct with it. After each wait,
        // self is tested before any member is used.
        QPointer<LoopbackSfu> self(q);
        do {
            // Cleared before the offer is made, so a request that arrives at any point after it
            // still leads to another round.
            peer->renegotiate = false;
            QByteArray offer = co_await peer->subscriber->createOffer();
            // releaseMedia() clears the connection when the participant leaves, which may have
            // happened during the wait.
            if (!self || !peer->subscriber || offer.isEmpty()) {
                break;
            }
            // Subscribers find each stream's track by its stream id: "<participant sid>|<track sid>".
            QHash<QString, QString> ids;
            for (const SfuForward &forward : peer->forwards) {
                const QString stream = forward.ownerSid + QLatin1Char('|') + forward.trackSid;
                ids.insert(kit::sfu::midForSsrc(offer, forward.ssrc), stream + QLatin1Char(' ') + forward.trackSid);
            }
            offer = kit::sfu::withStreamIds(offer, ids);
            // Remembers which streams this offer really contains. A forward added while the offer
            // was being made is not in it, so its gate has to stay closed until the next round.
            QList<quint32> offered;
            for (const SfuForward &forward : peer->forwards) {
                if (!kit::sfu::midForSsrc(offer, forward.ssrc).isEmpty()) {
                    offered << forward.ssrc;
                }
            }
            wire::SignalResponse response;
            response.mutable_offer()->set_type("offer");
            response.mutable_offer()->set_sdp(offer.toStdString());
            // Reset before sending, so that an answer to the previous offer cannot count for this
            // one.
            peer->answered = false;
            send(*peer, response);
            // Ends, too, when the server goes while the client has not answered (the stand-in shutting down).
            while (self && !peer->answered) {
                // The signal fires for any participant's answer, so waking up proves nothing and
                // the loop tests this peer's own flag again. Each wake-up starts a new 15 seconds.
                if (!co_await kit::waitForSignal(q, &LoopbackSfu::subscriberAnswered, std::chrono::seconds(15))) {
                    break;
                }
            }
            // Without an answer the round ends with its new gates still closed; a later call can
            // start over.
            if (!self || !peer->answered) {
                break;
            }
            for (const SfuForward &forward : std::as_const(peer->forwards)) {
                if (forward.gate && offered.contains(forward.ssrc)) {
                    openForward(forward);
                }
            }
        } while (peer->renegotiate && peer->subscriber);
        // Also reached by each break above, otherwise the peer could never negotiate again.
        peer->negotiating = false;
    }

    // Streaming thread of the publisher's pipeline: a published stream arrives; it is decoded once and handed
    // on to the subscribers from there.
    static void onPublished(LoopbackSfu *q, std::weak_ptr<SfuPeer> weak, GstElement *pipeline, GstPad *pad,
        const QString &mid, const QByteArray &encoding)
    {
        // Being on a foreign thread, this only builds the chain and attaches a probe; recording
        // the media with the track is left to the server's thread.
        QString description;
        if (!kit::sfu::videoDecodeChain(encoding).isEmpty()) {
            description = kit::sfu::videoDecodeChain(encoding) + QStringLiteral(" ! ") + kFanOutVideo + kFanOutSink;
        } else if (encoding == "OPUS") {
            description
                = QStringLiteral("queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! ") + kFanOutAudio + kFanOutSink;
        } else {
            // An encoding that cannot be decoded still needs something to take its packets, as an
            // unlinked pad would end the stream with an error.
            description = QStringLiteral("fakesink sync=false async=false");
        }
        GstElement *bin = kit::sfu::linkReceiveChain(pipeline, pad, description);
        std::shared_ptr<SfuFanOut> media = fanOutOf(bin);
        std::shared_ptr<std::atomic<int>> ridExtension;
        if (const auto peer = weak.lock()) {
            ridExtension = peer->ridExtension;
        }
        // Stops for an undecodable stream, which has no fan-out, and for a participant that has
        // left meanwhile.
        if (!media || !ridExtension) {
            return;
        }
        // The first packet names the layer (its rid; none for a single stream); every packet is counted.
        struct Arrival
        {
            LoopbackSfu *q;
            std::weak_ptr<SfuPeer> peer;
            QString mid;
            GstElement *bin;
            std::shared_ptr<SfuFanOut> media;
            std::shared_ptr<std::atomic<int>> ridExtension;
            std::atomic<bool> named {false};
        };
        // Belongs to the probe, whose destroy function deletes it when the pad lets the probe go.
        auto *arrival = new Arrival {q, weak, mid, bin, media, ridExtension};
        // Packets may come singly or in lists, so both are watched; with buffers alone, listed
        // packets would go uncounted.
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            +[](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
                auto *arrival = static_cast<Arrival *>(data);
                GstBuffer *buffer = nullptr;
                guint count = 1;
                if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                    GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                    count = gst_buffer_list_length(list);
                    // One packet is enough to name the stream, while the count covers the whole
                    // list.
                    buffer = count > 0 ? gst_buffer_list_get(list, 0) : nullptr;
                } else {
                    buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                }
                if (!buffer) {
                    return GST_PAD_PROBE_OK;
                }
                arrival->media->packets += count;
                arrival->media->lastPacketMs = QDateTime::currentMSecsSinceEpoch();
                // The exchange lets exactly one packet go on to name the stream, and later ones
                // return here after being counted.
                if (arrival->named.exchange(true)) {
                    return GST_PAD_PROBE_OK;
                }
                // Read from the header extension whose number the client's offer gave. The offer
                // is read before it is accepted, so the number is known when media arrives.
                const QString rid = kit::sfu::rtpHeaderText(buffer, *arrival->ridExtension);
                GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
                if (gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
                    arrival->media->ssrc = gst_rtp_buffer_get_ssrc(&rtp);
                    gst_rtp_buffer_unmap(&rtp);
                }
                QPointer<LoopbackSfu> self(arrival->q);
                // Tracks and peers may only be changed on the server's own thread, so the finding
                // is queued there.
                QMetaObject::invokeMethod(
                    arrival->q,
                    [self, weak = arrival->peer, mid = arrival->mid, bin = arrival->bin, media = arrival->media, rid] {
                        // Time passes between queueing and running, so the server, the participant
                        // and its pipeline are all tested again.
                        const auto peer = weak.lock();
                        if (!self || !peer || !peer->pipeline) {
                            return;
                        }
                        peer->ownBins << bin;
                        media->rid = rid;
                        self->d->onTrackMedia(peer, peer->cidByMid.value(mid), rid, media);
                    },
                    Qt::QueuedConnection);
                return GST_PAD_PROBE_OK;
            },
            arrival, +[](gpointer data) { delete static_cast<Arrival *>(data); });
    }

    // Files an arrived stream under its track and quality and lets the other participants have it.
    // A cid that matches no track changes nothing.
    void onTrackMedia(const std::shared_ptr<SfuPeer> &peer, const QString &cid, const QString &rid,
        const std::shared_ptr<SfuFanOut> &media)
    {
        for (SfuTrack &track : peer->tracks) {
            if (track.cid != cid) {
                continue;
            }
            const int quality = sfuQualityOfRid(rid);
            // A second stream of a quality already present is ignored, so subscribers stay with
            // the fan-out they have.
            if (track.layers.contains(quality)) {
                return;
            }
            const bool first = track.layers.isEmpty();
            track.layers.insert(quality, media);
            const QString sid = QString::fromStdString(track.info.sid());
            for (const auto &other : peers) {
                if (other == peer) {
                    continue;
                }
                // Only the first layer creates forwards and needs a new offer. Later layers feed
                // the same forward, so the subscriber's connection stays as it is.
                if (first) {
                    addForward(*other, *peer, track);
                    negotiateSubscriber(other);
                    continue;
                }
                // A layer that came later may fit a subscriber better.
                for (SfuForward &forward : other->forwards) {
                    if (forward.trackSid == sid) {
                        chooseLayer(forward, track);
                    }
                }
            }
            // Comes after the forwards exist, since without one there would be no wish to
            // announce.
            announceSubscribedQualities(peer->sid, sid);
            return;
        }
    }

    void relay(const std::shared_ptr<SfuPeer> &from, const QByteArray &bytes)
    {
        wire::DataPacket packet;
        // Only user packets are passed on; other kinds and unreadable bytes are dropped without an
        // answer.
        if (!packet.ParseFromArray(bytes.constData(), int(bytes.size())) || !packet.has_user()) {
            return;
        }
        // The server, not the sender, says who sent it.
        packet.set_participant_identity(from->identity.toStdString());
        packet.mutable_user()->set_participant_identity(from->identity.toStdString());
        packet.mutable_user()->set_participant_sid(from->sid.toStdString());
        QStringList destinations;
        for (const std::string &identity : packet.destination_identities()) {
            destinations << QString::fromStdString(identity);
        }
        const std::string out = packet.SerializeAsString();
        for (const auto &peer : peers) {
            if (peer == from || !peer->toClient) {
                continue;
            }
            // An empty list of destinations means everybody but the sender.
            if (!destinations.isEmpty() && !destinations.contains(peer->identity)) {
                continue;
            }
            // The identity fields were rewritten first, so all receivers get the same bytes. Only
            // packets the channel accepted are counted.
            if (peer->toClient->send(QByteArray(out.data(), qsizetype(out.size())))) {
                ++relayed;
            }
        }
    }

    // The arguments come by value because they must outlive the first wait.
    QCoro::Task<> answerPublisher(std::shared_ptr<SfuPeer> peer, QByteArray offer)
    {
        *peer->ridExtension = kit::sfu::headerExtensionId(offer, kit::sfu::ridExtensionUri);
        const auto ids = kit::sfu::streamIdsByMid(offer);
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            const QStringList parts = it.value().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The text is a stream id and a track id with a space between: "s1 cam" under mid 0
            // records cam as the cid for mid 0. An entry without a track id is skipped.
            if (parts.size() >= 2) {
                peer->cidByMid.insert(it.key(), parts.at(1));
            }
        }
        QPointer<LoopbackSfu> self(q);
        const QByteArray answer = co_await peer->publisher->acceptOffer(offer);
        // The participant may have left while the answer was made, or the offer was refused;
        // neither gets a reply.
        if (!self || !peer->publisher || answer.isEmpty()) {
            co_return;
        }
        wire::SignalResponse response;
        response.mutable_answer()->set_type("answer");
        response.mutable_answer()->set_sdp(answer.toStdString());
        send(*peer, response);
    }

    // Handles one signalling message on the server's thread. An offer always concerns the
    // connection the client publishes on, an answer the one it subscribes with, as each side makes
    // the offers for what it sends. Unreadable messages are ignored.
    void onRequest(const std::shared_ptr<SfuPeer> &peer, const QByteArray &bytes)
    {
        wire::SignalRequest request;
        if (!request.ParseFromArray(bytes.constData(), int(bytes.size()))) {
            return;
        }
        switch (request.message_case()) {
        case wire::SignalRequest::kOffer:
            answerPublisher(peer, QByteArray::fromStdString(request.offer().sdp()));
            return;
        case wire::SignalRequest::kAnswer:
            if (peer->subscriber) {
                const std::weak_ptr<SfuPeer> weak = peer;
                QPointer<LoopbackSfu> self(q);
                // The lambda captures nothing and takes everything as parameters. It is a
                // temporary that is gone after the call, and captures would go with it, while
                // parameters are kept in the coroutine's frame.
                [](LoopbackSfu::Private *d, QPointer<LoopbackSfu> self, std::weak_ptr<SfuPeer> weak,
                    QByteArray answer) -> QCoro::Task<> {
                    const auto first = weak.lock();
                    if (!first) {
                        co_return;
                    }
                    const QString sid = first->sid;
                    co_await first->subscriber->acceptAnswer(answer);
                    if (const auto answeredPeer = weak.lock()) {
                        // Set before the signal, because the waiting negotiation tests this flag
                        // as soon as the signal wakes it.
                        answeredPeer->answered = true;
                    }
                    if (self) {
                        Q_EMIT d->q->subscriberAnswered(sid);
                    }
                }(this, self, weak, QByteArray::fromStdString(request.answer().sdp()));
            }
            return;
        case wire::SignalRequest::kTrickle: {
            int mline = 0;
            QByteArray candidate;
            // A candidate that cannot be parsed is dropped, and negotiation goes on with the
            // others.
            if (!kit::sfu::parseCandidateInit(QString::fromStdString(request.trickle().candidateinit()), &mline,
                    &candidate)) {
                return;
            }
            PeerConnection *target = request.trickle().target() == wire::SUBSCRIBER ? peer->subscriber : peer->publisher;
            if (target) {
                target->addRemoteCandidate(mline, candidate);
            }
            return;
        }
        case wire::SignalRequest::kAddTrack: {
            const wire::AddTrackRequest &add = request.add_track();
            // Only records and announces the track. Its sid comes from the server, while the cid
            // is kept to recognise the media that follows.
            SfuTrack track;
            track.cid = QString::fromStdString(add.cid());
            track.info.set_sid(newId("TR_").toStdString());
            track.info.set_type(add.type());
            track.info.set_name(add.name());
            track.info.set_muted(add.muted());
            track.info.set_width(add.width());
            track.info.set_height(add.height());
            track.info.set_source(add.source());
            track.info.set_mime_type(add.type() == wire::AUDIO ? "audio/opus" : "video/VP8");
            *track.info.mutable_layers() = add.layers();
            // One layer or none counts as a plain track, for which no subscribed qualities are
            // announced.
            track.info.set_simulcast(add.layers_size() > 1);
            peer->tracks << track;
            wire::SignalResponse response;
            response.mutable_track_published()->set_cid(add.cid());
            *response.mutable_track_published()->mutable_track() = track.info;
            // The publisher gets its own reply with the sid, because broadcastUpdate() leaves it
            // out.
            send(*peer, response);
            broadcastUpdate(*peer);
            return;
        }
        case wire::SignalRequest::kMute:
            for (SfuTrack &track : peer->tracks) {
                // Only the announced flag changes; the forwards stay open, so silencing the media
                // itself is up to the publisher.
                if (track.info.sid() == request.mute().sid()) {
                    track.info.set_muted(request.mute().muted());
                }
            }
            broadcastUpdate(*peer);
            return;
        case wire::SignalRequest::kTrackSetting:
            applyTrackSettings(*peer, request.track_setting());
            return;
        case wire::SignalRequest::kLeave:
            dropPeer(peer);
            return;
        // Clients ask in two forms, and each is answered in its own. This one returns the client's
        // timestamp along with the server's; both forms add to the same counter.
        case wire::SignalRequest::kPingReq: {
            wire::SignalResponse response;
            response.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
            response.mutable_pong_resp()->set_timestamp(QDateTime::currentMSecsSinceEpoch());
            send(*peer, response);
            ++pongs;
            return;
        }
        case wire::SignalRequest::kPing: {
            wire::SignalResponse response;
            response.set_pong(QDateTime::currentMSecsSinceEpoch());
            send(*peer, response);
            ++pongs;
            return;
        }
        default:
            return;
        }
    }

    // Takes the pointer by value: a caller may pass a reference to the entry in the list, and
    // removing that entry would otherwise destroy the peer halfway through.
    void dropPeer(std::shared_ptr<SfuPeer> peer)
    {
        // Makes a second call harmless, as when a client sends a leave request and something still
        // holds the peer.
        if (!peers.contains(peer)) {
            return;
        }
        peers.removeAll(peer);
        QList<std::pair<QString, QString>> received; // owner and track of what it received
        // Copied now because releaseMedia() empties the forwards, yet their publishers must be
        // told afterwards.
        for (const SfuForward &forward : std::as_const(peer->forwards)) {
            received.append({forward.ownerSid, forward.trackSid});
        }
        // Its tracks stop reaching the others, then its own pipeline goes as a whole.
        for (const auto &other : peers) {
            // Runs backwards, as takeAt() moves the later entries down and a forward loop would
            // skip one.
            for (qsizetype i = other->forwards.size() - 1; i >= 0; --i) {
                if (other->forwards[i].ownerSid == peer->sid) {
                    dropForward(other->pipeline, other->forwards.takeAt(i));
                }
            }
        }
        releaseMedia(*peer);
        if (peer->socket) {
            // Disconnected before closing, so that the close does not call back into this method
            // through the disconnected signal.
            peer->socket->disconnect(q);
            peer->socket->close();
            peer->socket->deleteLater();
        }
        broadcastUpdate(*peer, true);
        // Runs when the participant is no longer listed, so its wishes no longer count. If it
        // alone received HIGH, the publisher can now stop sending it.
        for (const auto &[owner, track] : std::as_const(received)) {
            announceSubscribedQualities(owner, track);
        }
        Q_EMIT q->participantLeft(peer->identity);
    }

    // Everything of the participant's media, in an order that never leaves a thread pushing into what goes.
    static void releaseMedia(SfuPeer &peer)
    {
        // Takes this participant's sources out of the others' fan-outs first, so their streaming
        // threads stop pushing into the pipeline about to go.
        for (const SfuForward &forward : std::as_const(peer.forwards)) {
            if (forward.media) {
                forward.media->remove(forward.source);
            }
        }
        peer.forwards.clear();
        for (SfuTrack &track : peer.tracks) {
            for (const auto &layer : std::as_const(track.layers)) {
                // Other participants' sources are released from this one's tracks; the fan-outs
                // may live a little longer, held by their sinks.
                layer->clear();
            }
            track.layers.clear();
        }
        if (peer.pipeline) {
            // Returns when the streaming threads have ended, which must be so before the
            // connections they use are deleted below.
            gst_element_set_state(peer.pipeline, GST_STATE_NULL);
            // Again, for a branch a streaming thread added while the first change was under way.
            gst_element_set_state(peer.pipeline, GST_STATE_NULL);
        }
        delete peer.publisher;
        peer.publisher = nullptr;
        delete peer.subscriber;
        peer.subscriber = nullptr;
        peer.toClient = nullptr;
        peer.ownBins.clear();
        if (peer.pipeline) {
            // Given up last, because both connections were built on this pipeline.
            gst_object_unref(peer.pipeline);
            peer.pipeline = nullptr;
        }
    }

    // Admits a client in a fixed order: token, replacement of an old session, connections and
    // handlers, join reply, then the media already there. An unknown token and media that cannot
    // start both close the socket the same way.
    void onConnection(QWebSocket *socket)
    {
        const QString token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("access_token"));
        if (!accounts.contains(token) || !ensureMedia()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid token"));
            socket->deleteLater();
            return;
        }
        const SfuAccount account = accounts.value(token);
        for (const auto &existing : std::as_const(peers)) {
            if (existing->identity == account.identity) {
                dropPeer(existing); // the same identity joining again replaces the old session
                // Must stop here, since dropPeer() has changed the list being walked.
                break;
            }
        }
        auto peer = std::make_shared<SfuPeer>();
        peer->sid = newId("PA_");
        peer->identity = account.identity;
        peer->name = account.name;
        peer->socket = socket;
        // From now on the socket belongs to the server object and no longer to the listener that
        // accepted it.
        socket->setParent(q);
        kit::sfu::IceConfig ice;
        ice.localAddresses = iceAddresses;
        ice.tcp = iceTcp;
        peer->pipeline = newParticipantPipeline();
        // One connection per direction: the publisher takes what the client sends, the subscriber
        // carries what the server sends. Both share the participant's pipeline.
        peer->publisher = new PeerConnection(peer->pipeline, ice);
        peer->subscriber = new PeerConnection(peer->pipeline, ice);
        // Handlers hold the peer weakly. They are stored in objects that the peer owns, so a
        // shared pointer would keep both alive for good.
        const std::weak_ptr<SfuPeer> weak = peer;
        QObject::connect(peer->publisher, &PeerConnection::localCandidate, q, [this, weak](int mline, const QString &c) {
            if (const auto p = weak.lock()) {
                sendTrickle(*p, wire::PUBLISHER, mline, c);
            }
        });
        QObject::connect(peer->subscriber, &PeerConnection::localCandidate, q, [this, weak](int mline, const QString &c) {
            if (const auto p = weak.lock()) {
                sendTrickle(*p, wire::SUBSCRIBER, mline, c);
            }
        });
        // The pipeline pointer is captured directly, as the handler runs on a streaming thread and
        // should not read it from the peer.
        peer->publisher->setReceiveHandler(
            [q = q, weak, pipeline = peer->pipeline](GstPad *pad, const QString &mid, const QByteArray &encoding) {
                onPublished(q, weak, pipeline, pad, mid, encoding);
            });
        QObject::connect(peer->publisher, &PeerConnection::dataChannelArrived, q, [this, weak](DataChannel *channel) {
            QObject::connect(channel, &DataChannel::received, q, [this, weak](const QByteArray &bytes) {
                if (const auto p = weak.lock()) {
                    relay(p, bytes);
                }
            });
        });
        // Both channels exist before the first offer, so that the offer describes them. Only the
        // first is kept, and relay() sends everything through it.
        peer->toClient = peer->subscriber->createDataChannel(QStringLiteral("_reliable"), true);
        peer->subscriber->createDataChannel(QStringLiteral("_lossy"), false);
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, q, [this, weak](const QByteArray &bytes) {
            if (const auto p = weak.lock()) {
                onRequest(p, bytes);
            }
        });
        QObject::connect(socket, &QWebSocket::disconnected, q, [this, weak] {
            if (const auto p = weak.lock()) {
                dropPeer(p);
            }
        });

        wire::SignalResponse response;
        wire::JoinResponse *join = response.mutable_join();
        join->mutable_room()->set_sid("RM_loopback");
        join->mutable_room()->set_name("loopback");
        *join->mutable_participant() = infoOf(*peer);
        // The newcomer is not in the list yet, so it does not appear among the others.
        for (const auto &other : std::as_const(peers)) {
            *join->add_other_participants() = infoOf(*other);
        }
        for (const LoopbackSfu::IceServer &server : std::as_const(iceServers)) {
            wire::ICEServer *added = join->add_ice_servers();
            for (const QString &url : server.urls) {
                added->add_urls(url.toStdString());
            }
            added->set_username(server.username.toStdString());
            added->set_credential(server.credential.toStdString());
        }
        join->set_server_version("loopback");
        join->set_ping_interval(pingInterval);
        join->set_ping_timeout(pingTimeout);
        join->set_subscriber_primary(false);
        // Sent before the peer is listed, so no broadcast can reach the client ahead of its join
        // reply.
        send(*peer, response);
        peers << peer;
        broadcastUpdate(*peer);
        for (const auto &other : std::as_const(peers)) {
            if (other == peer) {
                continue;
            }
            for (const SfuTrack &track : other->tracks) {
                // Tracks still waiting for their media are skipped inside; their forward is made
                // when the media arrives.
                addForward(*peer, *other, track);
            }
        }
        // The first offer also opens the server's data channels towards the client.
        negotiateSubscriber(peer);
        Q_EMIT q->participantJoined(peer->identity);
    }
};

LoopbackSfu::LoopbackSfu(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    connect(&d->server, &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QWebSocket *socket = d->server.nextPendingConnection()) {
            d->onConnection(socket);
        }
    });
}

// Reads the certificate and the key from the given folder, or from the default one if the name is
// empty. Missing files give false with the folder named in errorString().
bool LoopbackSfu::listenSecure(const QString &tlsDirectory)
{
    const QString directory = tlsDirectory.isEmpty() ? PlatformStandIn::defaultTlsDirectory() : tlsDirectory;
    // Taken as a fixed path, so characters with a wildcard meaning in the folder's name do no
    // harm.
    const auto certificates = QSslCertificate::fromPath(directory + QStringLiteral("/server.pem"), QSsl::Pem,
        QSslCertificate::PatternSyntax::FixedString);
    QFile keyFile(directory + QStringLiteral("/server.key"));
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        d->error = QStringLiteral("no test certificate in %1").arg(directory);
        return false;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    // The key is read as an elliptic-curve key, so a test certificate with an RSA key would not
    // work here.
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are known by their token, not a certificate
    d->secureServer = std::make_unique<QWebSocketServer>(QStringLiteral("loopback-sfu"), QWebSocketServer::SecureMode);
    d->secureServer->setSslConfiguration(tls);
    QWebSocketServer *secure = d->secureServer.get();
    connect(secure, &QWebSocketServer::newConnection, this, [this, secure] {
        while (QWebSocket *socket = secure->nextPendingConnection()) {
            d->onConnection(socket);
        }
    });
    // Port 0 lets the system pick a free port, so parallel tests do not collide; url() tells which
    // one it was.
    if (!secure->listen(QHostAddress::LocalHost, 0)) {
        d->error = secure->errorString();
        return false;
    }
    return d->ensureMedia();
}

QList<QSslCertificate> LoopbackSfu::caCertificates() const
{
    return QSslCertificate::fromPath(caFile(), QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

QString LoopbackSfu::caFile()
{
    // Always in the default folder, whatever folder listenSecure() was given.
    return PlatformStandIn::defaultTlsDirectory() + QStringLiteral("/ca.pem");
}

LoopbackSfu::~LoopbackSfu()
{
    // Listening ends first, so nobody joins while the participants are being taken down.
    d->server.close();
    if (d->secureServer) {
        d->secureServer->close();
    }
    for (const auto &peer : std::as_const(d->peers)) {
        if (peer->socket) {
            // Keeps a closing socket from calling dropPeer(), which would change the list walked
            // here and emit signals from a half-destroyed object.
            peer->socket->disconnect(this);
        }
    }
    // First no media crosses between participants any more, then each pipeline stops on its own.
    for (const auto &peer : std::as_const(d->peers)) {
        // Goes over all participants before any pipeline is stopped, so none is stopped while
        // another still pushes into it.
        for (const SfuForward &forward : std::as_const(peer->forwards)) {
            if (forward.media) {
                forward.media->remove(forward.source);
            }
        }
        peer->forwards.clear();
    }
    for (const auto &peer : std::as_const(d->peers)) {
        Private::releaseMedia(*peer);
    }
    d->peers.clear();
}

bool LoopbackSfu::listen()
{
    if (!d->server.listen(QHostAddress::LocalHost, 0)) {
        d->error = d->server.errorString();
        return false;
    }
    // A free port alone is not enough: the result is also false when the media libraries cannot
    // start.
    return d->ensureMedia();
}

QString LoopbackSfu::url() const
{
    // The secure listener wins when both are listening.
    if (d->secureServer && d->secureServer->isListening()) {
        return QStringLiteral("wss://127.0.0.1:%1").arg(d->secureServer->serverPort());
    }
    return QStringLiteral("ws://127.0.0.1:%1").arg(d->server.serverPort());
}

QString LoopbackSfu::errorString() const
{
    return d->error;
}

void LoopbackSfu::addAccount(const QString &token, const QString &identity, const QString &name)
{
    // A token added twice keeps the later entry. The account has to be there before the client
    // connects, as it is looked up only then.
    d->accounts.insert(token, {identity, name});
}

void LoopbackSfu::setIceAddresses(const QStringList &addresses)
{
    // Copied into a connection's settings when a client joins, so a change affects later joins
    // only; the same goes for TCP below.
    d->iceAddresses = addresses;
}

void LoopbackSfu::setIceTcp(bool enabled)
{
    d->iceTcp = enabled;
}

void LoopbackSfu::setIceServers(const QList<IceServer> &servers)
{
    // These are only passed to clients in the join reply; the server's own connections do not use
    // them.
    d->iceServers = servers;
}

void LoopbackSfu::setForwardVideoCodec(const QString &codec)
{
    // Read when a forward is made, so forwards already running keep their codec.
    d->videoCodec = codec;
}

QStringList LoopbackSfu::machineAddresses()
{
    QStringList out {QStringLiteral("127.0.0.1")};
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        // Link-local addresses need a scope a candidate cannot carry; loopback is listed once, first.
        if (address.isLoopback() || address.isLinkLocal() || address.isMulticast()) {
            continue;
        }
        out << address.toString();
    }
    // An address can be reported by more than one interface.
    out.removeDuplicates();
    return out;
}

void LoopbackSfu::setPingIntervals(int interval, int timeout)
{
    // Both values are only announced in the join reply. The server itself drops nobody for missing
    // pings.
    d->pingInterval = interval;
    d->pingTimeout = timeout;
}

// Adds a participant that lives inside the server with one tone and one moving picture. It has no
// socket and no connections, so it sends but receives nothing. If media cannot start, nobody is
// added.
void LoopbackSfu::addSyntheticParticipant(const QString &identity, const QString &name, int toneHz)
{
    if (!d->ensureMedia()) {
        return;
    }
    auto peer = std::make_shared<SfuPeer>();
    peer->pipeline = newParticipantPipeline();
    peer->sid = d->newId("PA_");
    peer->identity = identity;
    peer->name = name;
    const struct
    {
        wire::TrackType type;
        wire::TrackSource source;
        QString description;
    } sources[] = {
        {wire::AUDIO, wire::MICROPHONE,
            QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1 ! audioconvert ! audioresample ! ")
                    .arg(toneHz)
                + kFanOutAudio + kFanOutSink},
        {wire::VIDEO, wire::CAMERA,
            QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                           "video/x-raw,format=I420,width=320,height=240,framerate=15/1 ! ")
                + kFanOutSink},
    };
    for (const auto &source : sources) {
        GError *gerror = nullptr;
        // FALSE because the bin needs no outer pads: it runs from its test source to its own
        // appsink.
        GstElement *bin = gst_parse_bin_from_description(source.description.toUtf8().constData(), FALSE, &gerror);
        g_clear_error(&gerror);
        if (!bin) {
            continue;
        }
        // The callbacks are in place before the bin starts, so the first sample is not missed.
        const std::shared_ptr<SfuFanOut> media = fanOutOf(bin);
        gst_bin_add(GST_BIN(peer->pipeline), bin);
        gst_element_sync_state_with_parent(bin);
        peer->ownBins << bin;
        SfuTrack track;
        track.cid = d->newId("TC_");
        track.info.set_sid(d->newId("TR_").toStdString());
        track.info.set_type(source.type);
        track.info.set_source(source.source);
        track.info.set_name(source.type == wire::AUDIO ? "tone" : "picture");
        if (media) {
            // Filed at once under the only quality, as there are no packets whose rid could name
            // it.
            track.layers.insert(wire::HIGH, media);
        }
        peer->tracks << track;
    }
    d->peers << peer;
    d->broadcastUpdate(*peer);
    for (const auto &other : std::as_const(d->peers)) {
        if (other == peer) {
            continue;
        }
        for (const SfuTrack &track : peer->tracks) {
            d->addForward(*other, *peer, track);
        }
        // Called once after both tracks were added, so a single offer covers them.
        d->negotiateSubscriber(other);
    }
}

void LoopbackSfu::removeParticipant(const QString &identity)
{
    for (const auto &peer : std::as_const(d->peers)) {
        if (peer->identity == identity) {
            wire::SignalResponse response;
            response.mutable_leave()->set_can_reconnect(false);
            Private::send(*peer, response);
            if (peer->socket) {
                // Pushes the leave message out before dropPeer() closes the socket.
                peer->socket->flush();
            }
            d->dropPeer(peer);
            // The list has changed under the loop, so it must not go on.
            return;
        }
    }
}

QStringList LoopbackSfu::participantIdentities() const
{
    QStringList out;
    for (const auto &peer : d->peers) {
        out << peer->identity;
    }
    return out;
}

QList<std::pair<QString, QString>> LoopbackSfu::participantNames() const
{
    QList<std::pair<QString, QString>> out;
    for (const auto &peer : d->peers) {
        out.append({peer->identity, peer->name});
    }
    return out;
}

QList<LoopbackSfu::PublishedLayer> LoopbackSfu::publishedLayers(const QString &identity) const
{
    QList<PublishedLayer> out;
    // The same wall clock the packet probe stamps arrivals with, in milliseconds since the epoch.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto &peer : d->peers) {
        if (peer->identity != identity) {
            continue;
        }
        for (const SfuTrack &track : peer->tracks) {
            // Microphones and other video sources are left out.
            if (track.info.source() != wire::CAMERA) {
                continue;
            }
            // Highest first.
            const QList<std::shared_ptr<SfuFanOut>> layers = track.layers.values();
            for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
                const SfuFanOut &layer = **it;
                // The last field tells whether a packet came within the last 600 ms: 200 ms ago
                // gives true, 700 ms false. A synthetic participant has no packet probe, so its
                // time stays 0 and the result is false.
                out.append({layer.rid, layer.ssrc, QSize(layer.width, layer.height), layer.packets,
                    now - layer.lastPacketMs < 600});
            }
        }
    }
    return out;
}

int LoopbackSfu::relayedPackets() const
{
    return d->relayed;
}

int LoopbackSfu::pingsAnswered() const
{
    // Covers both ping forms.
    return d->pongs;
}

} // namespace tervanis::testsupport
