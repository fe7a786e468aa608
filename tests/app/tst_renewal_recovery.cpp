#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "core/network/api_client.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/shell_selections.h"
#include "features/shell/app_shell.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "support/platform_standin.h"
#include "support/session_outage.h"
#include "support/standin_app.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

using namespace tervanis;
using namespace tervanis::testsupport;
using namespace std::chrono_literals;

namespace {

// The lists the conversations section shows.
const QStringList kLists {QStringLiteral("/api/v1/contact-center/conversations/me/active"),
    QStringLiteral("/api/v1/contact-center/queue")};

// The whole window on the demo platform with the demo agent signed in, the session's waits between failed refreshes
// scaled down.
struct WholeApp : StandInApp
{
    bool start()
    {
        AuthHooks hooks;
        hooks.timerScale = 0.1; // failed refreshes retried 0.5, 1.5, 4.5 and 9 s apart
        return wire({authHooksProvider.overrideWithValue(hooks)}) && openWindow()
            && signIn(QStringLiteral("agente@demo.tervanis.test"));
    }

    // The list views of the section shown.
    QList<AsyncView *> lists() const;
};

QList<AsyncView *> shownLists(AppShell *shell)
{
    QList<AsyncView *> shown;
    for (AsyncView *view : shell->findChildren<AsyncView *>()) {
        if (view->isVisible()) {
            shown.append(view);
        }
    }
    return shown;
}

QList<AsyncView *> WholeApp::lists() const
{
    return shownLists(shell());
}

// The rows the section's list view shows.
int shownRows(AppShell *shell)
{
    int rows = 0;
    QWidget *center = shell->body()->centerView();
    for (QAbstractItemView *view : center ? center->findChildren<QAbstractItemView *>() : QList<QAbstractItemView *> {}) {
        if (view->isVisible() && view->model()) {
            rows += view->model()->rowCount();
        }
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(tervanis::NavSection)

// A token the platform takes back while its refresh fails for a while (503), then answers: what showed an error
// meanwhile loads again by itself once the session is renewed, with no "Reintentar".
class TestRenewalRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedListsLoadOnceRenewed_data()
    {
        QTest::addColumn<bool>("away"); // another section shown while the session is renewed
        QTest::newRow("on screen") << false;
        QTest::newRow("opened after the renewal") << true;
    }
    void failedListsLoadOnceRenewed()
    {
        QFETCH(bool, away);
        WholeApp app;
        QVERIFY2(app.start(), qPrintable(app.standIn.errorString()));
        kit::ProviderContainer &container = *app.container;
        container.set(navSectionProvider, NavSection::chat);
        QTRY_VERIFY_WITH_TIMEOUT(!app.lists().isEmpty(), 15000);
        for (AsyncView *view : app.lists()) {
            QTRY_COMPARE_WITH_TIMEOUT(view->page(), AsyncView::Page::data, 15000);
        }

        const QByteArray refused = "Bearer " + container.read(accessTokenProvider).value_or(QString()).toUtf8();
        for (const QString &path : kLists) {
            app.standIn.on("GET", path).handler([refused](const StandInRequest &request) {
                if (request.header("Authorization") == refused) {
                    return StandInResponse::json(QJsonObject {{"message", "token expirado"}}, 401);
                }
                return StandInResponse::json(QJsonObject {{"data", QJsonArray {}}});
            });
        }
        const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
        app.standIn.on("POST", refreshPath).status(503).json(QJsonObject {}).times(100000);
        app.standIn.clearRequests();

        // The lists are asked again (a conversation event does this) while the renewal fails: they show the error.
        container.invalidate(conversationsProvider);
        container.invalidate(waitingQueueProvider);
        QTRY_VERIFY_WITH_TIMEOUT(app.standIn.requestsTo(refreshPath).size() >= 1, 15000);
        const auto anyShows = [&app](bool (*shows)(AsyncView *)) {
            const QList<AsyncView *> lists = app.lists();
            return std::any_of(lists.begin(), lists.end(), shows);
        };
        QTRY_VERIFY_WITH_TIMEOUT(anyShows([](AsyncView *view) { return view->page() == AsyncView::Page::failure; }), 15000);
        QVERIFY(anyShows([](AsyncView *view) { return view->showsRetry(); }));
        const qsizetype retriesBefore = app.standIn.requestsTo(refreshPath).size();
        QTRY_VERIFY_WITH_TIMEOUT(app.standIn.requestsTo(refreshPath).size() > retriesBefore, 15000);

        if (away) {
            container.set(navSectionProvider, NavSection::dialer);
            QTRY_VERIFY(app.lists().isEmpty());
        }

        // The platform answers again: the session's next refresh renews it, and every list loads by itself.
        app.standIn.route("POST", refreshPath)->times(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            container.read(accessTokenProvider).value_or(QString()).toUtf8() != refused.mid(7), 30000);
        if (away) {
            // Opened once renewed: the lists that failed meanwhile load, with no error left from before.
            // What the renewal set off right away has run: the section is opened only after it.
            for (int turn = 0; turn < 3; ++turn) {
                QCoreApplication::processEvents();
            }
            container.set(navSectionProvider, NavSection::chat);
            QTRY_VERIFY_WITH_TIMEOUT(!app.lists().isEmpty(), 15000);
        }
        // Soon after the renewal, well before anything would reload them on its own (about 17 s here without this).
        for (AsyncView *view : app.lists()) {
            QTRY_COMPARE_WITH_TIMEOUT(view->page(), AsyncView::Page::data, 8000);
        }
        for (const QString &path : kLists) {
            QTRY_VERIFY(!app.standIn.answeredTo(path).isEmpty());
            QVERIFY(app.standIn.answeredTo(path).constLast().header("Authorization") != refused);
        }
        QVERIFY(container.read(authControllerProvider).is<Authenticated>());
    }

    // The same through a fault like the tester's proxy: the section's list refused and the session not renewed for
    // 15 s, the section left meanwhile; opened once the session is renewed, its list shows its rows within 5 s, with
    // no "Reintentar" pressed.
    void sectionOpenedAfterTheRecoveryShowsItsRows_data()
    {
        QTest::addColumn<NavSection>("section");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("showsFailure"); // the directory's poll fails silently and keeps its spinner
        // Shown meanwhile; the dialer polls the directory too, so the contacts are left for another section.
        QTest::addColumn<NavSection>("away");
        QTest::newRow("Recientes") << NavSection::recents << QStringLiteral("/api/v1/pbx/cdr") << true
                                   << NavSection::dialer;
        QTest::newRow("Correo") << NavSection::email << QStringLiteral("/api/v1/email/inbox") << true
                                << NavSection::dialer;
        QTest::newRow("Buzón de voz") << NavSection::voicemail << QStringLiteral("/api/v1/pbx/voicemails") << true
                                      << NavSection::dialer;
        QTest::newRow("Contactos") << NavSection::contacts << QStringLiteral("/api/v1/pbx/extensions") << false
                                   << NavSection::recents;
    }
    void sectionOpenedAfterTheRecoveryShowsItsRows()
    {
        QFETCH(NavSection, section);
        QFETCH(QString, path);
        QFETCH(bool, showsFailure);
        QFETCH(NavSection, away);
        StandInApp app;
        QVERIFY2(openScaledWindow(app), qPrintable(app.standIn.errorString()));
        SessionOutage outage(app, {path});
        // The length does not matter to the recovery, which follows the renewal whenever it comes.
        outage.begin(15s);
        QVERIFY(app.signIn(QStringLiteral("agente@demo.tervanis.test")));
        kit::ProviderContainer &container = *app.container;
        container.set(navSectionProvider, section);
        QTRY_VERIFY_WITH_TIMEOUT(!shownLists(app.shell()).isEmpty(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!app.standIn.requestsTo(path).isEmpty(), 15000);
        if (showsFailure) {
            QTRY_VERIFY_WITH_TIMEOUT(shownLists(app.shell()).constFirst()->page() == AsyncView::Page::failure, 15000);
        }
        QCOMPARE(shownRows(app.shell()), 0);
        QVERIFY(!outage.isOver());

        const QPointer<QWidget> opened = app.shell()->body()->centerView();
        container.set(navSectionProvider, away);
        QTRY_VERIFY(!opened);
        QTRY_VERIFY_WITH_TIMEOUT(outage.renewed(), 40000);
        container.set(navSectionProvider, section);
        QTRY_VERIFY_WITH_TIMEOUT(shownRows(app.shell()) > 0, 10000);
        for (AsyncView *view : shownLists(app.shell())) {
            QTRY_COMPARE(view->page(), AsyncView::Page::data);
        }
        const qint64 back = outage.sinceRenewalMs();
        qInfo("the rows back %lld ms after the renewal", back);
        QVERIFY2(back < 5000, qPrintable(QString::number(back)));
        QVERIFY(container.read(authControllerProvider).is<Authenticated>());
    }
};

QTEST_MAIN(TestRenewalRecovery)
#include "tst_renewal_recovery.moc"
