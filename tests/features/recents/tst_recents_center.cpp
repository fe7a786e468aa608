/*
 * Runs the list side of the recents section against the fixture's five calls and checks filters,
 * chip counts, row texts, selection, retry and the switch to the conversations mode. open() builds
 * container, scope and view in that order; a test then waits for five rows before it acts, because
 * the calls load through the event loop. State passes through providers in the container: a chip
 * or row click writes one, and chips and model follow it. Values written by a click are therefore
 * compared at once, while what the widgets make of them is awaited.
 */
#include <QTest>
#include <QJsonObject>

#include "recents_fixture.h"
#include "data/providers/call_providers.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "features/recents/filter_chip.h"
#include "features/recents/omni_history.h"
#include "features/recents/recent_call_model.h"
#include "features/recents/recents_center.h"
#include "features/recents/recents_state.h"
#include "shared/async_view.h"
#include "shared/state_views.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QPushButton>

#include <ctime>

using namespace tervanis;
using tervanis::test::RecentsFixture;

class TestRecentsCenter : public QObject
{
    Q_OBJECT

    RecentsFixture m_fixture;
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<RecentsCenter> m_view;

    RecentsCenter *open()
    {
        auto &container = m_fixture.makeContainer();
        // The scope is made before the view and dropped after it, so the view has its container
        // for as long as it lives.
        m_scope = std::make_unique<kit::ProviderScope>(container);
        m_view = std::make_unique<RecentsCenter>();
        m_view->resize(380, 640);
        m_view->show();
        return m_view.get();
    }

    // Chips are named "filter-" plus the key that is also the value of the filter provider; an
    // unknown key gives null.
    FilterChip *chip(const QString &key) const
    {
        return m_view->findChild<FilterChip *>(QStringLiteral("filter-") + key);
    }

    // The order is all, missed, inbound, outbound, and the expected lists below follow it. Each
    // count is dereferenced, so the chips must have one even when no call is loaded.
    QList<int> counts() const
    {
        return {*chip("todas")->count(), *chip("perdidas")->count(), *chip("entrantes")->count(),
            *chip("salientes")->count()};
    }

