#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "recents_fixture.h"
#include "core/theme/app_colors.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "features/recents/filter_chip.h"
#include "features/recents/omni_history.h"
#include "features/recents/omni_history_list.h"
#include "shared/search_field.h"
#include "shared/state_views.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QToolButton>

#include <ctime>

using namespace tervanis;
using tervanis::test::RecentsFixture;

namespace {

// The remainder i % 4 picks channel and status: h-1 is web_chat and waiting, h-2 email with an
// empty status, h-3 sms and active, h-4 whatsapp and closed. h-1 bears the name "unknown", for
// which the row must show the identifier instead.
QJsonArray conversations(int count)
{
    const char *channels[] = {"whatsapp", "web_chat", "email", "sms"};
    const char *statuses[] = {"closed", "waiting", "", "active"};
    QJsonArray items;
    for (int i = 1; i <= count; ++i) {
        items.append(QJsonObject {{"id", QStringLiteral("h-%1").arg(i)}, {"channel", channels[i % 4]},
            {"status", statuses[i % 4]}, {"customer_name", i == 1 ? QStringLiteral("unknown") : QStringLiteral("Cliente %1").arg(i)},
            {"customer_identifier", QStringLiteral("+52155%1").arg(i)}, {"started_at", "2025-03-05T14:10:00Z"}});
    }
    return items;
}

} // namespace

class TestOmniHistory : public QObject
{
    Q_OBJECT

    RecentsFixture m_fixture;
    // Declared after the fixture and before the view, so that the view is destroyed first, then
    // the scope, then the fixture with its container. cleanup() keeps the same order.
    std::unique_ptr<kit::ProviderScope> m_scope;
    std::unique_ptr<OmniHistoryCenter> m_view;

    OmniHistoryCenter *open()
    {
        m_scope = std::make_unique<kit::ProviderScope>(m_fixture.makeContainer());
        m_view = std::make_unique<OmniHistoryCenter>();
        m_view->resize(380, 1400);
        m_view->show();
        return m_view.get();
    }

    // Gives null when no child has both this name and this type; the tests use the result without
    // a check, so a renamed widget must be renamed here too.
    template<typename W>
    W *child(const QString &name) const
    {
        return m_view->findChild<W *>(name);
    }

    // The history searches seen so far, once the agent id is known.
    QList<testsupport::StandInRequest> searches() const
    {
        QList<testsupport::StandInRequest> found;
        for (const auto &request : m_fixture.standIn->requestsTo(QStringLiteral("/api/v1/contact-center/conversations"))) {
            if (request.queryValue("assigned_agent_id") == "ag-1") {
                found.append(request);
            }
        }
        return found;
    }

    // The text is the query as sent, still percent-encoded, and empty while no search has come in.
    QString lastQuery() const
    {
        const auto all = searches();
        return all.isEmpty() ? QString() : QString::fromLatin1(all.last().rawQuery);
    }

