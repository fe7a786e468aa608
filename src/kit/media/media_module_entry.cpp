// The media module's entry point: the one symbol it exports (see media_module.h).
#include "kit/media/media_module.h"

#include "kit/sfu/sfu_room.h"
#include "kit/sip_ws/webrtc_media.h"

namespace {

std::shared_ptr<kit::sfu::Room> createModuleRoom(const kit::sfu::RoomOptions &options)
{
    return std::make_shared<kit::sfu::SfuRoom>(options);
}

kit::sip::CallMedia *createModuleCallMedia(const kit::sip::MediaSettings &settings, QObject *parent)
{
    // The caller receives a raw pointer; parent is handed on to the WebRtcMedia constructor.
    return new kit::sip::WebRtcMedia(settings, parent);
}

} // namespace

extern "C" Q_DECL_EXPORT const kit::media::MediaModuleApi *tervanis_media_module()
{
    // Static, so the returned pointer outlives the call. The values are positional and must keep
    // the member order of MediaModuleApi.
    static const kit::media::MediaModuleApi api {kit::media::kMediaModuleApiVersion, &createModuleRoom,
        &createModuleCallMedia, &kit::sip::WebRtcMedia::initialize};
    return &api;
}
