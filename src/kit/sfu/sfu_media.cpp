#include <gst/gst.h>
#include <gst/rtp/rtp.h>

#include "kit/sfu/sfu_media.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QUrl>

#include <initializer_list>

namespace kit::sfu {

QString candidateInitJson(int mlineIndex, const QString &candidate)
{
    const QJsonObject init {{QStringLiteral("candidate"), candidate}, {QStringLiteral("sdpMLineIndex"), mlineIndex},
        {QStringLiteral("sdpMid"), QString::number(mlineIndex)}};
    return QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
}

bool parseCandidateInit(const QString &json, int *mlineIndex, QByteArray *candidate)
{
    const QJsonObject init = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString text = init.value(QStringLiteral("candidate")).toString();
    if (text.isEmpty() || !init.value(QStringLiteral("sdpMLineIndex")).isDouble()) {
        return false; // end of candidates, or not a candidate at all
    }
    *mlineIndex = init.value(QStringLiteral("sdpMLineIndex")).toInt();
    *candidate = text.toUtf8();
    return true;
}

QString iceServerUri(const QString &url, const QString &username, const QString &credential)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return {};
    }
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(QLatin1Char('/'))) {
        rest.remove(0, 1);
    }
    if (rest.isEmpty() || rest.contains(QLatin1Char('@'))) {
        return {};
    }
    if (scheme == u"stun" || scheme == u"stuns") {
        return QStringLiteral("stun://") + rest;
    }
    if (scheme != u"turn" && scheme != u"turns") {
        return {};
    }
    // The user and password may hold ':', '/', '+' or '@' (time-limited credentials are base64): escaped.
    const auto escaped = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return scheme + QStringLiteral("://") + escaped(username) + QLatin1Char(':') + escaped(credential)
        + QLatin1Char('@') + rest;
}

namespace {

// The SDP split at its "m=" lines; section 0 is the session part.
QList<QList<QByteArray>> sdpSections(const QByteArray &sdp)
{
    QList<QList<QByteArray>> sections {{}};
    for (QByteArray line : sdp.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith("m=")) {
            sections.append(QList<QByteArray>());
        }
        sections.last().append(line);
    }
    return sections;
}

QByteArray sectionValue(const QList<QByteArray> &section, const QByteArray &prefix)
{
    for (const QByteArray &line : section) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
        }
    }
    return {};
}

} // namespace

QHash<QString, QString> streamIdsByMid(const QByteArray &sdp)
{
    QHash<QString, QString> out;
    const auto sections = sdpSections(sdp);
    for (qsizetype i = 1; i < sections.size(); ++i) {
        const QByteArray mid = sectionValue(sections[i], "a=mid:");
        const QByteArray msid = sectionValue(sections[i], "a=msid:");
        if (!mid.isEmpty() && !msid.isEmpty()) {
            out.insert(QString::fromUtf8(mid), QString::fromUtf8(msid));
        }
    }
    return out;
}

QString midForSsrc(const QByteArray &sdp, quint32 ssrc)
{
    const QByteArray marker = "a=ssrc:" + QByteArray::number(ssrc) + ' ';
    const auto sections = sdpSections(sdp);
    for (qsizetype i = 1; i < sections.size(); ++i) {
        for (const QByteArray &line : sections[i]) {
            if (line.startsWith(marker)) {
                return QString::fromUtf8(sectionValue(sections[i], "a=mid:"));
            }
        }
    }
    return {};
}

QString midForSimulcast(const QByteArray &sdp)
{
    const auto sections = sdpSections(sdp);
    for (qsizetype i = 1; i < sections.size(); ++i) {
        if (!sectionValue(sections[i], "a=simulcast:send ").isEmpty()) {
            return QString::fromUtf8(sectionValue(sections[i], "a=mid:"));
        }
    }
    return {};
}

QByteArray withStreamIds(const QByteArray &sdp, const QHash<QString, QString> &msidByMid)
{
    QByteArray out;
    const auto sections = sdpSections(sdp);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QString mid = QString::fromUtf8(sectionValue(sections[i], "a=mid:"));
        const bool replace = i > 0 && msidByMid.contains(mid);
        for (const QByteArray &line : sections[i]) {
            if (replace && line.startsWith("a=msid:")) {
                continue;
            }
            out += line + "\r\n";
            if (replace && line.startsWith("a=mid:")) {
                out += "a=msid:" + msidByMid.value(mid).toUtf8() + "\r\n";
            }
        }
    }
    return out;
}

quint32 newSsrc()
{
    return QRandomGenerator::global()->bounded(1u, 0x7fffffffu);
}

