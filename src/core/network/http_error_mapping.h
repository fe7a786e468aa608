#pragma once

#include "core/network/app_failure.h"

#include <exception>

namespace tervanis {

// Turns anything a remote call threw into the one failure type. Errors that did not come from the HTTP
// client become `unknown` with neither message nor status.
AppFailure mapHttpError(std::exception_ptr error);

} // namespace tervanis
