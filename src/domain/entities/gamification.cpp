/*
 * Reads an agent's point totals, badges and leaderboard rows, and picks the icon and colour for a
 * badge. Numbers go through two local readers that turn anything but a JSON number into 0, so a
 * malformed field never stops the rest from loading. Badge texts are kept as received and are
 * interpreted, ignoring case, only when an icon or colour is asked for.
 */
#include "domain/entities/gamification.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// Only JSON numbers count; texts holding numbers give 0.
qint64 readInt(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return 0;
    }
    // Integers are taken directly, because a double can't hold each whole number above 2^53
    // exactly; a fraction is cut, so 12.9 gives 12.
    return isInteger(value) ? value.toInteger() : truncateToInt(value.toDouble());
}

double readCsat(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

} // namespace

GamStats GamStats::fromJson(const QJsonObject &object)
{
    return GamStats {
        .totalPoints = readInt(object.value("total_points"_L1)),
        .monthPoints = readInt(object.value("month_points"_L1)),
        .badgeCount = readInt(object.value("badge_count"_L1)),
        .rank = readInt(object.value("rank"_L1)),
        .avgCsat = readCsat(object.value("avg_csat"_L1)),
    };
}

GamBadge GamBadge::fromJson(const QJsonObject &object)
{
    const QJsonValue definition = object.value("badge_definition"_L1);
    // The choice is made once for the whole badge: if a nested definition exists but lacks a name,
    // the outer object's name is not consulted.
    const QJsonObject source = definition.isObject() ? definition.toObject() : object;
    return GamBadge {
        .name = textShortestOr(source, "name"_L1),
        .description = textShortestOr(source, "description"_L1),
        .iconName = textShortestOr(source, "icon_name"_L1),
        .rarity = textShortestOr(source, "rarity"_L1),
    };
}

BadgeIcon GamBadge::icon() const
{
    const QString key = iconName.toLower();
    if (key == "star"_L1) {
        return BadgeIcon::star;
    }
    if (key == "trophy"_L1) {
        return BadgeIcon::trophy;
    }
    // Two keywords share the flame; an unknown or empty one gets the award icon.
    if (key == "fire"_L1 || key == "streak"_L1) {
        return BadgeIcon::flame;
    }
    if (key == "medal"_L1) {
        return BadgeIcon::medal;
    }
    return BadgeIcon::award;
}

quint32 GamBadge::rarityColor() const
{
    const QString key = rarity.toLower();
    if (key == "rare"_L1) {
        return 0xFF3B82F6;
    }
    if (key == "epic"_L1) {
        return 0xFF8B5CF6;
    }
    if (key == "legendary"_L1) {
        return 0xFFF59E0B;
    }
    // Common, unknown and empty rarities all share this grey.
    return 0xFF6B7280;
}

GamLeaderRow GamLeaderRow::fromJson(const QJsonObject &object)
{
    return GamLeaderRow {
        .rank = readInt(object.value("rank"_L1)),
        .totalPoints = readInt(object.value("total_points"_L1)),
        .badgeCount = readInt(object.value("badge_count"_L1)),
        .avgCsat = readCsat(object.value("avg_csat"_L1)),
    };
}

} // namespace tervanis
