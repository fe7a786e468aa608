/*
 * Builds the world a contacts view runs in and tears it down again. start() brings up the harness,
 * registers the HTTP answers and opens the store; makeContainer() then wires session, store and
 * engine into a provider container; stop() undoes it all. The order is fixed, since
 * makeContainer() passes on the store and engine that exist at that moment. A test shapes the
 * directory by assigning extensions after start(), because the answer is built from that field on
 * each request.
 */
#pragma once

// Shared set-up of the contacts views: the stand-in serving the extension directory, the CRM look-up and the
// listen-in request; a real speed-dial database in a temporary folder; a fake SIP engine; a signed-in session.

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "data/local/app_database.h"
#include "data/local/speed_dial_store.h"
#include "data/providers/live_providers.h"
#include "domain/entities/session.h"
#include "features/dialer/speed_dials_controller.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/feature_harness.h"
#include "support/platform_standin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace tervanis::test {

// Arguments left out still appear in the object: callerNumber and branch go in as empty strings,
// not as null or missing keys.
inline QJsonObject extensionJson(const QString &id, const QString &extension, const QString &name,
    const QString &status, const QString &callerNumber = {}, const QString &branch = {}, bool active = true)
{
    return QJsonObject {{"id", id}, {"extension", extension}, {"caller_id_name", name},
        {"caller_id_number", callerNumber}, {"branch_name", branch}, {"is_active", active},
        {"registration_status", status}};
}

struct ContactsFixture : testsupport::FeatureHarness
{
    std::unique_ptr<AppDatabase> database;
    std::shared_ptr<SpeedDialStore> store;
    QJsonArray extensions;

    // Ana is free, Bruno on a call, carla free with a lower-case name, Ulises offline.
    static QJsonArray defaultExtensions()
    {
        // Ulises is offline through the false is_active flag, although the status says Registered;
        // the centre's counts of 2 available, 1 busy and 1 offline rest on that.
        return QJsonArray {
            extensionJson("ext-ana", "201", "Ana María López", "Registered", "+525512340201", "CDMX Centro"),
            extensionJson("ext-bruno", "202", "Bruno Díaz", "InUse", "+525598765432"),
            extensionJson("ext-carla", "203", "carla", "Registered"),
            extensionJson("ext-ulises", "204", "Ulises", "Registered", {}, "Monterrey", false),
        };
    }

    // The centre's tests look up speed dials in the store under usr-sup, so the id here and the id
    // there must stay equal.
    static Session supervisor(const QString &role = QStringLiteral("supervisor"),
        const QStringList &permissions = {QStringLiteral("call:monitor")}, bool withExtension = true)
    {
        Session session;
        session.userId = QStringLiteral("usr-sup");
        session.fullName = QStringLiteral("Sofía Supervisora");
        session.roleCode = role;
        session.permissions = permissions;
        session.tokens.accessToken = QStringLiteral("tok-contacts");
        if (withExtension) {
            SessionExtension extension;
            extension.id = QStringLiteral("ext-sup");
            extension.extension = QStringLiteral("2001");
            extension.isActive = true;
            session.extension = extension;
        }
        return session;
    }

    bool start()
    {
        // Must come first, as the routes and the database path below use standIn and home.
        if (!startHarness()) {
            return false;
        }
        extensions = defaultExtensions();
        standIn->on("GET", "/api/v1/pbx/extensions").handler([this](const testsupport::StandInRequest &) {
            return testsupport::StandInResponse::json(
                QJsonObject {{"total", extensions.size()}, {"page", 1}, {"extensions", extensions}});
        });
        // Only Ana's number from defaultExtensions() is known here; a request with another number,
        // or none, gets the 404.
        standIn->on("GET", "/api/v1/crm/contacts/by-phone").handler([](const testsupport::StandInRequest &request) {
            if (request.queryValue("phone") == "+525512340201") {
                return testsupport::StandInResponse::json(QJsonObject {{"data",
                    QJsonObject {{"contact",
                        QJsonObject {{"id", "crm-ana"}, {"first_name", "Ana"}, {"is_vip", true},
                            {"lifetime_value", 12500}, {"email", "ana@cliente.mx"}}}}}});
            }
            return testsupport::StandInResponse::json(QJsonObject {{"message", "Contacto no encontrado"}}, 404);
        });
        standIn->on("POST", "/api/v1/pbx/ami/spy").json(QJsonObject {{"success", true}});
        // The store is built on the handle of this database, so the database is opened first.
        database = AppDatabase::open(home->filePath(QStringLiteral("tervanis.db")));
        store = std::make_shared<SpeedDialStore>(database->handle());
        return true;
    }

    // The returned reference holds until the next makeContainer() or stop(), as container is the
    // sole owner.
    kit::ProviderContainer &makeContainer(std::optional<Session> session = supervisor())
    {
        // The 150 ms period keeps tests that wait for a later directory poll short.
        std::vector<kit::Override> overrides {sessionProvider.overrideWithValue(session),
            speedDialStoreProvider.overrideWithValue(store), telephonyEngineProvider.overrideWithValue(engine),
            directoryLivePeriodProvider.overrideWithValue(std::chrono::milliseconds(150))};
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        // Set whatever the session argument is, with the same text as the token in supervisor().
        container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-contacts")));
        return *container;
    }

    void stop()
    {
        // The container holds the store, which uses the database: the container goes first.
        disposeContainer();
        store.reset();
        database.reset();
        // Last, because the database file lies in the home folder of the harness.
        stopHarness();
    }
};

} // namespace tervanis::test