QByteArray opusRtpCaps(int payloadType, quint32 ssrc)
{
    return "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload="
        + QByteArray::number(payloadType) + ",ssrc=(uint)" + QByteArray::number(ssrc);
}

QByteArray vp8RtpCaps(int payloadType, quint32 ssrc)
{
    return "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload="
        + QByteArray::number(payloadType) + ",ssrc=(uint)" + QByteArray::number(ssrc);
}

QString opusEncodeChain(int payloadType, quint32 ssrc, bool dtx)
{
    return QStringLiteral("audioconvert ! audioresample ! opusenc bitrate=32000 dtx=%1 ! rtpopuspay pt=%2 ssrc=%3")
        .arg(dtx ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(payloadType)
        .arg(ssrc);
}

namespace {

// Raw pictures in I420 at that size (any size for a width of 0), square pixels, the newest winning over old ones.
QString scaledPictures(int width, int height)
{
    const QString size = width > 0 ? QStringLiteral(",width=%1,height=%2").arg(width).arg(height) : QString();
    return QStringLiteral(
        "videoconvert ! videoscale add-borders=true ! "
        "video/x-raw,format=I420%1,pixel-aspect-ratio=1/1 ! queue max-size-buffers=2 leaky=downstream ! ")
        .arg(size);
}

// A VP8 encoder tuned for live use, and its payloader.
QString vp8EncodeTail(int payloadType, quint32 ssrc, int fps, int bitrate, int threads, const QString &payName = {})
{
    return QStringLiteral("vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=%1 keyframe-max-dist=%2 "
                          "threads=%3 ! rtpvp8pay %4pt=%5 ssrc=%6 picture-id-mode=15-bit")
        .arg(bitrate)
        .arg(fps * 2)
        .arg(threads)
        .arg(payName.isEmpty() ? QString() : QStringLiteral("name=%1 ").arg(payName))
        .arg(payloadType)
        .arg(ssrc);
}

} // namespace

QString vp8EncodeChain(int payloadType, quint32 ssrc, int width, int height, int fps, int bitrate)
{
    // The rate is the source's to set (decoded streams carry none, and videorate cannot pace those).
    return scaledPictures(width, height) + vp8EncodeTail(payloadType, ssrc, fps, bitrate, 2);
}

QList<SimulcastLayer> simulcastLayers(int width, int height, int bitrate)
{
    // The full layer takes most of the rate; the smaller ones cost a quarter and a sixteenth of its pixels.
    const struct
    {
        const char *rid;
        int quality;
        int divisor;
        double share;
    } shapes[] = {{"f", 2, 1, 0.65}, {"h", 1, 2, 0.25}, {"q", 0, 4, 0.10}};
    QList<SimulcastLayer> layers;
    for (const auto &shape : shapes) {
        const int w = (width / shape.divisor) & ~1;
        const int h = (height / shape.divisor) & ~1;
        if (w < 16 || h < 16) {
            break;
        }
        layers.append({QString::fromLatin1(shape.rid), shape.quality, w, h, int(bitrate * shape.share), newSsrc()});
    }
    if (layers.size() == 1) {
        layers.first().bitrate = bitrate;
    }
    return layers;
}

namespace {

constexpr int midExtensionId = 1;
constexpr int ridExtensionId = 2;

} // namespace

QByteArray vp8SimulcastRtpCaps(int payloadType, const QList<SimulcastLayer> &layers)
{
    QByteArray caps = "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload="
        + QByteArray::number(payloadType) + ",extmap-" + QByteArray::number(midExtensionId) + "=(string)"
        + midExtensionUri + ",extmap-" + QByteArray::number(ridExtensionId) + "=(string)" + ridExtensionUri;
    QByteArrayList rids;
    for (const SimulcastLayer &layer : layers) {
        caps += ",rid-" + layer.rid.toLatin1() + "=(string)send";
        rids << layer.rid.toLatin1();
    }
    return caps + ",a-simulcast=(string)\"send " + rids.join(';') + "\"";
}

QString vp8SimulcastEncodeChain(int payloadType, const QList<SimulcastLayer> &layers, int fps)
{
    QString chain = QStringLiteral("videoconvert ! tee name=layers allow-not-linked=true ");
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const SimulcastLayer &layer = layers.at(i);
        chain += QStringLiteral(
                     "layers. ! queue max-size-buffers=2 leaky=downstream ! valve name=layer-%1 drop-mode=1 ! ")
                     .arg(layer.rid)
            + scaledPictures(layer.width, layer.height)
            + vp8EncodeTail(
                payloadType, layer.ssrc, fps, layer.bitrate, i == 0 ? 2 : 1, QStringLiteral("pay-") + layer.rid)
            + QStringLiteral(" ! layered.sink_%1 ").arg(i);
    }
    return chain + QStringLiteral("rtpfunnel name=layered");
}

