/*
 * Runs one media download from the first notice to the saved file as a coroutine. It resolves the
 * URL with the token, fetches the bytes, then asks where to save them, and reports each outcome
 * through tell(). The host may be destroyed during either wait, so it is held in a QPointer and
 * tested before every message.
 */
#include "features/chat/media_download_action.h"

#include "core/i18n/app_localizations.h"
#include "core/network/app_failure.h"
#include "features/chat/media_fetch.h"
#include "kit/http/http_types.h"
#include "services/observability/crash_reporter.h"
#include "shared/snack_bar.h"

namespace tervanis {

namespace {

std::optional<int> httpStatusOf(const std::exception_ptr &error)
{
    // Rethrowing is the way to reach the type behind an exception_ptr; the pointer must not be
    // null. Errors of other types carry no status.
    try {
        std::rethrow_exception(error);
    } catch (const kit::HttpError &httpError) {
        return httpError.statusCode();
    } catch (const AppFailure &failure) {
        return failure.status();
    } catch (...) {
        return std::nullopt;
    }
}

void tell(const QPointer<QWidget> &host, const QString &text)
{
    if (host && host->isVisible()) {
        SnackBar::show(host, text);
    }
}

} // namespace

QCoro::Task<> downloadMessageMedia(
    QPointer<QWidget> host, QString mediaUrl, QString suggestedName, std::optional<QString> token)
{
    if (mediaUrl.isEmpty()) {
        co_return;
    }
    // A copy, so every text of this download stays in one language even if the locale changes
    // during a wait.
    const AppLocalizations l10n = AppLocalizations::current();
    const ResolvedMedia media = resolveMedia(mediaUrl, token);
    tell(host, l10n.ichatDownloading());
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        auto fetching = fetchMediaBytes(media);
        bytes = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An empty status never equals 403, so errors without one get the general text with their
        // description.
        tell(host, httpStatusOf(failure) == 403 ? l10n.ichatLinkExpired()
                                                : l10n.ichatDownloadFailed() + describeException(failure));
        co_return;
    }
    // A name of blanks counts as missing: "  " becomes "adjunto", while " a.pdf " becomes "a.pdf".
    const QString name = suggestedName.trimmed().isEmpty() ? QStringLiteral("adjunto") : suggestedName.trimmed();
    auto saving = saveBytesWithDialog(bytes, l10n.ichatSaveFile(), name);
    const std::optional<QString> path = co_await std::move(saving);
    tell(host, path ? l10n.ichatSavedTo() + *path : l10n.ichatDownloadFailed() + l10n.ichatSaveFile());
}

} // namespace tervanis
