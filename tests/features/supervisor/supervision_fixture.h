/*
 * Gives the supervisor tests a local server with fixed answers, a session that holds the right to
 * supervise, and a provider container with short polls. SupervisionFixture::start() comes first:
 * it creates the server, installs the routes built from the JSON helpers and points the app
 * settings at it. makeContainer() then builds the providers the views read, and count() tells how
 * often a path was requested. The session lives in supervisionSessionCell, so a test can change it
 * while views are open. stop() ends the container before the server.
 */
#pragma once

// Shared set-up of the supervisor views: the stand-in serving the supervisor's lists, reports, actions and the
// chat monitor, a signed-in supervisor, and short polling periods.

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "data/repositories/supervisor_repository.h"
#include "domain/entities/session.h"
#include "features/supervisor/chat_monitor.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "support/container_settle.h"
#include "support/platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace tervanis::test {

// supAgentJson() picks from this list by index modulo five. The last entry, offline, falls on the
// same indexes as is_online false.
inline const QStringList supDemoStatuses {QStringLiteral("available"), QStringLiteral("on_call"),
    QStringLiteral("paused"), QStringLiteral("busy"), QStringLiteral("offline")};

// The values follow from the index alone, so tests can expect exact texts. Index 0 is available
// for 45 seconds with 0 of 4 chats and 0 calls. Ids are one-based: row 2 is usr-3.
inline QJsonObject supAgentJson(int i)
{
    static const QStringList names {QStringLiteral("Lucía Romero"), QStringLiteral("Martín Quiroga"),
        QStringLiteral("Valentina Sosa"), QStringLiteral("Diego Herrera"), QStringLiteral("Camila Ortiz")};
    // The names run out after five, so index 7 becomes "Agente 8".
    const QString name = i < names.size() ? names.at(i) : QStringLiteral("Agente %1").arg(i + 1);
    // In the duration 97 * i is reduced before 45 is added: i = 42 gives 4074 % 4000 + 45 = 119
    // seconds.
    return QJsonObject {{"agent_state",
                            QJsonObject {{"user_id", QStringLiteral("usr-%1").arg(i + 1)}, {"user_name", name},
                                {"user_email", QStringLiteral("agente%1@demo.tervanis.test").arg(i + 1)},
                                {"status", supDemoStatuses.at(i % supDemoStatuses.size())},
                                {"status_duration_seconds", 45 + 97 * i % 4000}, {"current_conversations", i % 4},
                                {"max_concurrent_chats", 4}, {"session_calls", (i * 7) % 23}}},
        {"is_online", i % 5 != 4}};
}

inline QJsonArray supAgentsJson(int count)
{
    QJsonArray agents;
    for (int i = 0; i < count; ++i) {
        agents.append(supAgentJson(i));
    }
    return agents;
}

// Row numbers matter to the tests: index 0 is a voice call in progress, index 1 a whatsapp chat,
// and index 2 a waiting voice call with an empty customer name. Reordering the lists below changes
// what the tests act on.
inline QJsonObject supCallJson(int i)
{
    static const QStringList channels {QStringLiteral("voice"), QStringLiteral("whatsapp"), QStringLiteral("voice"),
        QStringLiteral("webchat"), QStringLiteral("email")};
    static const QStringList customers {QStringLiteral("Andrea Gil"), QStringLiteral("Tomás Vidal"), QString(),
        QStringLiteral("Rocío Méndez"), QStringLiteral("Pablo Ruiz")};
    // Indexes 2, 5, 8 and so on wait; with five calls that is one row.
    const bool waiting = i % 3 == 2;
    // The modulo goes before the addition: for i = 4 the wait is 12 + 52 = 64 seconds and the
    // duration 60 + 148 = 208.
    return QJsonObject {{"id", QStringLiteral("conv-%1").arg(i + 1)}, {"channel", channels.at(i % channels.size())},
        {"status", waiting ? "waiting" : "active"},
        {"customer_name", i < customers.size() ? customers.at(i) : QStringLiteral("Cliente %1").arg(i + 1)},
        {"customer_identifier", QStringLiteral("+5255%1").arg(10000000 + i * 7919)},
        {"wait_time_seconds", 12 + i * 13 % 600}, {"duration_seconds", 60 + i * 37 % 3000},
        {"direction", i % 2 == 0 ? "inbound" : "outbound"}};
}

inline QJsonArray supCallsJson(int count)
{
    QJsonArray calls;
    for (int i = 0; i < count; ++i) {
        calls.append(supCallJson(i));
    }
    return calls;
}

