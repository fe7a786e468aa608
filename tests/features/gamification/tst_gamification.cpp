#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "../crm/crmops_fixture.h"
#include "data/repositories/api_gamification_repository.h"
#include "features/gamification/gamification_view.h"
#include "shared/state_views.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace tervanis;
using tervanis::test::CrmopsFixture;

namespace {

// Collects the ranks of the marked rows in row order. Duplicates are kept, so the result also
// tells how many rows are marked.
QList<qint64> mineRanks(const GamLeaderModel *model)
{
    QList<qint64> ranks;
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->index(i).data(GamLeaderModel::MineRole).toBool()) {
            ranks << model->index(i).data(GamLeaderModel::RankRole).toLongLong();
        }
    }
    return ranks;
}

// A tile that isn't found gives "missing", so the comparison fails with a readable value instead
// of a null pointer being followed.
QString kpiValue(QWidget *view, const char *tile)
{
    auto *frame = view->findChild<QWidget *>(QLatin1String(tile));
    return frame ? frame->findChild<QLabel *>(QStringLiteral("value"))->text() : QStringLiteral("missing");
}

} // namespace

class TestGamification : public QObject
{
    Q_OBJECT

    CrmopsFixture m_fixture;
    // Both pointers only observe: the widgets are children of the host that the fixture owns, and
    // they are valid as long as that host lives.
    GamificationOverview *m_overview = nullptr;
    GamificationLeaderboard *m_board = nullptr;

    void openSection()
    {
        m_fixture.makeContainer();
        auto *host = new QWidget();
        auto *row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_overview = new GamificationOverview(host);
        m_overview->setFixedWidth(360);
        m_board = new GamificationLeaderboard(host);
        row->addWidget(m_overview);
        row->addWidget(m_board, 1);
        m_fixture.host.reset(host);
        host->resize(1000, 620);
        host->show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup() { m_fixture.stop(); }

    void overviewAndLeaderboard()
    {
        openSection();
        // Attached before the rows arrive, so the tester also watches the model while it is being
        // filled, not just its final state.
        QAbstractItemModelTester tester(m_board->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The five chips are the signal that the overview has loaded; the plain comparisons after
        // it don't wait on their own.
        QTRY_COMPARE_WITH_TIMEOUT(m_overview->findChildren<QWidget *>(QStringLiteral("badgeChip")).size(), 5, 15000);
        QCOMPARE(m_overview->findChild<QLabel *>(QStringLiteral("rankValue"))->text(), QStringLiteral("#3"));
        QCOMPARE(kpiValue(m_overview, "kpiPoints"), QStringLiteral("12840"));
        QCOMPARE(kpiValue(m_overview, "kpiMonth"), QStringLiteral("1960"));
        QCOMPARE(kpiValue(m_overview, "kpiCsat"), QStringLiteral("4.7"));
        // A badge without description shows its name on hover.
        QCOMPARE(m_overview->findChildren<QWidget *>(QStringLiteral("badgeChip")).at(3)->toolTip(), QStringLiteral("Leyenda"));
        QTRY_COMPARE_WITH_TIMEOUT(m_board->model()->rowCount(), 5, 15000);
        QTRY_COMPARE(mineRanks(m_board->model()), QList<qint64> {3});
        QCOMPARE(m_board->model()->index(3).data(GamLeaderModel::CsatRole).toDouble(), 4.0);
        test::snapshot(m_fixture.host.get(), QStringLiteral("gamification/section-light-es"));
        AppTheme::apply(AppBrightness::dark);
        // Lets the events posted by the theme change run, so that the picture is taken with the
        // dark theme in place.
        QTest::qWait(0);
        test::snapshot(m_fixture.host.get(), QStringLiteral("gamification/section-dark-es"));
        // The theme is global to the process, so it goes back to light for the tests that follow.
        AppTheme::apply(AppBrightness::light);
    }

    void ownRowsFollowTheAgentsTotals()
    {
        // Rank 0 (none sent) marks every row of rank 0; two rows of the agent's rank are both marked.
        m_fixture.standIn->on("GET", "/api/v1/contact-center/gamification/stats/agent").json(QJsonObject {{"data", QJsonObject {}}});
        // The second row has no rank and reads as 0, the third says 0 outright, and the agent's
        // empty totals also give rank 0. Rows two and three are therefore marked, while the row of
        // rank 2 is not.
        m_fixture.standIn->on("GET", "/api/v1/contact-center/gamification/leaderboard")
            .json(QJsonObject {{"data", QJsonArray {QJsonObject {{"rank", 2}}, QJsonObject {{"total_points", 5}},
                                          QJsonObject {{"rank", 0}, {"avg_csat", 3}}}}});
        openSection();
        QTRY_COMPARE_WITH_TIMEOUT(m_board->model()->rowCount(), 3, 15000);
        QTRY_COMPARE(mineRanks(m_board->model()), (QList<qint64> {0, 0}));
        QCOMPARE(m_overview->findChild<QLabel *>(QStringLiteral("rankValue"))->text(), QStringLiteral("#0"));

        // A failed load of the totals removes the mark and shows "Sin datos" in the overview.
        m_fixture.standIn->on("GET", "/api/v1/contact-center/gamification/stats/agent").status(500).json(QJsonObject {});
        // Only the overview is refreshed, yet the board must lose its marks too, because they are
        // derived from the same totals.
        m_overview->refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(mineRanks(m_board->model()), QList<qint64>(), 15000);
        QTRY_VERIFY(m_overview->findChild<EmptyDetail *>(QStringLiteral("gamEmpty"))->isVisible());
        // The badges failed too: no badges shown, the section's text instead.
        QCOMPARE(m_fixture.countTo("GET", "/api/v1/contact-center/gamification/my-badges"), 2);
    }

    // An empty list and a failed request both end in a text of their own: the leaderboard answers
    // with no rows, the badges with a 503.
    void emptyLeaderboardAndNoBadges()
    {
        m_fixture.standIn->on("GET", "/api/v1/contact-center/gamification/leaderboard").json(QJsonObject {{"data", QJsonArray {}}});
        m_fixture.standIn->on("GET", "/api/v1/contact-center/gamification/my-badges").status(503).json(QJsonObject {});
        openSection();
        QTRY_VERIFY_WITH_TIMEOUT(m_board->findChild<EmptyDetail *>(QStringLiteral("leaderEmpty"))->isVisible(), 15000);
        // Waits for the label to exist at all, since it may be created only once the badge request
        // has failed.
        QTRY_VERIFY_WITH_TIMEOUT(m_overview->findChild<QLabel *>(QStringLiteral("noBadges")), 20000);
        QCOMPARE(m_overview->findChild<QLabel *>(QStringLiteral("noBadges"))->text(), QStringLiteral("Aún sin insignias"));
    }

    void oneDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 4.0 << "4.0";
        // The double nearest to 4.35 lies slightly below it, at 4.34999…, so one decimal gives
        // "4.3" and not "4.4".
        QTest::newRow("two decimals") << 4.35 << "4.3";
        QTest::newRow("zero") << 0.0 << "0.0";
    }

    void oneDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(gamOneDecimal(value), text);
    }
};

QTEST_MAIN(TestGamification)
#include "tst_gamification.moc"
