#pragma once

// Pieces of media and signalling that both ends of the media server's protocol use: candidate and SDP texts,
// and the GStreamer chains that encode, decode and play one track.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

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
// The same SDP with the msid of the listed m-sections replaced.
QByteArray withStreamIds(const QByteArray &sdp, const QHash<QString, QString> &msidByMid);

// RTP caps for a send transceiver, and the encoders ending in that payload type and SSRC (raw media in, RTP
// out). The SSRC goes into the SDP: webrtcbin maps an incoming stream to its m-section by it.
QByteArray opusRtpCaps(int payloadType, quint32 ssrc);
QByteArray vp8RtpCaps(int payloadType, quint32 ssrc);
QString opusEncodeChain(int payloadType, quint32 ssrc, bool dtx);
QString vp8EncodeChain(int payloadType, quint32 ssrc, int width, int height, int fps, int bitrate);
// The same for VP8, VP9 or H264 ("VP8", "VP9", "H264"); empty for another codec or a missing encoder.
QByteArray videoRtpCaps(const QString &codec, int payloadType, quint32 ssrc);
QString videoEncodeChain(
    const QString &codec, int payloadType, quint32 ssrc, int width, int height, int fps, int bitrate);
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
