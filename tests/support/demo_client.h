#pragma once

#include "kit/reactive/reactive.h"
#include "services/platform/platform_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tervanis {
class TelephonyEngine;
}

namespace tervanis::testsupport {

// The desktop services do nothing: the demo client runs without a desktop session.
class IdlePlatformService : public PlatformService
{
public:
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> bringToFront() override { co_return; }
    void setPresence(const QString &) override { }
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &) override { return {}; }
    void setLaunchAtStartup(bool) override { }
    bool isLaunchAtStartupEnabled() const override { return false; }
    void setPreventSleep(bool) override { }
};

// What a test of the whole window runs with: the start-up wiring, a fake SIP engine, and update checks against the
// stand-in at webBase.
std::vector<kit::Override> wholeAppOverrides(PlatformService *platform, const QString &webBase);

// True once task has run to its end; lets waitForTask wait for a task without a value.
QCoro::Task<bool> completes(QCoro::Task<> task);

// The application's wiring pointed at a demo stand-in running on 127.0.0.1:port (scripts/demo-stack.sh), with
// credentials kept in memory: what the application does after start-up, without the window.
class DemoClient
{
public:
    // engine: the telephony engine to use; none keeps the application's own choice. extra: more overrides.
    DemoClient(quint16 port, const QString &tlsDir, std::shared_ptr<TelephonyEngine> engine = nullptr,
        std::vector<kit::Override> extra = {});
    ~DemoClient();

    kit::ProviderContainer &container() { return *m_container; }
    // Signs the demo agent in through the authentication controller; false when that fails.
    bool signIn();
    void signOut();

private:
    IdlePlatformService m_platform;
    std::unique_ptr<kit::ProviderContainer> m_container;
};

} // namespace tervanis::testsupport
