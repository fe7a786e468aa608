#include <QTest>

#include "app/main_window.h"
#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/storage/app_secure_store.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "domain/entities/chat_room.h"
#include "features/chat/internal_chat_center.h"
#include "features/chat/room_list_model.h"
#include "features/contactcenter/agent_status_center.h"
#include "features/email/email_center.h"
#include "features/recents/filter_chip.h"
#include "features/recents/omni_history.h"
#include "features/recents/recents_state.h"
#include "features/shell/app_shell.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/platform/platform_service.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/container_settle.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace tervanis;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRoute;

namespace {

// Keeps the shell off the real desktop: the calls have no effect, and the coroutines finish
// without suspending, so a caller awaiting them has nothing to wait for. It holds no state, which
// is why one instance can serve all the tests.
class StillDesktop : public PlatformService
{
public:
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> bringToFront() override { co_return; }
    void setPresence(const QString &) override { }
    QSet<AppShortcutAction> applyShortcuts(const ShortcutMap &) override { return {}; }
    void setLaunchAtStartup(bool) override { }
    bool isLaunchAtStartupEnabled() const override { return false; }
    void setPreventSleep(bool) override { }
};

// Given to sessionProvider as an override, so the shell starts signed in and no test has to go
// through the login. The presence permission is the only one granted.
Session demoAgent()
{
    Session session;
    session.userId = QStringLiteral("u-7");
    session.fullName = QStringLiteral("Lucía Ferrer");
    session.roleCode = QStringLiteral("agent");
    session.permissions = {QStringLiteral("presence:update")};
    return session;
}

} // namespace

