#pragma once

// Shared set-up of the CRM directory, gamification, campaign and leads views: the stand-in with the demo routes
// of these areas, a fake SIP engine, a signed-in session, and a host window for snack bars.

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "domain/entities/session.h"
#include "kit/reactive/reactive.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "shared/snack_bar.h"
#include "support/fake_telephony_engine.h"
#include "support/feature_harness.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace tervanis::test {

// The signed-in session as a cell, so a test can sign another user in.
inline const kit::StateProvider<std::optional<Session>> crmopsSessionCell {
    "crmopsSessionCell", std::optional<Session>()};

struct CrmopsFixture : testsupport::FeatureHarness
{
    std::unique_ptr<kit::ProviderScope> scope;
    std::unique_ptr<QWidget> host;

    static Session agent(const QStringList &permissions = {}, const QString &userId = QStringLiteral("usr-ana"))
    {
        Session session;
        session.userId = userId;
        session.fullName = QStringLiteral("Ana Agente");
        session.roleCode = QStringLiteral("agent");
        session.permissions = permissions;
        session.tokens.accessToken = QStringLiteral("tok-crmops");
        return session;
    }

    bool start()
    {
        if (!startHarness()) {
            return false;
        }
        testsupport::installCrmopsDemo(*standIn);
        // The full demo answers new CRM contacts from the calls area; these tests need only the answer.
        standIn->on("POST", "/api/v1/crm/contacts")
            .status(201)
            .json(QJsonObject {{"data", QJsonObject {{"id", "crm-new"}}}});
        return true;
    }

    // A container whose session is a cell the test can change (a change of user).
    kit::ProviderContainer &makeContainer(
        std::optional<Session> session = agent(), std::vector<kit::Override> extra = {})
    {
        scope.reset();
        if (container) {
            container->dispose();
        }
        std::vector<kit::Override> overrides {
            sessionProvider.overrideWith([](kit::Ref &ref) { return ref.watch(crmopsSessionCell); }),
            telephonyEngineProvider.overrideWithValue(engine)};
        for (auto &o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        container->set(accessTokenProvider, std::optional<QString>(QStringLiteral("tok-crmops")));
        container->set(crmopsSessionCell, session);
        scope = std::make_unique<kit::ProviderScope>(*container);
        return *container;
    }

    // Puts the view in a window-sized host, so snack bars have somewhere to show.
    template<typename View>
    View *show(View *view, QSize size = QSize(900, 640))
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        host->resize(size);
        host->show();
        return view;
    }

    QStringList snacks() const
    {
        QStringList texts;
        if (host) {
            for (auto *snack : host->findChildren<SnackBar *>()) {
                texts << snack->text();
            }
        }
        return texts;
    }

    QList<QJsonObject> bodiesTo(const QByteArray &method, const QString &path) const
    {
        QList<QJsonObject> bodies;
        for (const auto &request : standIn->requests()) {
            if (request.method == method && request.path == path) {
                bodies << request.json().toObject();
            }
        }
        return bodies;
    }

    int countTo(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const auto &request : standIn->requests()) {
            n += request.method == method && request.path == path;
        }
        return n;
    }

    void stop()
    {
        host.reset();
        scope.reset();
        stopHarness();
    }
};

inline QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace tervanis::test
