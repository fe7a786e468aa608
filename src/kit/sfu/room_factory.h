#pragma once

#include "kit/sfu/room.h"

namespace kit::sfu {

// The rooms of the media client built into this program.
RoomFactory defaultRoomFactory();

} // namespace kit::sfu
