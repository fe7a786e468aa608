// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include "kit/sip_ws/webrtc_media.h"

#include "kit/gst/webrtc_action.h"
#include "kit/async/signal_wait.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QRandomGenerator>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

namespace kit::sip {

namespace {

// Warnings and worse are printed by default. The debug lines on codecs and jitter changes need the
// category switched on through Qt's logging rules.
Q_LOGGING_CATEGORY(lcMedia, "kit.sip.media", QtWarningMsg)

QString canonicalCodec(const QString &name)
{
    // The known spelling is returned, not the caller's, because later code compares names exactly:
    // "pcma" becomes "PCMA". A name outside the three gives an empty string, which callers take as
    // unsupported.
    for (const char *known : {"opus", "PCMU", "PCMA"}) {
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) {
            return QLatin1String(known);
        }
    }
    return {};
}

// Builds the RTP caps webrtcbin uses as a codec preference. Opus with payload type 111 at 48000 Hz
// gives encoding-name=OPUS, clock-rate=48000, payload=111. The test for opus is case-sensitive, so
// the codec must already carry its canonical name.
QByteArray capsFor(const sdp::Codec &codec)
{
    QByteArray caps = "application/x-rtp,media=audio,encoding-name=" + codec.name.toUpper().toLatin1()
        + ",clock-rate=" + QByteArray::number(codec.clockRate) + ",payload=" + QByteArray::number(codec.payloadType);
    if (codec.name == "opus") {
        caps += ",encoding-params=(string)2";
    }
    return caps;
}

// The codec as we propose it in our own offers. PCMU and PCMA have the fixed payload types 0 and
// 8, while opus has a dynamic one. Once the far end has answered, chooseCodec takes its numbers
// instead.
sdp::Codec defaultCodec(const QString &name)
{
    if (name == "opus") {
        return {"opus", 111, 48000, 2};
    }
    return {name, name == "PCMA" ? 8 : 0, 8000, 1};
}

// The position in the string is the RTP event code: "7" is 7, "*" is 10, "#" is 11 and "b" is 13
// after upper-casing. Any other character gives -1, which sendDtmf skips.
int dtmfEventNumber(QChar digit)
{
    const QString events = QStringLiteral("0123456789*#ABCD");
    return int(events.indexOf(digit.toUpper()));
}

// Between the device and the pipeline: the sound server's buffer for the call (pulsesink and pulsesrc hold 200 ms by
// default), written and read in 10 ms pieces.
constexpr gint64 kDeviceBufferUs = 40000;
constexpr gint64 kDevicePieceUs = 10000;
// How often the jitter buffer's hold is weighed against the path's jitter, and how long the path must want less
// before it is lowered.
constexpr auto kJitterCheck = 100ms;
// In microseconds, like the g_get_monotonic_time values it is compared with. With a check every
// 100 ms, this is about ten checks in a row.
constexpr qint64 kLowerAfterUs = 1000000;

void setDeviceBuffer(GstElement *device)
{
    // Both properties are 64-bit and g_object_set takes variable arguments, so the constants must
    // be gint64: a plain int would be read with the wrong size.
    g_object_set(device, "buffer-time", kDeviceBufferUs, "latency-time", kDevicePieceUs, nullptr);
}

void setPlaybackBuffer(GstElement *sink)
{
    setDeviceBuffer(sink);
    // A new jitter-buffer hold moves the times the sink plays the sound at: it plays at the new times at once
    // rather than a second later (until then it would place the sound where the old hold put it, and drop it).
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "discont-wait")) {
        g_object_set(sink, "discont-wait", guint64(0), nullptr);
    }
}

// Returns a floating reference that gst_bin_add takes over, or null when the plugin is not
// installed. Callers gather a whole chain first and then look for a null in it.
GstElement *makeElement(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element) {
        qWarning("GStreamer element %s is missing", factory);
    }
    return element;
}

} // namespace

