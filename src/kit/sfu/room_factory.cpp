#include "kit/sfu/room_factory.h"

#include "kit/sfu/sfu_room.h"

namespace kit::sfu {

RoomFactory defaultRoomFactory()
{
    return [](const RoomOptions &options) -> std::shared_ptr<Room> { return std::make_shared<SfuRoom>(options); };
}

} // namespace kit::sfu
