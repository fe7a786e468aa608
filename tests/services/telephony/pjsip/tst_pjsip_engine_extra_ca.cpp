/*
 * Takes the engine from the application's provider and registers it with a registrar whose CA is
 * named only in the application settings. PJW_CA_FILE is cleared at the start, so the value found
 * after the engine is created must come from those settings.
 */
#include "core/env/app_env.h"
#include "kit/reactive/provider_container.h"
#include "services/observability/crash_reporter.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/sip/sip_testbed.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tervanis;
using namespace tervanis::test;

// The build's extra CA reaches the native library the way it reaches the WebSocket engine: a registrar whose
// certificate only that CA signed is trusted by the engine the application picks.
class TestPjsipEngineExtraCa : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Points the application's data directory at a temporary one.
        qputenv("APPDATA", m_home.path().toUtf8());
        CrashReporter::resetForTests();
        qunsetenv("PJW_CA_FILE");
        qputenv("PJW_AUDIO_SOURCE", "silence");
        qputenv("PJW_AUDIO_SINK", "null");
    }

    // The override is global to the process, so it is undone here.
    void cleanupTestCase() { AppEnv::resetSettings(); }

    void registersAgainstARegistrarSignedByTheExtraCa()
    {
        SipTestbed bed;
        QString error;
        QVERIFY2(bed.startRegistrar(&error), qPrintable(error));
        AppEnv::Settings settings = AppEnv::settings();
        settings.extraCaFile = bed.caFile();
        // Must precede the container's read below, which creates the engine.
        AppEnv::overrideSettings(settings);

        kit::ProviderContainer container;
        const std::shared_ptr<TelephonyEngine> engine = container.read(telephonyEngineProvider);
        // The cast gives null if the provider picked another engine.
        auto *native = dynamic_cast<PjsipTelephonyEngine *>(engine.get());
        QVERIFY2(native, "the native engine did not load");
        QCOMPARE(qEnvironmentVariable("PJW_CA_FILE"), bed.caFile());

        // Kept in a variable while the polling below processes events and lets the registration
        // proceed.
        auto task = native->registerAccount(SipCredentials {QStringLiteral("alice"),
            SipTestbed::password(QStringLiteral("alice")), bed.domain(), std::nullopt, QString()});
        QTRY_COMPARE_WITH_TIMEOUT(native->registrationState(), RegistrationState::registered, 15000);
        container.dispose();
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestPjsipEngineExtraCa)
#include "tst_pjsip_engine_extra_ca.moc"