// Checks what the transport cannot do without, including elements webrtcbin creates by itself.
// Codec and sound device elements are not in the list; a missing one shows up only when its chain
// is built.
bool WebRtcMedia::initialize(QString *error)
{
    return gst::initializeWithElements({"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "rtpdtmfmux", "valve"}, error);
}

WebRtcMedia::WebRtcMedia(const MediaSettings &settings, QObject *parent)
    : CallMedia(parent)
    , m_settings(settings)
    , m_sessionId(QRandomGenerator::system()->bounded(1u << 30) + 1)
{
    // Only the interval is set here. The timer starts in ensurePipeline, once there is a running
    // pipeline to adapt.
    m_jitterTimer.setInterval(kJitterCheck);
    connect(&m_jitterTimer, &QTimer::timeout, this, &WebRtcMedia::adaptJitterBuffer);
}

// The sink is created on a streaming thread in onPadAdded, so the name and the sink share a lock.
// Called before the sink exists, this only stores the name, and onPadAdded applies it; called
// later, it moves the playing stream.
void WebRtcMedia::setOutputDevice(const QString &device)
{
    const QMutexLocker lock(&m_outputLock);
    m_settings.outputDevice = device;
    if (m_outputSink) {
        // pulsesink moves its playing stream to the new sink (no device = the server's default).
        const QByteArray name = device.toUtf8();
        g_object_set(m_outputSink, "device", device.isEmpty() ? nullptr : name.constData(), nullptr);
    }
}

WebRtcMedia::~WebRtcMedia()
{
    {
        // Gives back the extra reference onPadAdded took. The pipeline's threads may still be
        // running at this point, hence the lock.
        const QMutexLocker lock(&m_outputLock);
        if (m_outputSink) {
            gst_object_unref(m_outputSink);
            m_outputSink = nullptr;
        }
    }
    {
        const QMutexLocker lock(&m_arrivalLock);
        for (GstElement *jitterBuffer : std::as_const(m_jitterBuffers)) {
            gst_object_unref(jitterBuffer);
        }
        m_jitterBuffers.clear();
    }
    if (m_pipeline) {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        // Going to NULL stops the streaming threads, whose callbacks hold a bare pointer to this
        // object. The bus and signal handlers are detached afterwards, while the elements still
        // exist, and the pipeline goes last because it owns them.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        g_signal_handlers_disconnect_by_data(m_webrtc, this);
        g_signal_handlers_disconnect_by_data(m_pipeline, this);
        if (m_sinkPad) {
            gst_object_unref(m_sinkPad);
        }
        gst_object_unref(m_pipeline);
    }
}

// Keeps the first reason, since later errors are often only its consequences, but emits the signal
// every time: a listener must cope with more than one.
void WebRtcMedia::fail(const QString &reason)
{
    if (m_error.isEmpty()) {
        m_error = reason;
    }
    Q_EMIT failed(reason);
}

// Builds the pipeline for the first offer or answer; later negotiations reuse it. Handlers and ICE
// settings go in before the pipeline is set to PLAYING, so that no pad, jitter buffer or candidate
// comes up before they are in place.
bool WebRtcMedia::ensurePipeline()
{
    if (m_pipeline) {
        return true;
    }
    QString error;
    if (!initialize(&error)) {
        m_error = error;
        return false;
    }
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = makeElement("webrtcbin");
    if (!m_webrtc) {
        m_error = "webrtcbin missing";
        return false;
    }
    // The enum is set by its name. With max-bundle all media share one transport, so there is a
    // single ICE and DTLS session to set up.
    gst_util_set_object_arg(G_OBJECT(m_webrtc), "bundle-policy", "max-bundle");
    // The jitter buffer holds every packet this long (200 ms by default): it starts at two frames of 20 ms, which
    // cover a loopback or a LAN, and follows the path's jitter from there (adaptJitterBuffer).
    g_object_set(m_webrtc, "latency", guint(m_jitterMs), nullptr);
    if (!m_settings.stunServer.isEmpty()) {
        g_object_set(m_webrtc, "stun-server", m_settings.stunServer.toUtf8().constData(), nullptr);
    }
    // We never negotiate FEC, but webrtcbin still puts an rtpulpfecdec on the receive path whose payload type
    // defaults to 0: it would take PCMU packets for FEC packets.
    g_signal_connect(m_pipeline, "deep-element-added",
                     G_CALLBACK(+[](GstBin *, GstBin *, GstElement *element, gpointer self) {
                         // The signal also reports elements nested inside webrtcbin, which creates
                         // these two itself, so this is the place to reach them. They are
                         // recognised by their factory, as their instance names are generated.
                         GstElementFactory *factory = gst_element_get_factory(element);
                         if (factory && g_str_equal(GST_OBJECT_NAME(factory), "rtpulpfecdec")) {
                             g_object_set(element, "passthrough", TRUE, nullptr);
                         } else if (factory && g_str_equal(GST_OBJECT_NAME(factory), "rtpjitterbuffer")) {
                             static_cast<WebRtcMedia *>(self)->watchJitterBuffer(element);
                         }
                     }),
                     this);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    configureIce();

    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer self) {
                         static_cast<WebRtcMedia *>(self)->onPadAdded(pad);
                     }),
                     this);
    g_signal_connect(m_webrtc, "notify::ice-gathering-state",
                     G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer self) {
                         GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
                         g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
                         if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
                             auto *media = static_cast<WebRtcMedia *>(self);
                             // The notification comes on a thread of webrtcbin. Queuing the signal
                             // brings it to the Qt thread, where localSdpForSip may be waiting for
                             // it.
                             QMetaObject::invokeMethod(media, &WebRtcMedia::gatheringCompleted, Qt::QueuedConnection);
                         }
                     }),
                     this);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    // The handler runs on whichever thread posts the message. Dropping keeps messages from piling
    // up on a bus nobody reads, and it also frees them, so onBusMessage must copy what it needs
    // before it returns.
    gst_bus_set_sync_handler(
        bus,
        +[](GstBus *, GstMessage *message, gpointer self) {
            static_cast<WebRtcMedia *>(self)->onBusMessage(message);
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);
    // Only an outright failure counts. A live pipeline commonly answers that the change is still
    // under way or that it has no preroll.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        m_error = "media pipeline did not start";
        return false;
    }
    m_jitterTimer.start();
    return true;
}

