/*
 * Reads the agent's gamification totals, badges and leaderboard, each with one GET whose answer
 * must be a JSON object. Each view has its own auto-disposing future provider, so the three load
 * and fail apart from one another. They all watch one repository provider, which in turn watches
 * the shared HTTP client.
 */
#include "api_gamification_repository.h"

#include "core/network/api_client.h"
#include "data/repositories/json_object_answer.h"
#include "data/repositories/repository_support.h"

#include <algorithm>

namespace tervanis {

ApiGamificationRepository::ApiGamificationRepository(std::shared_ptr<kit::HttpClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<GamStats> ApiGamificationRepository::myStats()
{
    const QJsonObject body
        = api::requireObject(co_await api::get(*m_client, QStringLiteral("/contact-center/gamification/stats/agent")));
    co_return GamStats::fromJson(api::data(body));
}

QCoro::Task<QList<GamBadge>> ApiGamificationRepository::myBadges()
{
    // The rows are read from "data" alone, with no second key to fall back on, and keep the order
    // in which they arrive.
    const QJsonObject body
        = api::requireObject(co_await api::get(*m_client, QStringLiteral("/contact-center/gamification/my-badges")));
    QList<GamBadge> out;
    for (const QJsonObject &object : api::asList(body.value("data"))) {
        out.append(GamBadge::fromJson(object));
    }
    co_return out;
}

QCoro::Task<QList<GamLeaderRow>> ApiGamificationRepository::leaderboard()
{
    const QJsonObject body
        = api::requireObject(co_await api::get(*m_client, QStringLiteral("/contact-center/gamification/leaderboard")));
    QList<GamLeaderRow> out;
    for (const QJsonObject &object : api::asList(body.value("data"))) {
        out.append(GamLeaderRow::fromJson(object));
    }
    // Ranks 2, 0, 1 come out as 0, 1, 2, so a row whose rank counted as 0 stands ahead of the
    // leader. The sort is stable, which keeps tied rows in the server's order.
    std::stable_sort(
        out.begin(), out.end(), [](const GamLeaderRow &a, const GamLeaderRow &b) { return a.rank < b.rank; });
    co_return out;
}

const kit::Provider<std::shared_ptr<ApiGamificationRepository>> gamificationRepositoryProvider {
    "gamificationRepositoryProvider",
    [](kit::Ref &ref) { return std::make_shared<ApiGamificationRepository>(ref.watch(httpClientProvider)); }};

const kit::AutoDisposeFutureProvider<GamStats> gamStatsProvider {
    "gamStatsProvider", [](kit::Ref &ref) -> QCoro::Task<GamStats> {
        // This local shared_ptr stays in the coroutine frame while the request is pending.
        // myStats() reads m_client through its this pointer, so the repository has to outlive the
        // await.
        const auto repository = ref.watch(gamificationRepositoryProvider);
        co_return co_await repository->myStats();
    }};

const kit::AutoDisposeFutureProvider<QList<GamBadge>> gamBadgesProvider {
    "gamBadgesProvider", [](kit::Ref &ref) -> QCoro::Task<QList<GamBadge>> {
        const auto repository = ref.watch(gamificationRepositoryProvider);
        co_return co_await repository->myBadges();
    }};

const kit::AutoDisposeFutureProvider<QList<GamLeaderRow>> gamLeaderboardProvider {
    "gamLeaderboardProvider", [](kit::Ref &ref) -> QCoro::Task<QList<GamLeaderRow>> {
        const auto repository = ref.watch(gamificationRepositoryProvider);
        co_return co_await repository->leaderboard();
    }};

} // namespace tervanis
