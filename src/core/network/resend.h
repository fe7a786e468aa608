#pragma once

#include "kit/http/http_interceptor.h"

namespace kit {
class HttpClient;
}

namespace tervanis {

// Sends a request again through the whole interceptor chain: its response resolves the failed call, a newer
// client error is passed on, anything else propagates.
QCoro::Task<kit::HttpStep> resendThrough(kit::HttpClient &client, kit::HttpRequest request);

} // namespace tervanis