void WebRtcMedia::watchJitterBuffer(GstElement *jitterBuffer)
{
    // Any thread: the probe sees each packet of the far end as it reaches the jitter buffer.
    {
        const QMutexLocker lock(&m_arrivalLock);
        // The reference keeps the element valid for receivedPackets, which reads its statistics
        // later from another thread. The destructor releases it.
        m_jitterBuffers.append(GST_ELEMENT(gst_object_ref(jitterBuffer)));
    }
    GstPad *sink = gst_element_get_static_pad(jitterBuffer, "sink");
    if (!sink) {
        return;
    }
    // Packets may arrive one by one or as buffer lists, so both kinds are watched. The probe only
    // looks: returning OK lets each packet go on unchanged.
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        +[](GstPad *, GstPadProbeInfo *info, gpointer self) {
            auto *media = static_cast<WebRtcMedia *>(self);
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                media->packetArrived(GST_PAD_PROBE_INFO_BUFFER(info));
            } else if (GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
                for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
                    media->packetArrived(gst_buffer_list_get(list, i));
                }
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(sink);
}

void WebRtcMedia::packetArrived(GstBuffer *buffer)
{
    // Taken before anything else, so that time spent waiting for the lock is not counted as jitter
    // of the path.
    const qint64 arrivedUs = g_get_monotonic_time();
    guint8 header[12];
    // Copies just the fixed 12-byte RTP header. The top two bits of the first byte are the RTP
    // version: 0x80 >> 6 is 2. Anything shorter or of another version is left out of the
    // measurement, though it still flows on.
    if (gst_buffer_extract(buffer, 0, header, sizeof header) != sizeof header || (header[0] >> 6) != 2) {
        return;
    }
    // Reads a 32-bit number in network byte order: bytes 00 00 03 C0 give 960. In the RTP header
    // the timestamp starts at byte 4 and the sender's SSRC at byte 8.
    const auto word = [&header](int at) {
        return quint32(header[at]) << 24 | quint32(header[at + 1]) << 16 | quint32(header[at + 2]) << 8
            | quint32(header[at + 3]);
    };
    const QMutexLocker lock(&m_arrivalLock);
    m_playoutTarget.packet(arrivedUs, word(8), word(4), m_clockRate.load());
}

// Sums the counters of every jitter buffer seen in this call. The counters are running totals, so
// adaptJitterBuffer compares them with its last reading to find new losses.
WebRtcMedia::ReceivedPackets WebRtcMedia::receivedPackets()
{
    ReceivedPackets counted;
    const QMutexLocker lock(&m_arrivalLock);
    for (GstElement *jitterBuffer : std::as_const(m_jitterBuffers)) {
        GstStructure *stats = nullptr;
        g_object_get(jitterBuffer, "stats", &stats, nullptr);
        guint64 pushed = 0;
        guint64 lost = 0;
        // A buffer counts only when both numbers are there, so played and lost always cover the
        // same buffers. The structure is our own copy and is freed below.
        if (stats && gst_structure_get_uint64(stats, "num-pushed", &pushed)
            && gst_structure_get_uint64(stats, "num-lost", &lost)) {
            counted.played += pushed;
            counted.lost += lost;
        }
        if (stats) {
            gst_structure_free(stats);
        }
    }
    return counted;
}

// The jitter buffer holds what the path's jitter needs: more as soon as packets come too late to play, less again a
// few seconds after the path calms. A sender whose packets leave a little unevenly but still in time keeps the
// buffer as small as it is.
void WebRtcMedia::adaptJitterBuffer()
{
    int needed = 0;
    {
        // The lock ends with this block because receivedPackets takes the same one just below.
        const QMutexLocker lock(&m_arrivalLock);
        needed = m_playoutTarget.neededMs(g_get_monotonic_time());
    }
    const quint64 lost = receivedPackets().lost;
    // The total only tells of trouble when it grows: 7 at the last check and 9 now means packets
    // were lost in between, and only then may the hold be raised.
    const bool losing = lost > m_lostCounted;
    m_lostCounted = lost;
    int next = losing ? PlayoutTarget::raised(m_jitterMs, needed) : m_jitterMs;
    // Lowered a frame at a time, each once the path has wanted less for a second: a large step makes the loudspeaker
    // start its sound over, and at times it never finds its pace again.
    const qint64 nowUs = g_get_monotonic_time();
    if (next <= m_jitterMs) {
        next = m_jitterMs;
        // m_lowerSinceUs is when the path began to want less, with 0 for not at present. One check
        // that needs the full hold again resets it, so the second of calm must be unbroken.
        if (needed >= m_jitterMs) {
            m_lowerSinceUs = 0;
        } else if (m_lowerSinceUs == 0) {
            m_lowerSinceUs = nowUs;
        } else if (nowUs - m_lowerSinceUs >= kLowerAfterUs) {
            // With a hold of 100 ms, a need of 50 and frames of 20 ms, the steps are 80, 60 and
            // then 50, never below the need or floorMs. Setting the time anew makes each step wait
            // for its own second.
            next = std::max({needed, m_jitterMs - PlayoutTarget::frameMs, PlayoutTarget::floorMs});
            m_lowerSinceUs = nowUs;
        }
    }
    if (next == m_jitterMs || !m_webrtc) {
        return;
    }
    qCDebug(lcMedia) << "jitter buffer" << m_jitterMs << "->" << next << "ms, the path needing" << needed;
    m_jitterMs = next;
    // Every jitter buffer of the call takes it, and each tells the pipeline its latency changed (onBusMessage).
    g_object_set(m_webrtc, "latency", guint(next), nullptr);
}

