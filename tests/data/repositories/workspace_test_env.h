#pragma once

// The stand-in and the shared client the workspace repository tests run against.

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "core/network/app_failure.h"
#include "kit/http/http_client.h"
#include "kit/reactive/reactive.h"
#include "support/container_settle.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace tervanis::testsupport {

// Containers in these tests take `client` as their shared client: a request still being retried when a test
// ends then never reaches back into a container that is already gone.
struct WorkspaceTestEnv
{
    WorkspaceTestEnv()
    {
        started = standIn.start();
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        client = std::make_shared<kit::HttpClient>(apiClientOptions());
    }
    ~WorkspaceTestEnv()
    {
        // A request still out when the test ends (a view's fire-and-forget one) fails as the client goes; the loop
        // turns let its frame end, which the last test of a process would otherwise leave suspended for good.
        client.reset();
        settleLoop();
        AppEnv::resetSettings();
    }

    PlatformStandIn standIn;
    bool started = false;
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

namespace detail {
inline QCoro::Task<bool> completed(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}
} // namespace detail

// waitForTask for an operation that returns nothing.
inline TaskOutcome<bool> waitForAction(QCoro::Task<> task)
{
    return waitForTask(detail::completed(std::move(task)));
}

// The kind of an AppFailure outcome, or nothing when it failed otherwise or succeeded.
template<typename T>
std::optional<FailureKind> failureKind(const TaskOutcome<T> &outcome)
{
    const auto failure = outcome.template errorAs<AppFailure>();
    return failure ? std::optional<FailureKind>(failure->kind()) : std::nullopt;
}

} // namespace tervanis::testsupport
