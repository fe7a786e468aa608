#include "kit/sfu/room_factory.h"

#include "kit/media/media_module.h"
#include "kit/sfu/unavailable_room.h"

namespace kit::sfu {

RoomFactory defaultRoomFactory()
{
    // The media module is loaded by the first room made, not before: joining is what needs it.
    return [](const RoomOptions &options) -> std::shared_ptr<Room> {
        QString error;
        if (const media::MediaModuleApi *module = media::mediaModule(&error)) {
            return module->createRoom(options);
        }
        return std::make_shared<UnavailableRoom>(options, error);
    };
}

} // namespace kit::sfu