    // All parts must occur in one and the same request; a filter in one query and the page in
    // another are no match.
    bool sawQuery(const QStringList &parts) const
    {
        for (const auto &request : searches()) {
            const QString query = QString::fromLatin1(request.rawQuery);
            if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return query.contains(part); })) {
                return true;
            }
        }
        return false;
    }

    // The row count is awaited too, because a visible list may still hold the page before: going
    // from page 2 to page 3 it drops from 20 to 5.
    void waitForRows(int rows)
    {
        QTRY_VERIFY_WITH_TIMEOUT(child<QListView>("historyList")->isVisible(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->model()->rowCount(), rows, 15000);
    }

private slots:
    void initTestCase()
    {
        // Start times are shown in local time, so the zone is fixed before a view exists: 14:10Z
        // then reads 08:10. tzset() makes the C library take over the changed variable.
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

    // The pager asks the server for each page of 20; other filters go back to page 1.
    void pagerRequests()
    {
        m_fixture.history = conversations(45);
        open();
        waitForRows(20);
        QAbstractItemModelTester tester(m_view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The whole text is compared, so a filter that is not set must be missing from the query,
        // not sent empty. start_date lies 30 days back, as the range-30 chip says.
        QTRY_COMPARE(lastQuery(),
            QString("start_date=%1&page=1&limit=20&sort_by=started_at&sort_order=desc&assigned_agent_id=ag-1")
                .arg(QDate::currentDate().addDays(-30).toString(Qt::ISODate)));
        QCOMPARE(child<QLabel>("historyTotal")->text(), QString("45 resultados"));
        QCOMPARE(child<QLabel>("historyPage")->text(), QString("Página 1"));
        QVERIFY(!child<QToolButton>("historyPrevious")->isEnabled());
        QVERIFY(child<QToolButton>("historyNext")->isEnabled());

        QTest::mouseClick(child<QToolButton>("historyNext"), Qt::LeftButton);
        // Pages 1 and 2 both hold 20 rows, so the label tells that the page has changed; the row
        // count could not.
        QTRY_COMPARE(child<QLabel>("historyPage")->text(), QString("Página 2"));
        QVERIFY(sawQuery({"&page=2&limit=20"}));
        QVERIFY(child<QToolButton>("historyPrevious")->isEnabled());
        QVERIFY(child<QToolButton>("historyNext")->isEnabled());
        QTest::mouseClick(child<QToolButton>("historyNext"), Qt::LeftButton);
        waitForRows(5);
        QCOMPARE(child<QLabel>("historyPage")->text(), QString("Página 3"));
        QVERIFY(sawQuery({"&page=3&limit=20"}));
        QVERIFY(child<QToolButton>("historyPrevious")->isEnabled());
        // Three pages of 20 reach 60, past the total of 45, so there is nothing left to ask for.
        QVERIFY(!child<QToolButton>("historyNext")->isEnabled());

        QTest::mouseClick(child<FilterChip>("channel-whatsapp"), Qt::LeftButton);
        // Requests may reach the server out of order, so each step looks for its own query.
        QTRY_VERIFY(sawQuery({"channel=whatsapp&", "&page=1&"}));
        // This must stay ahead of the step that sets page 3 by hand, since that step sends this
        // very query.
        QVERIFY(!sawQuery({"channel=whatsapp&", "&page=3&"}));
        QTRY_VERIFY(child<FilterChip>("channel-whatsapp")->isSelected());

        // The page is moved away from 1 so that page=1 in the next search proves a reset and is
        // not just left over.
        m_fixture.container->set(histPageProvider, qint64(3));
        QTRY_VERIFY(sawQuery({"channel=whatsapp&", "&page=3&"}));
        QTest::keyClicks(child<SearchField>("historySearch"), "a+b");
        // One search per keystroke, sent at once; the last one keeps the "+" and starts at page 1.
        QTRY_VERIFY(sawQuery({"search=a%2Bb&", "&page=1&"}));

        m_fixture.container->set(histPageProvider, qint64(2));
        QTRY_VERIFY(sawQuery({"search=a%2Bb&", "&page=2&"}));
        QTest::mouseClick(child<FilterChip>("range-1"), Qt::LeftButton);
        // Both parts must be in one query: the new range starts at page 1 yet keeps the search
        // text typed before.
        QTRY_VERIFY(sawQuery(
            {QStringLiteral("start_date=%1&page=1&").arg(QDate::currentDate().addDays(-1).toString(Qt::ISODate)),
                "search=a%2Bb&"}));
        QTRY_VERIFY(child<FilterChip>("range-1")->isSelected());
        QVERIFY(!child<FilterChip>("range-30")->isSelected());
    }

    // Previous is on from page 2 upwards, next while page * 20 is below the total. On page 2, 40 <
    // 45 leaves next on and 40 < 40 turns it off: a full page can still be the last one.
    void pagerButtons_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("45, page 1") << 45 << 1 << false << true;
        QTest::newRow("45, page 2") << 45 << 2 << true << true;
        QTest::newRow("45, page 3") << 45 << 3 << true << false;
        QTest::newRow("exactly 40, page 2") << 40 << 2 << true << false;
    }
    void pagerButtons()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        m_fixture.history = conversations(total);
        open();
        // Writing the provider reaches page 2 or 3 without clicks, so the buttons are judged by
        // page and total alone.
        m_fixture.container->set(histPageProvider, qint64(page));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("historyPage")->text(), QStringLiteral("Página %1").arg(page), 15000);
        QTRY_VERIFY(child<QListView>("historyList")->isVisible());
        QCOMPARE(child<QToolButton>("historyPrevious")->isEnabled(), previous);
        QCOMPARE(child<QToolButton>("historyNext")->isEnabled(), next);
    }

    void opensOnDefaultsAndShowsEmptyPage()
    {
        open();
        QTRY_VERIFY_WITH_TIMEOUT(!searches().isEmpty(), 15000);
        // The history is empty after start(), so the search succeeds with no items; the request
        // count is printed if the page does not appear.
        QTRY_VERIFY2_WITH_TIMEOUT(child<ListEmpty>("historyEmpty")->isVisible(),
            qPrintable(QString::number(m_fixture.standIn->requestCount())), 15000);
        QVERIFY(!child<QWidget>("historyPager")->isVisible());
        QVERIFY(child<FilterChip>("channel-all")->isSelected());
        QCOMPARE(child<FilterChip>("channel-all")->label(), QString("Todos"));
        QVERIFY(child<FilterChip>("range-30")->isSelected());
        QVERIFY(child<SearchField>("historySearch")->text().isEmpty());
    }

    void failureOffersRetry()
    {
        m_fixture.history = conversations(3);
        // Set before open(), so that the view's first requests meet the 500. The route is limited
        // to two answers; the three rows after the retry can come only from the fixture's own
        // handler.
        m_fixture.standIn->on("GET", "/api/v1/contact-center/conversations").status(500).json(QJsonObject {}).times(2);
        open();
        QTRY_VERIFY_WITH_TIMEOUT(child<QWidget>("historyFailure")->isVisible(), 15000);
        QTest::mouseClick(child<QToolButton>("historyRetry"), Qt::LeftButton);
        waitForRows(3);
    }

    void rowsAndTheReadOnlyThread()
    {
        m_fixture.history = conversations(3);
        open();
        waitForRows(3);
        const QModelIndex first = m_view->model()->index(0);
        QCOMPARE(first.data(Qt::DisplayRole).toString(), QString("+521551")); // "unknown": the identifier
        QCOMPARE(m_view->model()->index(0).data(OmniHistoryModel::SecondLineRole).toString(),
            QString("Chat web · 05/03 08:10"));
        QCOMPARE(m_view->model()->index(0).data(OmniHistoryModel::ChannelRole).toString(), QString("webchat"));

        QListView *list = child<QListView>("historyList");
        // visualRect() is in viewport coordinates and the viewport takes the mouse events, so the
        // click is sent there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(m_view->model()->index(1)).center());
        QCOMPARE(m_fixture.container->read(selectedHistoryConvProvider)->id, QString("h-2"));
        QVERIFY(m_fixture.container->read(drillInProvider));
        QTRY_VERIFY(m_view->model()->index(1).data(OmniHistoryModel::SelectedRole).toBool());

        // Built after the selection and while the scope is alive, the detail opens on h-2. As a
        // local it is gone before cleanup() drops the scope.
        OmniHistoryDetail detail;
        detail.resize(520, 600);
        detail.show();
        QTRY_COMPARE_WITH_TIMEOUT(detail.thread()->page(), ChannelThread::Page::messages, 15000);
        QCOMPARE(detail.findChild<QLabel *>(QStringLiteral("historyName"))->text(), QString("Cliente 2"));
        QCOMPARE(detail.findChild<QLabel *>(QStringLiteral("historyChannel"))->text(), QString("Email"));
    }

    void statusAndStartTexts()
    {
        QCOMPARE(historyStatusColor(QStringLiteral("closed")), AppColors::textMuted());
        QCOMPARE(historyStatusColor(QStringLiteral("waiting")), QColor::fromRgba(0xFFE0A000));
        // An empty status is neither closed nor waiting and takes a colour of its own.
        QCOMPARE(historyStatusColor(QString()), QColor::fromRgba(0xFF10A76D));
        QCOMPARE(formatHistoryStarted(QString()), QString());
        QCOMPARE(formatHistoryStarted(QStringLiteral("ayer")), QString());
        // Six hours back from 03:04 crosses midnight, so the day changes along with the hour.
        QCOMPARE(formatHistoryStarted(QStringLiteral("2025-01-02T03:04:00Z")), QString("01/01 21:04"));
    }
};

// The test class is declared in this .cpp file, so the moc output for it is included here, after
// the class.
QTEST_MAIN(TestOmniHistory)
#include "tst_omni_history.moc"
