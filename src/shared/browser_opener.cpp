/*
 * Provides the function that opens links, checking isWebUrl() first so that a rejected address
 * returns false without reaching QDesktopServices.
 */
#include "shared/browser_opener.h"

#include <QDesktopServices>

namespace tervanis {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

const kit::Provider<BrowserOpener> browserOpenerProvider {
    "browserOpenerProvider", [](kit::Ref &) -> BrowserOpener {
        return [](const QUrl &url) { return isWebUrl(url) && QDesktopServices::openUrl(url); };
    }};

} // namespace tervanis