    // Ids come in row order, so comparing the list checks the order of the calls as well as the
    // choice.
    QStringList shownIds() const
    {
        QStringList ids;
        for (int row = 0; row < m_view->model()->rowCount(); ++row) {
            ids << m_view->model()->index(row).data(RecentCallModel::IdRole).toString();
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        // Server times with a zone are shown in this zone (UTC-6 all year).
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }

    void init() { QVERIFY(m_fixture.start()); }

    void cleanup()
    {
        m_view.reset();
        m_scope.reset();
        m_fixture.stop();
    }

    // The chips always count the whole loaded list; the list shows the calls the selected key lets through.
    void filterCountsOverTheWholeList_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("selectedChip");
        QTest::newRow("todas") << "todas" << QStringList {"c1", "c2", "c3", "c4", "c5"} << "todas";
        // c3 was not answered and c4 was busy; both count as missed and so are not among the
        // inbound ones, which leaves c1 and c5 there.
        QTest::newRow("perdidas") << "perdidas" << QStringList {"c3", "c4"} << "perdidas";
        QTest::newRow("entrantes") << "entrantes" << QStringList {"c1", "c5"} << "entrantes";
        QTest::newRow("salientes") << "salientes" << QStringList {"c2"} << "salientes";
        // No chip has the empty key, so this row expects all four to be unselected.
        QTest::newRow("unknown key shows all") << "otra" << QStringList {"c1", "c2", "c3", "c4", "c5"} << "";
    }
    void filterCountsOverTheWholeList()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, rows);
        QFETCH(QString, selectedChip);
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        QAbstractItemModelTester tester(m_view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The filter is set after the load, so the rows must change without the calls being read
        // again.
        m_fixture.container->set(recentFilterProvider, key);
        QTRY_COMPARE(shownIds(), rows);
        // The numbers are the same for every row of the table: 2 missed, 2 inbound and 1 outbound
        // make up the 5.
        QCOMPARE(counts(), (QList<int> {5, 2, 2, 1}));
        for (const char *other : {"todas", "perdidas", "entrantes", "salientes"}) {
            QTRY_COMPARE(chip(QLatin1String(other))->isSelected(), selectedChip == QLatin1String(other));
        }
        QVERIFY(m_view->listView()->isVisible());
    }

    void chipTapWritesTheFilter()
    {
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        QTest::mouseClick(chip("perdidas"), Qt::LeftButton);
        // Read without waiting: the click must have written the key by the time it returns.
        QCOMPARE(m_fixture.container->read(recentFilterProvider), QString("perdidas"));
        QTRY_COMPARE(shownIds(), (QStringList {"c3", "c4"}));
    }

    void noOutboundCallShowsTheEmptyText()
    {
        // Index 1 is c2, the one outbound call. It has to go after start() has filled the list and
        // before the view asks for it.
        m_fixture.cdrs.removeAt(1);
        open();
        m_fixture.container->set(recentFilterProvider, QStringLiteral("salientes"));
        auto *empty = m_view->findChild<ListEmpty *>(QStringLiteral("recentsEmpty"));
        QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 15000);
        QVERIFY(empty->findChildren<QLabel *>().size() > 0);
        QCOMPARE(counts(), (QList<int> {4, 2, 2, 0}));
    }

    // A start with "Z" or an offset is shown in local time; one without a zone as written.
    void clockInLocalTime_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("clock");
        // 14:30Z less six hours is 08:30. The seconds are dropped here, as in c2, where 15:02:10Z
        // becomes 09:02.
        QTest::newRow("utc") << "c1" << "08:30";
        QTest::newRow("utc, outbound") << "c2" << "09:02";
        // The call-record reader keeps a text without "T" whole; its last word is the clock.
        QTest::newRow("no zone, blank separated") << "c3" << "09:15:00";
        // 08:00 at -03:00 is 11:00 UTC, which is 05:00 in the test's zone.
        QTest::newRow("offset -03:00") << "c4" << "05:00";
        QTest::newRow("no zone") << "c5" << "10:00";
    }
    void clockInLocalTime()
    {
        QFETCH(QString, id);
        QFETCH(QString, clock);
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        // An id that is not shown gives row -1, whose index is invalid and yields an empty clock,
        // so the comparison fails.
        const int row = int(shownIds().indexOf(id));
        QCOMPARE(m_view->model()->index(row).data(RecentCallModel::ClockRole).toString(), clock);
    }

    void rowLabelsAndDirections()
    {
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        const auto calls = m_fixture.container->read(recentsProvider).value();
        QCOMPARE(calls.at(0)->timeLabel, QString("15/03 08:30"));
        QCOMPARE(calls.at(3)->timeLabel, QString("14/03 05:00"));
        QCOMPARE(calls.at(2)->direction, CallDirection::missed);
        // A missed call carries no duration at all, rather than one of zero.
        QVERIFY(!calls.at(2)->duration);
        QCOMPARE(calls.at(1)->direction, CallDirection::outbound);
        QCOMPARE(calls.at(0)->duration.value_or(""), QString("2:05"));
        // A text of one word has nothing to split off and comes back whole.
        QCOMPARE(recentClockOf(QStringLiteral("ayer")), QString("ayer"));
    }

    void tapSelectsThenDrillsIn()
    {
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        QListView *list = m_view->listView();
        const QRect second = list->visualRect(m_view->model()->index(1));
        // Row 1 is c2. The position is in viewport coordinates, so the viewport gets the click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(m_fixture.container->read(selectedRecentProvider).value_or(""), QString("c2"));
        QVERIFY(m_fixture.container->read(drillInProvider));
        // The provider changes at once, the model's role only when the change has reached it,
        // hence the wait.
        QTRY_VERIFY(m_view->model()->index(1).data(RecentCallModel::SelectedRole).toBool());
        QVERIFY(!m_view->model()->index(0).data(RecentCallModel::SelectedRole).toBool());
    }

    void failedLoadCountsZeroAndRetries()
    {
        // One answer fails, then the fixture's own route serves the retry. It must be in place
        // before open(), which sends the first request.
        m_fixture.standIn->on("GET", "/api/v1/pbx/cdr").status(500).json(QJsonObject {{"message", "caído"}}).times(1);
        open();
        auto *async = m_view->findChild<AsyncView *>();
        QTRY_COMPARE_WITH_TIMEOUT(async->page(), AsyncView::Page::failure, 15000);
        // A failed load must read as zero on each chip, not as a missing count.
        QCOMPARE(counts(), (QList<int> {0, 0, 0, 0}));
        QVERIFY(async->showsRetry());
        QTest::mouseClick(async->retryButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(async->page(), AsyncView::Page::data, 15000);
        QTRY_COMPARE(counts(), (QList<int> {5, 2, 2, 1}));
    }

    // Coming back to the section shows the calls the platform lists now, not those of the first visit.
    void enteringAgainReadsTheCallsAgain()
    {
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        m_view.reset(); // the section is left
        // The scope and container are still those of the first visit, so the new call can appear
        // only if the new view has the list read again. c-new is answered and inbound, which lifts
        // the counts from 5 and 2 to 6 and 3.
        m_fixture.cdrs.prepend(test::cdrJson(QStringLiteral("c-new"), QStringLiteral("u-new"),
            QStringLiteral("+525500001111"), QStringLiteral("Nuevo Cliente"), QStringLiteral("ANSWERED"), 42,
            QStringLiteral("2024-03-16T10:00:00Z")));
        m_view = std::make_unique<RecentsCenter>();
        m_view->show();
        // value(0) gives an empty text while the list has no rows, so the wait can poll from the
        // start.
        QTRY_COMPARE_WITH_TIMEOUT(shownIds().value(0), QStringLiteral("c-new"), 15000);
        QCOMPARE(counts(), (QList<int> {6, 2, 3, 1}));
    }

    // The conversations mode replaces chips and list by the history; its filters reset when it is left, the
    // call filter does not.
    void modeSwitchKeepsTheCallFilter()
    {
        open();
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), 5, 15000);
        m_fixture.container->set(recentFilterProvider, QStringLiteral("entrantes"));
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("modeConversations")), Qt::LeftButton);
        QVERIFY(m_fixture.container->read(recentsHistoryModeProvider));
        // history() is null until the mode has built the view, so it is tested before it is used.
        QTRY_VERIFY(m_view->history() && m_view->history()->isVisible());
        QVERIFY(!chip("todas")->isVisible());
        // Both filters are moved off their defaults; otherwise a missing reset would go unseen.
        m_fixture.container->set(histChannelProvider, QStringLiteral("sms"));
        m_fixture.container->set(histPageProvider, qint64(3));

        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("modeCalls")), Qt::LeftButton);
        QTRY_VERIFY(!m_view->history());
        // Released once nothing watches it: read again, it starts from its default.
        QTRY_COMPARE(m_fixture.container->read(histChannelProvider), QString());
        QTRY_VERIFY(chip("entrantes")->isVisible());
        QVERIFY(chip("entrantes")->isSelected());
        QCOMPARE(m_fixture.container->read(recentFilterProvider), QString("entrantes"));

        // Entering a second time shows that the history starts from no channel and page 1, not
        // from "sms" and page 3.
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("modeConversations")), Qt::LeftButton);
        QTRY_VERIFY(m_view->history());
        QCOMPARE(m_fixture.container->read(histChannelProvider), QString());
        QCOMPARE(m_fixture.container->read(histPageProvider), qint64(1));
    }
};

QTEST_MAIN(TestRecentsCenter)
#include "tst_recents_center.moc"
