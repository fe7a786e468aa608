#include "telephony_engine_provider.h"

#include "core/env/app_env.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/sip_ws/sip_ua_telephony_engine.h"
#include "services/telephony/telephony_engine.h"

#include <QFile>

namespace tervanis {

namespace {

QCoro::Task<> disposeQuietly(std::shared_ptr<TelephonyEngine> engine)
{
    try {
        co_await engine->dispose();
    } catch (...) {
        CrashReporter::logException(QStringLiteral("telephonyEngine"), std::current_exception());
    }
}

} // namespace

// The native engine when its library loads; the WebSocket engine otherwise. Chosen once per run.
const kit::Provider<std::shared_ptr<TelephonyEngine>> telephonyEngineProvider {
    "telephonyEngineProvider", [](kit::Ref &ref) -> std::shared_ptr<TelephonyEngine> {
        std::shared_ptr<TelephonyEngine> engine;
        // The native library reads its extra trusted CA when it starts; it trusts the same one as the WebSocket
        // engine. A value set by whoever started us wins.
        const QString extraCa = AppEnv::settings().extraCaFile;
        if (!extraCa.isEmpty() && qEnvironmentVariableIsEmpty("PJW_CA_FILE")) {
            qputenv("PJW_CA_FILE", QFile::encodeName(extraCa));
        }
        try {
            engine = std::make_shared<PjsipTelephonyEngine>();
            CrashReporter::logInfo(QStringLiteral("telephonyEngine"),
                QStringLiteral("motor nativo PJSUA2 activo (media nativa + 3-way, TLS 5061)"));
        } catch (...) {
            CrashReporter::logError(QStringLiteral("telephonyEngine"),
                QStringLiteral("PJSUA2 no disponible; se usa el motor WebSocket (WSS): ")
                    + describeException(std::current_exception()));
            engine = std::make_shared<SipUaTelephonyEngine>();
        }
        ref.onDispose([engine] { disposeQuietly(engine); });
        return engine;
    }};

} // namespace tervanis