// Must run before gathering starts, since addresses added later would not shape the candidates.
// Properties are looked up before use because the ICE object's class differs between GStreamer
// releases, and setting an unknown property only logs a warning.
void WebRtcMedia::configureIce()
{
    GObject *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (!ice) {
        return;
    }
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) {
        g_object_set(ice, "ice-tcp", FALSE, nullptr);
    }
    NiceAgent *agent = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        g_object_get(ice, "agent", &agent, nullptr);
    }
    if (agent) {
        g_object_set(agent, "upnp", FALSE, nullptr);
        // Listing addresses limits gathering to them; it is also the only way to get loopback candidates.
        for (const QString &address : m_settings.iceAddresses) {
            NiceAddress niceAddress;
            nice_address_init(&niceAddress);
            // Takes numeric addresses only, no host names. An entry that does not parse is
            // skipped, and if none is left libnice gathers on all interfaces as it does without a
            // list.
            if (nice_address_set_from_string(&niceAddress, address.toUtf8().constData())) {
                nice_agent_add_local_address(agent, &niceAddress);
            }
        }
        g_object_unref(agent);
    }
    gst_object_unref(ice);
}

void WebRtcMedia::onBusMessage(GstMessage *message)
{
    // GStreamer threads: only post to the Qt thread from here.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
        // A jitter buffer holds more or less: the sinks play by the new latency.
        QMetaObject::invokeMethod(
            this, [this] { gst_bin_recalculate_latency(GST_BIN(m_pipeline)); }, Qt::QueuedConnection);
        return;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // The text is copied before the GError is freed, and the lambda carries its own copy to
        // the Qt thread, where fail stores and emits it.
        const QString text = QString::fromUtf8(error ? error->message : "media error");
        g_clear_error(&error);
        QMetaObject::invokeMethod(this, [this, text] { fail(text); }, Qt::QueuedConnection);
        return;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure *s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "dtmf-event")) {
            int number = -1;
            gboolean start = TRUE;
            gst_structure_get_int(s, "number", &number);
            gst_structure_get_boolean(s, "start", &start);
            const QString events = QStringLiteral("0123456789*#ABCD");
            // Only the start of an event is reported, so one key press gives one signal; a message
            // without the field counts as a start. A missing number stays -1 and fails the range
            // check. Number 11 comes out as "#".
            if (start && number >= 0 && number < events.size()) {
                const QChar digit = events.at(number);
                QMetaObject::invokeMethod(this, [this, digit] { Q_EMIT dtmfReceived(digit); }, Qt::QueuedConnection);
            }
        }
    }
}

void WebRtcMedia::onPadAdded(GstPad *pad)
{
    // Runs on a streaming thread: builds the receive chain with GStreamer calls only.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    // Copied out before the caps are released, because the structure belongs to them. Without an
    // encoding name this is empty and the stream ends in a fakesink.
    const QByteArray encoding = QByteArray(gst_structure_get_string(s, "encoding-name")).toUpper();
    qCDebug(lcMedia) << "receiving" << encoding << GST_PAD_NAME(pad);
    gst_caps_unref(caps);

    QList<GstElement *> chain;
    if (encoding == "TELEPHONE-EVENT") {
        chain = {makeElement("rtpdtmfdepay"), makeElement("fakesink")};
        // Telephone events may not come for a long time. With async off the sink does not hold up
        // the state change waiting for a first buffer, and with sync off it drops data at once.
        // The digits themselves arrive as bus messages.
        g_object_set(chain.last(), "async", FALSE, "sync", FALSE, nullptr);
    } else {
        if (encoding == "PCMU") {
            chain = {makeElement("rtppcmudepay"), makeElement("mulawdec")};
        } else if (encoding == "PCMA") {
            chain = {makeElement("rtppcmadepay"), makeElement("alawdec")};
        } else if (encoding == "OPUS") {
            chain = {makeElement("rtpopusdepay"), makeElement("opusdec")};
        }
        if (chain.isEmpty()) {
            // An unknown stream is still consumed: a pad left unlinked would return a not-linked
            // error to webrtcbin.
            chain = {makeElement("fakesink")};
        } else {
            chain << makeElement("audioconvert") << makeElement("audioresample");
            GstElement *sink = nullptr;
            if (!m_settings.sinkDescription.isEmpty()) {
                GError *error = nullptr;
                // TRUE gives the bin ghost pads for its unlinked ends, so it links like a single
                // element. The error text is dropped; a null result is caught by the check on the
                // chain below.
                sink = gst_parse_bin_from_description(m_settings.sinkDescription.toUtf8().constData(), TRUE, &error);
                g_clear_error(&error);
            } else {
                sink = makeElement("pulsesink");
                if (sink) {
                    setPlaybackBuffer(sink);
                }
                // Held while the device name is read and the sink is remembered, so a
                // setOutputDevice call at this moment is either seen here or finds the sink. A
                // sink from sinkDescription is not remembered, and device changes leave it alone.
                const QMutexLocker lock(&m_outputLock);
                if (sink && !m_settings.outputDevice.isEmpty()) {
                    g_object_set(sink, "device", m_settings.outputDevice.toUtf8().constData(), nullptr);
                }
                if (sink && !m_outputSink) {
                    m_outputSink = GST_ELEMENT(gst_object_ref(sink));
                }
            }
            chain << sink;
        }
    }
    // Nothing has been added to the pipeline yet, so the elements that were made still belong to
    // us and are released one by one.
    if (chain.contains(nullptr)) {
        for (GstElement *element : chain) {
            if (element) {
                gst_object_unref(element);
            }
        }
        return;
    }
    for (GstElement *element : chain) {
        gst_bin_add(GST_BIN(m_pipeline), element);
    }
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        gst_element_link(chain[i], chain[i + 1]);
    }
    // Started from the sink backwards, and webrtcbin's pad is linked only afterwards: the first
    // packet then finds every element ready to take it.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        gst_element_sync_state_with_parent(*it);
    }
    GstPad *sinkPad = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// An empty result is the only sign of failure, and setDescription relies on it too. No member is
