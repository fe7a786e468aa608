#include "kit/sfu/room_factory.h"

#include "kit/sfu/unavailable_room.h"

namespace kit::sfu {

RoomFactory defaultRoomFactory()
{
    return [](const RoomOptions &options) -> std::shared_ptr<Room> { return std::make_shared<UnavailableRoom>(options); };
}

} // namespace kit::sfu
