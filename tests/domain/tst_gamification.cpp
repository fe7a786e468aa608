/*
 * Checks that the gamification records are built from JSON with fixed fallbacks and do not fail on
 * odd values. The stats rows go through two record types, so both have to read the shared fields
 * by the same rules. The badge tests start either from JSON or from a badge filled in by hand,
 * then compare the icon and colour derived from its texts.
 */
#include <QTest>

#include "domain/entities/gamification.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

// The icons table stores this enum in a column, and addColumn and QFETCH pass cells through Qt's
// meta-type system.
Q_DECLARE_METATYPE(tervanis::BadgeIcon)

class TestGamification : public QObject
{
    Q_OBJECT
private slots:
    void stats_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("points");
        QTest::addColumn<double>("csat");
        // Numbers sent as text are not parsed: "120" gives 0 points, not 120.
        QTest::newRow("numeric texts read 0")
            << QByteArray(R"({"total_points": "120", "avg_csat": "4.5"})") << qint64(0) << 0.0;
        // Points are cut to a whole number, 12.9 to 12, while the average keeps its fraction.
        QTest::newRow("reals") << QByteArray(R"({"total_points": 12.9, "avg_csat": 4.6})") << qint64(12) << 4.6;
        QTest::newRow("integers") << QByteArray(R"({"total_points": 7, "avg_csat": 5})") << qint64(7) << 5.0;
        QTest::newRow("nulls") << QByteArray(R"({"total_points": null, "avg_csat": null})") << qint64(0) << 0.0;
    }
    void stats()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, points);
        QFETCH(double, csat);
        const auto stats = GamStats::fromJson(jsonObject(json));
        QCOMPARE(stats.totalPoints, points);
        QCOMPARE(stats.avgCsat, csat);
        const auto row = GamLeaderRow::fromJson(jsonObject(json));
        QCOMPARE(row.totalPoints, points);
        QCOMPARE(row.avgCsat, csat);
    }

    void badgeDefinition()
    {
        // The nested definition wins over the outer object, so "outer" is not used. Icon and
        // rarity names match in either case.
        const auto nested = GamBadge::fromJson(jsonObject(
            R"({"name": "outer", "badge_definition": {"name": "Racha", "icon_name": "STREAK", "rarity": "Legendary"}})"));
        QCOMPARE(nested.name, QStringLiteral("Racha"));
        QCOMPARE(nested.icon(), BadgeIcon::flame);
        QCOMPARE(nested.rarityColor(), 0xFFF59E0Bu);
        // A definition that is not an object is passed over and the outer fields are read. The
        // number 3 becomes the text "3".
        const auto outer = GamBadge::fromJson(jsonObject(R"({"name": 3, "badge_definition": "x", "rarity": ""})"));
        QCOMPARE(outer.name, QStringLiteral("3"));
        QCOMPARE(outer.rarityColor(), 0xFF6B7280u);
    }

    void icons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<BadgeIcon>("icon");
        QTest::newRow("star in capitals") << "STAR" << BadgeIcon::star;
        QTest::newRow("fire") << "fire" << BadgeIcon::flame;
        QTest::newRow("trophy") << "Trophy" << BadgeIcon::trophy;
        QTest::newRow("medal") << "medal" << BadgeIcon::medal;
        QTest::newRow("award") << "award" << BadgeIcon::award;
        // Empty and unknown names share the fallback icon, which is also what "award" itself
        // gives.
        QTest::newRow("empty") << "" << BadgeIcon::award;
        QTest::newRow("unknown") << "rocket" << BadgeIcon::award;
    }
    void icons()
    {
        QFETCH(QString, name);
        QFETCH(BadgeIcon, icon);
        QCOMPARE(GamBadge {.iconName = name}.icon(), icon);
    }

    void rarityColours()
    {
        QCOMPARE(GamBadge {.rarity = u"common"_qs}.rarityColor(), 0xFF6B7280u);
        QCOMPARE(GamBadge {.rarity = u"RARE"_qs}.rarityColor(), 0xFF3B82F6u);
        QCOMPARE(GamBadge {.rarity = u"epic"_qs}.rarityColor(), 0xFF8B5CF6u);
        // An unknown rarity gets the same colour as "common".
        QCOMPARE(GamBadge {.rarity = u"mythic"_qs}.rarityColor(), 0xFF6B7280u);
    }
};

QTEST_GUILESS_MAIN(TestGamification)
#include "tst_gamification.moc"