// touched after the wait, so callers must check for themselves whether the object still exists.
QCoro::Task<WebRtcMedia::Description> WebRtcMedia::runPromise(const char *action, int sdpType, const QByteArray &sdp)
{
    const QByteArray result = co_await kit::gst::runWebrtcAction(m_webrtc, action, sdpType, sdp);
    co_return Description{result, !result.isEmpty()};
}

QCoro::Task<bool> WebRtcMedia::setDescription(bool local, int sdpType, const QByteArray &sdp)
{
    const auto result
        = co_await runPromise(local ? "set-local-description" : "set-remote-description", sdpType, sdp);
    co_return result.ok;
}

QCoro::Task<QByteArray> WebRtcMedia::localSdpForSip(bool waitForGathering)
{
    // The object may be destroyed while the coroutine waits. After each wait this pointer is
    // tested before any member is used; the other coroutines here do the same.
    QPointer<WebRtcMedia> self(this);
    if (waitForGathering) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        // The state is read first because gathering may be over already: waiting for a signal that
        // has gone out would cost the whole timeout.
        g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
            // Non-trickle SIP: the SDP leaves with whatever was gathered when the time is up.
            auto gathered = kit::waitForSignal(this, &WebRtcMedia::gatheringCompleted,
                                                  std::chrono::milliseconds(m_settings.gatheringTimeoutMs));
            co_await gathered;
            if (!self) {
                co_return {};
            }
        }
    }
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(m_webrtc, "local-description", &description, nullptr);
    if (!description) {
        co_return {};
    }
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QByteArray sdp(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    const QStringList gathered = sdp::candidates(sdp);
    // A later description can come without candidates, since nothing new is gathered for it. The
    // last list found is kept and put back, so the far end is always told the addresses in use.
    if (!gathered.isEmpty()) {
        m_candidates = gathered;
    }
    sdp = sdp::withCandidates(sdp, m_candidates);
    // The session id stays the same for the whole call while the version grows with each
    // description, as SDP offer/answer requires for the far end to notice a change.
    m_lastLocal = sdp::withOrigin(sdp, m_sessionId, ++m_version);
    // Returned through a local: GCC 12 moves from a member named in co_return.
    const QByteArray result = m_lastLocal;
    co_return result;
}

// Adds the DTMF payload types to an SDP from webrtcbin. Once a type is agreed, that one is used.
// An answer adds nothing the offer did not have. An offer proposes one for each clock rate: with
// opus and PCMA, 110 at 48000 Hz and 101 at 8000 Hz.
QByteArray WebRtcMedia::withOurTelephoneEvents(const QByteArray &sdp, bool answer) const
{
    if (m_telephoneEvent) {
        return sdp::withTelephoneEvent(sdp, m_telephoneEvent->payloadType, m_telephoneEvent->clockRate);
    }
    if (answer) {
        return sdp;
    }
    QByteArray out = sdp;
    for (const QString &name : m_settings.codecs) {
        const sdp::Codec codec = defaultCodec(canonicalCodec(name));
        out = sdp::withTelephoneEvent(out, codec.clockRate == 8000 ? 101 : 110, codec.clockRate);
    }
    return out;
}