QList<GObject *> addLayerExtensions(GstElement *bin, const QList<SimulcastLayer> &layers)
{
    QList<GObject *> mids;
    for (const SimulcastLayer &layer : layers) {
        GstElement *pay = gst_bin_get_by_name(GST_BIN(bin), ("pay-" + layer.rid).toLatin1().constData());
        if (!pay) {
            continue;
        }
        GstRTPHeaderExtension *rid = gst_rtp_header_extension_create_from_uri(ridExtensionUri);
        GstRTPHeaderExtension *mid = gst_rtp_header_extension_create_from_uri(midExtensionUri);
        if (rid && mid) {
            gst_rtp_header_extension_set_id(rid, ridExtensionId);
            g_object_set(rid, "rid", layer.rid.toLatin1().constData(), nullptr);
            g_signal_emit_by_name(pay, "add-extension", rid);
            gst_rtp_header_extension_set_id(mid, midExtensionId);
            g_signal_emit_by_name(pay, "add-extension", mid);
            mids << G_OBJECT(mid);
        }
        if (rid) {
            gst_object_unref(rid);
        }
        if (mid) {
            gst_object_unref(mid); // the payloader keeps it
        }
        gst_object_unref(pay);
    }
    return mids;
}

QByteArray withLayerSsrcs(const QByteArray &sdp, const QString &mid, const QList<SimulcastLayer> &layers)
{
    QByteArray out;
    const auto sections = sdpSections(sdp);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const bool named = i > 0 && QString::fromUtf8(sectionValue(sections[i], "a=mid:")) == mid;
        for (const QByteArray &line : sections[i]) {
            out += line + "\r\n";
        }
        for (const SimulcastLayer &layer : layers) {
            if (named) {
                out += "a=ssrc:" + QByteArray::number(layer.ssrc) + " cname:" + mid.toUtf8() + '-' + layer.rid.toUtf8()
                    + "\r\n";
            }
        }
    }
    return out;
}

int headerExtensionId(const QByteArray &sdp, const QByteArray &uri)
{
    for (QByteArray line : sdp.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith("a=extmap:")) {
            continue;
        }
        const QByteArrayList parts = line.mid(9).split(' ');
        if (parts.size() >= 2 && parts.at(1) == uri) {
            return parts.at(0).split('/').at(0).toInt();
        }
    }
    return 0;
}

QString rtpHeaderText(GstBuffer *buffer, int extensionId)
{
    if (!buffer || extensionId <= 0) {
        return {};
    }
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
        return {};
    }
    gpointer data = nullptr;
    guint size = 0;
    QString text;
    if (gst_rtp_buffer_get_extension_onebyte_header(&rtp, guint8(extensionId), 0, &data, &size) && data) {
        text = QString::fromLatin1(static_cast<const char *>(data), int(size)).remove(QChar(0));
    }
    gst_rtp_buffer_unmap(&rtp);
    return text;
}

