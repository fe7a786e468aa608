#pragma once

// The shared client of the application pointed at a fresh stand-in, for the conversation-area repository tests.

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "kit/http/http_client.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QJsonValue>

#include <memory>

namespace tervanis::testsupport {

class ConvRepoFixture
{
public:
    bool start()
    {
        standIn = std::make_unique<PlatformStandIn>();
        if (!standIn->start()) {
            return false;
        }
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn->apiBaseUrl().toString();
        settings.extraCaFile = standIn->caFile();
        AppEnv::overrideSettings(settings);
        container = std::make_unique<kit::ProviderContainer>();
        client = container->read(httpClientProvider);
        return true;
    }

    void stop()
    {
        const std::weak_ptr<kit::HttpClient> held = client;
        client.reset();
        container->dispose();
        container.reset();
        standIn.reset();
        AppEnv::resetSettings();
        // A stream that was polling ends on a later turn of the loop and lets its client go then; none may
        // outlive its test (nor the process).
        QTRY_VERIFY_WITH_TIMEOUT(held.expired(), 15000);
    }

    std::unique_ptr<PlatformStandIn> standIn;
    std::unique_ptr<kit::ProviderContainer> container;
    std::shared_ptr<kit::HttpClient> client;
};

inline QJsonValue parseJson(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isArray()) {
        return document.array();
    }
    if (document.isObject()) {
        return document.object();
    }
    return QJsonValue(QJsonValue::Undefined);
}

inline QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The failure kind a task ended with, or nothing when it succeeded or threw something else.
template<typename T>
std::optional<FailureKind> failureKind(const TaskOutcome<T> &outcome)
{
    const auto failure = outcome.template errorAs<AppFailure>();
    return failure ? std::optional<FailureKind>(failure->kind()) : std::nullopt;
}

} // namespace tervanis::testsupport
