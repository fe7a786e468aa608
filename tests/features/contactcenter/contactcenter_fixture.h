#pragma once

// Shared set-up of the contact-centre and voicemail views: the platform stand-in over real HTTPS with the agent,
// queue, call-back and voicemail routes (each test may put its own answers on top), a fake telephony engine, a
// signed-in agent, and a window that hosts the view so its notices can be read.

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "data/providers/current_extension_providers.h"
#include "data/providers/live_providers.h"
#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/call_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/snack_bar.h"
#include "support/demo_client.h"
#include "support/fake_telephony_engine.h"
#include "support/feature_harness.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"
#include "support/wav_bytes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <vector>

namespace tervanis::test {

// Both the route set-up and agentWrites() build on this prefix, so a change here moves the
// registered routes and the filter together.
inline const QString agentMe = QStringLiteral("/api/v1/contact-center/agents/me");

struct ContactCenterFixture : testsupport::FeatureHarness
{
    // The scope refers to the container held by the harness and must go before it. Declared ahead
    // of the window, it is also destroyed after the window when stop() was not called.
    std::unique_ptr<kit::ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // Read afresh for each GET of the agent's profile, so a test can change it between two
    // requests.
    QString serverStatus = QStringLiteral("available");

    // The extension id equals the extension_id of the voicemail box registered in start(), which
    // ties that box to this agent. With withExtension false the session carries no extension, and
    // makeContainer() then leaves the current extension unset.
    static Session agent(const QStringList &permissions = {QStringLiteral("presence:update"),
                             QStringLiteral("callback:view"), QStringLiteral("voicemail:delete")},
        bool withExtension = true)
    {
        Session session;
        session.userId = QStringLiteral("usr-ana");
        session.fullName = QStringLiteral("Ana María López");
        session.roleCode = QStringLiteral("agent");
        session.permissions = permissions;
        session.tokens.accessToken = QStringLiteral("tok-cc");
        if (withExtension) {
            SessionExtension extension;
            extension.id = QStringLiteral("ext-demo-1001");
            extension.extension = QStringLiteral("1001");
            extension.callerIdNumber = QStringLiteral("+525511112222");
            extension.isActive = true;
            session.extension = extension;
        }
        return session;
    }

    // Four integers follow each other, so their order matters: 3, 187, 2, 5 means 3 callers
    // waiting, the longest for 187 seconds, and 2 of 5 agents available.
    static QJsonObject queueJson(const QString &id, const QString &name, int waiting, int longest, int available,
        int total, double sla)
    {
        return QJsonObject {{"queue_id", id}, {"queue_name", name}, {"currently_waiting", waiting},
            {"longest_wait_seconds", longest}, {"agents_available", available}, {"agents_total", total},
            {"service_level_percentage", sla}};
    }