// The dashboard as the server writes it: statuses and channels in an order that is not alphabetical.
inline QByteArray supDashboardBytes()
{
    // Kept as raw text because a QJsonObject sorts its keys. The 89.6 rounds to 90% yet lies below
    // the limit for green, which the views test relies on.
    return QByteArrayLiteral(R"({"data":{"summary":{"currently_waiting":7,"currently_active":18,"resolved_today":142,)"
                             R"("sla_percentage":89.6,"total_conversations_today":160},)"
                             R"("agents_by_status":{"available":9,"on_call":6,"paused":2,"offline":3},)"
                             R"("queues_by_channel":{"voice":{"channel":"voice","waiting":4,"available_agents":3,)"
                             R"("longest_wait_seconds":185},"whatsapp":{"channel":"whatsapp","waiting":2,)"
                             R"("available_agents":5,"longest_wait_seconds":64},"email":{"channel":"email",)"
                             R"("waiting":1,"available_agents":2,"longest_wait_seconds":3720}}}})");
}

inline QJsonObject supSlaJson()
{
    // The analytics test depends on the rounding of these numbers: 88.75 is shown as 89% and 89.5
    // seconds as 1m 30s.
    return QJsonObject {{"data",
        QJsonObject {{"sla_response_percentage", 92.4}, {"sla_resolution_percentage", 78.2},
            {"total_conversations", 160}, {"resolution_rate", 88.75}, {"abandonment_rate", 6.3},
            {"avg_wait_time", 89.5}}}};
}

inline QJsonArray supAbandonmentJson()
{
    QJsonArray hours;
    // Hours 8 to 19 make twelve entries; the rest of the day is left out.
    for (int h = 8; h < 20; ++h) {
        const int total = 10 + h;
        const int abandoned = (h * 5) % 9;
        // 100.0 makes this a floating-point division. Hour 8 has total 18 and abandoned 40 % 9 =
        // 4, a rate of about 22.2; hours 9 and 18 come out at 0.
        hours.append(QJsonObject {{"hour", h}, {"total", total}, {"abandoned", abandoned},
            {"abandonment_rate", 100.0 * abandoned / total}});
    }
    return hours;
}

inline QJsonObject supMonitorJson()
{
    // The messages run from oldest to newest. The third has its text in body and no sender_name,
    // so it takes the fallback from content. The times carry no zone.
    return QJsonObject {{"data",
        QJsonObject {{"messages",
            QJsonArray {QJsonObject {{"id", "m1"}, {"content", "Hola, mi pedido no ha llegado"},
                            {"sender_type", "customer"}, {"sender_name", "Andrea Gil"},
                            {"created_at", "2026-12-15T10:02:00"}},
                QJsonObject {{"id", "m2"}, {"content", "Hola Andrea, ya lo reviso. ¿Me das el número de pedido?"},
                    {"sender_type", "agent"}, {"sender_name", "Lucía Romero"}, {"created_at", "2026-12-15T10:03:00"}},
                QJsonObject {{"id", "m3"}, {"body", "Es el 48213"}, {"sender_type", "customer"},
                    {"created_at", "2026-12-15T10:04:00"}}}}}}};
}

// Must stay equal to SupervisionFixture::api(): the default routes are installed through this one,
// while requests are counted through the other.
inline QString supApi(const QString &path)
{
    return QStringLiteral("/api/v1") + path;
}

// Every supervisor route of the platform, with this many agents and live interactions.
inline void installSupervisionRoutes(testsupport::PlatformStandIn &standIn, int agents, int calls)
{
    // A test that registers a route again replaces its answer. With times(1) the newer route
    // serves one request and the one installed here answers again.
    standIn.on("GET", supApi("/contact-center/supervisor/agents"))
        .json(QJsonObject {{"data", supAgentsJson(agents)}});
    standIn.on("GET", supApi("/contact-center/supervisor/active-calls"))
        .json(QJsonObject {{"data", supCallsJson(calls)}});
    standIn.on("GET", supApi("/contact-center/supervisor/dashboard")).bytes(supDashboardBytes(), "application/json");
    standIn.on("GET", supApi("/contact-center/reports/sla")).json(supSlaJson());
    standIn.on("GET", supApi("/contact-center/reports/abandonment"))
        .json(QJsonObject {{"data", supAbandonmentJson()}});
    // One route with :id serves different conversations, such as conv-2 and conv-9 in the monitor
    // test.
    standIn.on("GET", supApi("/contact-center/supervisor/conversations/:id/monitor")).json(supMonitorJson());
    standIn.on("POST", supApi("/contact-center/supervisor/conversations/:id/spy")).json(QJsonObject {{"ok", true}});
    standIn.on("POST", supApi("/contact-center/supervisor/conversations/:id/spy/stop"))
        .json(QJsonObject {{"ok", true}});
    standIn.on("POST", supApi("/contact-center/supervisor/conversations/:id/reassign"))
        .json(QJsonObject {{"ok", true}});
    standIn.on("POST", supApi("/contact-center/supervisor/agents/:id/force-ready")).json(QJsonObject {{"ok", true}});
    standIn.on("POST", supApi("/contact-center/supervisor/agents/:id/force-logout"))
        .json(QJsonObject {{"ok", true}});
    standIn.on("POST", supApi("/contact-center/supervisor/broadcast")).json(QJsonObject {{"ok", true}});
}

