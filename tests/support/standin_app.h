#pragma once
// The whole window on the demo platform stand-in, as a user meets it: the settings pointed at the stand-in,
// credentials kept in memory, the application's wiring with a fake SIP engine and no desktop services. Closed and
// disposed of while the stand-in still answers.

#include "kit/reactive/reactive.h"
#include "support/demo_client.h"
#include "support/platform_standin.h"

#include <QString>

#include <memory>
#include <vector>

namespace tervanis {
class AppShell;
class TervanisApp;
} // namespace tervanis

namespace tervanis::testsupport {

struct StandInApp
{
    PlatformStandIn standIn;
    IdlePlatformService platform;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<kit::ProviderScope> scope;
    std::unique_ptr<TervanisApp> root;

    StandInApp();
    ~StandInApp();

    // Starts the stand-in with the demo platform, points the settings at it and wires the application, extra after
    // the whole application's overrides; false when the stand-in does not start.
    bool wire(std::vector<kit::Override> extra = {});
    // Shows the window (1280 by 800); true once it offers the sign-in.
    bool openWindow();
    // True once the account signed in (with the demo password) and its shell is up.
    bool signIn(const QString &email);
    AppShell *shell() const;
};

} // namespace tervanis::testsupport
