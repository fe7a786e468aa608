/*
 * pjsip_wrapper: the native SIP library of the softphone (C ABI).
 *
 * The host loads the library at run time and talks to it through the 24 functions below. Every function may be
 * called from the host's UI thread; each returns promptly (the SIP work runs on the library's own thread).
 *
 * Events go back as texts handed to the host's post function (see PjwHostApi), one call per event, in the order
 * they happened, from the library's thread. A text is four or more fields joined by U+001F:
 *   type, call id, code, remote party ("Display Name" <sip:user@host>, may be empty)
 *   type 1 = registration: code 1 registering, 2 registered, 3 failed (call id -1)
 *   type 2 = call state:   code 1 calling, 2 incoming, 3 early, 4 connecting, 5 confirmed, 6 disconnected
 *   type 3 = incoming call (code 0)
 *   type 4 = media active: code 1 when the media is SRTP, 0 when it is plain RTP
 *   type 5 = our call was refused before it came up (posted just before its disconnected state): code = the SIP
 *            status of the far end's final answer (486, 603, 404, 480...; 408 when nothing answered)
 *   type 6 = transfer of the call (13, 14): code 1 under way (the far end took the REFER; its report follows),
 *            then exactly one of 2 transferred (the far end reached the target, or hung up on us meanwhile; posted
 *            before the disconnected states of an attended transfer's consultation leg and then of our leg, which
 *            the library ends), 3 failed (the far end could not reach the target, or ended its reports without a
 *            result; the call stays as it was), 4 unreported (the reports' subscription ran out, or the call was
 *            lost, with no result; the call stays as it was when it is still up). Nothing is posted for a transfer
 *            whose call the user hangs up.
 *   type 7 = a new call took over one of ours (an INVITE with Replaces, RFC 3891; the colleague's end of an attended
 *            transfer): call id = the new call, code = the id of the call it replaced, remote = the new party. It is
 *            answered at once and posted in place of the incoming call (type 3): nothing rings. The replaced call
 *            ends (its disconnected state follows); the new one is confirmed once its ACK is in.
 *
 * Settings read from the environment when pjw_init runs (all optional):
 *   PJW_CA_FILE        extra PEM CA trusted besides the system store when verifying the registrar
 *   PJW_AUDIO_SOURCE   "tone:<Hz>" (sine), "file:<path>" (raw s16le 8 kHz mono, looped) or "silence" in place of
 *                      the capture device
 *   PJW_AUDIO_SINK     "null" or "file:<path>" (raw s16le 8 kHz mono, what the user would hear) in place of the
 *                      playback device
 *   PJW_SIP_TRACE      "1" prints SIP messages to stderr (authorisation headers masked)
 * Without PJW_AUDIO_SOURCE / PJW_AUDIO_SINK the PulseAudio devices (or PipeWire's PulseAudio service) are used;
 * when no sound server answers, calls go on with silence, and when a call's device goes away the call moves to the
 * server's default device.
 *
 * Every registration (first, retried, pjw_reregister) looks the registrar up again and works out which local address
 * reaches it; when the network changes that address, the library registers again from the new one (calls on the old
 * address end). Failed registrations with no answer, a time-out or a server error are retried with back-off (2 s
 * doubling to 60 s); refused credentials are not.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PJW_BUILDING)
#define PJW_API __attribute__((visibility("default")))
#else
#define PJW_API
#endif

#define PJW_HOST_API_VERSION 1u

/* What the host hands to pjw_init_vorn_api: a function that delivers one event text to the given port. It is
 * called on the library's thread; the text is only valid during the call (copy it). */
typedef struct PjwHostApi
{
    uint32_t version; /* PJW_HOST_API_VERSION */
    void *context; /* passed back to post unchanged */
    void (*post)(void *context, int64_t port, const char *text);
} PjwHostApi;

