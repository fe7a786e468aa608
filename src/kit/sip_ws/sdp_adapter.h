#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Rewrites between the SDP a SIP peer sends or expects and the SDP webrtcbin produces or accepts.
namespace kit::sip::sdp {

enum class Direction { SendRecv, SendOnly, RecvOnly, Inactive };

struct Codec
{
    QString name; // as in a=rtpmap, e.g. "PCMU", "opus", "telephone-event"
    int payloadType = -1;
    int clockRate = 8000;
    int channels = 1;
};

// Adds "a=mid:<index>" to media sections that lack one (webrtcbin refuses such offers).
QByteArray withMids(const QByteArray &sdp);
// Copies the transport attributes a peer may write once at the session level (a=setup, a=fingerprint, a=ice-ufrag,
// a=ice-pwd) into each media section that lacks them: webrtcbin reads them only there.
QByteArray withMediaLevelTransport(const QByteArray &sdp);
// A far end's description as webrtcbin takes it: mids and transport in every section, and sendrecv (webrtcbin
// cannot change direction; the SIP direction is handled by the caller).
QByteArray forWebrtcbin(const QByteArray &remote);
// Direction of the first audio section, falling back to the session level; sendrecv when none is written.
Direction direction(const QByteArray &sdp);
QByteArray withDirection(const QByteArray &sdp, Direction direction);
Direction reversed(Direction direction);
// Replaces the o= line: answers from webrtcbin copy the offer's.
QByteArray withOrigin(const QByteArray &sdp, quint64 sessionId, quint64 version);
// "candidate:..." attribute values of the first media section.
QStringList candidates(const QByteArray &sdp);
// Puts candidates back into a section that has none, and writes the first one into c= and the m= port.
QByteArray withCandidates(const QByteArray &sdp, const QStringList &candidates);
// Adds a telephone-event payload type (RFC 4733, events 0-16) to the first audio section unless present.
QByteArray withTelephoneEvent(const QByteArray &sdp, int payloadType, int clockRate);
// Codecs of the first audio section in their m= order (static payload types 0 and 8 also without rtpmap).
QList<Codec> codecs(const QByteArray &sdp);
std::optional<Codec> telephoneEvent(const QByteArray &sdp, int clockRate);
bool hasAudio(const QByteArray &sdp);
// Keeps only these payload types (and their rtpmap/fmtp lines) in the first audio section.
QByteArray withPayloadTypes(const QByteArray &sdp, const QList<int> &payloadTypes);
// a=ice-ufrag and a=fingerprint values: equal when the transport underneath is the same.
QString transportKey(const QByteArray &sdp);

} // namespace kit::sip::sdp
