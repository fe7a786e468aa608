#pragma once
// What a feature test needs around its views: a private home folder, the Spanish texts, a platform stand-in that
// the settings point at, a fake SIP engine, and the test's provider container. startHarness() comes first (the
// test then adds its routes); stopHarness() undoes all of it, container first.

#include <memory>

class QTemporaryDir;

namespace kit {
class ProviderContainer;
}

namespace tervanis::testsupport {

class FakeTelephonyEngine;
class PlatformStandIn;

struct FeatureHarness
{
    FeatureHarness();
    ~FeatureHarness();

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<PlatformStandIn> standIn;
    std::shared_ptr<FakeTelephonyEngine> engine;
    std::unique_ptr<kit::ProviderContainer> container;

    // False (with a warning) when the stand-in cannot start.
    bool startHarness();
    void disposeContainer();
    void stopHarness();
};

} // namespace tervanis::testsupport
