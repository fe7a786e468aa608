#pragma once

#include "kit/http/http_types.h"

#include <QCoroTask>

namespace kit {

// What an interceptor handler decided: pass on to the next handler, finish the call with a response, or
// finish it with an error. `followOn` lets a resolve/reject still run the later response/error handlers.
class HttpStep
{
public:
    enum class Kind { next, resolve, reject };

    static HttpStep next(HttpRequest request);
    static HttpStep next(HttpResponse response);
    static HttpStep next(HttpError error);
    static HttpStep resolve(HttpResponse response, bool followOn = false);
    static HttpStep reject(HttpError error, bool followOn = false);

    Kind kind() const { return m_kind; }
    bool followOn() const { return m_followOn; }
    std::optional<HttpRequest> &request() { return m_request; }
    std::optional<HttpResponse> &response() { return m_response; }
    std::optional<HttpError> &error() { return m_error; }

private:
    explicit HttpStep(Kind kind, bool followOn = false) : m_kind(kind), m_followOn(followOn) { }

    Kind m_kind;
    bool m_followOn = false;
    std::optional<HttpRequest> m_request;
    std::optional<HttpResponse> m_response;
    std::optional<HttpError> m_error;
};

// Interceptors run in the order they were added: every request handler before the network, then every
// response handler (2xx) or every error handler. A handler may re-send through the client; the re-sent
// request runs the whole chain again.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<HttpStep> onRequest(HttpRequest request);
    virtual QCoro::Task<HttpStep> onResponse(HttpResponse response);
    virtual QCoro::Task<HttpStep> onError(HttpError error);
};

} // namespace kit