    // Returns false before any route is registered when the harness does not start, so the caller
    // must check the result before going on.
    bool start()
    {
        if (!startHarness()) {
            return false;
        }
        standIn->on("GET", agentMe).handler([this](const testsupport::StandInRequest &) {
            return testsupport::StandInResponse::json(QJsonObject {{"data",
                QJsonObject {{"id", "agent-ana"}, {"current_status", serverStatus},
                    {"queues", QJsonArray {"q-ventas"}}}}});
        });
        // These answers only acknowledge a change; serverStatus keeps its value, so a later GET
        // reports the old status unless the test updates it.
        for (const char *path : {"/status"}) {
            standIn->on("PUT", agentMe + QLatin1String(path)).json(QJsonObject {{"ok", true}});
        }
        for (const char *path : {"/pause", "/unpause", "/queue-login", "/queue-logout"}) {
            standIn->on("POST", agentMe + QLatin1String(path)).json(QJsonObject {{"ok", true}});
        }
        // The times are in seconds: 184 is 3 min 4 s, 900 is 15 minutes and 14400 is 4 hours.
        standIn->on("GET", agentMe + "/metrics")
            .json(QJsonObject {{"data",
                QJsonObject {{"total_handled_today", 12}, {"avg_handle_time_seconds", 184},
                    {"break_time_seconds", 900}, {"online_time_seconds", 14400}}}});
        // The second reason has no colour, so readers of this list also meet an entry where that
        // field is absent.
        standIn->on("GET", "/api/v1/pbx/pause-reasons")
            .json(QJsonObject {{"data",
                QJsonArray {
                    QJsonObject {{"code", "lunch"}, {"name", "Comida"}, {"color", "#F2A93B"}, {"is_active", true}},
                    QJsonObject {{"code", "training"}, {"name", "Formación"}, {"is_active", true}}}}});
        standIn->on("GET", agentMe + "/queue-stats")
            .json(QJsonObject {{"data",
                QJsonArray {queueJson("q-ventas", "Ventas", 3, 187, 2, 5, 87.5),
                    queueJson("q-soporte", "Soporte técnico", 0, 0, 4, 4, 96.2),
                    queueJson("q-cobranza", "Cobranza", 1, 42, 0, 2, 72)}}});
        // The 4 waiting agrees with the queue statistics above (3 + 0 + 1). Both are fixed
        // answers, so a test that replaces one must adjust the other to keep them consistent.
        standIn->on("GET", "/api/v1/contact-center/wallboard/sla")
            .json(QJsonObject {{"data", QJsonObject {{"current_waiting", 4}, {"today_abandoned", 7}}}});
        standIn->on("GET", "/api/v1/pbx/callbacks").json(QJsonObject {{"data", QJsonObject {{"callbacks", QJsonArray {}}}}});
        standIn->on("POST", "/api/v1/pbx/callbacks").status(201).json(QJsonObject {{"success", true}});
        standIn->on("POST", "/api/v1/pbx/callbacks/:id/cancel").json(QJsonObject {{"success", true}});
        // The boxes sit at the top level of this answer, and so do the messages below, without the
        // "data" wrapper used by the routes above.
        standIn->on("GET", "/api/v1/pbx/voicemails")
            .json(QJsonObject {{"boxes", QJsonArray {QJsonObject {{"id", "box-1001"}, {"extension_id", "ext-demo-1001"}}}}});
        standIn->on("GET", "/api/v1/pbx/voicemail/boxes/:id/messages").json(QJsonObject {{"messages", QJsonArray {}}});
        standIn->on("POST", "/api/v1/pbx/voicemail/messages/:id/read").status(204);
        standIn->on("DELETE", "/api/v1/pbx/voicemail/messages/:id").status(204);
        standIn->on("GET", "/api/v1/pbx/voicemail/messages/:id/audio").bytes(testsupport::pcmWav(1000), "audio/wav");
        return true;
    }

    // Passing an empty session gives a container with nobody signed in. The caller's overrides
    // come first in the list and the fixture's own are added behind them. The returned reference
    // stays valid until the container is replaced or stop() runs.
    kit::ProviderContainer &makeContainer(
        std::optional<Session> session = agent(), std::vector<kit::Override> overrides = {})
    {
        overrides.push_back(sessionProvider.overrideWithValue(session));
        overrides.push_back(telephonyEngineProvider.overrideWithValue(engine));
        // The live period of the queues is 200 ms here and in signIn(), so tests that wait for a
        // refresh can count on the same pace with either container.
        overrides.push_back(queuesLivePeriodProvider.overrideWithValue(std::chrono::milliseconds(200)));
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        // No login runs on this path, so the access token has to be put in place by hand.
        container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-cc")));
        if (session && session->extension) {
            container->set(currentExtensionIdProvider, std::optional<QString>(session->extension->id));
        }
        // The result is dropped on purpose: the call controller is requested here so that this
        // happens before any view is mounted.
        container->notifier(callControllerProvider);
        scope = std::make_unique<kit::ProviderScope>(*container);
        return *container;
    }

