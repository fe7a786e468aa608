// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "kit/sfu/sfu_room.h"

#include "kit/async/fire_and_forget.h"
#include "kit/async/signal_wait.h"
#include "kit/net/tls_trust.h"
#include "kit/sfu/peer_connection.h"
#include "kit/sfu/sfu_media.h"
#include "kit/sfu/sfu_signal.pb.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace kit::sfu {

namespace {

// Below-warning output is off by default: the debug lines further down, which print whole offers,
// answers and candidates, appear once the logging rules enable debug for "kit.sfu".
Q_LOGGING_CATEGORY(lcSfu, "kit.sfu", QtWarningMsg)

constexpr int micPayloadType = 111;
// Camera and screen go out over the one publisher connection together with the microphone, so the
// three payload types must differ. 96, 97 and 111 lie in RTP's dynamic range, 96 to 127, where the
// caps and the SDP give a number its codec.
constexpr int cameraPayloadType = 96;
constexpr int screenPayloadType = 97;

// Counts for the whole process, because webrtcdsp looks its probe up by name across pipelines: two
// rooms with the same probe name would be mixed up. Atomic because ensurePlayback() runs on
// streaming threads and on the UI thread, and its lock covers one room. The first room to play
// gets "sfu-echo-1".
std::atomic<int> echoProbeCounter {0};

// A source this code has no name for becomes `unknown` instead of being dropped, so the
// publication still shows up with its sid and kind.
TrackSource sourceFromWire(wire::TrackSource source)
{
    switch (source) {
    case wire::CAMERA:
        return TrackSource::camera;
    case wire::MICROPHONE:
        return TrackSource::microphone;
    case wire::SCREEN_SHARE:
        return TrackSource::screenShare;
    case wire::SCREEN_SHARE_AUDIO:
        return TrackSource::screenShareAudio;
    default:
        return TrackSource::unknown;
    }
}

// The way back from sourceFromWire(), used when a track is announced. A source without a case goes
// out as UNKNOWN, so a new TrackSource needs a case in both functions.
wire::TrackSource sourceToWire(TrackSource source)
{
    switch (source) {
    case TrackSource::camera:
        return wire::CAMERA;
    case TrackSource::microphone:
        return wire::MICROPHONE;
    case TrackSource::screenShare:
        return wire::SCREEN_SHARE;
    case TrackSource::screenShareAudio:
        return wire::SCREEN_SHARE_AUDIO;
    default:
        return wire::UNKNOWN;
    }
}

// Protobuf keeps text as UTF-8 in std::string, and fromStdString() decodes it as UTF-8, so names
// outside ASCII come through intact.
QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// Texts that may reach the screen or a log: the join token (and any query carrying it) never does.
QString withoutSecrets(QString text, const QString &token)
{
    // An empty token has to be skipped: QString::replace() with an empty search text would put the
    // ellipsis around every character of the message.
    if (!token.isEmpty()) {
        text.replace(token, QStringLiteral("…"));
    }
    // The second pass also catches a token in percent-encoded form, which the plain replacement
    // above does not match. The value ends at the next "&" or blank:
    // "…?access_token=abc&protocol=9" becomes "…?access_token=…&protocol=9". Static, so that the
    // pattern is compiled once.
    static const QRegularExpression query(QStringLiteral("access_token=[^&\\s]*"));
    text.replace(query, QStringLiteral("access_token=…"));
    return text;
}

// Every server of the join answer: the first STUN server (webrtcbin takes one) and every TURN relay, over UDP,
// TCP and TLS alike, so that a network that blocks one still has another way to the media server.
IceConfig iceConfigOf(const wire::JoinResponse &join, const QStringList &localAddresses)
{
    IceConfig config;
    config.localAddresses = localAddresses;
    for (const wire::ICEServer &server : join.ice_servers()) {
        for (const std::string &url : server.urls()) {
            // One user name and credential belong to a whole server entry and are put into each of
            // its URLs. iceServerUri() returns an empty text for a URL it cannot turn into a URI,
            // and such a URL is left out below.
            const QString uri = iceServerUri(fromStd(url), fromStd(server.username()), fromStd(server.credential()));
            if (uri.startsWith(QLatin1String("stun://"))) {
                // With the URLs "stun:a", "stun:b" and "turn:c" in that order, `a` becomes the
                // STUN server, `b` is passed over and `c` joins the relays.
                if (config.stunServer.isEmpty()) {
                    config.stunServer = uri;
                }
            } else if (!uri.isEmpty()) {
                config.turnServers << uri;
            }
        }
    }
    return config;
}

// One source being published. The GStreamer pointers are borrowed: the pipeline owns `capture` and
// `bin`, and the bin owns `valve`. They therefore hold just as long as the pipeline does, and
// stopMedia() clears the list together with it. At most one entry exists per source, since
// setSourceEnabled() reuses the one it finds.
struct LocalTrack
{
    // A random id made here. The server repeats it in its answer to the add-track request, which
    // is how that answer finds its track, and it is the second part of the track's msid in the
    // offer.
    QString cid;
    // Its sid stays empty until the server has accepted the track; refreshLocal() leaves such a
    // track out of what the room shows.
    TrackPublication publication;
    GstElement *capture = nullptr; // the device's chain, replaced on a switch; none while turned off
    QString device; // what the capture was made for; empty: the default device
    GstElement *bin = nullptr; // encoder (and the picture shown to the user) to the connection
    // The element "gate" inside `bin`. While its "drop" is true no media leaves; it starts that
    // way and later follows the muted state.
    GstElement *valve = nullptr;
    // Empty until an offer has been made that contains the track; negotiatePublisher() looks it up
    // again in each offer.
    QString mid;
    // For a simulcast camera this is the SSRC of the first layer. The layers announce no SSRC in
    // the offer, so the mid is then found by the simulcast lines instead.
    quint32 ssrc = 0;
    GObject *transceiver = nullptr;
    // Simulcast: the layers sent (none for a single stream) and the header extensions that carry the mid.
    QList<SimulcastLayer> layers;
    QList<GObject *> midExtensions; // owned by the layers' payloaders
};

// What the room last asked the server for about one received video track.
struct TrackWish
{
    // Follows from the size: sendTrackWishes() sets it when the drawn size is empty.
    bool disabled = false;
    QSize size;
    // Compares both fields. sendTrackWishes() relies on it to leave out a request equal to the
    // last one sent for the track.
    bool operator==(const TrackWish &) const = default;
};

// A remote participant under its server sid. The server's updates are matched by that sid, and it
// is not part of the Participant handed to callers.
struct RemoteEntry
{
    QString sid;
    Participant participant;
};

// What the appsink of one received video stream writes to.
struct FrameTarget
{
    // Shared, so that the streaming thread has a live object to write to even after the room has
    // dropped the track. The appsink's destroy callback deletes the FrameTarget and with it this
    // reference.
    std::shared_ptr<VideoTrack> track;
};

// Runs on a GStreamer streaming thread, for received video and for the local preview alike. It
// returns GST_FLOW_OK for a frame it cannot use as well, because an error would stop the stream
// over a single bad picture.
GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data)
{
    // The caller owns the sample and has to release it. Null means that the appsink is stopping or
    // at the end of its stream.
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        return GST_FLOW_OK;
    }
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    int width = 0;
    int height = 0;
    if (caps) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
    }
    GstMapInfo map;
    // Mapping comes last in the condition, so the block is entered with a mapped buffer or not at
    // all and the one unmap inside it matches.
    if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The row length is derived from the buffer size, since rows may be padded. A 640x480 BGRx
        // frame has 1228800 bytes, and 1228800 / 480 gives 2560, exactly 640 * 4. A result below
        // width * 4 means that the buffer cannot hold the picture, and the frame is skipped.
        const int stride = int(map.size / gsize(height));
        if (stride >= width * 4) {
            // BGRx in memory is QImage's RGB32 on little-endian machines.
            const QImage frame(map.data, width, height, stride, QImage::Format_RGB32);
            // The QImage above merely points into the mapped buffer, which is unmapped right after
            // this. The deep copy is what the track may keep and another thread may read.
            static_cast<FrameTarget *>(data)->track->setFrame(frame.copy());
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A device id as the sources take it: nothing for the system's default.
QString sfuDeviceProperty(const QString &device)
{
    if (device.isEmpty() || device == systemDefaultDevice()) {
        return {};
    }
    // The text goes into a pipeline description, where a quote inside the id would end the value
    // early; quotes are therefore removed. The leading blank lets callers append it directly:
    // "pulsesink" becomes `pulsesink device="abc"`.
    return QStringLiteral(" device=\"%1\"").arg(QString(device).remove(QLatin1Char('"')));
}

// Whether a camera device of that id (a device node; empty or the default: any) is on this machine.
bool sfuCameraPresent(const QString &device)
{
    if (device.isEmpty() || device == systemDefaultDevice()) {
        // Device nodes are neither regular files nor directories, so QDir lists them only with the
        // System filter. A node that exists can still fail to open; this check merely tells "no
        // camera" from "camera fails".
        return !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::AllEntries | QDir::System).isEmpty();
    }
    return QFileInfo::exists(device);
}

// A switch nobody waits for: a failure has been told to the log.
QCoro::Task<> sfuOutputSwitchUnawaited(QCoro::Task<bool> switching)
{
    // The task is taken by value and so lives in this coroutine's frame until the switch has
    // finished.
    co_await std::move(switching);
}

