#pragma once

#include "kit/reactive/reactive.h"

#include <QString>

#include <memory>
#include <optional>

namespace kit {
class HttpClient;
struct HttpClientOptions;
} // namespace kit

namespace tervanis {

// The current access token; written only by the authentication controller.
extern const kit::StateProvider<std::optional<QString>> accessTokenProvider;

// The one HTTP client every repository shares: base URL, time-outs, JSON accept header, the bearer token of
// the moment on every request, and retries of idempotent requests. Created once, never rebuilt. A sign-out
// abandons what the session still has out, and nothing is sent again until the next sign-in.
extern const kit::Provider<std::shared_ptr<kit::HttpClient>> httpClientProvider;

// Base options of the shared client (and of the auth repository's own client).
kit::HttpClientOptions apiClientOptions();

} // namespace tervanis
