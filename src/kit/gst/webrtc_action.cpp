// GLib headers name struct members "signals": they must come before Qt defines that keyword.
#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include "kit/gst/webrtc_action.h"

#include <QPromise>

namespace kit::gst {

namespace {

// One promise on its way back from GStreamer's thread to whoever awaits the future.
struct WebrtcActionReply
{
    QPromise<QByteArray> promise;
    QByteArray field; // "offer" or "answer" when the reply carries a description
    // Tells webrtcActionFreed() that the future already has its result, so that it is not finished
    // twice.
    bool done = false;
};

// Runs when the promise leaves its pending state, whether answered, interrupted or expired, so the
// wait below returns at once. Anything other than a reply without an "error" field leaves the
// result empty.
void webrtcActionReplied(GstPromise *promise, gpointer data)
{
    auto *reply = static_cast<WebrtcActionReply *>(data);
    QByteArray result;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        // The structure still belongs to the promise and must not be freed here.
        const GstStructure *structure = gst_promise_get_reply(promise);
        if (!structure || !gst_structure_has_field(structure, "error")) {
            result = "ok";
            if (!reply->field.isEmpty() && structure) {
                GstWebRTCSessionDescription *description = nullptr;
                gst_structure_get(structure, reply->field.constData(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                    &description, nullptr);
                // Drops the "ok" set above, so that a reply lacking the description counts as a
                // failure.
                result.clear();
                if (description) {
                    gchar *text = gst_sdp_message_as_text(description->sdp);
                    result = text;
                    g_free(text);
                    // gst_structure_get() hands out a copy of the description, which has to be
                    // freed here.
                    gst_webrtc_session_description_free(description);
                }
            }
        }
    }
    reply->promise.addResult(result);
    reply->promise.finish();
    reply->done = true;
}

// Called when the promise lets go of its user data. If no reply was ever delivered, the future is
// finished with an empty array, so whoever awaits it is not left waiting. This is the one place
// where the reply object is deleted.
void webrtcActionFreed(gpointer data)
{
    auto *reply = static_cast<WebrtcActionReply *>(data);
    if (!reply->done) {
        reply->promise.addResult(QByteArray());
        reply->promise.finish();
    }
    delete reply;
}

} // namespace

bool initializeWithElements(std::initializer_list<const char *> factories, QString *error)
{
    GError *gerror = nullptr;
    // The process may have started GStreamer elsewhere; initialisation is attempted only if not.
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, &gerror)) {
        if (error) {
            *error = QString::fromUtf8(gerror ? gerror->message : "GStreamer did not start");
        }
        g_clear_error(&gerror);
        return false;
    }
    for (const char *factory : factories) {
        GstElementFactory *found = gst_element_factory_find(factory);
        if (!found) {
            if (error) {
                *error = QStringLiteral("The media element %1 is not installed").arg(QLatin1String(factory));
            }
            return false;
        }
        // The lookup returns a reference of our own; only the factory's existence matters here.
        gst_object_unref(found);
    }
    return true;
}

QFuture<QByteArray> runWebrtcAction(GstElement *webrtc, const char *action, int sdpType, const QByteArray &sdp)
{
    auto *reply = new WebrtcActionReply;
    // The promise must be started before a result can be added. The future shares its state, so it
    // stays valid after the reply object is deleted.
    reply->promise.start();
    QFuture<QByteArray> future = reply->promise.future();
    const QByteArray name(action);
    if (name == "create-offer" || name == "create-answer") {
        reply->field = name == "create-offer" ? "offer" : "answer";
        // From here the GStreamer promise owns the reply object and frees it through
        // webrtcActionFreed().
        GstPromise *promise = gst_promise_new_with_change_func(webrtcActionReplied, reply, webrtcActionFreed);
        g_signal_emit_by_name(webrtc, action, nullptr, promise);
        // Drops only our own reference; the action keeps the promise alive as long as it needs it.
        gst_promise_unref(promise);
        return future;
    }
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new_from_text(sdp.constData(), &message);
    if (!message) {
        // No GStreamer promise exists yet to free the reply, so it is done by hand; this also
        // finishes the future with an empty array.
        webrtcActionFreed(reply);
        return future;
    }
    // The description takes over the parsed message, so freeing the description below frees both.
    auto *description = gst_webrtc_session_description_new(GstWebRTCSDPType(sdpType), message);
    GstPromise *promise = gst_promise_new_with_change_func(webrtcActionReplied, reply, webrtcActionFreed);
    g_signal_emit_by_name(webrtc, action, description, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    return future;
}

} // namespace kit::gst