// Whether an output opens: a few milliseconds of silence are played through it on a pipeline of its own, on a
// thread of its own. An output that does not open (a sink the sound server does not have, no sound server) fails
// here; in the room its failure would stop everything received, pictures included.
// (A plain function: its future is awaited from a named local, never as a temporary of the awaiting expression.)
QFuture<bool> sfuOutputOpens(const QString &description)
{
    // Shared between this function and the thread. It is marked started and its future is taken
    // before the thread runs, so the caller holds a valid future however fast the result comes.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> done = promise->future();
    // Four buffers of 480 samples are 1920 samples, 40 ms at 48 kHz. The number has to be finite:
    // the end of the stream is what tells that the sound went through.
    const QByteArray launch
        = (QStringLiteral("audiotestsrc wave=silence num-buffers=4 samplesperbuffer=480 ! audioconvert ! "
                          "audioresample ! ")
            + description)
              .toUtf8();
    // Detached, so neither the UI thread nor a room being destroyed waits for a slow sound server.
    // It works on copies of the description and the promise and touches nothing of the room.
    std::thread([launch, promise] {
        bool opens = false;
        GError *error = nullptr;
        GstElement *probe = gst_parse_launch(launch.constData(), &error);
        // gst_parse_launch() can return an element and an error together, for a description it
        // understood in part. That counts as an output that does not open; the element is still
        // released below.
        if (probe && !error) {
            GstBus *bus = gst_element_get_bus(probe);
            if (gst_element_set_state(probe, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
                // Starting a sink may complete later, so a state change that did not fail proves
                // nothing yet. Within five seconds the end of the stream means success; an error,
                // or no message at all, means failure.
                GstMessage *message = gst_bus_timed_pop_filtered(
                    bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
                opens = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
                if (message) {
                    gst_message_unref(message);
                }
            }
            // An element has to be back in the NULL state before its last reference goes, or its
            // resources are not released properly.
            gst_element_set_state(probe, GST_STATE_NULL);
            gst_object_unref(bus);
        }
        g_clear_error(&error);
        if (probe) {
            gst_object_unref(probe);
        }
        promise->addResult(opens);
        promise->finish();
    }).detach();
    return done;
}

} // namespace

// The room's state and its signalling. connect() opens the socket, onMessage() handles the join
// answer and starts the media, and from then on the publisher connection carries our tracks and
// the subscriber connection the others'. Socket messages, timers and coroutines run on the room's
// thread. GStreamer calls onIncoming() and the output swap on threads of its own, so onIncoming()
// reads `pipeline` under `playbackLock` and posts its results back.
struct SfuRoom::Private
{
    // Moves forward only: connect() demands `idle`, and nothing leaves `closed`, so a room serves
    // one session. Coroutines compare the phase after each wait that the end of the room may have
    // cut short.
    enum class Phase { idle, connecting, connected, closed };

    SfuRoom *q = nullptr;
    RoomOptions options;
    SfuMediaSettings settings;
    Phase phase = Phase::idle;
    // Kept so that it can be cut out of the socket's error texts, which may contain the whole
    // request URL.
    QString token;
    // The last token the server sent to replace the first. It outlives the session, so a caller
    // can read it after the room has closed.
    QString refreshedToken;
    QWebSocket *socket = nullptr;
    QString closeReason;

    // Kept whole after joining: startMedia() takes the ICE servers from it and startPings() the
    // intervals.
    wire::JoinResponse join;
    Participant local;
    // Tells our own entry apart in the server's participant updates, and is the first part of the
    // msid of each track we offer.
    QString localSid;
    QList<LocalTrack> localTracks;
    QList<RemoteEntry> remote;

    GstElement *pipeline = nullptr;
    // Both connections are children of the room, made by startMedia() and deleted by stopMedia().
    // They are null before the join answer and after the end, which is why the message handlers
    // test them.
    PeerConnection *publisher = nullptr;
    PeerConnection *subscriber = nullptr;
    DataChannel *reliable = nullptr;
    DataChannel *lossy = nullptr;
    QList<QPointer<DataChannel>> incomingChannels;
    // One publisher offer may be on its way at a time. A request that comes meanwhile sets
    // `renegotiate`, and the running negotiation goes round once more.
    bool negotiating = false;
    bool renegotiate = false;

    // Subscriber streams: mid -> track sid (from the server's offers), mid -> video (once media arrives).
    QHash<QString, QString> trackSidByMid;
    QHash<QString, std::shared_ptr<VideoTrack>> videoByMid;
    // Holds the mids of audio and of undecodable streams too, so a publication can count as
    // subscribed without having a picture.
    QSet<QString> receivingMids;
    // Adaptive stream: received tracks whose drawn size changed, sent together shortly after; track sid -> the
    // last wish sent.
    QSet<QString> resizedMids;
    QTimer wishTimer;
    QHash<QString, TrackWish> wishes;

    // Played audio: every received stream mixes into one output; the echo canceller listens to it there.
    QMutex playbackLock;
    int outputRequests = 0; // UI thread: the newest output asked for is the one that plays
    // The room holds a reference of its own here, released by stopMedia(). Callers of
    // ensurePlayback() get an additional one.
    GstElement *mixer = nullptr;
    GstElement *playback = nullptr; // owned by the pipeline
    // Empty until playback has been made. setMicrophoneEnabled() builds it into the capture chain,
    // and without a name the microphone runs with echo cancelling off.
    QString echoProbeName;

    QTimer pingTimer;
    QTimer pongDeadline;
    // A connection must come up within its time once it has been negotiated; a failed one ends the media for good.
    QTimer mediaPathDeadline;
    // These two hold GstWebRTCPeerConnectionState values; 0 is the state of a new connection.
    int publisherState = 0;
    int subscriberState = 0;
    bool publisherNegotiated = false;
    bool subscriberNegotiated = false;
    // Stays set once the media has failed, even if a connection state changes later.
    bool mediaUnreachable = false;

    bool waitingForMedia() const
    {
        // A connection that was not negotiated is not waited for. With the publisher connected and
        // no offer from the server yet, the result is false; as soon as that offer has been
        // answered, it is true until the subscriber connects.
        return (publisherNegotiated && publisherState != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
            || (subscriberNegotiated && subscriberState != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED);
    }

    void onNegotiated(bool isPublisher)
    {
        (isPublisher ? publisherNegotiated : subscriberNegotiated) = true;
        // A deadline already running is left alone, so repeated negotiations cannot push it back.
        // A negotiation on connections that are already up starts none.
        if (waitingForMedia() && !mediaPathDeadline.isActive()) {
            mediaPathDeadline.start();
        }
    }

    void onConnectionState(bool isPublisher, int state)
    {
        qCDebug(lcSfu) << local.identity << (isPublisher ? "publisher" : "subscriber") << "connection" << state;
        (isPublisher ? publisherState : subscriberState) = state;
        // A failed connection is reported at once, without waiting for the deadline. The deadline
        // itself is stopped only when no negotiated connection is still coming up: one connection
        // succeeding does not excuse the other.
        if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) {
            markMediaUnreachable();
        } else if (!waitingForMedia()) {
            mediaPathDeadline.stop();
        }
    }

    void markMediaUnreachable()
    {
        mediaPathDeadline.stop();
        // Reported once, and not while the room is closing, when connections go down as a matter
        // of course.
        if (mediaUnreachable || phase != Phase::connected) {
            return;
        }
        qCWarning(lcSfu) << "no media path to the server (publisher" << publisherState << ", subscriber"
                         << subscriberState << ")";
        mediaUnreachable = true;
        Q_EMIT q->changed();
    }

    void send(const wire::SignalRequest &request)
    {
        // Without an open socket the request is dropped silently. Operations that need an answer
        // notice it through their own timeout or the changed phase.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        const std::string bytes = request.SerializeAsString();
        // The size is passed along because the serialized bytes may contain zeros, which would end
        // a plain C string.
        socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }

    void sendTrickle(wire::SignalTarget target, int mline, const QString &candidate)
    {
        qCDebug(lcSfu) << local.identity << "local candidate for" << target << mline << candidate;
        wire::SignalRequest request;
        request.mutable_trickle()->set_candidateinit(candidateInitJson(mline, candidate).toStdString());
        // Both connections share one socket, so the candidate has to say which of them it belongs
        // to.
        request.mutable_trickle()->set_target(target);
        send(request);
    }

    // Builds the participant afresh from the server's message, so a publication the message no
    // longer lists disappears. What the server does not know, whether media has arrived and the
    // track object showing it, is carried over from `before` by sid. The result is complete before
    // the caller assigns it, so `before` may point at the very entry being replaced.
    Participant participantFromWire(const wire::ParticipantInfo &info, const Participant *before) const
    {
        Participant out;
        out.identity = fromStd(info.identity());
        out.name = fromStd(info.name());
        for (const wire::TrackInfo &track : info.tracks()) {
            TrackPublication publication;
            publication.sid = fromStd(track.sid());
            publication.name = fromStd(track.name());
            publication.kind = track.type() == wire::AUDIO ? TrackKind::audio : TrackKind::video;
            publication.source = sourceFromWire(track.source());
            publication.muted = track.muted();
            if (before) {
                for (const TrackPublication &old : before->trackPublications) {
                    if (old.sid == publication.sid) {
                        publication.subscribed = old.subscribed;
                        publication.track = old.track;
                    }
                }
            }
            out.trackPublications << publication;
        }
        return out;
    }

    // Marks publications whose media has arrived on the subscriber connection.
    void attachStreams()
    {
        // The offer with the track sids, the participant update with the publications and the
        // media itself come in no fixed order. This runs after each of the three and links
        // whatever is complete by then; repeating it changes nothing already linked.
        for (RemoteEntry &entry : remote) {
            for (TrackPublication &publication : entry.participant.trackPublications) {
                // A reverse lookup, from sid to mid. It is empty when no offer has named that
                // track yet.
                const QString mid = trackSidByMid.key(publication.sid);
                if (mid.isEmpty() || !receivingMids.contains(mid)) {
                    continue;
                }
                publication.subscribed = true;
                if (publication.kind == TrackKind::video) {
                    // Null for a stream this machine could not decode: the publication is then
                    // subscribed, but has no track to draw.
                    publication.track = videoByMid.value(mid);
                }
            }
        }
    }

    void upsertRemote(const wire::ParticipantInfo &info)
    {
        const QString sid = fromStd(info.sid());
        // The server's updates include ourselves. Just the name is taken from them, since our
        // publications are kept in `localTracks`, with their mute state and preview.
        if (sid == localSid) {
            local.name = fromStd(info.name());
            return;
        }
        for (qsizetype i = 0; i < remote.size(); ++i) {
            if (remote[i].sid != sid) {
                continue;
            }
            if (info.state() == wire::ParticipantInfo::DISCONNECTED) {
                remote.removeAt(i);
            } else {
                remote[i].participant = participantFromWire(info, &remote[i].participant);
            }
            return;
        }
        // The notice that an unknown participant has left must not create an entry.
        if (info.state() != wire::ParticipantInfo::DISCONNECTED) {
            remote.append({sid, participantFromWire(info, nullptr)});
        }
    }

    void refreshLocal()
    {
        // `local` holds copies of the publications. A change in `localTracks` shows to callers
        // once this has run, so it comes before the changed() signal.
        local.trackPublications.clear();
        for (const LocalTrack &track : localTracks) {
            if (!track.publication.sid.isEmpty()) {
                local.trackPublications << track.publication;
            }
        }
    }

    // The sink that plays the room: the chosen description, or the sound server on the chosen output.
    QString outputDescription() const { return outputDescription(settings.outputDevice); }
    QString outputDescription(const QString &device) const
    {
        // A configured output description takes precedence over any device, so choosing a device
        // has no audible effect then.
        if (!settings.audioOutput.isEmpty()) {
            return settings.audioOutput;
        }
        return QStringLiteral("pulsesink") + sfuDeviceProperty(device);
    }

    // A bin (one sink pad) for the output, named so that a later switch finds it; null when it does not parse.
    static GstElement *makeOutput(const QString &description)
    {
        GError *error = nullptr;
        // TRUE puts a ghost pad on the bin for the unlinked end of the chain; that is the "sink"
        // pad startOutput() asks for. The bin is returned with a floating reference, which the
        // pipeline or the caller has to take.
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (!bin) {
            qCWarning(lcSfu) << "audio output:" << (error ? error->message : "unknown");
        }
        g_clear_error(&error);
        if (bin) {
            // The silent replacement is made here as well and gets the same name, so swapOutput()
            // finds whichever output is in place.
            gst_object_set_name(GST_OBJECT(bin), "sfu-output");
            keepPipelineRunning(bin);
        }
        return bin;
    }

    // Playback of received audio and the far end the echo canceller needs; made once, on first use. The output
    // is a bin of its own after the echo probe, so that it can be replaced while the room plays. Returns the mixer
    // with a reference the caller owns.
    GstElement *ensurePlayback()
    {
        // Two audio streams can arrive on different threads at once. Under the lock the first
        // builds the playback and the second gets the same mixer. After stopMedia() the pipeline
        // is null, and nothing is built any more.
        QMutexLocker locker(&playbackLock);
        if (mixer || !pipeline) {
            return mixer ? GST_ELEMENT(gst_object_ref(mixer)) : nullptr;
        }
        echoProbeName = QStringLiteral("sfu-echo-%1").arg(++echoProbeCounter);
        // The mixer starts at the time of its first buffer instead of zero; audio that begins
        // minutes into a meeting would otherwise be preceded by that much silence. The format
        // before the probe, S16LE at 48000 Hz, is the one the microphone chain gives to webrtcdsp.
        const QString description = QStringLiteral("audiomixer name=mix start-time-selection=first ! audioconvert ! "
                                                   "audioresample ! audio/x-raw,format=S16LE,rate=48000 ! "
                                                   "webrtcechoprobe name=%1 ! audioconvert ! audioresample")
                                        .arg(echoProbeName);
        GError *error = nullptr;
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (!bin) {
            qCWarning(lcSfu) << "audio playback:" << (error ? error->message : "unknown");
            g_clear_error(&error);
            return nullptr;
        }
        g_clear_error(&error);
        GstElement *output = makeOutput(outputDescription());
        if (!output) {
            // The bin still has its floating reference. Taking that one first makes the following
            // unref the one that destroys it.
            gst_object_unref(gst_object_ref_sink(bin));
            return nullptr;
        }
        // Both go into the pipeline before they are linked, because pads can be linked only
        // between elements under a common parent. The output is started before the mixer bin, so
        // the first sound finds a running sink.
        gst_bin_add_many(GST_BIN(pipeline), bin, output, nullptr);
        GstPad *playbackSrc = gst_element_get_static_pad(bin, "src");
        startOutput(pipeline, playbackSrc, output);
        gst_object_unref(playbackSrc);
        gst_element_sync_state_with_parent(bin);
        playback = bin;
        mixer = gst_bin_get_by_name(GST_BIN(bin), "mix");
        // The lookup above returned a reference that the room keeps in `mixer`; this adds the one
        // the caller owns.
        return mixer ? GST_ELEMENT(gst_object_ref(mixer)) : nullptr;
    }

    // What a pending output switch carries to the moment the playback's source pad is idle.
    struct OutputSwitch
    {
        GstElement *pipeline;
        // An owned reference until swapOutput() takes it. Null afterwards, which tells a second
        // call and the cleanup that nothing is left to do.
        GstElement *next;
    };

    // Any thread, with nothing flowing through `pad`: the old output goes, the new one takes its place.
    static GstPadProbeReturn swapOutput(GstPad *pad, GstPadProbeInfo *, gpointer data)
    {
        auto *change = static_cast<OutputSwitch *>(data);
        if (!change->next) {
            return GST_PAD_PROBE_REMOVE; // done once already
        }
        GstElement *old = gst_bin_get_by_name(GST_BIN(change->pipeline), "sfu-output");
        if (old) {
            // The locked state keeps the pipeline from starting the old output again while it is
            // being shut down. It goes to NULL before it is removed, which closes the device, and
            // the removal unlinks its pad, so `pad` is free for the new output.
            gst_element_set_locked_state(old, TRUE);
            gst_element_set_state(old, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(change->pipeline), old);
            gst_object_unref(old);
        }
        // Cleared here so that the probe's cleanup does not release the reference a second time.
        GstElement *next = std::exchange(change->next, nullptr);
        gst_bin_add(GST_BIN(change->pipeline), next);
        startOutput(change->pipeline, pad, next);
        gst_object_unref(next); // the pipeline keeps it
        return GST_PAD_PROBE_REMOVE;
    }

    // Links `output` (already in the pipeline) after `from` and starts it. An output that cannot be opened (no
    // sound server, a device gone) is replaced by a silent one: its failure would otherwise stop the whole
    // incoming connection, pictures included.
    static void startOutput(GstElement *pipeline, GstPad *from, GstElement *output)
    {
        const auto link = [from](GstElement *element) {
            GstPad *sink = gst_element_get_static_pad(element, "sink");
            const bool linked = sink && gst_pad_link(from, sink) == GST_PAD_LINK_OK;
            if (sink) {
                gst_object_unref(sink);
            }
            return linked;
        };
        if (!link(output)) {
            qCWarning(lcSfu) << "audio output: cannot be linked";
        }
        // False means that the output could not follow the pipeline to its state, typically
        // because the device did not open. The silent sink below then takes its place on the same
        // pad, which the removal has freed.
        if (gst_element_sync_state_with_parent(output)) {
            return;
        }
        qCWarning(lcSfu) << "audio output cannot be opened: received sound is dropped";
        gst_element_set_locked_state(output, TRUE);
        gst_element_set_state(output, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), output);
        // With sync and async off it takes buffers as they come and asks for no preroll, so the
        // running pipeline does not wait for it.
        GstElement *silent = makeOutput(QStringLiteral("fakesink sync=false async=false"));
        if (!silent) {
            return;
        }
        gst_bin_add(GST_BIN(pipeline), silent);
        link(silent);
        gst_element_sync_state_with_parent(silent);
    }

    // Received audio moves to another output; the next playback starts there if none plays yet.
    void switchOutput(const QString &deviceId)
    {
        QMutexLocker locker(&playbackLock);
        // Stored even when nothing plays: ensurePlayback() reads it when the first audio arrives.
        settings.outputDevice = deviceId;
        if (!playback || !pipeline) {
            return;
        }
        GstElement *next = makeOutput(outputDescription());
        if (!next) {
            return; // the old output keeps playing
        }
        // Takes the floating reference, because the new output belongs to no bin until the pad is
        // idle.
        gst_object_ref_sink(next);
        GstPad *src = gst_element_get_static_pad(playback, "src");
        // The probe runs here and now if the pad is idle, otherwise on the streaming thread after
        // the current buffer. In the first case `playbackLock` is still held, so swapOutput() must
        // not lock it: the mutex is not recursive and the thread would block itself.
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_IDLE, swapOutput, new OutputSwitch {pipeline, next},
            [](gpointer data) {
                auto *change = static_cast<OutputSwitch *>(data);
                if (change->next) {
                    gst_object_unref(change->next); // the pipeline stopped before the switch
                }
                delete change;
            });
        gst_object_unref(src);
    }

    // Streaming thread: one incoming stream of the subscriber connection.
    void onIncoming(GstPad *pad, const QString &mid, const QByteArray &encoding)
    {
        qCDebug(lcSfu) << "incoming stream" << mid << encoding;
        // A stream can arrive while the room is being left on the UI thread: it works on references of its own.
        GstElement *pipeline = nullptr;
        {
            // The lock is held just long enough to take a reference. ensurePlayback() locks it
            // again further down, so it has to be free by then.
            QMutexLocker locker(&playbackLock);
            if (this->pipeline) {
                pipeline = GST_ELEMENT(gst_object_ref(this->pipeline));
            }
        }
        if (!pipeline) {
            return;
        }
        std::shared_ptr<VideoTrack> video;
        // Whatever codec the publisher chose (the server forwards it as it is).
        const QString decode = videoDecodeChain(encoding);
        if (!decode.isEmpty()) {
            // Pictures go to the screen as they come, without waiting for the clock. With room for
            // one buffer and dropping on, a slow reader gets the newest picture and no backlog
            // builds up.
            GstElement *bin = linkReceiveChain(pipeline, pad,
                decode
                    + QStringLiteral(
                        " ! video/x-raw,format=BGRx ! appsink name=frames sync=false max-buffers=1 drop=true"));
            if (bin) {
                video = std::make_shared<VideoTrack>();
                // Made on a streaming thread, but its signals and slots belong on the room's
                // thread. Qt lets an object be moved only from the thread it lives in, so this has
                // to happen here.
                video->moveToThread(q->thread());
                GstElement *appsink = gst_bin_get_by_name(GST_BIN(bin), "frames");
                GstAppSinkCallbacks callbacks {};
                callbacks.new_sample = onVideoSample;
                // The appsink owns the FrameTarget from now on and deletes it through the last
                // argument when the callbacks go.
                gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new FrameTarget {video},
                    [](gpointer data) { delete static_cast<FrameTarget *>(data); });
                gst_object_unref(appsink);
            }
        } else if (encoding == "OPUS") {
            GstElement *mix = ensurePlayback();
            // The queues give decoding a thread of its own and separate it from the mixer, so a
            // stream that stalls does not hold up the thread receiving from the network.
            GstElement *bin = mix ? linkReceiveChain(pipeline, pad,
                                        QStringLiteral("queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! queue"),
                                        mix)
                                  : nullptr;
            if (!bin) {
                // A pad left unlinked would report an error upstream as soon as data came. A sink
                // that throws everything away keeps the other streams of the connection flowing.
                linkReceiveChain(pipeline, pad, QStringLiteral("fakesink sync=false async=false"));
            }
            if (mix) {
                gst_object_unref(mix);
            }
        } else {
            linkReceiveChain(pipeline, pad, QStringLiteral("fakesink sync=false async=false"));
        }
        gst_object_unref(pipeline);
        QPointer<SfuRoom> room(q);
        // The hashes and the signal belong to the room's thread, so the result is queued there.
        // The video is stored before attachStreams(), which looks it up by mid.
        QMetaObject::invokeMethod(
            q,
            [room, mid, video] {
                if (!room) {
                    return;
                }
                room->d->receivingMids.insert(mid);
                if (video) {
                    room->d->videoByMid.insert(mid, video);
                    room->d->followDisplaySize(mid, video);
                }
                room->d->attachStreams();
                Q_EMIT room->changed();
            },
            Qt::QueuedConnection);
    }

    void onData(const QByteArray &bytes)
    {
        wire::DataPacket packet;
        // Packets without user content are ignored; the protocol puts other kinds of message on
        // the same channels.
        if (!packet.ParseFromArray(bytes.constData(), int(bytes.size())) || !packet.has_user()) {
            return;
        }
        const wire::UserPacket &user = packet.user();
        QString sender = fromStd(packet.participant_identity());
        // The identity on the outer packet takes precedence; the one inside the user content is
        // used when the outer one is empty. publishData() fills in both.
        if (sender.isEmpty()) {
            sender = fromStd(user.participant_identity());
        }
        const QByteArray payload(user.payload().data(), qsizetype(user.payload().size()));
        Q_EMIT q->dataReceived(payload, sender, fromStd(user.topic()));
    }

    void startMedia()
    {
        pipeline = gst_pipeline_new("sfu-room");
        GstBus *bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(
            bus,
            +[](GstBus *, GstMessage *message, gpointer data) {
                // GStreamer threads: log, and let the pipeline recompute its latency when a branch is added.
                auto *pipeline = static_cast<GstElement *>(data);
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                    GError *error = nullptr;
                    gst_message_parse_error(message, &error, nullptr);
                    qCWarning(lcSfu) << "media error in" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << ":"
                                     << (error ? error->message : "unknown");
                    g_clear_error(&error);
                } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
                    // Never from the posting thread: it may hold locks the recalculation needs.
                    gst_element_call_async(
                        GST_ELEMENT(pipeline),
                        +[](GstElement *element, gpointer) { gst_bin_recalculate_latency(GST_BIN(element)); },
                        nullptr, nullptr);
                }
                // Nobody reads this bus, so the handler ends each message here; otherwise they
                // would pile up for as long as the room runs.
                return GST_BUS_DROP;
            },
            pipeline, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);

        const IceConfig ice = iceConfigOf(join, settings.iceAddresses);
        // Both connections live in the one pipeline and so share its clock, which the microphone's
        // echo canceller and the playback need in common.
        publisher = new PeerConnection(pipeline, ice, q);
        subscriber = new PeerConnection(pipeline, ice, q);
        QObject::connect(publisher, &PeerConnection::connectionStateChanged, q,
            [this](int state) { onConnectionState(true, state); });
        QObject::connect(subscriber, &PeerConnection::connectionStateChanged, q,
            [this](int state) { onConnectionState(false, state); });
        mediaPathDeadline.setSingleShot(true);
        mediaPathDeadline.setInterval(settings.mediaPathTimeoutMs);
        QObject::disconnect(&mediaPathDeadline, nullptr, q, nullptr);
        QObject::connect(&mediaPathDeadline, &QTimer::timeout, q, [this] {
            // Asked again on expiry: the deadline counts only if a negotiated connection is still
            // not up.
            if (waitingForMedia()) {
                markMediaUnreachable();
            }
        });
        QObject::connect(publisher, &PeerConnection::localCandidate, q,
            [this](int mline, const QString &candidate) { sendTrickle(wire::PUBLISHER, mline, candidate); });
        QObject::connect(subscriber, &PeerConnection::localCandidate, q,
            [this](int mline, const QString &candidate) { sendTrickle(wire::SUBSCRIBER, mline, candidate); });
        // Set before an offer can be accepted, so that no stream arrives without a handler. The
        // handler runs on a streaming thread, unlike the signals connected here.
        subscriber->setReceiveHandler(
            [this](GstPad *pad, const QString &mid, const QByteArray &encoding) { onIncoming(pad, mid, encoding); });
        QObject::connect(subscriber, &PeerConnection::dataChannelArrived, q, [this](DataChannel *channel) {
            incomingChannels << channel;
            QObject::connect(channel, &DataChannel::received, q, [this](const QByteArray &bytes) { onData(bytes); });
        });
        // Made before the first offer, so that connect() can negotiate them while there are no
        // tracks yet. Creation may fail and return null, hence the tests below and in
        // publishData().
        reliable = publisher->createDataChannel(QStringLiteral("_reliable"), true);
        lossy = publisher->createDataChannel(QStringLiteral("_lossy"), false);
        for (DataChannel *channel : {reliable, lossy}) {
            if (channel) {
                QObject::connect(channel, &DataChannel::received, q, [this](const QByteArray &bytes) { onData(bytes); });
            }
        }
    }

    void stopMedia()
    {
        pingTimer.stop();
        pongDeadline.stop();
        mediaPathDeadline.stop();
        if (pipeline) {
            // Stops the streaming threads first: after this no media callback runs into
            // connections that are about to be deleted.
            gst_element_set_state(pipeline, GST_STATE_NULL);
        }
        delete publisher;
        publisher = nullptr;
        delete subscriber;
        subscriber = nullptr;
        reliable = nullptr; // children of the connections
        lossy = nullptr;
        incomingChannels.clear();
        GstElement *oldMixer = nullptr;
        GstElement *oldPipeline = nullptr;
        {
            // The pointers are taken under the lock and released after it, so the teardown that a
            // last reference sets off does not run with the lock held. An onIncoming() still at
            // work has its own reference to the pipeline, and ensurePlayback() finds null from
            // here on.
            QMutexLocker locker(&playbackLock);
            oldMixer = std::exchange(mixer, nullptr);
            playback = nullptr;
            oldPipeline = std::exchange(pipeline, nullptr);
        }
        if (oldMixer) {
            gst_object_unref(oldMixer);
        }
        if (oldPipeline) {
            gst_object_unref(oldPipeline);
        }
        // These entries point to elements of the pipeline that has just gone, so they must not
        // outlive it.
        localTracks.clear();
        trackSidByMid.clear();
        videoByMid.clear();
        receivingMids.clear();
        resizedMids.clear();
        wishTimer.stop();
        wishes.clear();
    }

    // The room is over (left, refused, lost or ended by the server): everything goes, once.
    void close(const QString &reason)
    {
        // Makes repeated calls harmless: disconnect(), dispose(), the destructor and the socket
        // may each end the room. A room that never began connecting stays idle and emits nothing.
        if (phase == Phase::closed || phase == Phase::idle) {
            return;
        }
        const bool wasConnected = phase == Phase::connected;
        // Changed before anything is torn down or signalled, because the coroutines woken below
        // resume and look at it.
        phase = Phase::closed;
        closeReason = reason;
        stopMedia();
        remote.clear();
        local = {};
        if (socket) {
            // Cut off first, since closing the socket emits disconnected(), which would come back
            // here. deleteLater() is needed because this may be running inside one of the socket's
            // own signals.
            socket->disconnect(q);
            socket->close();
            socket->deleteLater();
            socket = nullptr;
        }
        Q_EMIT q->signallingClosed();
        // Wakes whatever operation waits for an answer; each looks at the phase when it resumes.
        Q_EMIT q->joinAnswered();
        // The empty id matches no track, as real ids are UUIDs, and the waiting operation also
        // sees the closed phase. In the same way `false` ends a negotiation that waits for its
        // answer.
        Q_EMIT q->trackAnswered(QString());
        Q_EMIT q->publisherAnswered(false);
        if (wasConnected) {
            Q_EMIT q->changed();
        }
    }

    // Offers our tracks and data channels and waits for the answer, one round at a time. A second
    // call during a round returns immediately without waiting for its own changes to be
    // negotiated: it leaves a mark, and the round in progress is followed by another that includes
    // them.
    QCoro::Task<> negotiatePublisher()
    {
        if (negotiating) {
            renegotiate = true;
            co_return;
        }
        negotiating = true;
        QPointer<SfuRoom> room(q);
        do {
            // Cleared before the offer is made, so a request that comes while the offer is being
            // created or answered still leads to another round.
            renegotiate = false;
            QByteArray offer = co_await publisher->createOffer();
            // The room may be gone or closed after the wait. `room` has to be tested first,
            // because `phase` is a member of the object that may no longer exist.
            if (!room || phase != Phase::connected || offer.isEmpty()) {
                break;
            }
            // The server matches each m-section to its track by the track's client id.
            QHash<QString, QString> ids;
            for (LocalTrack &track : localTracks) {
                const QString before = track.mid;
                // The offer numbers the m-sections, so the track's mid is read back from it: by
                // SSRC for a single stream, by the simulcast lines for layers. Without a mid the
                // track is not yet in the offer and is left out of the ids.
                track.mid = midForSsrc(offer, track.ssrc);
                if (track.mid.isEmpty() && !track.layers.isEmpty()) {
                    track.mid = midForSimulcast(offer); // layers announce no SSRC
                }
                for (GObject *extension : std::as_const(track.midExtensions)) {
                    if (track.mid != before) {
                        // The packets carry the mid in a header extension, and its value is known
                        // only now. It is set again only when the mid has changed.
                        g_object_set(extension, "mid", track.mid.toUtf8().constData(), nullptr);
                    }
                }
                if (!track.mid.isEmpty()) {
                    // The msid reads "<participant sid> <cid>". withStreamIds() writes it into the
                    // m-section after the loop, once the ids of the tracks are collected.
                    ids.insert(track.mid, localSid + QLatin1Char(' ') + track.cid);
                }
                if (!track.layers.isEmpty() && !track.mid.isEmpty()) {
                    offer = withLayerSsrcs(offer, track.mid, track.layers);
                }
            }
            offer = withStreamIds(offer, ids);
            qCDebug(lcSfu).noquote() << "publisher offer" << offer;
            wire::SignalRequest request;
            request.mutable_offer()->set_type("offer");
            request.mutable_offer()->set_sdp(offer.toStdString());
            send(request);
            // acceptPublisherAnswer() emits this after the answer has been applied, or refused.
            // With no answer in the given time the negotiation ends, and a later call can start a
            // new one.
            const bool answered = co_await kit::waitForSignal(q, &SfuRoom::publisherAnswered,
                std::chrono::milliseconds(settings.answerTimeoutMs));
            if (!room || !answered) {
                break;
            }
        } while (renegotiate && phase == Phase::connected);
        // `negotiating` lives in the room, so it is reset only while the room exists.
        if (room) {
            negotiating = false;
        }
    }

    // The offer is taken by value, because the coroutine outlives the message it came from. The
    // track sids are noted before the offer is accepted: media may start to arrive while that is
    // still going on.
    QCoro::Task<> answerSubscriber(QByteArray offer)
    {
        QPointer<SfuRoom> room(q);
        const auto ids = streamIdsByMid(offer);
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            // "participant|track" or "participant track": the track sid is the second part.
            const QStringList parts = it.value().split(QRegularExpression(QStringLiteral("[| ]")), Qt::SkipEmptyParts);
            // "PA_1|TR_9" yields the track sid "TR_9" for its mid; a value with one part names no
            // track and is passed over. A mid used again for another track gets the new sid.
            if (parts.size() >= 2) {
                trackSidByMid.insert(it.key(), parts.at(1));
            }
        }
        qCDebug(lcSfu) << "subscriber offer, tracks by mid:" << trackSidByMid;
        qCDebug(lcSfu).noquote() << offer;
        const QByteArray answer = co_await subscriber->acceptOffer(offer);
        if (!room || phase != Phase::connected) {
            co_return;
        }
        if (answer.isEmpty()) {
            qCWarning(lcSfu) << "the server's offer was not accepted";
            co_return;
        }
        wire::SignalRequest request;
        request.mutable_answer()->set_type("answer");
        request.mutable_answer()->set_sdp(answer.toStdString());
        send(request);
        // Counts from the moment the answer is sent: from here on the subscriber connection has to
        // come up within its time.
        onNegotiated(false);
        attachStreams();
        Q_EMIT q->changed();
    }

    QCoro::Task<> acceptPublisherAnswer(QByteArray answer)
    {
        QPointer<SfuRoom> room(q);
        qCDebug(lcSfu).noquote() << "publisher answer" << answer;
        const bool accepted = co_await publisher->acceptAnswer(answer);
        qCDebug(lcSfu) << "publisher answer accepted:" << accepted;
        if (!room) {
            co_return;
        }
        // The publisher's valves open here, because now the server knows the tracks and both sides
        // agree on the streams. A track muted in the meantime stays closed. Later answers pass
        // through here again and set open valves to the value they already have.
        if (accepted) {
            onNegotiated(true);
            for (LocalTrack &track : localTracks) {
                if (track.valve && !track.publication.muted) {
                    g_object_set(track.valve, "drop", FALSE, nullptr);
                }
            }
        }
        // Emitted for a refused answer too, so that negotiatePublisher() goes on without sitting
        // out its timeout.
        Q_EMIT q->publisherAnswered(accepted);
    }

    // Dispatches one message from the server, on the room's thread. The coroutines started here
    // are not awaited: they run up to their first wait and then continue on their own, while the
    // next messages are already handled.
    void onMessage(const QByteArray &bytes)
    {
        wire::SignalResponse response;
        if (!response.ParseFromArray(bytes.constData(), int(bytes.size()))) {
            qCWarning(lcSfu) << "unreadable signalling message";
            return;
        }
        switch (response.message_case()) {
        case wire::SignalResponse::kJoin:
            // A join answer counts once; a second one would build the media again on top of the
            // first.
            if (phase != Phase::connecting) {
                return;
            }
            join = response.join();
            // Set before the participants are read, because upsertRemote() compares with it to
            // recognise our own entry.
            localSid = fromStd(join.participant().sid());
            local.identity = fromStd(join.participant().identity());
            local.name = fromStd(join.participant().name());
            for (const wire::ParticipantInfo &other : join.other_participants()) {
                upsertRemote(other);
            }
            // At once: the server's offer and candidates follow the join answer without waiting for us.
            phase = Phase::connected;
            startMedia();
            startPings();
            // Resumes connect(), which uses the publisher straight away. That is why the signal
            // comes after startMedia().
            Q_EMIT q->joinAnswered();
            return;
        case wire::SignalResponse::kAnswer:
            if (publisher) {
                acceptPublisherAnswer(QByteArray::fromStdString(response.answer().sdp()));
            }
            return;
        case wire::SignalResponse::kOffer:
            if (subscriber) {
                answerSubscriber(QByteArray::fromStdString(response.offer().sdp()));
            }
            return;
        case wire::SignalResponse::kTrickle: {
            int mline = 0;
            QByteArray candidate;
            // A candidate that cannot be read is skipped; the connection can still come up through
            // the others.
            if (!parseCandidateInit(fromStd(response.trickle().candidateinit()), &mline, &candidate)) {
                return;
            }
            PeerConnection *target = response.trickle().target() == wire::SUBSCRIBER ? subscriber : publisher;
            qCDebug(lcSfu) << local.identity << "remote candidate for" << (target == subscriber ? "subscriber" : "publisher") << mline << candidate;
            if (target) {
                target->addRemoteCandidate(mline, candidate);
            }
            return;
        }
        case wire::SignalResponse::kUpdate:
            for (const wire::ParticipantInfo &info : response.update().participants()) {
                upsertRemote(info);
            }
            attachStreams();
            Q_EMIT q->changed();
            return;
        case wire::SignalResponse::kTrackPublished: {
            const QString cid = fromStd(response.track_published().cid());
            for (LocalTrack &track : localTracks) {
                if (track.cid == cid) {
                    // Stored before the signal below, so setSourceEnabled() finds the sid in place
                    // when it resumes and calls refreshLocal().
                    track.publication.sid = fromStd(response.track_published().track().sid());
                }
            }
            Q_EMIT q->trackAnswered(cid);
            return;
        }
        case wire::SignalResponse::kTrackUnpublished: {
            const QString sid = fromStd(response.track_unpublished().track_sid());
            for (LocalTrack &track : localTracks) {
                // The track stays in the list with its gate closed and counts as muted.
                if (track.publication.sid == sid && track.valve) {
                    g_object_set(track.valve, "drop", TRUE, nullptr);
                    track.publication.muted = true;
                }
            }
            refreshLocal();
            Q_EMIT q->changed();
            return;
        }
        case wire::SignalResponse::kMute: {
            const QString sid = fromStd(response.mute().sid());
            for (LocalTrack &track : localTracks) {
                if (track.publication.sid == sid && track.valve) {
                    // The server already knows this state, so it is applied directly.
                    // setTrackMuted() would send a mute request back.
                    g_object_set(track.valve, "drop", gboolean(response.mute().muted()), nullptr);
                    track.publication.muted = response.mute().muted();
                }
            }
            refreshLocal();
            Q_EMIT q->changed();
            return;
        }
        case wire::SignalResponse::kSubscribedQualityUpdate:
            // Without dynacast the layers' valves stay as the encode chain made them.
            if (options.dynacast) {
                applySubscribedQualities(response.subscribed_quality_update());
            }
            return;
        case wire::SignalResponse::kLeave:
            close(QStringLiteral("The media server ended the session"));
            return;
        case wire::SignalResponse::kRefreshToken:
            refreshedToken = fromStd(response.refresh_token());
            return;
        case wire::SignalResponse::kPong:
        case wire::SignalResponse::kPongResp:
            // Either form of the answer stops the deadline; the next ping starts it again.
            pongDeadline.stop();
            return;
        default:
            return;
        }
    }

    // Dynacast: layers nobody receives are neither encoded nor sent; a layer asked for again starts from a key
    // frame.
    void applySubscribedQualities(const wire::SubscribedQualityUpdate &update)
    {
        const QString sid = fromStd(update.track_sid());
        for (LocalTrack &track : localTracks) {
            if (track.publication.sid != sid || !track.bin) {
                continue;
            }
            for (const wire::SubscribedQuality &wanted : update.subscribed_qualities()) {
                for (const SimulcastLayer &layer : std::as_const(track.layers)) {
                    // The update names qualities, the valves are named by rid, and the layer joins
                    // the two: a quality of 2 picks the layer whose `quality` is 2 and then
                    // "layer-" plus its rid. A track without layers matches nothing.
                    if (layer.quality != int(wanted.quality())) {
                        continue;
                    }
                    GstElement *valve
                        = gst_bin_get_by_name(GST_BIN(track.bin), ("layer-" + layer.rid).toLatin1().constData());
                    if (!valve) {
                        continue;
                    }
                    gboolean dropping = FALSE;
                    g_object_get(valve, "drop", &dropping, nullptr);
                    // The valve is in the wanted state when "drop" is the opposite of "enabled":
                    // dropping and not enabled, or passing and enabled. Nothing is done then,
                    // which also spares a key frame for an update that merely repeats itself.
                    if (bool(dropping) == !wanted.enabled()) {
                        gst_object_unref(valve);
                        continue;
                    }
                    qCDebug(lcSfu) << "layer" << layer.rid << "of" << sid << (wanted.enabled() ? "on" : "off");
                    g_object_set(valve, "drop", gboolean(!wanted.enabled()), nullptr);
                    gst_object_unref(valve);
                    if (wanted.enabled()) {
                        GstElement *pay
                            = gst_bin_get_by_name(GST_BIN(track.bin), ("pay-" + layer.rid).toLatin1().constData());
                        if (pay) {
                            GstStructure *request
                                = gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
                            // Sent after the valve has opened. The event travels upstream from the
                            // payloader to the encoder, which answers with a key frame; without
                            // one, a receiver could not decode the layer that has just come back.
                            gst_element_send_event(pay, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
                            gst_object_unref(pay);
                        }
                    }
                }
            }
        }
    }

    // Adaptive stream: the server is asked for the layer that fits the largest view drawing a received track,
    // and to send nothing while no view shows it.
    void followDisplaySize(const QString &mid, const std::shared_ptr<VideoTrack> &video)
    {
        if (!options.adaptiveStream) {
            return;
        }
        QObject::connect(video.get(), &VideoTrack::displaySizeChanged, q, [this, mid] {
            resizedMids.insert(mid);
            // A running timer is not started again. While a window is dragged for a whole second,
            // wishes go out about every 100 ms instead of once after the drag ends.
            if (!wishTimer.isActive()) {
                wishTimer.start();
            }
        });
        // A view may have drawn the track before the connection above was made, and that signal
        // went unheard.
        if (video->everDisplayed()) {
            resizedMids.insert(mid);
            wishTimer.start();
        }
    }

    void sendTrackWishes()
    {
        // The set is emptied before the loop, so a size change that comes later counts for the
        // next round.
        const QSet<QString> mids = std::exchange(resizedMids, {});
        for (const QString &mid : mids) {
            const QString sid = trackSidByMid.value(mid);
            const std::shared_ptr<VideoTrack> video = videoByMid.value(mid);
            // A track no view has drawn yet gets no wish. Its size is still empty and would
            // otherwise read as "send nothing".
            if (sid.isEmpty() || !video || !video->everDisplayed()) {
                continue;
            }
            TrackWish wish;
            wish.size = video->displaySize();
            // QSize counts as empty when either side is zero or less. 320x180 asks for that size,
            // 0x0 switches the stream off, and the request then carries no width or height.
            wish.disabled = wish.size.isEmpty();
            if (wishes.contains(sid) && wishes.value(sid) == wish) {
                continue;
            }
            wishes.insert(sid, wish);
            qCDebug(lcSfu) << "track" << sid << "wanted at" << wish.size << (wish.disabled ? "(off)" : "");
            wire::SignalRequest request;
            wire::UpdateTrackSettings *settings = request.mutable_track_setting();
            settings->add_track_sids(sid.toStdString());
            settings->set_disabled(wish.disabled);
            // The quality is the same in each request; what varies is the size and whether the
            // track is wanted at all.
            settings->set_quality(wire::HIGH);
            if (!wish.disabled) {
                settings->set_width(uint32_t(wish.size.width()));
                settings->set_height(uint32_t(wish.size.height()));
            }
            send(request);
        }
    }

    void startPings()
    {
        const int interval = join.ping_interval();
        const int timeout = join.ping_timeout();
        // A server that names no interval gets no pings, and no deadline then ends the room.
        if (interval <= 0) {
            return;
        }
        pingTimer.setInterval(interval * 1000);
        pongDeadline.setSingleShot(true);
        // At least one whole interval long. An interval of 10 s with a timeout of 3 s gives 10 s;
        // 5 s with 15 s gives 15 s.
        pongDeadline.setInterval(std::max(timeout, interval) * 1000);
        QObject::connect(&pingTimer, &QTimer::timeout, q, [this] {
            wire::SignalRequest request;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            request.mutable_ping_req()->set_timestamp(now);
            send(request);
            // The deadline counts from the first unanswered ping, and later ones do not extend it.
            // With 5 s and 15 s, a ping at 5 s that stays unanswered closes the room at 20 s,
            // although more pings went out at 10 s and 15 s.
            if (!pongDeadline.isActive()) {
                pongDeadline.start();
            }
        });
        QObject::connect(&pongDeadline, &QTimer::timeout, q,
            [this] { close(QStringLiteral("The media server stopped answering")); });
        pingTimer.start();
    }

    void setTrackMuted(LocalTrack &track, bool muted)
    {
        track.publication.muted = muted;
        // The gate changes before the server is told, so on muting nothing more is sent, whether
        // the request arrives or not.
        if (track.valve) {
            g_object_set(track.valve, "drop", gboolean(muted), nullptr);
        }
        wire::SignalRequest request;
        request.mutable_mute()->set_sid(track.publication.sid.toStdString());
        request.mutable_mute()->set_muted(muted);
        send(request);
        refreshLocal();
        Q_EMIT q->changed();
    }

    // A capture chain of its own (one source pad), opened: null when the description does not parse or the
    // device cannot be opened.
    static GstElement *openCapture(const QString &description)
    {
        GError *error = nullptr;
        GstElement *capture = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        // The parser can report an error and still return a usable bin, so the message is logged
        // and the pointer decides.
        if (error) {
            qCWarning(lcSfu) << "capture chain:" << error->message;
        }
        g_clear_error(&error);
        if (!capture) {
            return nullptr;
        }
        // The caller gets a full reference here, not a floating one. startCapture() takes it over.
        gst_object_ref_sink(capture);
        // READY opens the device without letting data flow. A missing or busy device therefore
        // shows here, before the running pipeline has been touched.
        if (gst_element_set_state(capture, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(capture, GST_STATE_NULL);
            gst_object_unref(capture);
            return nullptr;
        }
        GstPad *src = gst_element_get_static_pad(capture, "src");
        if (src) {
            keepRunningTime(src);
            gst_object_unref(src);
        }
        return capture;
    }

    // A source started while the room runs may count its time from zero: its buffers are moved to the
    // pipeline's running time, so that a device switched mid-meeting goes on where the last one stopped.
    static void keepRunningTime(GstPad *src)
    {
        // Empty until the first buffer with a time has been seen, then fixed. One shift for the
        // whole life of the capture keeps the distances between buffers as the device gave them.
        // The probe owns it and deletes it when it goes.
        auto *shift = new std::optional<GstClockTimeDiff>();
        gst_pad_add_probe(
            src, GST_PAD_PROBE_TYPE_BUFFER,
            +[](GstPad *pad, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
                auto &by = *static_cast<std::optional<GstClockTimeDiff> *>(data);
                GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer)) {
                    return GST_PAD_PROBE_OK;
                }
                if (!by) {
                    GstElement *parent = gst_pad_get_parent_element(pad);
                    GstClock *clock = parent ? gst_element_get_clock(parent) : nullptr;
                    by = 0;
                    if (clock) {
                        // The running time is the clock's time less the base time, the scale the
                        // rest of the pipeline stamps its buffers on.
                        const GstClockTimeDiff now
                            = GstClockTimeDiff(gst_clock_get_time(clock) - gst_element_get_base_time(parent));
                        // At a running time of 60 s, a first buffer stamped 0.02 s is 59.98 s
                        // behind, and that becomes the shift. One stamped 59.95 s is just 0.05 s
                        // behind, within the half second allowed for ordinary delay, and its times
                        // stay as they are.
                        const GstClockTimeDiff behind = now - GstClockTimeDiff(GST_BUFFER_PTS(buffer));
                        by = behind > GstClockTimeDiff(GST_SECOND / 2) ? behind : 0;
                        gst_object_unref(clock);
                    }
                    if (parent) {
                        gst_object_unref(parent);
                    }
                }
                if (*by == 0) {
                    return GST_PAD_PROBE_OK;
                }
                // Another element may share the buffer, in which case this returns a copy and
                // gives up the old reference. The result therefore has to be put back into the
                // probe's info below.
                buffer = gst_buffer_make_writable(buffer);
                GST_BUFFER_PTS(buffer) += GstClockTime(*by);
                // Moved by the same amount, so that decoding and presentation times keep their
                // distance.
                if (GST_BUFFER_DTS_IS_VALID(buffer)) {
                    GST_BUFFER_DTS(buffer) += GstClockTime(*by);
                }
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
                return GST_PAD_PROBE_OK;
            },
            shift, +[](gpointer data) { delete static_cast<std::optional<GstClockTimeDiff> *>(data); });
    }

    // The capture goes from the pipeline: the device is free again.
    void stopCapture(LocalTrack &track)
    {
        if (!track.capture) {
            return;
        }
        // Locked, so the pipeline cannot start the capture again between the two steps. NULL
        // closes the device; the removal then drops the pipeline's reference, after which the
        // pointer must not be used.
        gst_element_set_locked_state(track.capture, TRUE);
        gst_element_set_state(track.capture, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), track.capture);
        track.capture = nullptr;
    }

    // `capture` (opened, owned by the caller until here) feeds the track from now on, in place of any other.
    bool startCapture(LocalTrack &track, GstElement *capture, const QString &device)
    {
        // The old capture goes first, because the track's bin has one input and it must be free
        // for the new link.
        stopCapture(track);
        gst_bin_add(GST_BIN(pipeline), capture);
        gst_object_unref(capture); // the pipeline keeps it
        // The capture already belongs to the pipeline here, so on failure it is stopped and
        // removed on the spot. A caller that gets false has nothing left to release and the track
        // has no capture.
        if (!gst_element_link(capture, track.bin)) {
            gst_element_set_state(capture, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipeline), capture);
            return false;
        }
        track.capture = capture;
        track.device = device;
        gst_element_sync_state_with_parent(capture);
        // Whoever decodes the track starts again from a picture of the new device.
        GstStructure *request = gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
        gst_element_send_event(track.valve, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, request));
        return true;
    }

    // Turns a source on or off. A track of that source already published is muted or unmuted; turning it on
    // (again) opens the device anew when it is off or another device is asked for. An empty device keeps the
    // track's own (the default one for a new track). captureFor describes the capture of a device.
    QCoro::Task<> setSourceEnabled(TrackSource source, bool enabled, QString device,
        std::function<QString(const QString &)> captureFor, QString encode, QByteArray caps, quint32 ssrc,
        QString failure, int width, int height, QList<SimulcastLayer> layers = {})
    {
        if (phase != Phase::connected) {
            throw RoomError(QStringLiteral("The room is not connected"));
        }
        for (LocalTrack &track : localTracks) {
            if (track.publication.source != source) {
                continue;
            }
            // Turning off mutes the track and frees the device, but keeps the encoder and its
            // transceiver. Turning it on later needs a new capture and an unmute, and no new
            // negotiation.
            if (!enabled) {
                if (!track.publication.muted) {
                    setTrackMuted(track, true);
                }
                stopCapture(track);
                co_return;
            }
            // A running microphone on device A, asked for without a device, stays on A and nothing
            // is opened. Asked for with B, or after it was turned off, it is opened anew.
            const QString wanted = device.isEmpty() ? track.device : device;
            if (!track.capture || wanted != track.device) {
                // The new device is opened before startCapture() stops the old one, so a device
                // that cannot be opened leaves the current one running.
                GstElement *capture = openCapture(captureFor(wanted));
                if (!capture || !startCapture(track, capture, wanted)) {
                    throw RoomError(failure);
                }
            }
            // Unmuted last, when the capture is already feeding the track.
            if (track.publication.muted) {
                setTrackMuted(track, false);
            }
            co_return;
        }
        if (!enabled) {
            co_return;
        }
        // The chain starts closed: nothing leaves before the server has the track and the answer.
        // Caps pass the closed valve, so that offers describe the stream exactly.
        const bool video = source != TrackSource::microphone;
        // Stands at the end, after the encoder, so that its closed state holds back finished RTP
        // for sound and video alike.
        QString description = encode + QStringLiteral(" ! valve name=gate drop=true drop-mode=1");
        // A tee splits the picture between encoder and preview. The leaky queues drop old
        // pictures, so neither branch can hold up the other. The preview has half the width and
        // height, rounded down to an even number and at least 2: 1280x720 gives 640x360, and a
        // width of 1366 gives 683 and then 682.
        if (video) {
            // What is sent is also drawn for the user: their own tile shows their camera or screen.
            description = QStringLiteral("tee name=split ! queue max-size-buffers=2 leaky=downstream ! ") + description
                + QStringLiteral(" split. ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! "
                                 "videoscale add-borders=true ! video/x-raw,format=BGRx,width=%1,height=%2,"
                                 "pixel-aspect-ratio=1/1 ! appsink name=preview sync=false async=false "
                                 "max-buffers=1 drop=true")
                      .arg(std::max(2, (width / 2) & ~1))
                      .arg(std::max(2, (height / 2) & ~1));
        }
        GError *error = nullptr;
        GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        if (error) {
            qCWarning(lcSfu) << "send chain:" << error->message;
        }
        g_clear_error(&error);
        GstElement *capture = bin ? openCapture(captureFor(device)) : nullptr;
        if (!capture) {
            if (bin) {
                gst_object_unref(gst_object_ref_sink(bin));
            }
            throw RoomError(failure);
        }
        // Held in addition to the pipeline's reference until the track is complete.
        gst_object_ref_sink(bin);
        gst_bin_add(GST_BIN(pipeline), bin);
        LocalTrack track;
        track.cid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        track.ssrc = ssrc;
        track.bin = bin;
        track.valve = gst_bin_get_by_name(GST_BIN(bin), "gate");
        gst_object_unref(track.valve); // the bin keeps it
        track.layers = layers;
        track.midExtensions = addLayerExtensions(bin, layers);
        if (video) {
            track.publication.track = std::make_shared<VideoTrack>();
            track.publication.track->moveToThread(q->thread());
            GstElement *appsink = gst_bin_get_by_name(GST_BIN(bin), "preview");
            GstAppSinkCallbacks callbacks {};
            callbacks.new_sample = onVideoSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new FrameTarget {track.publication.track},
                [](gpointer data) { delete static_cast<FrameTarget *>(data); });
            gst_object_unref(appsink);
        }
        GstPad *src = gst_element_get_static_pad(bin, "src");
        // The bin is attached to the publisher before it starts, so its first output has somewhere
        // to go. The caps go along because the offer describes the stream by them.
        track.transceiver = publisher->addSendStream(src, caps);
        gst_object_unref(src);
        const bool sending = track.transceiver && gst_element_sync_state_with_parent(bin);
        if (!sending || !startCapture(track, capture, device)) {
            if (!sending) {
                gst_object_unref(capture);
            }
            stopCapture(track);
            gst_element_set_state(bin, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipeline), bin);
            gst_object_unref(bin);
            throw RoomError(failure);
        }
        gst_object_unref(bin); // the pipeline keeps it
        track.publication.kind = source == TrackSource::microphone ? TrackKind::audio : TrackKind::video;
        track.publication.source = source;
        track.publication.name = source == TrackSource::microphone ? QStringLiteral("microphone")
            : source == TrackSource::camera                       ? QStringLiteral("camera")
                                                                  : QStringLiteral("screen");
        track.publication.subscribed = true;
        // Added before the request goes out, so that the server's answer finds the track by its
        // cid.
        localTracks << track;

        wire::SignalRequest request;
        wire::AddTrackRequest *add = request.mutable_add_track();
        add->set_cid(track.cid.toStdString());
        add->set_name(track.publication.name.toStdString());
        add->set_type(track.publication.kind == TrackKind::audio ? wire::AUDIO : wire::VIDEO);
        add->set_source(sourceToWire(source));
        add->set_disable_dtx(!options.dtx);
        // The microphone passes a width of 0 and therefore announces neither a size nor layers.
        if (width > 0) {
            add->set_width(uint32_t(width));
            add->set_height(uint32_t(height));
            // A single video stream is announced as one HIGH layer of its full size. With
            // simulcast the loop below announces each layer with its own size and bit rate.
            if (layers.isEmpty()) {
                wire::VideoLayer *layer = add->add_layers();
                layer->set_quality(wire::HIGH);
                layer->set_width(uint32_t(width));
                layer->set_height(uint32_t(height));
            }
            for (const SimulcastLayer &sent : std::as_const(layers)) {
                wire::VideoLayer *layer = add->add_layers();
                // A plain cast, so the numbers in SimulcastLayer::quality have to match those of
                // the wire enum.
                layer->set_quality(wire::VideoQuality(sent.quality));
                layer->set_width(uint32_t(sent.width));
                layer->set_height(uint32_t(sent.height));
                layer->set_bitrate(uint32_t(sent.bitrate));
            }
        }
        send(request);
        qCDebug(lcSfu) << "add track sent" << track.cid;
        QPointer<SfuRoom> room(q);
        const QString cid = track.cid;
        bool published = false;
        // Two sources may be turned on at once, and both operations hear each answer. One that is
        // not about this cid sends the loop round again, with a full timeout for the next answer.
        while (!published) {
            // The first answer to come is the one this wait is about, as the server answers in order.
            auto answeredCid = std::make_shared<std::optional<QString>>();
            // Connected before the wait begins. The coroutine may resume after further answers
            // have come, and the first one is what has to be looked at, so later ones do not
            // overwrite it.
            const QMetaObject::Connection keepFirst
                = QObject::connect(q, &SfuRoom::trackAnswered, q, [answeredCid](const QString &answered) {
                      if (!*answeredCid) {
                          *answeredCid = answered;
                      }
                  });
            const bool answered = co_await kit::waitForSignal(q, &SfuRoom::trackAnswered,
                std::chrono::milliseconds(settings.answerTimeoutMs));
            if (!room) {
                co_return;
            }
            QObject::disconnect(keepFirst);
            // The wait ends without success when the time is up, when no answer was noted, or when
            // the room closed, which emits an empty id.
            if (!answered || !*answeredCid || phase != Phase::connected) {
                break;
            }
            published = **answeredCid == cid;
        }
        qCDebug(lcSfu) << "add track answered" << published;
        if (!published) {
            throw RoomError(QStringLiteral("The media server did not accept the track"));
        }
        refreshLocal();
        Q_EMIT q->changed();
        // The track goes into an offer once the server has accepted it. acceptPublisherAnswer()
        // then opens its gate.
        co_await negotiatePublisher();
    }
};

