#pragma once

namespace tervanis::testsupport {

class PlatformStandIn;

// Meetings a hand-started stand-in can really hold: a loopback media server with one participant of its own
// (a test picture and a 660 Hz tone), and join answers that point at it. "Reunión diaria de ventas" opens the
// conference at once; "Capacitación de nuevos agentes" first keeps the user in its waiting room for two checks.
// Returns false (and leaves the plain demo answers) when the media server cannot start.
bool startDemoMeetingSfu(PlatformStandIn &standIn);

} // namespace tervanis::testsupport
