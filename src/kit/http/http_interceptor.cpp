/*
 * Builds the steps that handlers return and gives every handler a pass-through default, so a
 * subclass overrides just the stages it needs. Each factory fills one of the three optionals and
 * leaves the others empty, so a reader of a step must know both its kind and its stage before
 * taking a value out.
 */
#include "kit/http/http_interceptor.h"

namespace kit {

HttpStep HttpStep::next(HttpRequest request)
{
    HttpStep step(Kind::next);
    step.m_request = std::move(request);
    return step;
}

HttpStep HttpStep::next(HttpResponse response)
{
    HttpStep step(Kind::next);
    step.m_response = std::move(response);
    return step;
}

HttpStep HttpStep::next(HttpError error)
{
    HttpStep step(Kind::next);
    step.m_error = std::move(error);
    return step;
}

HttpStep HttpStep::resolve(HttpResponse response, bool followOn)
{
    HttpStep step(Kind::resolve, followOn);
    step.m_response = std::move(response);
    return step;
}

HttpStep HttpStep::reject(HttpError error, bool followOn)
{
    HttpStep step(Kind::reject, followOn);
    step.m_error = std::move(error);
    return step;
}

// Taking the argument by value keeps it in the coroutine frame until the move.
QCoro::Task<HttpStep> HttpInterceptor::onRequest(HttpRequest request)
{
    co_return HttpStep::next(std::move(request));
}

QCoro::Task<HttpStep> HttpInterceptor::onResponse(HttpResponse response)
{
    co_return HttpStep::next(std::move(response));
}

QCoro::Task<HttpStep> HttpInterceptor::onError(HttpError error)
{
    co_return HttpStep::next(std::move(error));
}

} // namespace kit
