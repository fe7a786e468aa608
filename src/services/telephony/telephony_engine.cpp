/*
 * Gives registration states their log text and supplies do-nothing defaults for output routing and
 * gains, so an engine lacking these can still be instantiated.
 */
#include "telephony_engine.h"

namespace tervanis {

QString registrationStateText(RegistrationState state)
{
    switch (state) {
    case RegistrationState::unregistered:
        return QStringLiteral("RegistrationState.unregistered");
    case RegistrationState::registering:
        return QStringLiteral("RegistrationState.registering");
    case RegistrationState::registered:
        return QStringLiteral("RegistrationState.registered");
    case RegistrationState::failed:
        return QStringLiteral("RegistrationState.failed");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return {};
}

void TelephonyEngine::selectOutputDevice(std::optional<QString>, std::optional<QString>) { }

// The gains are dropped silently, so a caller cannot tell that nothing changed.
void TelephonyEngine::setAudioLevels(std::optional<double>, std::optional<double>) { }

} // namespace tervanis
