#pragma once

#include "core/env/app_env.h"
#include "core/network/app_failure.h"
#include "core/theme/app_fonts.h"
#include "data/providers/call_providers.h"
#include "data/providers/current_extension_providers.h"
#include "features/call/call_modal.h"
#include "kit/reactive/reactive.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/pjsip/pjsip_telephony_engine.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/snack_bar.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <vector>

namespace tervanis::test {

inline ActiveCall callLine(const QString &id, CallState state, const QString &name = QStringLiteral("Carla Méndez"),
    const QString &number = QStringLiteral("+525598765432"), CallDirection direction = CallDirection::outbound)
{
    ActiveCall call;
    call.id = id;
    call.state = state;
    call.direction = direction;
    call.remoteName = name;
    call.remoteNumber = number;
    return call;
}

// A window with the call controller over the fake engine (or the native engine over the stand-in library) and,
// when asked, the platform stand-in serving the demo routes.
class CallScreensFixture
{
public:
    std::shared_ptr<testsupport::FakeTelephonyEngine> engine;
    std::shared_ptr<PjsipTelephonyEngine> native;
    std::unique_ptr<testsupport::PlatformStandIn> standIn;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<QWidget> window;

    bool startStandIn()
    {
        standIn = std::make_unique<testsupport::PlatformStandIn>();
        if (!standIn->start()) {
            return false;
        }
        testsupport::installCallsDemo(*standIn);
        testsupport::installContactsDemo(*standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn->apiBaseUrl().toString();
        settings.extraCaFile = standIn->caFile();
        AppEnv::overrideSettings(settings);
        return true;
    }

    // The native engine over the stand-in library: the only engine that offers a conference.
    bool useNativeEngine()
    {
        QLibrary fake(QCoreApplication::applicationDirPath() + QStringLiteral("/lib/libfake_pjsip_wrapper.so"));
        if (!fake.load()) {
            return false;
        }
        native = std::make_shared<PjsipTelephonyEngine>(fake.fileName());
        return true;
    }

    kit::ProviderContainer &makeContainer(std::vector<kit::Override> overrides = {})
    {
        if (!native) {
            engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        }
        const std::shared_ptr<TelephonyEngine> used
            = native ? std::shared_ptr<TelephonyEngine>(native) : std::shared_ptr<TelephonyEngine>(engine);
        overrides.push_back(telephonyEngineProvider.overrideWithValue(used));
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        container->notifier(callControllerProvider); // listening from the start, as in the application
        window = std::make_unique<QWidget>();
        window->setProperty("tvRole", QStringLiteral("page"));
        window->setAttribute(Qt::WA_StyledBackground);
        window->resize(1280, 720);
        return *container;
    }

    void publish(const QList<ActiveCall> &lines)
    {
        if (native) {
            // The native engine keeps its own lines: they come from the library's events, answered ones here.
            const QChar separator(0x1f);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                native->handleNativeEvent(QStringList {QStringLiteral("2"), QString::number(i), QStringLiteral("5"),
                    QStringLiteral("<sip:%1@pbx>").arg(lines.at(i).remoteNumber)}
                                              .join(separator));
            }
        } else {
            engine->publish(lines);
        }
    }

    std::optional<ActiveCall> current() const { return container->read(callControllerProvider); }
    CallController &controller() { return container->notifier(callControllerProvider); }

    // The text of the newest transient message over the window, empty when none shows.
    QString message() const
    {
        const QList<SnackBar *> bars = window->findChildren<SnackBar *>();
        for (auto it = bars.crbegin(); it != bars.crend(); ++it) {
            if ((*it)->isVisible()) {
                return (*it)->text();
            }
        }
        return {};
    }

    template<typename View>
    View *openView() const
    {
        for (CallModal *modal : CallModal::openIn(window.get())) {
            if (auto *view = modal->card()->findChild<View *>()) {
                return view;
            }
        }
        return nullptr;
    }

    void stop()
    {
        // Line lists still queued for the line stream are delivered while it lives (see tst_app_shell).
        QCoreApplication::sendPostedEvents();
        window.reset();
        if (container) {
            container->dispose();
            container.reset();
            // The streams the container dropped end on the loop's next turn; the last test gets no other.
            QTest::qWait(0);
        }
        engine.reset();
        native.reset();
        standIn.reset();
        AppEnv::resetSettings();
    }
};

} // namespace tervanis::test
