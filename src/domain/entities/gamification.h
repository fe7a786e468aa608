#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// The agent's own gamification totals.
struct GamStats
{
    qint64 totalPoints = 0;
    qint64 monthPoints = 0;
    qint64 badgeCount = 0;
    qint64 rank = 0;
    double avgCsat = 0;

    static GamStats fromJson(const QJsonObject &object);
};

enum class BadgeIcon { award, star, trophy, flame, medal };

// A badge the agent earned; its definition may be nested under "badge_definition".
struct GamBadge
{
    QString name;
    QString description;
    QString iconName;
    QString rarity; // common, rare, epic or legendary

    static GamBadge fromJson(const QJsonObject &object);
    BadgeIcon icon() const;
    quint32 rarityColor() const; // ARGB
};

// One row of the agents' leaderboard (no agent identity).
struct GamLeaderRow
{
    qint64 rank = 0;
    qint64 totalPoints = 0;
    qint64 badgeCount = 0;
    double avgCsat = 0;

    static GamLeaderRow fromJson(const QJsonObject &object);
};

} // namespace tervanis
