#pragma once

// The agent's gamification totals, badges and leaderboard, and the providers of the gamification views.

#include "domain/entities/gamification.h"
#include "kit/reactive/reactive.h"

#include <QList>

#include <QCoroTask>

#include <memory>

namespace kit {
class HttpClient;
}

namespace tervanis {

class ApiGamificationRepository
{
public:
    explicit ApiGamificationRepository(std::shared_ptr<kit::HttpClient> client);

    QCoro::Task<GamStats> myStats();
    QCoro::Task<QList<GamBadge>> myBadges();
    // By ascending rank; rows without a readable rank count as 0.
    QCoro::Task<QList<GamLeaderRow>> leaderboard();

private:
    std::shared_ptr<kit::HttpClient> m_client;
};

extern const kit::Provider<std::shared_ptr<ApiGamificationRepository>> gamificationRepositoryProvider;
extern const kit::AutoDisposeFutureProvider<GamStats> gamStatsProvider;
extern const kit::AutoDisposeFutureProvider<QList<GamBadge>> gamBadgesProvider;
extern const kit::AutoDisposeFutureProvider<QList<GamLeaderRow>> gamLeaderboardProvider;

} // namespace tervanis
