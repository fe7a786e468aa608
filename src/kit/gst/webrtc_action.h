#pragma once

#include <QByteArray>
#include <QFuture>

typedef struct _GstElement GstElement;

namespace kit::gst {

// Runs one of webrtcbin's promise actions ("create-offer", "create-answer", "set-local-description",
// "set-remote-description"; the last two take `sdp` of GstWebRTCSDPType `sdpType`). The future yields the SDP text
// of a created offer or answer, "ok" for a description that was set, and an empty array on any failure.
QFuture<QByteArray> runWebrtcAction(GstElement *webrtc, const char *action, int sdpType, const QByteArray &sdp);

} // namespace kit::gst
