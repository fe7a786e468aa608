#include <QTest>
#include <QJsonObject>

#include "settings_fixture.h"
#include "support/desktop_env.h"

#include "data/providers/shell_selections.h"
#include "features/settings/notifications_panel.h"
#include "services/notifications/notification_prefs.h"
#include "shared/async_view.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QListView>
#include <QPushButton>

using namespace tervanis;

namespace {

// The id also appears in the title and body, and later in the request paths. The type decides
// which section a click opens.
QJsonObject notification(const QString &id, const QString &type, bool read)
{
    return QJsonObject {{"id", id}, {"title", "Aviso " + id}, {"body", "Cuerpo " + id}, {"type", type},
        {"read", read}, {"created_at", "2026-12-15T09:00:00Z"}};
}

} // namespace

class TestSettingsNotifications : public QObject
{
    Q_OBJECT

    test::SettingsFixture m_fx;

    // The list is wrapped twice, as "data" within "data". These answers are fixed: marking or
    // deleting a row does not change what the next load returns. Calling this again replaces an
    // earlier answer for the list.
    void serve(const QJsonArray &items)
    {
        m_fx.env->standIn.on("GET", QStringLiteral("/api/v1/notifications"))
            .json(QJsonObject {{"data", QJsonObject {{"data", items}}}});
        m_fx.env->standIn.on("POST", QStringLiteral("/api/v1/notifications/:id/read")).json(QJsonObject {});
        m_fx.env->standIn.on("POST", QStringLiteral("/api/v1/notifications/read-all")).json(QJsonObject {});
        m_fx.env->standIn.on("DELETE", QStringLiteral("/api/v1/notifications/:id")).json(QJsonObject {});
    }

    // Returns without waiting for the list, so callers have to poll for the rows or the page they
    // need.
    std::unique_ptr<NotificationsPanel> shown()
    {
        auto view = std::make_unique<NotificationsPanel>();
        view->resize(720, 900);
        view->show();
        return view;
    }

    // Rows are painted by a delegate and have no widgets of their own, so the click goes to the
    // viewport at a computed point. The row must already be loaded and lie within the visible part
    // of the list.
    void clickRow(NotificationsPanel &view, int row, bool onRemove = false)
    {
        const QRect rect = view.list()->visualRect(view.model()->index(row));
        const QPoint at = onRemove ? NotificationRowDelegate::removeRect(rect).center() : rect.center();
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, at);
    }

    // The cast gives the count the same type as the plain integers it is compared with, which
    // QCOMPARE requires.
    int requestsTo(const QString &path) const { return int(m_fx.env->standIn.requestsTo(path).size()); }

