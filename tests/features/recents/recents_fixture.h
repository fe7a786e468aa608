/*
 * Builds the server answers and the provider container that the tests of the recents views run
 * against. start() brings up the harness, refills the data fields and registers the routes; a test
 * may then edit the fields before makeContainer() builds the container its views read from. The
 * array and status fields are read when a request comes in, so a change made after start() shows
 * in the next answer. stop() belongs last, once the views and their scope are gone.
 */
#pragma once

// Shared set-up of the recents views: the stand-in serving the call records, recordings and their audio,
// transcription jobs, the CRM, SMS and the conversation history; a fake SIP engine; a signed-in agent.

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "data/providers/current_extension_providers.h"
#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/feature_harness.h"
#include "support/platform_standin.h"
#include "support/wav_bytes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tervanis::test {

// The `source` argument is the other party in both directions: for an outbound call it goes to dst
// and the agent's own extension 1001 to src, so the arguments are not swapped by the caller.
inline QJsonObject cdrJson(const QString &id, const QString &uniqueId, const QString &source, const QString &name,
    const QString &disposition, int billsec, const QString &start, bool outbound = false)
{
    // The total lies 5 seconds above the talk time, which keeps the two apart in a check: c1 talks
    // for 125 s and must read 2:05, while its duration of 130 s would read 2:10.
    QJsonObject cdr {{"id", id}, {"uniqueid", uniqueId}, {"disposition", disposition}, {"duration", billsec + 5},
        {"billsec", billsec}, {"start", start}};
    if (outbound) {
        cdr.insert("source_extension_id", "ext-1001");
        cdr.insert("src", "1001");
        cdr.insert("dst", source);
        cdr.insert("dest_display_name", name);
    } else {
        cdr.insert("src", source);
        cdr.insert("dst", "1001");
        cdr.insert("source_display_name", name);
    }
    return cdr;
}

// An object must stay at one address after start(), because the route handlers hold a pointer to
// it; the test classes keep it as a member.
struct RecentsFixture : testsupport::FeatureHarness
{
    QJsonArray cdrs;
    QJsonArray recordings;
    QJsonArray jobs;
    // Any value but 200 turns the audio stream into a JSON error with this status.
    int audioStatus = 200;
    QJsonArray history;

    // Five calls: two missed, two inbound, one outbound; Carla twice under two numbers.
    static QJsonArray defaultCdrs()
    {
        // The start texts come in four spellings: "Z", an offset, no zone with "T", and no zone
        // with a blank. c4 has neither number nor name. Tests rely on these ids and on this order.
        return QJsonArray {
            cdrJson("c1", "u1", "+525598765432", "Carla Méndez", "ANSWERED", 125, "2024-03-15T14:30:00Z"),
            cdrJson("c2", "u2", "+525511112222", "Luis Ortega", "ANSWERED", 12, "2024-03-15T15:02:10Z", true),
            cdrJson("c3", "u3", "+525533334444", "", "NO ANSWER", 0, "2024-03-15 09:15:00"),
            cdrJson("c4", "u4", "", "", "BUSY", 0, "2024-03-14T08:00:00-03:00"),
            cdrJson("c5", "u5", "+525500001111", "Carla Méndez", "ANSWERED", 61, "2024-03-13T10:00:00"),
        };
    }

    // The default permissions open all four actions of the detail view; a test passes {} or a
    // single one to take some away. The extension is the 1001 that cdrJson() writes as the agent's
    // side.
    static Session agent(const QStringList &permissions = {QStringLiteral("callback:view"),
                             QStringLiteral("crm_contact:create"), QStringLiteral("sms_menu:view")},
        const QString &role = QStringLiteral("agent"))
    {
        Session session;
        session.userId = QStringLiteral("usr-agent");
        session.fullName = QStringLiteral("Ana Agente");
        session.roleCode = role;
        session.permissions = permissions;
        session.tokens.accessToken = QStringLiteral("tok-recents");
        SessionExtension extension;
        extension.id = QStringLiteral("ext-1001");
        extension.extension = QStringLiteral("1001");
        extension.isActive = true;
        session.extension = extension;
        return session;
    }

