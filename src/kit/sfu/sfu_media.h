#pragma once

// Pieces of media and signalling that both ends of the media server's protocol use: candidate and SDP texts,
// and the GStreamer chains that encode, decode and play one track.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstBuffer GstBuffer;
typedef struct _GObject GObject;

namespace kit::sfu {

// The trickle "candidateInit" JSON: {"candidate": …, "sdpMLineIndex": n, "sdpMid": …}.
QString candidateInitJson(int mlineIndex, const QString &candidate);
bool parseCandidateInit(const QString &json, int *mlineIndex, QByteArray *candidate);

// An ICE server URL as media servers hand them out ("stun:host:port", "turn:host:port?transport=tcp",
// "turns:host:443") in the URI form webrtcbin takes, with the credentials inside; empty for anything else.
QString iceServerUri(const QString &url, const QString &username = {}, const QString &credential = {});

// mid -> "a=msid" value of every m-section that has both.
QHash<QString, QString> streamIdsByMid(const QByteArray &sdp);
// The mid of the m-section that sends that SSRC; empty when none does.
QString midForSsrc(const QByteArray &sdp, quint32 ssrc);
// The mid of the first m-section that sends simulcast layers; empty when none does.
QString midForSimulcast(const QByteArray &sdp);
// The same SDP with the msid of the listed m-sections replaced.
QByteArray withStreamIds(const QByteArray &sdp, const QHash<QString, QString> &msidByMid);

// RTP caps for a send transceiver, and the encoders ending in that payload type and SSRC (raw media in, RTP
// out). The SSRC goes into the SDP: webrtcbin maps an incoming stream to its m-section by it. A width of 0 keeps the
// size of the pictures that come in.
QByteArray opusRtpCaps(int payloadType, quint32 ssrc);
QByteArray vp8RtpCaps(int payloadType, quint32 ssrc);
QString opusEncodeChain(int payloadType, quint32 ssrc, bool dtx);
QString vp8EncodeChain(int payloadType, quint32 ssrc, int width, int height, int fps, int bitrate);
// The same for VP8, VP9 or H264 ("VP8", "VP9", "H264"); empty for another codec or a missing encoder.
QByteArray videoRtpCaps(const QString &codec, int payloadType, quint32 ssrc);
QString videoEncodeChain(
    const QString &codec, int payloadType, quint32 ssrc, int width, int height, int fps, int bitrate);
// One picture size of a simulcast track: its rid (the name the SDP and the packets give it), its quality as the
// signalling counts them (0 low, 1 medium, 2 high), its size, bit rate and SSRC.
struct SimulcastLayer
{
    QString rid;
    int quality = 0;
    int width = 0;
    int height = 0;
    int bitrate = 0;
    quint32 ssrc = 0;
};
// The RTP header extensions that name a stream's m-section and its layer.
inline constexpr const char *midExtensionUri = "urn:ietf:params:rtp-hdrext:sdes:mid";
inline constexpr const char *ridExtensionUri = "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";
// A camera's layers: the full size, half and a quarter of it ("f", "h", "q"), the bit rate shared among them;
// highest first. Fewer for a picture too small to halve.
QList<SimulcastLayer> simulcastLayers(int width, int height, int bitrate);
// One send transceiver for every layer: the caps announce the rids, the simulcast and the header extensions.
QByteArray vp8SimulcastRtpCaps(int payloadType, const QList<SimulcastLayer> &layers);
// Raw pictures in, the layers' RTP out through one pad: per layer a valve "layer-<rid>" (closed: that layer is
// neither scaled nor encoded) and a payloader "pay-<rid>".
QString vp8SimulcastEncodeChain(int payloadType, const QList<SimulcastLayer> &layers, int fps);
// Puts the mid and rid header extensions on each layer's payloader in `bin`; the mid extensions, whose value is
// known only once the connection is negotiated (owned by their payloaders).
QList<GObject *> addLayerExtensions(GstElement *bin, const QList<SimulcastLayer> &layers);
// The same SDP with the layers' SSRCs named in the m-section of that mid (the layers announce themselves by rid, but
// a receiver that maps streams by SSRC finds them there too).
QByteArray withLayerSsrcs(const QByteArray &sdp, const QString &mid, const QList<SimulcastLayer> &layers);
// The id the SDP gives that header extension; 0 when it has none.
int headerExtensionId(const QByteArray &sdp, const QByteArray &uri);
// The value of a one-byte RTP header extension of that id (a rid, a mid); empty when the packet has none.
QString rtpHeaderText(GstBuffer *buffer, int extensionId);

// RTP of one received video stream in that encoding to raw pictures; empty when this machine cannot decode it.
QString videoDecodeChain(const QByteArray &encodingName);
quint32 newSsrc();

// A sink added to a running pipeline must not make the whole pipeline preroll again: its sinks stop waiting.
void keepPipelineRunning(GstElement *bin);
// Adds a bin made from `description` (one unlinked sink pad) to the pipeline, links `pad` to it and starts it;
// the bin, or null when the description does not parse or the link fails. Any thread.
// With `downstream`, the bin's one unlinked source pad goes there first.
GstElement *linkReceiveChain(GstElement *pipeline, GstPad *pad, const QString &description,
    GstElement *downstream = nullptr);

} // namespace kit::sfu
