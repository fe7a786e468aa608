#pragma once

#include "kit/reactive/reactive.h"

#include <QUrl>

#include <functional>

namespace tervanis {

// Opens a web address in the system browser; false when no browser took it. Tests override the provider so
// nothing is launched.
using BrowserOpener = std::function<bool(const QUrl &url)>;

extern const kit::Provider<BrowserOpener> browserOpenerProvider;

// Only http and https addresses with a host are handed to the desktop: anything else (file:, custom schemes)
// could open a local program instead of a page.
bool isWebUrl(const QUrl &url);

} // namespace tervanis
