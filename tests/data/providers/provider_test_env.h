#pragma once

// A provider container over the stand-in: the shared client points at it, everything else is real.

#include "data/repositories/workspace_test_env.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace tervanis::testsupport {

struct ProviderTestEnv
{
    explicit ProviderTestEnv(std::vector<kit::Override> overrides = {})
    {
        overrides.push_back(httpClientProvider.overrideWithValue(env.client));
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
    }
    ~ProviderTestEnv()
    {
        container->dispose();
        container.reset();
        // A stream that was polling ends on a later turn of the loop and lets the client go then; none may
        // outlive its test (nor the process).
        QTRY_VERIFY_WITH_TIMEOUT(env.client.use_count() == 1, 15000);
    }

    // The data of a loader, awaited; the outcome carries the error when it failed.
    template<typename P>
    auto load(const P &provider)
    {
        return waitForTask(container->readFuture(provider));
    }

    int requestsTo(const QString &path) const { return int(env.standIn.requestsTo(path).size()); }

    WorkspaceTestEnv env;
    std::unique_ptr<kit::ProviderContainer> container;
};

inline QJsonObject conversationJson(const QString &id, const QString &agent = {}, const QString &identifier = {})
{
    return QJsonObject {{"id", id}, {"channel", "whatsapp"}, {"status", "active"}, {"assigned_agent_name", agent},
        {"customer_identifier", identifier}};
}

inline QJsonObject dataList(const QJsonArray &items)
{
    return QJsonObject {{"data", items}};
}

} // namespace tervanis::testsupport