QCoro::Task<QByteArray> WebRtcMedia::createOffer()
{
    QPointer<WebRtcMedia> self(this);
    if (!ensurePipeline()) {
        co_return {};
    }
    // The sink pad marks whether media was negotiated before. The first offer requests it and
    // lists all our codecs; later offers keep the pad and the chosen codec.
    const bool first = m_sinkPad == nullptr;
    if (first) {
        QByteArray caps;
        for (const QString &name : m_settings.codecs) {
            if (!canonicalCodec(name).isEmpty()) {
                // Caps joined by ";" are alternatives in order of preference, so the order in the
                // settings becomes the order in the offer. Names we do not know are left out.
                caps += (caps.isEmpty() ? "" : ";") + capsFor(defaultCodec(canonicalCodec(name)));
            }
        }
        if (caps.isEmpty()) {
            m_error = "no usable codec";
            co_return {};
        }
        // Requesting the pad creates the transceiver behind the offer's media line. The microphone
        // is not linked yet: which encoder it needs is known only when acceptAnswer has seen the
        // far end's choice.
        m_sinkPad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(m_sinkPad, "transceiver", &transceiver, nullptr);
        GstCaps *preferences = gst_caps_from_string(caps.constData());
        g_object_set(transceiver, "codec-preferences", preferences, nullptr);
        gst_util_set_object_arg(G_OBJECT(transceiver), "direction", "sendrecv");
        gst_caps_unref(preferences);
        gst_object_unref(transceiver);
    }
    if (!first) {
        // Offers are built from the preferences intersected with what flows; telephone events never flow
        // continuously, so they stay out while webrtcbin writes the offer (the SDP gets them back below).
        setCodecPreferences(false);
    }
    const QByteArray none;
    const auto offer = co_await runPromise("create-offer", 0, none);
    if (!self || !offer.ok) {
        if (self) {
            m_error = "webrtcbin made no offer";
        }
        co_return {};
    }
    const QByteArray local = withOurTelephoneEvents(offer.sdp, false);
    const bool localSet = co_await setDescription(true, GST_WEBRTC_SDP_TYPE_OFFER, local);
    // Done before the result is looked at, so that a refused offer also brings telephone events
    // back and lets waiting digits go.
    if (self && !first) {
        setCodecPreferences(true);
    }
    if (!localSet) {
        if (self) {
            m_error = "local offer refused";
        }
        co_return {};
    }
    if (!self) {
        co_return {};
    }
    const QByteArray sdp = co_await localSdpForSip(first);
    co_return sdp;
}

// The far end's order decides, not ours: if it lists PCMA before opus and we allow both, PCMA is
// used. Its payload type is kept as well, so opus may run under 96 although we would offer 111.
bool WebRtcMedia::chooseCodec(const QByteArray &remoteSdp)
{
    const QList<sdp::Codec> offered = sdp::codecs(remoteSdp);
    for (const sdp::Codec &candidate : offered) {
        const QString name = canonicalCodec(candidate.name);
        if (name.isEmpty() || !m_settings.codecs.contains(name, Qt::CaseInsensitive)) {
            continue;
        }
        sdp::Codec codec = candidate;
        codec.name = name;
        m_codec = codec;
        m_clockRate = codec.clockRate;
        // Telephone events share the RTP stream with the voice and so must have its clock rate.
        // Without a matching entry this stays empty and canSendDtmf is false.
        m_telephoneEvent = sdp::telephoneEvent(remoteSdp, codec.clockRate);
        return true;
    }
    return false;
}

QCoro::Task<QByteArray> WebRtcMedia::answerOffer(QByteArray offer)
{
    QPointer<WebRtcMedia> self(this);
    if (!ensurePipeline()) {
        co_return {};
    }
    const bool first = m_sinkPad == nullptr;
    // Only the first offer picks the codec. Later ones continue with the one the send chain was
    // built for.
    if (first && !chooseCodec(offer)) {
        m_error = "no common codec";
        co_return {};
    }
    offer = sdp::forWebrtcbin(offer);
    m_remoteTransport = sdp::transportKey(offer);
    if (!co_await setDescription(false, GST_WEBRTC_SDP_TYPE_OFFER, offer)) {
        if (self) {
            m_error = "remote offer refused";
        }
        co_return {};
    }
    if (!self) {
        co_return {};
    }
    if (first) {
        m_sinkPad = gst_element_request_pad_simple(m_webrtc, "sink_0");
        if (!m_sinkPad) {
            m_error = "no media line to answer";
            co_return {};
        }
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(m_sinkPad, "transceiver", &transceiver, nullptr);
        GstCaps *preferences = gst_caps_from_string(capsFor(*m_codec).constData());
        g_object_set(transceiver, "codec-preferences", preferences, nullptr);
        gst_util_set_object_arg(G_OBJECT(transceiver), "direction", "sendrecv");
        gst_caps_unref(preferences);
        gst_object_unref(transceiver);
        // The microphone is linked before the answer is made: linked after it, webrtcbin at times never connects
        // the send side to the transport, and the far end hears nothing. The codec is chosen already, so the caps
        // it brings take nothing from the answer.
        linkSendChain();
    }
    if (!first) {
        // Same reason as in createOffer. The first answer does not come here, since linkSendChain
        // has just set the preferences.
        setCodecPreferences(false);
    }
    const QByteArray none;
    const auto answer = co_await runPromise("create-answer", 0, none);
    if (!self || !answer.ok) {
        if (self) {
            m_error = "webrtcbin made no answer";
        }
        co_return {};
    }
    const QByteArray local = withOurTelephoneEvents(answer.sdp, true);
    const bool localSet = co_await setDescription(true, GST_WEBRTC_SDP_TYPE_ANSWER, local);
    if (self && !first) {
        setCodecPreferences(true);
    }
    if (!localSet) {
        if (self) {
            m_error = "local answer refused";
        }
        co_return {};
    }
    if (!self) {
        co_return {};
    }
    const QByteArray sdp = co_await localSdpForSip(first);
    co_return sdp;
}