namespace {

bool hasMediaElement(const char *name)
{
    GstElementFactory *factory = gst_element_factory_find(name);
    if (factory) {
        gst_object_unref(factory);
    }
    return factory != nullptr;
}

// The first of the decoders this machine has.
QString firstMediaElement(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (hasMediaElement(name)) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

} // namespace

QByteArray videoRtpCaps(const QString &codec, int payloadType, quint32 ssrc)
{
    const QByteArray tail = ",payload=" + QByteArray::number(payloadType) + ",ssrc=(uint)" + QByteArray::number(ssrc);
    if (codec.compare(QLatin1String("VP8"), Qt::CaseInsensitive) == 0) {
        return vp8RtpCaps(payloadType, ssrc);
    }
    if (codec.compare(QLatin1String("VP9"), Qt::CaseInsensitive) == 0) {
        return "application/x-rtp,media=video,encoding-name=VP9,clock-rate=90000" + tail;
    }
    if (codec.compare(QLatin1String("H264"), Qt::CaseInsensitive) == 0) {
        // The profile and level are the encoder's (constrained baseline at a level that follows the size).
        return "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,packetization-mode=(string)1" + tail;
    }
    return {};
}

QString videoEncodeChain(
    const QString &codec, int payloadType, quint32 ssrc, int width, int height, int fps, int bitrate)
{
    if (codec.compare(QLatin1String("VP8"), Qt::CaseInsensitive) == 0) {
        return vp8EncodeChain(payloadType, ssrc, width, height, fps, bitrate);
    }
    const QString scale = scaledPictures(width, height);
    if (codec.compare(QLatin1String("VP9"), Qt::CaseInsensitive) == 0 && hasMediaElement("vp9enc")) {
        return scale
            + QStringLiteral("vp9enc deadline=1 cpu-used=8 end-usage=cbr lag-in-frames=0 target-bitrate=%1 "
                             "keyframe-max-dist=%2 threads=2 ! rtpvp9pay pt=%3 ssrc=%4 picture-id-mode=15-bit")
                  .arg(bitrate)
                  .arg(fps * 2)
                  .arg(payloadType)
                  .arg(ssrc);
    }
    if (codec.compare(QLatin1String("H264"), Qt::CaseInsensitive) == 0 && hasMediaElement("openh264enc")) {
        return scale
            + QStringLiteral("openh264enc bitrate=%1 complexity=low gop-size=%2 ! "
                             "video/x-h264,profile=constrained-baseline ! h264parse ! "
                             "rtph264pay pt=%3 ssrc=%4 config-interval=-1 aggregate-mode=zero-latency")
                  .arg(bitrate)
                  .arg(fps * 2)
                  .arg(payloadType)
                  .arg(ssrc);
    }
    return {};
}

QString videoDecodeChain(const QByteArray &encodingName)
{
    QString depay;
    QString decoder;
    if (encodingName == "VP8") {
        depay = QStringLiteral("rtpvp8depay");
        decoder = firstMediaElement({"vp8dec"});
    } else if (encodingName == "VP9") {
        depay = QStringLiteral("rtpvp9depay");
        decoder = firstMediaElement({"vp9dec"});
    } else if (encodingName == "H264") {
        depay = QStringLiteral("rtph264depay ! h264parse");
        decoder = firstMediaElement({"openh264dec", "avdec_h264"});
    }
    if (decoder.isEmpty()) {
        return {};
    }
    return QStringLiteral("queue ! %1 ! %2 ! videoconvert").arg(depay, decoder);
}

void keepPipelineRunning(GstElement *bin)
{
    GstIterator *sinks = gst_bin_iterate_sinks(GST_BIN(bin));
    gst_iterator_foreach(
        sinks,
        +[](const GValue *item, gpointer) {
            auto *sink = GST_ELEMENT(g_value_get_object(item));
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async")) {
                g_object_set(sink, "async", FALSE, nullptr);
            }
        },
        nullptr);
    gst_iterator_free(sinks);
}

namespace {

// Links the bin's source pad to an input of `downstream` of its own, through ghost pads where the two sit in
// different bins. GStreamer's own element link picks any input not linked yet and names its ghost pads from a
// counter nothing guards: two streams arriving at once could pick the same mixer input, and the second ghost pad
// then fails to be made and crashes the process. One such link at a time, on an input requested for it.
bool linkToDownstream(GstElement *bin, GstElement *downstream)
{
    GstPad *src = gst_element_get_static_pad(bin, "src");
    if (!src) {
        return false;
    }
    static QBasicMutex crossBinLinks;
    const QMutexLocker locker(&crossBinLinks);
    bool requested = true;
    GstPad *sink = gst_element_request_pad_simple(downstream, "sink_%u");
    if (!sink) {
        requested = false;
        sink = gst_element_get_static_pad(downstream, "sink");
    }
    const bool linked = sink && gst_pad_link_maybe_ghosting(src, sink);
    if (sink) {
        if (!linked && requested) {
            gst_element_release_request_pad(downstream, sink);
        }
        gst_object_unref(sink);
    }
    gst_object_unref(src);
    return linked;
}

} // namespace

GstElement *linkReceiveChain(GstElement *pipeline, GstPad *pad, const QString &description, GstElement *downstream)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (!bin) {
        return nullptr;
    }
    keepPipelineRunning(bin);
    gst_bin_add(GST_BIN(pipeline), bin);
    // Running before the link, so that the first buffer finds it ready.
    gst_element_sync_state_with_parent(bin);
    // An unlinked pad anywhere on the way stops the whole transport: everything is linked before the media.
    const bool ready = !downstream || linkToDownstream(bin, downstream);
    GstPad *sink = gst_element_get_static_pad(bin, "sink");
    const bool linked = ready && sink && gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
    if (sink) {
        gst_object_unref(sink);
    }
    if (!linked) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), bin);
        return nullptr;
    }
    return bin;
}

} // namespace kit::sfu
