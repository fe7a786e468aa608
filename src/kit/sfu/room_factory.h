#pragma once

#include "kit/sfu/room.h"

namespace kit::sfu {

// The rooms of the media client of this program, from the media module (loaded by the first room made); an
// unavailable room, failing with the reason, when the module cannot be loaded.
RoomFactory defaultRoomFactory();

} // namespace kit::sfu
