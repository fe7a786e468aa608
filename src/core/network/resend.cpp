/*
 * Sends a request through the client and turns the outcome into an interceptor step.
 */
#include "resend.h"

#include "kit/http/http_client.h"

namespace tervanis {

QCoro::Task<kit::HttpStep> resendThrough(kit::HttpClient &client, kit::HttpRequest request)
{
    std::optional<kit::HttpResponse> response;
    std::optional<kit::HttpError> newer;
    try {
        response = co_await client.send(std::move(request));
    } catch (kit::HttpError &failure) {
        newer = std::move(failure);
    }
    if (newer) {
        co_return kit::HttpStep::next(std::move(*newer));
    }
    // With no newer error the send has returned, so response holds a value here.
    co_return kit::HttpStep::resolve(std::move(*response));
}

} // namespace tervanis