    bool start()
    {
        if (!startHarness()) {
            return false;
        }
        // Refilling on each start keeps one test's changes from reaching the next, so a test makes
        // its own changes after this.
        cdrs = defaultCdrs();
        jobs = {};
        history = {};
        audioStatus = 200;
        recordings = QJsonArray {
            QJsonObject {{"id", "rec-1"}, {"uniqueid", "u1"}, {"duration", 75}, {"format", "wav"}},
            QJsonObject {{"id", "rec-2"}, {"uniqueid", "u1"}, {"duration", 3725}},
        };
        using testsupport::StandInRequest;
        using testsupport::StandInResponse;
        standIn->on("GET", "/api/v1/pbx/cdr").handler([this](const StandInRequest &) {
            return StandInResponse::json(QJsonObject {{"cdrs", cdrs}});
        });
        standIn->on("GET", "/api/v1/pbx/recordings/call/:callId").handler([this](const StandInRequest &request) {
            QJsonArray forCall;
            // Only recordings whose uniqueid equals the :callId of the path are kept: u1 gets two,
            // another call an empty "data" list.
            for (const QJsonValue &recording : recordings) {
                if (recording.toObject().value("uniqueid").toString() == request.params.value("callId")) {
                    forCall.append(recording);
                }
            }
            return StandInResponse::json(QJsonObject {{"data", forCall}});
        });
        standIn->on("GET", "/api/v1/pbx/recordings/:id/stream").handler([this](const StandInRequest &) {
            if (audioStatus != 200) {
                return StandInResponse::json(QJsonObject {{"message", "no"}}, audioStatus);
            }
            return StandInResponse::bytes(testsupport::pcmWav(1500, 440), "audio/wav");
        });
        // A back end that ignores the recording filter and pages its jobs.
        standIn->on("GET", "/api/v1/transcription/jobs").handler([this](const StandInRequest &request) {
            // Text that is no number parses as 0 and is raised to 1, so the first index is not
            // negative. Page 2 with limit 2 over five jobs gives items 2 and 3, while total stays
            // 5.
            const int page = std::max(1, request.queryValue("page").toInt());
            const int limit = std::max(1, request.queryValue("limit").toInt());
            QJsonArray slice;
            for (int i = (page - 1) * limit; i < std::min<int>(page * limit, int(jobs.size())); ++i) {
                slice.append(jobs.at(i));
            }
            return StandInResponse::json(QJsonObject {{"jobs", slice}, {"total", jobs.size()}});
        });
        standIn->on("POST", "/api/v1/pbx/cdr/disposition").json(QJsonObject {{"success", true}});
        standIn->on("GET", "/api/v1/crm/contacts/by-phone").handler([](const StandInRequest &request) {
            // The number of c1 is the one known here; the 404 for others makes the note action
            // create a contact first.
            if (request.queryValue("phone") == "+525598765432") {
                return StandInResponse::json(
                    QJsonObject {{"data", QJsonObject {{"contact", QJsonObject {{"id", "crm-carla"}}}}}});
            }
            return StandInResponse::json(QJsonObject {{"message", "Contacto no encontrado"}}, 404);
        });
        standIn->on("POST", "/api/v1/crm/contacts").status(201).json(QJsonObject {{"data", QJsonObject {{"id", "crm-new"}}}});
        standIn->on("POST", "/api/v1/crm/notes").status(201).json(QJsonObject {{"data", QJsonObject {{"id", "n1"}}}});
        standIn->on("POST", "/api/v1/sms/send").json(QJsonObject {{"success", true}});
        standIn->on("GET", "/api/v1/contact-center/agents/me").json(QJsonObject {{"data", QJsonObject {{"id", "ag-1"}}}});
        standIn->on("GET", "/api/v1/contact-center/conversations").handler([this](const StandInRequest &request) {
            const int page = std::max(1, request.queryValue("page").toInt());
            QJsonArray slice;
            // The page size is 20 whatever limit is asked for. With 45 items page 3 covers indexes
            // 40 to 44; a page past the end gives an empty slice with the full total.
            for (int i = (page - 1) * 20; i < std::min<int>(page * 20, int(history.size())); ++i) {
                slice.append(history.at(i));
            }
            return StandInResponse::json(QJsonObject {{"data", slice}, {"total", history.size()}});
        });
        standIn->on("GET", "/api/v1/contact-center/conversations/:id/messages")
            .json(QJsonObject {{"data",
                QJsonArray {QJsonObject {{"id", "m1"}, {"content", "Hola, necesito ayuda"}, {"sender_type", "customer"},
                                {"sender_name", "Mario"}, {"created_at", "2025-03-05T14:10:00Z"}},
                    QJsonObject {{"id", "m2"}, {"content", "Con gusto, ¿en qué le ayudo?"}, {"sender_type", "agent"},
                        {"created_at", "2025-03-05T14:11:00Z"}}}}});
        return true;
    }

    kit::ProviderContainer &makeContainer(std::optional<Session> session = agent())
    {
        std::vector<kit::Override> overrides {
            sessionProvider.overrideWithValue(session), telephonyEngineProvider.overrideWithValue(engine)};
        // Takes the place of the container from an earlier call, so a scope or view built on that
        // one must be gone by now.
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-recents")));
        container->set(currentExtensionIdProvider, std::optional<QString>(QStringLiteral("ext-1001")));
        return *container;
    }

    void stop()
    {
        stopHarness();
    }
};

} // namespace tervanis::test