private slots:
    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.makeContainer();
        m_fx.signIn(test::agentSession());
    }

    void cleanup() { m_fx.stop(); }

    // Types are matched by the words they contain, regardless of case, and the order of the tests
    // matters. "new_voicemail_mail" also contains "mail", and "QUEUE_CALL_WAITING" also contains
    // "call", yet the more specific word wins.
    void sectionForType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("section"); // -1: none
        QTest::newRow("voicemail before mail") << "new_voicemail_mail" << int(NavSection::voicemail);
        QTest::newRow("queue before call") << "QUEUE_CALL_WAITING" << int(NavSection::contactCenter);
        QTest::newRow("call alone") << "missed_call" << int(NavSection::recents);
        QTest::newRow("whatsapp") << "whatsapp.message" << int(NavSection::chat);
        QTest::newRow("email") << "email_received" << int(NavSection::email);
        QTest::newRow("sms") << "sms" << int(NavSection::sms);
        QTest::newRow("agent assigned") << "agent_assigned" << int(NavSection::contactCenter);
        QTest::newRow("video") << "video_invite" << int(NavSection::video);
        QTest::newRow("none") << "system_update" << -1;
    }

    void sectionForType()
    {
        QFETCH(QString, type);
        QFETCH(int, section);
        const auto found = sectionForNotifType(type);
        // A missing section is mapped to -1 so that both outcomes fit one integer column.
        QCOMPARE(found ? int(*found) : -1, section);
    }

    // All four switches start on. Each tap stores the whole set as one string, so the second write
    // must still carry "preview:0" from the first.
    void switchesFollowEachTapAndAreStored()
    {
        serve({});
        auto view = shown();
        for (int i = 0; i < 4; ++i) {
            QVERIFY(view->toggle(i)->value());
        }
        view->toggle(3)->toggle()->click();
        QTRY_VERIFY(!view->toggle(3)->value());
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.notifications")),
            QStringLiteral("incomingCall:1,newMessage:1,sound:1,preview:0"));
        view->toggle(0)->toggle()->click();
        QTRY_VERIFY(!view->toggle(0)->value());
        QTRY_COMPARE(m_fx.store->entries().value(QStringLiteral("tervanis.notifications")),
            QStringLiteral("incomingCall:0,newMessage:1,sound:1,preview:0"));

        // What the next start seeds the switches with.
        const NotificationPrefs stored = desktoptest::awaitTask(NotificationPrefsStore().load());
        QVERIFY(!stored.incomingCall && stored.newMessage && stored.sound && !stored.preview);
    }

    void rowsOpenMarkAndRemove()
    {
        serve({notification("n1", "missed_call", false), notification("n2", "system", true),
            notification("n3", "voicemail", true)});
        auto view = shown();
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 3, 20000);
        // From here on the tester checks the model's consistency whenever it changes, and reports
        // a violation as a test failure.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Unread with a section: marked read, then the section.
        clickRow(*view, 0);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/api/v1/notifications/n1/read")), 1, 20000);
        QTRY_COMPARE(m_fx.container->read(navSectionProvider), NavSection::recents);

        // Read and without a section: nothing at all.
        m_fx.container->set(navSectionProvider, NavSection::settings);
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 3, 20000);
        // (The list may still reload after the first mark: only requests about this row count.)
        clickRow(*view, 1);
        // A request that must not happen cannot be polled for, so the test allows it a fixed time
        // to appear.
        QTest::qWait(200);
        QCOMPARE(requestsTo(QStringLiteral("/api/v1/notifications/n2/read")), 0);
        QCOMPARE(requestsTo(QStringLiteral("/api/v1/notifications/n2")), 0);
        QCOMPARE(m_fx.container->read(navSectionProvider), NavSection::settings);

        // The row's type has a section of its own, so the unchanged section below proves that the
        // remove spot does not also open the row.
        clickRow(*view, 2, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.env->standIn.requestsTo(QStringLiteral("/api/v1/notifications/n3")).size(), 1, 20000);
        QCOMPARE(m_fx.env->standIn.requestsTo(QStringLiteral("/api/v1/notifications/n3")).first().method,
            QByteArray("DELETE"));
        QCOMPARE(m_fx.container->read(navSectionProvider), NavSection::settings);
    }

    void markAllOnAnEmptyInbox()
    {
        serve({});
        auto view = shown();
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>(QStringLiteral("notifEmpty"))->isVisible(), 20000);
        // Taken once the empty state is visible, when the first load is over. Marking all must add
        // exactly one more load, even with nothing to mark.
        const int loads = requestsTo(QStringLiteral("/api/v1/notifications"));
        view->markAllButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/api/v1/notifications/read-all")), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/api/v1/notifications")), loads + 1, 20000);
    }

    // The first answer is an error, which leads to the failure page. The route is then replaced
    // before the retry is clicked, so the single row can only come from the second load.
    void aFailingListOffersRetry()
    {
        m_fx.env->standIn.on("GET", QStringLiteral("/api/v1/notifications")).status(500).json(QJsonObject {});
        auto view = shown();
        QTRY_COMPARE_WITH_TIMEOUT(view->inbox()->page(), AsyncView::Page::failure, 20000);
        QVERIFY(view->inbox()->showsRetry());
        serve({notification("n1", "sms", false)});
        view->inbox()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, 20000);
    }
};

QTEST_MAIN(TestSettingsNotifications)
#include "tst_settings_notifications.moc"