// The shell at the window's default size over the demo stand-in: what the panes show fits them.
class TestShellDefaultSize : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStandIn> m_standIn;
    // Replaced in init for each test and shared with the container through an override, so it has
    // to exist before makeShell runs.
    std::shared_ptr<testsupport::FakeTelephonyEngine> m_engine;
    // The container receives a plain pointer to this member. It lives as long as the test object,
    // and so longer than any container built here.
    StillDesktop m_desktop;
    // Declared before the shell, which is built with a pointer to it: members are destroyed in
    // reverse order, so the shell goes first here too, as it does in cleanup.
    std::unique_ptr<kit::ProviderContainer> m_container;
    std::unique_ptr<AppShell> m_shell;

    // Needs init to have run, for the engine and the settings. The returned reference is good
    // until cleanup resets the shell.
    AppShell &makeShell()
    {
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(m_engine),
            platformServiceProvider.overrideWithValue(static_cast<PlatformService *>(&m_desktop)),
            sessionProvider.overrideWithValue(std::optional<Session>(demoAgent())),
        });
        m_shell = std::make_unique<AppShell>(m_container.get());
        // Taken from MainWindow and not written out here, so the layout checks follow a change of
        // the default size.
        m_shell->resize(MainWindow::defaultSize());
        m_shell->show();
        return *m_shell;
    }

    void go(NavSection section) { m_container->set(navSectionProvider, section); }

    // Gives the row of a room by its id, or -1 while the model does not hold it, for example
    // before the rooms have loaded.
    static int roomRow(InternalChatCenter *center, const QString &id)
    {
        for (int row = 0; row < center->roomModel()->rowCount(); ++row) {
            if (center->roomModel()->rows().at(row).room.id == id) {
                return row;
            }
        }
        return -1;
    }
    // A missing room gives -1 and not 0. A test waiting for 0 therefore cannot pass on a list that
    // has not loaded or has lost the room.
    static qint64 unreadOf(InternalChatCenter *center, const QString &id)
    {
        const int row = roomRow(center, id);
        return row < 0 ? -1 : center->roomModel()->index(row, 0).data(RoomListModel::UnreadRole).toLongLong();
    }
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself. The room must already be in the model: row -1 makes an invalid index, which has no
    // rectangle to click.
    static void clickRoom(InternalChatCenter *center, const QString &id)
    {
        const QRect rect = center->roomList()->visualRect(center->roomModel()->index(roomRow(center, id), 0));
        QTest::mouseClick(center->roomList()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Finds the first child of the type that is really on screen. isVisible is false when an
    // ancestor is hidden, so a centre kept alive behind another section does not count. A null
    // result means that the section is not showing, and the tests also wait for that to know they
    // have left it.
    template<typename View>
    View *shownView() const
    {
        for (View *view : m_shell->findChildren<View *>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppBrightness::light); }

    void init()
    {
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
        m_engine = std::make_shared<testsupport::FakeTelephonyEngine>();
        // The status card test compares with Spanish texts, so the language cannot be left to the
        // machine.
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
    }

    // The shell goes first because it works on the container. A test can fail before it calls
    // makeShell, as when a route is not found, so the container may be null here.
    void cleanup()
    {
        m_shell.reset();
        // What the container left out ends while the stand-in still answers: a request or retry still waiting when
        // the process ends would stay suspended for good.
        if (m_container) {
            testsupport::disposeAndSettle(m_container);
        }
        testsupport::settleLoop();
        m_standIn.reset();
        AppEnv::resetSettings();
    }

    // Recientes -> Conversaciones at the default size: the channel chips do not fit the pane, so a sideways bar says
    // there are more; the wheel over the bar brings each one into view whole, and a click on it picks its channel.
    void historyChannelChipsCanAllBeReached()
    {
        makeShell();
        go(NavSection::recents);
        m_container->set(recentsHistoryModeProvider, true);
        OmniHistoryCenter *center = nullptr;
        // The assignment sits inside the condition, so each poll looks again and center holds the
        // widget that was finally found.
        QTRY_VERIFY((center = shownView<OmniHistoryCenter>()) != nullptr);
        auto *strip = center->findChild<QScrollArea *>(QStringLiteral("historyChannels"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        // Delivers pending layout requests now, so the sizes measured below are the final ones.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!test::snapshot(m_shell.get(), QStringLiteral("shell/history-channels-default-size")).isEmpty());
        const QList<FilterChip *> chips = strip->widget()->findChildren<FilterChip *>();
        QCOMPARE(chips.size(), 8);
        QWidget *viewport = strip->viewport();
        // Guards the test itself: if the chips fitted, the wheel loop would have nothing to do and
        // the test would pass without proving that they can be reached.
        QVERIFY2(strip->widget()->width() > viewport->width(), "the chips fit: nothing to reach");
        QScrollBar *bar = strip->horizontalScrollBar();
        QVERIFY(bar->isVisible());
        // Maps the chip into viewport coordinates and asks for all of it. In a viewport 300 px
        // wide, a chip 80 px wide at x = 250 spans 250 to 329 and does not count as in view.
        const auto wholeInView = [viewport](QWidget *chip) {
            return viewport->rect().contains(QRect(chip->mapTo(viewport, QPoint(0, 0)), chip->size()));
        };
        for (FilterChip *chip : chips) {
            // A layout could also make the chips fit by squeezing them. Being at least as wide as
            // the size hint rules that out.
            QVERIFY2(chip->width() >= chip->sizeHint().width(),
                qPrintable(QStringLiteral("%1 cut to %2 of %3 px")
                               .arg(chip->label())
                               .arg(chip->width())
                               .arg(chip->sizeHint().width())));
            // The wheel turns one way only, towards the end of the bar, so a chip left behind on
            // the left would not come back: the chips have to be visited from left to right. The
            // limit of 40 turns ends the loop for a chip that never comes in, and the check below
            // then reports its position.
            for (int turn = 0; turn < 40 && !wholeInView(chip); ++turn) {
                const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
                // One notch of an ordinary vertical wheel, 120 units, sent straight to the
                // horizontal bar. sendEvent returns after the bar has handled it, so the loop
                // condition sees the new position.
                QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(bar, &wheel);
            }
            QVERIFY2(wholeInView(chip),
                qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7, bar %8 of %9")
                               .arg(chip->label())
                               .arg(chip->mapTo(viewport, QPoint(0, 0)).x())
                               .arg(chip->mapTo(viewport, QPoint(0, 0)).y())
                               .arg(chip->width())
                               .arg(chip->height())
                               .arg(viewport->width())
                               .arg(viewport->height())
                               .arg(bar->value())
                               .arg(bar->maximum())));
            QTest::mouseClick(chip, Qt::LeftButton);
            // The chip carries its own channel key as a property, so the expected value does not
            // depend on the label or on the order of the chips.
            QTRY_COMPARE(m_container->read(histChannelProvider), chip->property("channelKey").toString());
        }
        QVERIFY(
            !test::snapshot(m_shell.get(), QStringLiteral("shell/history-channels-default-size-scrolled")).isEmpty());
    }

    // Coming back to the sent mail keeps its rows as wide as the list: no sideways scroll bar, the dates in view.
    void sentMailFitsWhenComeBackTo()
    {
        makeShell();
        go(NavSection::email);
        EmailCenter *center = nullptr;
        QTRY_VERIFY((center = shownView<EmailCenter>()) != nullptr);
        auto *sentTab = center->findChild<QPushButton *>(QStringLiteral("sentTab"));
        QVERIFY(sentTab);
        QTest::mouseClick(sentTab, Qt::LeftButton);
        // Visit 0 looks at the list as first opened; visits 1 and 2 go out to the dialer and come
        // back.
        for (int visit = 0; visit < 3; ++visit) {
            if (visit > 0) {
                go(NavSection::dialer);
                // Waits until the mail is really off screen, otherwise the next lookup could find
                // it before it was ever left. The centre and its list are then looked up again, so
                // the test does not rely on the old widgets being kept.
                QTRY_VERIFY(shownView<EmailCenter>() == nullptr);
                go(NavSection::email);
                QTRY_VERIFY((center = shownView<EmailCenter>()) != nullptr);
            }
            auto *list = center->findChild<QListView *>(QStringLiteral("emailList"));
            QVERIFY(list);
            // An empty list would pass the row loop below without checking anything.
            QTRY_VERIFY(list->isVisible() && list->model()->rowCount() > 0);
            QCoreApplication::sendPostedEvents();
            QVERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(QStringLiteral("visit %1").arg(visit)));
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QRect rect = list->visualRect(list->model()->index(row, 0));
                // QRect::right() is left + width - 1. In a viewport 400 px wide, a row that fills
                // it ends at 399 and passes, while one a single pixel wider ends at 400 and fails.
                QVERIFY2(rect.left() >= 0 && rect.right() < list->viewport()->width(),
                    qPrintable(QStringLiteral("visit %1, row %2: %3..%4 in %5")
                            .arg(visit)
                            .arg(row)
                            .arg(rect.left())
                            .arg(rect.right())
                            .arg(list->viewport()->width())));
            }
        }
    }

    // Opening an unread room marks it read on the platform, and the room list says so, however quickly the agent
    // moves on: to other rooms, or out of the chat while the platform is still answering.
    void roomReadSurvivesMovingOn_data()
    {
        QTest::addColumn<bool>("leaveTheChat");
        QTest::newRow("other rooms") << false;
        QTest::newRow("another section") << true;
    }
    void roomReadSurvivesMovingOn()
    {
        QFETCH(bool, leaveTheChat);
        const QString read = QStringLiteral("/api/v1/conversations/r1/read");
        StandInRoute *marks = m_standIn->route("POST", QStringLiteral("/api/v1/conversations/:id/read"));
        QVERIFY(marks);
        // Holds the answer back for 1.5 s, so that the clicks on other rooms, or the change of
        // section, happen while the mark is still pending. The route is a pattern, so marks for
        // the other rooms wait as well.
        marks->delay(std::chrono::milliseconds(1500));
        makeShell();
        go(NavSection::chat);
        m_container->set(channelFilterProvider, QStringLiteral("chat"));
        InternalChatCenter *center = nullptr;
        QTRY_VERIFY((center = shownView<InternalChatCenter>()) != nullptr);
        // The room has to be seen unread first; otherwise the 0 at the end would say nothing about
        // the mark.
        QTRY_COMPARE(unreadOf(center, QStringLiteral("r1")), qint64(1));
        // There is no wait between the clicks, so r2 and r3 are opened before the answer for r1 is
        // in.
        clickRoom(center, QStringLiteral("r1"));
        clickRoom(center, QStringLiteral("r2"));
        clickRoom(center, QStringLiteral("r3"));
        if (leaveTheChat) {
            go(NavSection::email);
            QTRY_VERIFY(shownView<InternalChatCenter>() == nullptr);
        }
        QTRY_COMPARE(m_standIn->requestsTo(read).size(), 1);
        // Request in, answer not yet out: this proves that the agent moved on in the middle of the
        // call. Without it a quick answer would make the test pass for the wrong reason.
        QVERIFY(m_standIn->answeredTo(read).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn->answeredTo(read).size(), 1, 10000);

        // The platform holds the room read...
        ApiInternalChatRepository platform(std::make_shared<kit::HttpClient>(apiClientOptions()));
        // This repository has an HTTP client of its own, so the rooms come from the platform and
        // not from the shell's model. No room may have unread messages left, not just r1.
        const auto rooms = testsupport::waitForTask(platform.rooms());
        QVERIFY(rooms.value);
        for (const ChatRoom &room : *rooms.value) {
            QCOMPARE(room.unreadCount, qint64(0));
        }
        // ... and the list shows it so, also the one kept for the return to the chat.
        if (leaveTheChat) {
            go(NavSection::chat);
            QTRY_VERIFY((center = shownView<InternalChatCenter>()) != nullptr);
        }
        QTRY_COMPARE(unreadOf(center, QStringLiteral("r1")), qint64(0));
        // Still one request: neither the other rooms nor the return to the chat marked r1 a second
        // time.
        QCOMPARE(m_standIn->requestsTo(read).size(), 1);
    }

    // Every status card shows its whole description, on a second line where one is too short.
    void statusCardsShowTheirWholeDescription_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("available") << "available" << "Recibiendo llamadas";
        QTest::newRow("busy") << "busy" << "En llamada activa";
        QTest::newRow("wrap-up") << "wrap_up" << "Cerrando ticket";
        // The longest of the five texts, and so the likeliest to need a second line.
        QTest::newRow("do not disturb") << "dnd" << "No recibir chats ni llamadas";
        QTest::newRow("paused") << "paused" << "Elige una razón";
    }
    void statusCardsShowTheirWholeDescription()
    {
        QFETCH(QString, code);
        QFETCH(QString, description);
        makeShell();
        go(NavSection::contactCenter);
        AgentStatusCenter *center = nullptr;
        QTRY_VERIFY((center = shownView<AgentStatusCenter>()) != nullptr);
        // The object name ends in the status code, so "wrap_up" looks for "statusOption-wrap_up".
        auto *card = center->findChild<QWidget *>(QStringLiteral("statusOption-") + code);
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible() && card->width() > 0);
        QCoreApplication::sendPostedEvents();
        const QStringList lines = center->shownDescription(code);
        // The lines joined with a space must give back the full text, so "No recibir chats" and
        // "ni llamadas" would pass, but a lost or shortened word would not.
        QCOMPARE(lines.join(QLatin1Char(' ')), description);
        // The lines fit the card, which is high enough for them.
        QFont small = card->font();
        small.setPixelSize(11);
        const QFontMetrics metrics(small);
        for (const QString &line : lines) {
            QVERIFY2(metrics.horizontalAdvance(line) < card->width(), qPrintable(line));
        }
        // The height needed grows with the lines: with a font 14 px high, one line asks for 48 px
        // (34 + 14) and two ask for 62 px.
        QVERIFY(card->height() >= 34 + int(lines.size()) * metrics.height());
    }
};

QTEST_MAIN(TestShellDefaultSize)
#include "tst_shell_default_size.moc"
