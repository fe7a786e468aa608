/*
 * Rethrows a captured exception to learn its type and sorts it into an AppFailure: four specific
 * statuses first, then the client's error type, with statuses from 500 up kept apart as server
 * failures.
 */
#include "http_error_mapping.h"

#include "kit/http/http_types.h"

namespace tervanis {

AppFailure mapHttpError(std::exception_ptr error)
{
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const kit::HttpError &e) {
        const std::optional<int> status = e.statusCode();
        const QString message = e.message();
        if (status) {
            switch (*status) {
            case 401:
                return AppFailure(FailureKind::unauthorized, message, status);
            case 403:
                return AppFailure(FailureKind::forbidden, message, status);
            case 404:
                return AppFailure(FailureKind::notFound, message, status);
            case 429:
                return AppFailure(FailureKind::rateLimited, message, status);
            default:
                break;
            }
        }
        // A 503 skips this switch and becomes server whatever the error type. A 400 with
        // badResponse becomes unknown, and a connectTimeout without a status becomes network.
        if (!status || *status < 500) {
            switch (e.type()) {
            case kit::HttpErrorType::connectionError:
            case kit::HttpErrorType::connectTimeout:
            case kit::HttpErrorType::sendTimeout:
            case kit::HttpErrorType::receiveTimeout:
                return AppFailure(FailureKind::network, message, status);
            case kit::HttpErrorType::badResponse:
            case kit::HttpErrorType::cancel:
            case kit::HttpErrorType::badCertificate:
            case kit::HttpErrorType::unknown:
                return AppFailure(FailureKind::unknown, message, status);
            }
        }
        return AppFailure(FailureKind::server, message, status);
    } catch (...) {
        return AppFailure(FailureKind::unknown);
    }
}

} // namespace tervanis
