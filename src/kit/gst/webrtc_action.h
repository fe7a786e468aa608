#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <initializer_list>

typedef struct _GstElement GstElement;

namespace kit::gst {

// Starts GStreamer on first use and checks that each element factory is installed; false with the reason in
// `error` (a missing element is named) otherwise.
bool initializeWithElements(std::initializer_list<const char *> factories, QString *error);

// Runs one of webrtcbin's promise actions ("create-offer", "create-answer", "set-local-description",
// "set-remote-description"; the last two take `sdp` of GstWebRTCSDPType `sdpType`). The future yields the SDP text
// of a created offer or answer, "ok" for a description that was set, and an empty array on any failure.
QFuture<QByteArray> runWebrtcAction(GstElement *webrtc, const char *action, int sdpType, const QByteArray &sdp);

} // namespace kit::gst
