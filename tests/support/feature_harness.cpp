#include "support/feature_harness.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "support/container_settle.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_standin.h"

#include <QDebug>
#include <QTemporaryDir>

namespace tervanis::testsupport {

FeatureHarness::FeatureHarness() = default;
FeatureHarness::~FeatureHarness() = default;

bool FeatureHarness::startHarness()
{
    home = std::make_unique<QTemporaryDir>();
    // Points at the temporary folder before the later steps run, so that code looking up APPDATA
    // from here on finds the private one.
    qputenv("APPDATA", home->path().toUtf8());
    CrashReporter::resetForTests();
    AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    standIn = std::make_unique<PlatformStandIn>();
    if (!standIn->start()) {
        qWarning() << standIn->errorString();
        return false;
    }
    // Starts from the current settings, so fields not replaced below keep their values.
    AppEnv::Settings settings = AppEnv::settings();
    settings.apiBaseUrl = standIn->apiBaseUrl().toString();
    settings.webBaseUrl = standIn->baseUrl().toString();
    settings.extraCaFile = standIn->caFile();
    settings.errorReportUrl.clear();
    AppEnv::overrideSettings(settings);
    engine = std::make_shared<FakeTelephonyEngine>();
    return true;
}

void FeatureHarness::disposeContainer()
{
    // Requests the views started (and left when they closed) end while the stand-in still answers.
    disposeAndSettle(container);
}

void FeatureHarness::stopHarness()
{
    disposeContainer();
    standIn.reset();
    AppEnv::resetSettings();
    engine.reset();
    home.reset();
}

} // namespace tervanis::testsupport