QCoro::Task<bool> WebRtcMedia::acceptAnswer(QByteArray answer)
{
    QPointer<WebRtcMedia> self(this);
    if (!m_pipeline) {
        co_return false;
    }
    // The sink pad cannot tell a first answer from a later one, because createOffer has already
    // requested it; the codec is still unset until a first answer is handled.
    const bool first = !m_codec.has_value();
    if (first && !chooseCodec(answer)) {
        m_error = "no common codec";
        co_return false;
    }
    answer = sdp::forWebrtcbin(answer);
    m_remoteTransport = sdp::transportKey(answer);
    if (!co_await setDescription(false, GST_WEBRTC_SDP_TYPE_ANSWER, answer)) {
        if (self) {
            m_error = "remote answer refused";
        }
        co_return false;
    }
    if (self && first) {
        linkSendChain();
    }
    co_return bool(self);
}

// Needs the codec and the sink pad. Passing false opens a negotiation, during which digits are
// held in the queue; passing true ends it and sends them.
void WebRtcMedia::setCodecPreferences(bool withTelephoneEvent)
{
    // webrtcbin accepts on its sink pad only what the transceiver prefers: narrow that to what was negotiated,
    // telephone events included, so the DTMF mux can switch caps and rtpdtmfsrc picks the right clock rate.
    QByteArray preferred = capsFor(*m_codec);
    if (m_telephoneEvent && withTelephoneEvent) {
        preferred += ";application/x-rtp,media=audio,encoding-name=TELEPHONE-EVENT,clock-rate="
            + QByteArray::number(m_telephoneEvent->clockRate) + ",payload="
            + QByteArray::number(m_telephoneEvent->payloadType);
    }
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(m_sinkPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstCaps *preferences = gst_caps_from_string(preferred.constData());
        g_object_set(transceiver, "codec-preferences", preferences, nullptr);
        gst_caps_unref(preferences);
        gst_object_unref(transceiver);
    }
    m_negotiating = !withTelephoneEvent;
    if (!m_negotiating && !m_dtmfQueue.isEmpty()) {
        // The empty string adds no digit; the call only starts the queue.
        sendDtmf({}); // digits asked for while negotiating
    }
}

// Builds microphone, volume, conversion, encoder, payloader, DTMF mux and valve, then links them
// to webrtcbin. The codec and the sink pad must be there first, and the preferences are set before
// linking because the pad refuses other caps.
void WebRtcMedia::linkSendChain()
{
    setCodecPreferences(true);
    GstElement *source = nullptr;
    if (!m_settings.sourceDescription.isEmpty()) {
        GError *error = nullptr;
        source = gst_parse_bin_from_description(m_settings.sourceDescription.toUtf8().constData(), TRUE, &error);
        g_clear_error(&error);
    } else {
        source = makeElement("pulsesrc");
        if (source) {
            setDeviceBuffer(source);
        }
        if (source && !m_settings.inputDevice.isEmpty()) {
            g_object_set(source, "device", m_settings.inputDevice.toUtf8().constData(), nullptr);
        }
    }
    const bool opus = m_codec->name == "opus";
    m_volume = makeElement("volume");
    GstElement *filter = makeElement("capsfilter");
    // The filter makes the converters in front of it deliver what the encoder takes: 8000 Hz mono
    // for G.711, and 48000 Hz with the channels left open for opus.
    const QByteArray raw = opus ? "audio/x-raw,rate=48000" : "audio/x-raw,rate=8000,channels=1";
    GstCaps *rawCaps = gst_caps_from_string(raw.constData());
    g_object_set(filter, "caps", rawCaps, nullptr);
    gst_caps_unref(rawCaps);
    GstElement *encoder = makeElement(opus ? "opusenc" : m_codec->name == "PCMA" ? "alawenc" : "mulawenc");
    GstElement *payloader = makeElement(opus ? "rtpopuspay" : m_codec->name == "PCMA" ? "rtppcmapay" : "rtppcmupay");
    g_object_set(payloader, "pt", guint(m_codec->payloadType), nullptr);
    if (!opus) {
        // Without this the G.711 payloaders fill packets up to the MTU.
        g_object_set(payloader, "min-ptime", gint64(20000000), "max-ptime", gint64(20000000), nullptr);
    }
    // Voice and digits leave the mux as one RTP stream. The valve sits behind it, so closing the
    // valve stops both, while the volume in front of the encoder affects the voice alone.
    GstElement *mux = makeElement("rtpdtmfmux");
    m_valve = makeElement("valve");
    const QList<GstElement *> chain{source, m_volume, makeElement("audioconvert"), makeElement("audioresample"),
                                    filter, encoder, payloader, mux, m_valve};
    if (chain.contains(nullptr)) {
        fail("audio elements missing");
        return;
    }
    for (GstElement *element : chain) {
        gst_bin_add(GST_BIN(m_pipeline), element);
    }
    bool linked = true;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        linked = linked && gst_element_link(chain[i], chain[i + 1]);
    }
    GstPad *valveSrc = gst_element_get_static_pad(m_valve, "src");
    linked = linked && gst_pad_link(valveSrc, m_sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(valveSrc);
    m_mux = mux;
    // setSending and setMuted may have been called before the chain existed; what they stored
    // takes effect here.
    g_object_set(m_valve, "drop", !m_sending, nullptr);
    g_object_set(m_volume, "mute", m_muted, nullptr);
    // Downstream first: a source that starts before its peers are playing meets a flushing pad and stops.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        gst_element_sync_state_with_parent(*it);
    }
    if (!linked) {
        fail("the audio send chain did not link");
    }
}