// The signed-in session of a supervision test: a cell, so a test can take a right away as a token refresh does.
inline const kit::StateProvider<std::optional<Session>> supervisionSessionCell {
    "supervisionSessionCell", std::optional<Session>()};

struct SupervisionFixture
{
    std::unique_ptr<QTemporaryDir> home;
    // Created by start(). installRoutes() and count() dereference it without a check, so they need
    // start() first.
    std::unique_ptr<testsupport::PlatformStandIn> standIn;
    // Owns what makeContainer() returns by reference; a ProviderScope built on it has to end
    // before stop().
    std::unique_ptr<kit::ProviderContainer> container;

    static QString api(const QString &path) { return QStringLiteral("/api/v1") + path; }

    // By default the session has extension 2001 and no caller ID. If both arguments are empty,
    // session.extension stays unset, a case in which listening in is refused.
    static Session supervisor(const QString &extension = QStringLiteral("2001"), const QString &callerId = {})
    {
        Session session;
        session.userId = QStringLiteral("usr-sup");
        session.fullName = QStringLiteral("Sofía Supervisora");
        session.roleCode = QStringLiteral("supervisor");
        session.permissions = QStringList {QStringLiteral("contact_center:supervisor:view")};
        session.tokens.accessToken = QStringLiteral("tok-sup");
        if (!extension.isEmpty() || !callerId.isEmpty()) {
            SessionExtension own;
            own.id = QStringLiteral("ext-sup");
            own.extension = extension;
            own.callerIdNumber = callerId;
            own.isActive = true;
            session.extension = own;
        }
        return session;
    }

    void installRoutes(int agents = 5, int calls = 5) { installSupervisionRoutes(*standIn, agents, calls); }

    // Returns false after a warning when the server cannot start; routes and settings are then
    // left as they were, so callers check the result before going on.
    bool start(int agents = 5, int calls = 5)
    {
        // APPDATA points to a new directory for this start, so files written beneath it do not
        // carry over to the next test.
        home = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", home->path().toUtf8());
        CrashReporter::resetForTests();
        // The tests compare Spanish texts, so the locale must not follow the machine.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        standIn = std::make_unique<testsupport::PlatformStandIn>();
        if (!standIn->start()) {
            qWarning() << standIn->errorString();
            return false;
        }
        installRoutes(agents, calls);
        // Works on a copy of the current settings: fields not set here keep their value, and an
        // error-report address from the surroundings is cleared.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn->apiBaseUrl().toString();
        settings.webBaseUrl = standIn->baseUrl().toString();
        settings.extraCaFile = standIn->caFile();
        settings.errorReportUrl.clear();
        AppEnv::overrideSettings(settings);
        return true;
    }

    // The reference stays valid until stop() or the next call, which replaces the container.
    kit::ProviderContainer &makeContainer(std::optional<Session> session = supervisor(),
        std::chrono::milliseconds period = std::chrono::milliseconds(120), std::vector<kit::Override> extra = {})
    {
        // sessionProvider follows the cell, so setting the cell reaches what already watches the
        // session. The one period drives both the supervisor polls and the pause of the chat
        // monitor.
        std::vector<kit::Override> overrides {
            sessionProvider.overrideWith([](kit::Ref &ref) { return ref.watch(supervisionSessionCell); }),
            supervisorPollPeriodProvider.overrideWithValue(period), chatMonitorPauseProvider.overrideWithValue(period)};
        for (auto &o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        // State belongs to the container, so it is set once that exists. The token is set even
        // when the session is empty.
        container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-sup")));
        container->set(supervisionSessionCell, session);
        return *container;
    }

    // Takes the path without the /api/v1 prefix. clearRequests() on the server starts the count
    // again.
    int count(const QString &path) const { return int(standIn->requestsTo(api(path)).size()); }

    // The polls and requests the views left end while the stand-in still answers.
    void stop()
    {
        // There is no container if start() failed or makeContainer() was not called.
        if (container) {
            testsupport::disposeAndSettle(*container);
            container.reset();
        }
        standIn.reset();
        AppEnv::resetSettings();
        // Deletes the directory, after the container that may have used it is gone.
        home.reset();
    }
};

} // namespace tervanis::test