    // A container whose agent signs in through the platform (the stand-in's sign-in exchanges) as the program does,
    // so the shared client renews the session itself; the waits between failed renewals are scaled by timerScale.
    // Null when the sign-in failed.
    kit::ProviderContainer *signIn(double timerScale)
    {
        testsupport::PlatformDemo::installSignIn(*standIn);
        AuthHooks hooks;
        hooks.timerScale = timerScale;
        // Unlike makeContainer(), this list overrides no session and no token is set afterwards;
        // both are left to the login.
        std::vector<kit::Override> overrides;
        overrides.push_back(telephonyEngineProvider.overrideWithValue(engine));
        overrides.push_back(queuesLivePeriodProvider.overrideWithValue(std::chrono::milliseconds(200)));
        overrides.push_back(authHooksProvider.overrideWithValue(hooks));
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        container->notifier(callControllerProvider);
        scope = std::make_unique<kit::ProviderScope>(*container);
        const auto signedIn = testsupport::waitForTask(
            testsupport::completes(container->notifier(authControllerProvider)
                                       .login(testsupport::PlatformDemo::accounts().first().email,
                                           testsupport::PlatformDemo::accounts().first().password, false)));
        // Two checks are needed because the task can finish without an error and still leave the
        // controller in a state other than Authenticated. On null the container and scope remain
        // until stop().
        if (signedIn.error || !container->read(authControllerProvider).is<Authenticated>()) {
            return nullptr;
        }
        return container.get();
    }

    // View needs a constructor that takes a parent widget. The window owns the view, so the
    // returned pointer dies with stop() or with another mount(), which replaces the window.
    template<typename View>
    View *mount(QSize size = QSize(520, 820))
    {
        window = std::make_unique<QWidget>();
        window->setProperty("tvRole", QStringLiteral("page"));
        window->setAttribute(Qt::WA_StyledBackground);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the view gets the full window size, 520 by 820 unless the test asks for
        // another.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new View(window.get());
        layout->addWidget(view);
        window->resize(size);
        window->show();
        return view;
    }

    // The newest notice over the window, empty when none shows.
    QString message() const
    {
        // The list is walked from its end and hidden bars are skipped, because a bar that no
        // longer shows can still be a child of the window. A window must have been mounted first.
        const QList<SnackBar *> bars = window->findChildren<SnackBar *>();
        for (auto it = bars.crbegin(); it != bars.crend(); ++it) {
            if ((*it)->isVisible()) {
                return (*it)->text();
            }
        }
        return {};
    }
    // Hidden bars are included as long as they still exist, so this can return texts that
    // message() passes over. Bars already deleted are missing, so it is not a full history.
    QStringList messages() const
    {
        QStringList texts;
        for (SnackBar *bar : window->findChildren<SnackBar *>()) {
            texts << bar->text();
        }
        return texts;
    }

    // Method and path of every change sent to the agent's own routes, with the status or reason it carried.
    QStringList agentWrites() const
    {
        QStringList writes;
        for (const auto &request : standIn->requests()) {
            // GET requests are left out, so polling does not disturb the list. A PUT to the status
            // route carrying "available" becomes "PUT /status available", and a pause with reason
            // "lunch" becomes "POST /pause lunch".
            if (request.path.startsWith(agentMe) && request.method != "GET") {
                QString write = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path.mid(agentMe.size());
                // A body that is not a JSON object turns into an empty object, so such a request
                // is still listed, with method and path only.
                const QJsonObject body = request.json().toObject();
                for (const char *key : {"status", "reason"}) {
                    if (body.contains(QLatin1String(key))) {
                        write += QLatin1Char(' ') + body.value(QLatin1String(key)).toString();
                    }
                }
                writes << write;
            }
        }
        return writes;
    }

    static QStringList visibleTexts(QWidget *root)
    {
        QStringList texts;
        for (auto *label : root->findChildren<QLabel *>()) {
            // Visibility is judged relative to root, so labels count even when root itself is not
            // on screen, while those inside a hidden child are left out.
            if (label->isVisibleTo(root)) {
                texts << label->text();
            }
        }
        return texts;
    }

    // The order matters: the window goes first so that its views are gone before the scope, and
    // the scope goes before the harness that holds the container. Resetting an empty pointer does
    // nothing, so this also works when no view was mounted or signIn() returned null.
    void stop()
    {
        window.reset();
        scope.reset();
        stopHarness();
    }
};

} // namespace tervanis::test