/* 1: data points to a PjwHostApi (copied). 0 = accepted; non-zero = unusable (null, wrong version, no post). */
PJW_API intptr_t pjw_init_vorn_api(void *data);
/* 2: the port handed to every post call. */
PJW_API void pjw_set_event_port(int64_t port);
/* 3: starts the SIP stack. 0 = ready. */
PJW_API int32_t pjw_init(void);
/* 4: registers user@domain ("host" or "host:port") over transport ("tls"). Outcome as type-1 events. */
PJW_API int32_t pjw_register(const char *user, const char *password, const char *domain, const char *transport);
PJW_API int32_t pjw_unregister(void);
PJW_API int32_t pjw_reregister(void);
/* 7: target is a number/user (dialled at the registered domain), user@host or a sip: URI. >= 0 = call id. */
PJW_API int32_t pjw_call(const char *target);
PJW_API int32_t pjw_answer(int32_t id);
/* 9: ends the call in any state; a ringing incoming call is declined. */
PJW_API int32_t pjw_hangup(int32_t id);
/* 10: sends the re-INVITE and waits (up to about 4 s) for the peer's answer. 0 = the peer accepted; other = not
 * applied (refused, no answer in time, busy with an earlier re-INVITE) and the call stays as it was. */
PJW_API int32_t pjw_hold(int32_t id, int32_t on);
/* 11: 0 = applied. */
PJW_API int32_t pjw_mute(int32_t id, int32_t on);
/* 12: RFC 4733 events when the peer offered them, SIP INFO otherwise. */
PJW_API int32_t pjw_dtmf(int32_t id, const char *digits);
/* 13: sends a REFER and returns once the far end took it or refused it; the outcome comes later as type-6 events
 * (a person may take long to answer at the target). 0 = taken: the transfer is under way (its type-6 code 1 is
 * posted before this returns); -1 = no such answered call, or a transfer of it is already under way; -2 = refused,
 * not answered or not sent; -3 = a target that cannot be put in a SIP URI. The reports are awaited for as long as
 * their subscription lasts (its Subscription-State expires, else the 202's Expires); it is neither refreshed nor
 * ended early by the library. */
PJW_API int32_t pjw_blind_transfer(int32_t id, const char *target);
/* 14: transfers the party of id to the party of other (REFER with Replaces of other's dialog); results as for 13,
 * and when it is transferred the consultation leg ends too. */
PJW_API int32_t pjw_attended_transfer(int32_t id, int32_t other);
/* 15: local three-way conference: each party hears the user and the other party. */
PJW_API int32_t pjw_merge(int32_t id, int32_t other);
PJW_API int32_t pjw_set_capture_dev(int32_t index);
PJW_API int32_t pjw_set_playback_dev(int32_t index);
/* 18, 19: gain 0..2, 1 = unchanged. */
PJW_API int32_t pjw_set_mic_level(float gain);
PJW_API int32_t pjw_set_speaker_level(float gain);
/* 20: "idx|in|out|name" lines, ordered by name; owned by the library, valid until the next call. */
PJW_API const char *pjw_enum_aud_devs(void);
/* 21, 22: index of the device whose name matches (exact, else case-insensitive substring); negative = none. */
PJW_API int32_t pjw_set_capture_dev_by_name(const char *name);
PJW_API int32_t pjw_set_playback_dev_by_name(const char *name);
/* 23: selects the sound server's default capture device; its index, negative when there is none. */
PJW_API int32_t pjw_use_shared_capture(void);
/* 24: hangs up every call, unregisters and stops the SIP stack. pjw_init may start it again. */
PJW_API void pjw_shutdown(void);

/* Beyond the 24: milliseconds between the call's audio clock and the loudspeaker for the call audio playing now
 * on a sound-server device (the library's playback queue plus the server's stream buffer), read about every 200 ms
 * of playback; -1 when no call plays on such a device. For diagnostics and tests. */
PJW_API int32_t pjw_playback_delay_ms(void);
/* Since the library loaded: call frames the playback left out to give a backlog back (after a stalled device, or
 * quiet frames while the sound server's buffer holds more than it usually does), and the times a playback stream on
 * the sound server ran dry. For diagnostics and tests. */
PJW_API int32_t pjw_playback_frames_left_out(void);
PJW_API int32_t pjw_playback_underruns(void);

#ifdef __cplusplus
}
#endif