SfuRoom::SfuRoom(RoomOptions options, SfuMediaSettings settings, QObject *parent)
    : Room(parent)
    , d(std::make_unique<Private>())
{
    // Set before anything else, since the methods of Private emit their signals and create their
    // children through it.
    d->q = this;
    d->options = std::move(options);
    d->settings = std::move(settings);
    // Views resize in bursts (a window dragged, the grid laid out again): one wish per track for each burst.
    d->wishTimer.setSingleShot(true);
    d->wishTimer.setInterval(100);
    QObject::connect(&d->wishTimer, &QTimer::timeout, this, [this] { d->sendTrackWishes(); });
}

SfuRoom::~SfuRoom()
{
    // Ends the session while the private part still exists. For a room that is idle or already
    // closed this does nothing.
    d->close(QString());
}

bool SfuRoom::isConnected() const
{
    return d->phase == Private::Phase::connected;
}

// Empty until the server has sent a new token during the session.
QString SfuRoom::refreshedToken() const
{
    return d->refreshedToken;
}

QCoro::Task<> SfuRoom::connect(QString url, QString token)
{
    // The checks that follow throw while the phase is still `idle`, so after a bad address or
    // missing media support the same room can be tried again. Once the socket has been made, it
    // cannot.
    if (d->phase != Private::Phase::idle) {
        throw RoomError(QStringLiteral("The room was already used"));
    }
    QString mediaError;
    if (!initializeMedia(&mediaError)) {
        throw RoomError(mediaError, RoomError::Kind::mediaUnavailable);
    }
    QUrl server(url);
    if (!server.isValid() || server.host().isEmpty()) {
        throw RoomError(QStringLiteral("The media server address is not valid"));
    }
    if (server.scheme() == QLatin1String("https")) {
        server.setScheme(QStringLiteral("wss"));
    } else if (server.scheme() == QLatin1String("http")) {
        server.setScheme(QStringLiteral("ws"));
    }
    QString path = server.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    server.setPath(path + QStringLiteral("/rtc"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    query.addQueryItem(QStringLiteral("auto_subscribe"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("9"));
    query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
    server.setQuery(query);

    d->phase = Private::Phase::connecting;
    d->token = token;
    d->socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Certificates are checked with the configuration built from `extraCaFile`; it has to be set
    // before open().
    d->socket->setSslConfiguration(net::verifyingTlsConfiguration(d->options.extraCaFile));
    QObject::connect(d->socket, &QWebSocket::binaryMessageReceived, this,
        [this](const QByteArray &bytes) { d->onMessage(bytes); });
    QObject::connect(d->socket, &QWebSocket::disconnected, this, [this] {
        QString reason = d->socket->closeReason();
        // The server's own reason comes first. The socket's error text stands in when there is
        // none, and UnknownSocketError is the value a socket has before any error.
        if (reason.isEmpty() && d->socket->error() != QAbstractSocket::UnknownSocketError) {
            reason = d->socket->errorString();
        }
        // Cleaned before it is stored, because connect() puts this reason into the error it
        // throws.
        d->close(withoutSecrets(reason, d->token));
    });
    QPointer<SfuRoom> self(this);
    d->socket->open(server);
    // Waits that end, too, when the room goes meanwhile (a wait on the room's own signal alone would not).
    const bool joined
        = co_await kit::waitForSignal(this, &SfuRoom::joinAnswered, std::chrono::milliseconds(d->settings.answerTimeoutMs));
    if (!self) {
        co_return;
    }
    // joinAnswered() is also emitted by close(), so the signal alone does not mean success; the
    // phase decides.
    if (!joined || d->phase != Private::Phase::connected) {
        const QString reason = d->phase == Private::Phase::closed ? d->closeReason : QString();
        const bool wasConnecting = d->phase == Private::Phase::connecting;
        // Ends an attempt that ran out of time. If the socket has closed the room already, this
        // does nothing.
        d->close(QString());
        if (wasConnecting || reason.isEmpty()) {
            throw RoomError(QStringLiteral("The media server did not answer"));
        }
        throw RoomError(QStringLiteral("The media server refused the connection: %1").arg(reason));
    }
    // The participants from the join answer can be shown now, before the negotiation below has
    // finished.
    Q_EMIT changed();
    // The data channels need the publisher connection negotiated before any track exists.
    co_await d->negotiatePublisher();
}

QCoro::Task<> SfuRoom::disconnect()
{
    if (d->phase == Private::Phase::connected && d->socket) {
        wire::SignalRequest request;
        request.mutable_leave()->set_can_reconnect(false);
        d->send(request);
        // The request would otherwise still sit in the socket's buffer when close() takes the
        // socket down.
        d->socket->flush();
    }
    d->close(QString());
    co_return;
}

QCoro::Task<> SfuRoom::dispose()
{
    // Unlike disconnect(), this sends no leave request.
    d->close(QString());
    co_return;
}

std::optional<Participant> SfuRoom::localParticipant() const
{
    if (d->phase != Private::Phase::connected) {
        return std::nullopt;
    }
    return d->local;
}

QList<Participant> SfuRoom::remoteParticipants() const
{
    // The participants are copies, but their publications share the VideoTrack objects with the
    // room, so a view keeps receiving pictures through them.
    QList<Participant> out;
    for (const RemoteEntry &entry : d->remote) {
        out << entry.participant;
    }
    return out;
}

QCoro::Task<> SfuRoom::setMicrophoneEnabled(bool enabled, std::optional<AudioCaptureOptions> options)
{
    const AudioCaptureOptions audio = options.value_or(d->options.audioCapture);
    // Playback is made before the capture chain, because it contains the probe the echo canceller
    // has to find by name. The reference it returns is not needed here; the room holds its own.
    if (enabled && d->phase == Private::Phase::connected) {
        if (GstElement *mix = d->ensurePlayback()) {
            gst_object_unref(mix);
        }
    }
    const SfuMediaSettings &settings = d->settings;
    const QString probe = d->echoProbeName;
    // Captures copies of the settings, the options and the probe's name, so the function does not
    // depend on the room while the coroutine is suspended.
    const std::function<QString(const QString &)> captureFor = [settings, audio, probe](const QString &device) {
        // A chain configured for that device comes first, then the general one, and the sound
        // server's source is used when both are empty.
        QString capture = settings.microphoneDevices.value(device, settings.microphoneSource);
        if (capture.isEmpty()) {
            capture = QStringLiteral("pulsesrc") + sfuDeviceProperty(device);
        }
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        // The echo canceller hears the room's own playback through the probe of that name.
        return capture
            + QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                             "webrtcdsp probe=%1 echo-cancel=%2 noise-suppression=%3 gain-control=%4 "
                             "high-pass-filter=%5")
                  .arg(probe.isEmpty() ? QStringLiteral("none") : probe,
                      flag(audio.echoCancellation && !probe.isEmpty()), flag(audio.noiseSuppression),
                      flag(audio.autoGainControl), flag(audio.highPassFilter));
    };
    // Used when a new track is made. If the microphone is published already, its encoder keeps its
    // own SSRC and this one is discarded.
    const quint32 ssrc = newSsrc();
    co_await d->setSourceEnabled(TrackSource::microphone, enabled, audio.deviceId, captureFor,
        opusEncodeChain(micPayloadType, ssrc, d->options.dtx), opusRtpCaps(micPayloadType, ssrc), ssrc,
        QStringLiteral("The microphone cannot be opened"), 0, 0);
}

QCoro::Task<> SfuRoom::setCameraEnabled(bool enabled, std::optional<VideoCaptureOptions> options)
{
    VideoCaptureOptions video = options.value_or(d->options.cameraCapture);
    // A value of zero or less counts as not given: 1280x720 at 30 pictures and 1.7 Mbit/s a
    // second.
    const int width = video.width > 0 ? video.width : 1280;
    const int height = video.height > 0 ? video.height : 720;
    const int fps = video.fps > 0 ? video.fps : 30;
    const int bitrate = video.maxBitrate > 0 ? video.maxBitrate : 1700000;
    const SfuMediaSettings &settings = d->settings;
    const std::function<QString(const QString &)> captureFor = [settings, fps](const QString &device) {
        QString capture = settings.cameraDevices.value(device, settings.cameraSource);
        if (capture.isEmpty()) {
            capture = QStringLiteral("v4l2src") + sfuDeviceProperty(device);
        }
        // Cameras offer fixed rates of their own; videorate repeats or drops pictures until the
        // wanted rate is met.
        return capture + QStringLiteral(" ! videorate ! capsfilter caps=video/x-raw,framerate=%1/1").arg(fps);
    };
    // Simulcast: the camera is sent at its full size, half and a quarter of it, so that the server can hand each
    // viewer the layer its view needs.
    const QList<SimulcastLayer> layers
        = d->options.simulcast ? simulcastLayers(width, height, bitrate) : QList<SimulcastLayer>();
    // A picture too small to halve gives a single layer, and simulcast of one layer gains nothing.
    // The camera then goes out as an ordinary stream with its own SSRC.
    const bool layered = layers.size() > 1;
    const quint32 ssrc = layered ? layers.first().ssrc : newSsrc();
    // Named, not temporaries in the awaited call: this compiler destroys such temporaries twice.
    const QString encode = layered ? vp8SimulcastEncodeChain(cameraPayloadType, layers, fps)
                                   : vp8EncodeChain(cameraPayloadType, ssrc, width, height, fps, bitrate);
    const QByteArray caps
        = layered ? vp8SimulcastRtpCaps(cameraPayloadType, layers) : vp8RtpCaps(cameraPayloadType, ssrc);
    const QList<SimulcastLayer> sent = layered ? layers : QList<SimulcastLayer>();
    if (enabled && d->phase == Private::Phase::connected) {
        // A machine without that camera is told apart from a camera that fails.
        QString wanted = video.deviceId;
        // An empty device means the one the camera track already uses, as setSourceEnabled() reads
        // it too, so that is the device to look for.
        for (const LocalTrack &track : std::as_const(d->localTracks)) {
            if (wanted.isEmpty() && track.publication.source == TrackSource::camera) {
                wanted = track.device;
            }
        }
        // The check applies where v4l2src would be used; a configured source need not have a
        // device node.
        if (settings.cameraSource.isEmpty() && !settings.cameraDevices.contains(wanted) && !sfuCameraPresent(wanted)) {
            throw RoomError(QStringLiteral("No camera is connected"), RoomError::Kind::deviceMissing);
        }
    }
    co_await d->setSourceEnabled(TrackSource::camera, enabled, video.deviceId, captureFor, encode, caps, ssrc,
        QStringLiteral("The camera cannot be opened"), width, height, sent);
}

QCoro::Task<> SfuRoom::setScreenShareEnabled(bool enabled, std::optional<VideoCaptureOptions> options)
{
    VideoCaptureOptions video = options.value_or(d->options.screenShareCapture);
    const int width = video.width > 0 ? video.width : 1920;
    const int height = video.height > 0 ? video.height : 1080;
    const int fps = video.fps > 0 ? video.fps : 15;
    const int bitrate = video.maxBitrate > 0 ? video.maxBitrate : 2500000;
    QString capture = d->settings.screenSource;
    if (capture.isEmpty()) {
        capture = QStringLiteral("ximagesrc use-damage=false show-pointer=true");
    }
    // No videorate is needed here: ximagesrc takes its pictures at the rate the caps ask for.
    capture += QStringLiteral(" ! capsfilter caps=video/x-raw,framerate=%1/1").arg(fps);
    const quint32 ssrc = newSsrc();
    // Named, not a temporary in the awaited call: this compiler destroys such temporaries twice.
    const std::function<QString(const QString &)> captureFor = [capture](const QString &) { return capture; };
    // The device stays empty and so equals the one stored with the track: a running capture is
    // kept as it is, and a stopped one is started again.
    co_await d->setSourceEnabled(TrackSource::screenShare, enabled, QString(), captureFor,
        vp8EncodeChain(screenPayloadType, ssrc, width, height, fps, bitrate), vp8RtpCaps(screenPayloadType, ssrc), ssrc,
        QStringLiteral("The screen cannot be captured"), width, height);
}

bool SfuRoom::mediaUnreachable() const
{
    return d->phase == Private::Phase::connected && d->mediaUnreachable;
}

void SfuRoom::setAudioOutputDevice(const QString &deviceId)
{
    kit::fireAndForget(sfuOutputSwitchUnawaited(switchAudioOutput(deviceId)));
}

QCoro::Task<bool> SfuRoom::switchAudioOutput(QString deviceId)
{
    // Taken before the first wait, so the numbers follow the order in which the outputs were
    // chosen.
    const int request = ++d->outputRequests;
    // Only a sound server's sink is opened anew by a switch; a fixed output stays what it is.
    if (!deviceId.isEmpty() && d->settings.audioOutput.isEmpty() && initializeMedia()) {
        // The empty id, the default output, is switched to without this trial. With a fixed output
        // there is no device to try.
        QPointer<SfuRoom> self(this);
        const QFuture<bool> opening = sfuOutputOpens(d->outputDescription(deviceId));
        const bool opens = co_await opening;
        if (!self) {
            co_return false;
        }
        if (!opens) {
            qCWarning(lcSfu) << "audio output" << deviceId << "cannot be opened: the sound stays where it plays";
            co_return false;
        }
    }
    // A later choice, made while this one was being opened, is the one that plays.
    if (request == d->outputRequests) {
        // If output A is chosen as request 1 and B as request 2 while A is still being tried, A
        // resumes with 1 against a counter of 2 and leaves the output alone. It still reports
        // true: its device did open.
        d->switchOutput(deviceId);
    }
    co_return true;
}

QCoro::Task<> SfuRoom::publishData(QByteArray payload, QString topic)
{
    if (d->phase != Private::Phase::connected || !d->reliable) {
        throw RoomError(QStringLiteral("The room is not connected"));
    }
    // Just after connecting, the channel may still be opening. The wait is on the channel, which
    // goes with the publisher connection, so both it and the room are checked afterwards. When the
    // time runs out the sending is still tried, and its result decides.
    if (!d->reliable->isOpen()) {
        QPointer<SfuRoom> self(this);
        QPointer<DataChannel> channel(d->reliable);
        co_await kit::waitForSignal(channel.data(), &DataChannel::opened,
            std::chrono::milliseconds(d->settings.answerTimeoutMs));
        if (!self || !channel) {
            throw RoomError(QStringLiteral("The room is not connected"));
        }
    }
    wire::DataPacket packet;
    packet.set_kind(wire::DataPacket::RELIABLE);
    // The sender stands on the packet and again in the user content, the two places where onData()
    // looks for it.
    packet.set_participant_identity(d->local.identity.toStdString());
    wire::UserPacket *user = packet.mutable_user();
    user->set_participant_identity(d->local.identity.toStdString());
    user->set_payload(payload.toStdString());
    if (!topic.isEmpty()) {
        user->set_topic(topic.toStdString());
    }
    const std::string bytes = packet.SerializeAsString();
    if (!d->reliable->send(QByteArray(bytes.data(), qsizetype(bytes.size())))) {
        throw RoomError(QStringLiteral("The data could not be sent"));
    }
}

} // namespace kit::sfu
