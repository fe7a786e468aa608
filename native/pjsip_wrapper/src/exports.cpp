// The C functions the application loads; each one hands over to the user agent.
#include "pjsip_wrapper.h"
#include "audio_io.h"
#include "user_agent.h"

#include <string>

using pjw::UserAgent;

namespace {

// Null becomes an empty string, since building a std::string from null is undefined. The user
// agent therefore cannot tell a missing argument from an empty one.
std::string text(const char *value)
{
    return value ? value : "";
}

} // namespace

extern "C" {

// The pointer arrives untyped and is cast without a check, so it must really point to a
// PjwHostApi. 0 means accepted, 1 refused.
intptr_t pjw_init_vorn_api(void *data)
{
    return UserAgent::instance().setHostApi(static_cast<const PjwHostApi *>(data)) ? 0 : 1;
}

void pjw_set_event_port(int64_t port)
{
    UserAgent::instance().setEventPort(port);
}

int32_t pjw_init(void)
{
    return UserAgent::instance().start();
}

// Each argument is copied by text() before the call, so the caller may free its buffers once this
// returns. A null transport arrives as an empty string.
int32_t pjw_register(const char *user, const char *password, const char *domain, const char *transport)
{
    return UserAgent::instance().registerAccount(text(user), text(password), text(domain), text(transport));
}

int32_t pjw_unregister(void)
{
    return UserAgent::instance().unregisterAccount();
}

int32_t pjw_reregister(void)
{
    return UserAgent::instance().reregister();
}

int32_t pjw_call(const char *target)
{
    return UserAgent::instance().call(text(target));
}

int32_t pjw_answer(int32_t id)
{
    return UserAgent::instance().answer(id);
}

int32_t pjw_hangup(int32_t id)
{
    return UserAgent::instance().hangup(id);
}

// Nonzero values all mean on, so 1 and -1 both hold the call and 0 resumes it.
int32_t pjw_hold(int32_t id, int32_t on)
{
    return UserAgent::instance().hold(id, on != 0);
}

int32_t pjw_mute(int32_t id, int32_t on)
{
    return UserAgent::instance().mute(id, on != 0);
}

int32_t pjw_dtmf(int32_t id, const char *digits)
{
    return UserAgent::instance().dtmf(id, text(digits));
}

int32_t pjw_blind_transfer(int32_t id, const char *target)
{
    return UserAgent::instance().blindTransfer(id, text(target));
}

int32_t pjw_attended_transfer(int32_t id, int32_t other)
{
    return UserAgent::instance().attendedTransfer(id, other);
}

int32_t pjw_merge(int32_t id, int32_t other)
{
    return UserAgent::instance().merge(id, other);
}

int32_t pjw_set_capture_dev(int32_t index)
{
    return UserAgent::instance().setCaptureDevice(index);
}

int32_t pjw_set_playback_dev(int32_t index)
{
    return UserAgent::instance().setPlaybackDevice(index);
}

// The gain goes on as given; no range is enforced at this boundary.
int32_t pjw_set_mic_level(float gain)
{
    return UserAgent::instance().setMicLevel(gain);
}

int32_t pjw_set_speaker_level(float gain)
{
    return UserAgent::instance().setSpeakerLevel(gain);
}

// No copy is made here: the text stays under the user agent's control, and the caller must not
// free it.
const char *pjw_enum_aud_devs(void)
{
    return UserAgent::instance().audioDeviceText();
}

int32_t pjw_set_capture_dev_by_name(const char *name)
{
    return UserAgent::instance().setCaptureDeviceByName(text(name));
}

int32_t pjw_set_playback_dev_by_name(const char *name)
{
    return UserAgent::instance().setPlaybackDeviceByName(text(name));
}

int32_t pjw_use_shared_capture(void)
{
    return UserAgent::instance().useSharedCapture();
}

void pjw_shutdown(void)
{
    UserAgent::instance().shutdown();
}

// Asks the audio code directly instead of the user agent, as the two counters below do.
int32_t pjw_playback_delay_ms(void)
{
    return pjw::playbackDelayMs();
}

int32_t pjw_playback_frames_left_out(void)
{
    return pjw::playbackFramesLeftOut();
}

int32_t pjw_playback_underruns(void)
{
    return pjw::playbackUnderruns();
}

} // extern "C"