// Gives the current session again without negotiating: the last local SDP, cut down to the payload
// types in use, with a higher version. If opus and PCMA were offered and PCMA agreed, just 8 and
// the telephone event type remain. It is empty until a codec is chosen.
QByteArray WebRtcMedia::currentDescription()
{
    if (m_lastLocal.isEmpty() || !m_codec) {
        return {};
    }
    QList<int> payloadTypes{m_codec->payloadType};
    if (m_telephoneEvent) {
        payloadTypes << m_telephoneEvent->payloadType;
    }
    m_lastLocal = sdp::withOrigin(sdp::withPayloadTypes(m_lastLocal, payloadTypes), m_sessionId, ++m_version);
    return m_lastLocal;
}

bool WebRtcMedia::sameTransport(const QByteArray &remoteSdp) const
{
    return !m_remoteTransport.isEmpty() && sdp::transportKey(remoteSdp) == m_remoteTransport;
}

void WebRtcMedia::setSending(bool sending)
{
    m_sending = sending;
    if (m_valve) {
        g_object_set(m_valve, "drop", !sending, nullptr);
    }
}

// Muting still sends packets, only with silence in them, and digits still get through because they
// join after the volume. setSending(false) stops the packets altogether.
void WebRtcMedia::setMuted(bool muted)
{
    m_muted = muted;
    if (m_volume) {
        g_object_set(m_volume, "mute", muted, nullptr);
    }
}

bool WebRtcMedia::canSendDtmf() const
{
    return m_mux && m_telephoneEvent;
}

// The source needs the agreed payload type and clock rate, so it cannot be made before
// negotiation. It is linked first and started last, so that it never pushes into an unlinked pad.
bool WebRtcMedia::ensureDtmfSource()
{
    // Started on first use: a DTMF source running from the start races the codec for the mux's caps.
    if (m_dtmfSource || !canSendDtmf()) {
        return m_dtmfSource != nullptr;
    }
    GstElement *source = makeElement("rtpdtmfsrc");
    if (!source) {
        return false;
    }
    g_object_set(source, "pt", guint(m_telephoneEvent->payloadType), "clock-rate", guint(m_telephoneEvent->clockRate),
                 nullptr);
    gst_bin_add(GST_BIN(m_pipeline), source);
    GstPad *dtmfSrc = gst_element_get_static_pad(source, "src");
    // On a priority pad the mux lets the digit go first and drops voice packets while the event
    // lasts.
    GstPad *muxSink = gst_element_request_pad_simple(m_mux, "priority_sink_%u");
    const bool linked = gst_pad_link(dtmfSrc, muxSink) == GST_PAD_LINK_OK;
    gst_object_unref(dtmfSrc);
    gst_object_unref(muxSink);
    gst_element_sync_state_with_parent(source);
    m_dtmfSource = source;
    return linked;
}

QCoro::Task<void> WebRtcMedia::sendDtmf(QString digits)
{
    QPointer<WebRtcMedia> self(this);
    // Queued before the checks, so digits that come during a running sequence or a negotiation are
    // kept. One loop at a time works through the queue, which keeps the digits in order.
    m_dtmfQueue += digits;
    if (m_dtmfBusy || m_negotiating || !ensureDtmfSource()) {
        co_return; // a running sequence sends the queued digits
    }
    m_dtmfBusy = true;
    // One digit at a time: a 100 ms event, then a 70 ms gap.
    while (!m_dtmfQueue.isEmpty()) {
        const int number = dtmfEventNumber(m_dtmfQueue.front());
        m_dtmfQueue.remove(0, 1);
        // Characters that are not DTMF digits are skipped without taking any time. Two valid
        // digits take 2 x 170 = 340 ms.
        if (number < 0) {
            continue;
        }
        for (const bool start : {true, false}) {
            GstStructure *s = gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, number,
                                                "volume", G_TYPE_INT, 10, "start", G_TYPE_BOOLEAN, start, nullptr);
            GstPad *pad = gst_element_get_static_pad(m_dtmfSource, "src");
            // rtpdtmfsrc takes its orders as custom upstream events on its source pad, one to
            // start the tone and one to stop it. The event owns the structure and the call takes
            // the event, so neither is freed here.
            gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
            gst_object_unref(pad);
            co_await QCoro::sleepFor(start ? 100ms : 70ms);
            if (!self) {
                co_return;
            }
        }
    }
    m_dtmfBusy = false;
}

} // namespace kit::sip
