#include <QTest>
#include <QJsonObject>

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/messaging_providers.h"
#include "kit/desktop/fake_notifications.h"
#include "kit/securestore/memory_secure_store.h"
#include "services/notifications/desktop_notifier.h"
#include "services/notifications/in_app_alert.h"
#include "services/notifications/notification_prefs.h"
#include "services/notifications/notification_sound.h"
#include "services/observability/crash_reporter.h"
#include "services/realtime/message_notification.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/realtime/realtime_subscribers.h"
#include "services/realtime/typing_notifier.h"
#include "services/session/auth_controller.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/fake_telephony_engine.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebSocket>

using namespace tervanis;
using namespace std::chrono_literals;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

const QString kAgentEmail = QStringLiteral("agente@demo.tervanis.test");
const QString kPassword = QStringLiteral("Demo-1234");
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");
const QString kConversations = QStringLiteral("/api/v1/contact-center/conversations/me/active");
const QString kQueue = QStringLiteral("/api/v1/contact-center/queue");
const QString kNotifications = QStringLiteral("/api/v1/notifications");
const QString kRooms = QStringLiteral("/api/v1/chat/rooms");

QString messagesPath(const QString &conversationId)
{
    return QStringLiteral("/api/v1/contact-center/conversations/%1/messages").arg(conversationId);
}

QJsonObject conversation(const QString &id)
{
    return QJsonObject {{"id", id}, {"channel", "whatsapp"}, {"status", "active"}};
}

// Not reset between tests, so no two token pairs in one run are equal and a changed token can be
// told apart by comparing strings.
int s_tokenCounter = 0;

// Builds the token object that the login and refresh handlers answer with; the expiry lies a day
// ahead (86400 s), so no token runs out during a test.
QJsonObject freshTokens()
{
    ++s_tokenCounter;
    // The tail holds characters that are reserved in URLs. If "acceso-1/+=&?" went into the query
    // unescaped, the "&" would cut it to "acceso-1/+=", and the handshake checks against
    // sessionToken() would fail.
    return QJsonObject {{"access_token", QStringLiteral("acceso-%1/+=&?").arg(s_tokenCounter)},
        {"refresh_token", QStringLiteral("refresh-%1").arg(s_tokenCounter)},
        {"expires_at", QDateTime::currentDateTimeUtc().addSecs(86400).toString(Qt::ISODate)}};
}

// Turns a task without a result into one that yields true, so waitForTask has a value to wait for.
// An exception in the inner task leaves at the co_await, before the true is returned, and the
// tests see it as the outcome's error.
QCoro::Task<bool> completes(QCoro::Task<> task)
{
    // QCoro tasks can be moved but not copied. The by-value parameter lives in this coroutine's
    // frame, which keeps the inner task alive while it is suspended.
    co_await std::move(task);
    co_return true;
}

QJsonObject frame(const QString &type, const QJsonObject &payload)
{
    return QJsonObject {{"type", type}, {"payload", payload}};
}

} // namespace

// The realtime provider and its subscribers against the stand-in: a real sign-in, the real WebSocket, events pushed
// by the stand-in; the sound, the alert cell and the toasts are observed through their test doubles.
class TestRealtimeSubscribers : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Created anew for each test, so its request and handshake counts start at zero.
    std::unique_ptr<PlatformStandIn> m_standIn;
    // Owned here, while DesktopNotifier gets the bare pointer in init(); the notifier must
    // therefore be reset before this is.
    std::unique_ptr<kit::FakeNotifications> m_toasts;
    // Shared with the container through an override, so the pings counted here are those the
    // subscribers caused.
    std::shared_ptr<NotificationSound> m_sound;
    // Null until startContainer() runs and again after cleanup() has moved it to m_disposed; a
    // test that needs no providers leaves it null.
    std::unique_ptr<kit::ProviderContainer> m_container;
    // Disposed containers are kept until the end: the shared HTTP client's interceptors read the container, and a
    // request still retrying when a test ends would otherwise read freed memory.
    std::vector<std::unique_ptr<kit::ProviderContainer>> m_disposed;
    kit::Subscription m_shell; // stands for the signed-in shell, which watches the subscribers
    kit::Subscription m_alertWatch;
    // The alerts shown in the current test, oldest first; cleared values are not recorded.
    QList<InAppAlert> m_alerts;
    // The time the throttle sees, in milliseconds. It stands still unless a test adds to it, so
    // the throttle limits can be checked to the millisecond.
    qint64 m_clockMs = 0;
    int m_sentinels = 0;
    // How long a typing mark lasts. It is read when the container is built, so a test that needs
    // another value sets it before startContainer().
    std::chrono::milliseconds m_typingHold {300};

    AuthController &controller() { return m_container->notifier(authControllerProvider); }
    QString sessionToken()
    {
        const auto session = m_container->read(sessionProvider);
        return session ? session->tokens.accessToken : QString();
    }

    int openServerSockets() const
    {
        int open = 0;
        for (QWebSocket *socket : m_standIn->findChildren<QWebSocket *>()) {
            open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        }
        return open;
    }

    // Builds the container and waits until it knows whether there is a session. Overrides in
    // "extra" are added after the standard ones; they have to be passed here, as the list is
    // handed over at construction.
    void startContainer(std::vector<kit::Override> extra = {})
    {
        // The fakes keep telephony and sound away from real devices, and the typing notifier takes
        // its hold by value, so later changes to m_typingHold do not reach this container.
        std::vector<kit::Override> overrides {
            telephonyEngineProvider.overrideWithValue(std::make_shared<FakeTelephonyEngine>()),
            notificationSoundProvider.overrideWithValue(m_sound),
            typingConversationsProvider.overrideWith(
                [hold = m_typingHold] { return std::make_unique<TypingNotifier>(hold); }),
        };
        for (auto &o : extra) {
            overrides.push_back(std::move(o));
        }
        m_container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        // The login must not start while the stored session is still being looked up, so the
        // first, unknown state has to pass before this returns.
        QTRY_VERIFY(!m_container->read(authControllerProvider).is<AuthUnknown>());
        m_alertWatch = m_container->listen(
            messageAlertProvider, [this](const std::optional<InAppAlert> &, const std::optional<InAppAlert> &next) {
                // The alert cell can also change to empty; skipping that keeps the size of
                // m_alerts equal to the number of alerts shown.
                if (next) {
                    m_alerts << *next;
                }
            });
    }

    // Logs in through the handler set in init(), so the session gets a pair from freshTokens().
    // Needs a started container.
    void signIn()
    {
        const auto outcome = waitForTask(completes(controller().login(kAgentEmail, kPassword, false)));
        QVERIFY(!outcome.error);
    }

    // Signed in, the shell shown, the channel open.
    void signInAndOpen()
    {
        startContainer();
        signIn();
        m_shell = m_container->listen(realtimeSubscribersProvider, [](const auto &, const auto &) {});
        // Both ends are awaited because they finish the handshake at different moments: the server
        // needs a connected socket to push to, and the client must have reached the open state.
        QTRY_COMPARE(openServerSockets(), 1);
        QTRY_COMPARE(m_container->read(realtimeServiceProvider)->state(), RealtimeService::State::open);
    }

    // Counts from the start of the test. The cast gives QCOMPARE an int to hold against the int
    // literals.
    int requestsTo(const QString &path) const { return int(m_standIn->requestsTo(path).size()); }

    // Keeps a provider watched, as a view on screen would, so an invalidation fetches again at once.
    template<typename P>
    kit::Subscription watch(const P &provider)
    {
        // The caller must keep the returned subscription for as long as the provider should stay
        // watched.
        return m_container->listen(provider, [](const auto &, const auto &) {});
    }

    void push(const QString &type, const QJsonObject &payload) { m_standIn->pushJson(frame(type, payload)); }

    // Events are handled in order: once a typing mark pushed after them shows, everything before it was handled.
    void flushEvents()
    {
        // A new id for each call: a mark from an earlier flush may not have expired yet and would
        // end the wait too soon.
        const QString id = QStringLiteral("sentinel-%1").arg(++m_sentinels);
        push("widget.typing", QJsonObject {{"conversation_id", id}});
        // This proves that the events were handled, not that the HTTP requests they started have
        // been answered, so tests still wait for request counts that should rise. The mark lasts
        // for m_typingHold, which must be long enough for this polling to catch it.
        QTRY_VERIFY(m_container->read(typingConversationsProvider).contains(id));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Set before the rest of the setup, so whatever is stored under APPDATA during the test
        // goes into the temporary directory and vanishes with it.
        qputenv("APPDATA", m_home->path().toUtf8());
        CrashReporter::resetForTests();
        m_standIn = std::make_unique<PlatformStandIn>();
        QVERIFY2(m_standIn->start(), qPrintable(m_standIn->errorString()));
        PlatformDemo::install(*m_standIn);
        // Registered after the demo routes. The answer is the fixture with its tokens replaced, so
        // that two logins never share a token.
        m_standIn->on("POST", "/api/v1/auth/login").handler([](const StandInRequest &) {
            QJsonObject answer = PlatformStandIn::fixture(QStringLiteral("auth/login_agent.json")).toObject();
            answer.insert("tokens", freshTokens());
            return StandInResponse::json(answer);
        });
        m_standIn->on("POST", "/api/v1/auth/refresh").handler([](const StandInRequest &) {
            return StandInResponse::json(QJsonObject {{"tokens", freshTokens()}});
        });
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = m_standIn->apiBaseUrl().toString();
        settings.webBaseUrl = m_standIn->baseUrl().toString();
        settings.extraCaFile = m_standIn->caFile();
        AppEnv::overrideSettings(settings);
        // A new, empty store for each test: the container starts signed out, whatever the test
        // before it saved.
        setAppSecureStore(std::make_shared<kit::MemorySecureStore>());

        m_toasts = std::make_unique<kit::FakeNotifications>();
        const auto ready = waitForTask(completes(DesktopNotifier::instance().init(nullptr, m_toasts.get())));
        QVERIFY(!ready.error);
        // No source: the pings are counted and nothing starts the media backend.
        m_sound = std::make_shared<NotificationSound>(QString());
        m_clockMs = QDateTime::currentMSecsSinceEpoch();
        // The throttle is one instance for the whole process; conversations remembered from the
        // previous test would suppress alerts in this one.
        NotifyThrottle::instance().reset();
        // The lambda reads the field at each call, so adding to m_clockMs moves the throttle's
        // time at once.
        NotifyThrottle::instance().setClock([this] { return m_clockMs; });
        // The expected texts are Spanish unless a test sets another locale itself.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        m_alerts.clear();
        // Undoes the longer hold that a previous test may have set.
        m_typingHold = 300ms;
    }

    // Tears down from the listeners inwards: first the subscriptions, then the container, then the
    // doubles it used, and the server last among them.
    void cleanup()
    {
        m_shell = {};
        m_alertWatch = {};
        // A test that never started a container has nothing to dispose.
        if (m_container) {
            m_container->dispose();
            m_disposed.push_back(std::move(m_container));
        }
        m_sound.reset();
        // The notifier still holds the pointer to m_toasts, so it lets go before the object is
        // destroyed.
        DesktopNotifier::instance().reset();
        m_toasts.reset();
        // Takes away the clock that reads this object's field before the throttle is used by
        // anything else.
        NotifyThrottle::instance().setClock({});
        NotifyThrottle::instance().reset();
        m_standIn.reset();
        setAppSecureStore(nullptr);
        AppEnv::resetSettings();
        CrashReporter::resetForTests();
        qunsetenv("APPDATA");
        m_home.reset();
    }

    // Follows one session from before the login to after the logout; the subscribers are watched
    // all the time, so the session alone decides whether a channel exists.
    void noSocketUntilSignedInAndNoneAfterSignOut()
    {
        startContainer();
        m_shell = m_container->listen(realtimeSubscribersProvider, [](const auto &, const auto &) {});
        // Watching the subscribers without a session gives no service and not even an attempt to
        // connect.
        QCOMPARE(m_container->read(realtimeServiceProvider), nullptr);
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 0);

        signIn();
        QTRY_COMPARE(openServerSockets(), 1);
        QCOMPARE(m_standIn->webSocketHandshakes().value(0).queryValue("token"), sessionToken());

        // Held across the logout, when the provider answers nullptr, so that the end of the old
        // service can still be inspected.
        const auto open = m_container->read(realtimeServiceProvider);
        const auto out = waitForTask(completes(controller().logout()));
        QVERIFY(!out.error);
        QCOMPARE(m_container->read(realtimeServiceProvider), nullptr);
        QCOMPARE(open->state(), RealtimeService::State::disposed);
        QVERIFY(open->events().isClosed());
        QTRY_COMPARE(openServerSockets(), 0);
        // Still the one handshake from the login: closing the channel by signing out does not
        // start a reconnection.
        QCOMPARE(m_standIn->webSocketHandshakes().size(), 1);
    }

    // A token refresh replaces the service instead of reusing it, while state kept outside the
    // service carries over.
    void tokenRefreshReopensWithTheNewTokenAndKeepsListening()
    {
        m_typingHold = 60s; // outlives the refresh whatever the machine's load
        signInAndOpen();
        const auto first = m_container->read(realtimeServiceProvider);
        const QString firstToken = sessionToken();
        // Set on the first channel, to be looked for again after the second has opened.
        push("widget.typing", QJsonObject {{"conversation_id", "c-held"}});
        QTRY_VERIFY(m_container->read(typingConversationsProvider).contains("c-held"));

        const auto refreshed = waitForTask(completes(controller().refreshTokens()));
        QVERIFY(!refreshed.error);
        QVERIFY(sessionToken() != firstToken);
        QTRY_COMPARE(m_standIn->webSocketHandshakes().size(), 2);
        const auto handshake = m_standIn->webSocketHandshakes().value(1);
        // The handshake carries the token twice, in the query and as a bearer header, and both
        // must be the new one.
        QCOMPARE(handshake.queryValue("token"), sessionToken());
        QCOMPARE(handshake.header("Authorization"), ("Bearer " + sessionToken()).toUtf8());

        // The old service is gone for good, the new one is the one listened to.
        QCOMPARE(first->state(), RealtimeService::State::disposed);
        QTRY_COMPARE(openServerSockets(), 1);
        const auto second = m_container->read(realtimeServiceProvider);
        QVERIFY(second && second != first);
        QTRY_COMPARE(second->state(), RealtimeService::State::open);
        // Shared state survives the new channel: the typing mark is still there until its own timer.
        QVERIFY(m_container->read(typingConversationsProvider).contains("c-held"));
        push("whatsapp.message", QJsonObject {{"conversation_id", "c-after"}, {"sender_name", "Ana"}});
        QTRY_COMPARE(m_alerts.size(), 1);
        flushEvents();
        QCOMPARE(m_alerts.size(), 1); // one listener per subscriber, not one per service seen
    }

    // The path under test is refused handshake, token refresh, new handshake with the new token.
    void refusedTokenIsRefreshedAndTheChannelReopens()
    {
        // Set before the container exists, so that the very first handshake is already refused
        // with 401.
        m_standIn->setWebSocketRefusal(401);
        startContainer();
        signIn();
        m_shell = m_container->listen(realtimeSubscribersProvider, [](const auto &, const auto &) {});
        // At least one, not exactly one: while the refusal stands, a retry can be refused and
        // refresh again before the next line lifts it.
        QTRY_VERIFY(m_standIn->requestsTo(kRefreshPath).size() >= 1);
        m_standIn->setWebSocketRefusal(0);
        QTRY_COMPARE(openServerSockets(), 1);
        QTRY_COMPARE(m_container->read(realtimeServiceProvider)->state(), RealtimeService::State::open);
        // The last handshake is taken because the number of refused ones before it is not fixed.
        QCOMPARE(m_standIn->webSocketHandshakes().last().queryValue("token"), sessionToken());
        QVERIFY(CrashReporter::readRecent(1 << 20).contains("401: token rechazado"));
    }

    // Tells by request counts which loaders an event invalidates. The conversations list goes 1 on
    // load, 2 after the WhatsApp message, 3 after the SMS, 4 after the assignment and 5 after the
    // Telegram message; the queue goes from 1 to 2 at the assignment alone.
    void pushedEventsRefreshTheLoadersTheyConcern()
    {
        // The server's list grows by the conversation that the pushed message belongs to.
        QJsonArray mine {conversation("c1")};
        // The array is captured by reference, so a conversation appended later is part of the next
        // answer.
        m_standIn->on("GET", kConversations).handler([&mine](const StandInRequest &) {
            return StandInResponse::json(QJsonObject {{"data", mine}});
        });
        m_standIn->on("GET", kQueue).json(QJsonObject {{"data", QJsonArray {}}});
        m_standIn->on("GET", "/api/v1/contact-center/conversations/:id/messages")
            .json(QJsonObject {{"data", QJsonArray {}}});
        // With a poll period of an hour no periodic fetch falls into the test, and a higher count
        // can only come from an event.
        startContainer({conversationMessagesPollPeriodProvider.overrideWithValue(std::chrono::milliseconds(1h))});
        signIn();
        m_shell = m_container->listen(realtimeSubscribersProvider, [](const auto &, const auto &) {});
        QTRY_COMPARE(openServerSockets(), 1);
        QTRY_COMPARE(m_container->read(realtimeServiceProvider)->state(), RealtimeService::State::open);

        // The three subscriptions stay alive to the end of the test; without a watcher an
        // invalidated provider would not fetch again at once.
        const auto inbox = watch(inboxProvider);
        const auto threadOne = watch(conversationMessagesProvider("c1"));
        const auto threadTwo = watch(conversationMessagesProvider("c2"));
        QTRY_VERIFY(m_container->read(inboxProvider).hasValue());
        QTRY_COMPARE(requestsTo(messagesPath("c2")), 1);
        QCOMPARE(m_container->read(inboxProvider).value().size(), 1);
        QCOMPARE(requestsTo(messagesPath("c1")), 1);
        // The inbox is built from two requests, the agent's conversations and the queue, so
        // loading it once counts one on each path.
        QCOMPARE(requestsTo(kConversations), 1);
        QCOMPARE(requestsTo(kQueue), 1);

        // A message refreshes its own thread and the agent's conversations.
        mine.append(conversation("c2"));
        // The sender type "agent" keeps the alerts out of this test while the refresh still
        // happens.
        push("whatsapp.message", QJsonObject {{"conversation_id", "c2"}, {"sender_type", "agent"}});
        // While the list reloads there may be no value; the empty list then stands in, and the
        // wait goes on until both conversations are there.
        QTRY_COMPARE(m_container->read(inboxProvider).valueOrNull().value_or(QList<AgentConversation> {}).size(), 2);
        QTRY_COMPARE(requestsTo(messagesPath("c2")), 2);
        // After the barrier the counts that must not have moved can be compared without waiting:
        // the queue and the other thread are still at 1.
        flushEvents();
        QCOMPARE(requestsTo(kConversations), 2);
        QCOMPARE(requestsTo(kQueue), 1);
        QCOMPARE(requestsTo(messagesPath("c1")), 1);
        QCOMPARE(m_alerts.size(), 0); // the agent's own message refreshes but never notifies

        // Without a conversation id every open thread is refreshed.
        push("sms.message", QJsonObject {{"sender_type", "agent"}});
        // Thread c1 goes from 1 to 2 and c2 from 2 to 3.
        QTRY_COMPARE(requestsTo(messagesPath("c1")), 2);
        QTRY_COMPARE(requestsTo(messagesPath("c2")), 3);

        // A change of conversation refreshes both inbox sources and no thread.
        push("conversation.assigned", QJsonObject {{"conversation_id", "c1"}});
        QTRY_COMPARE(requestsTo(kQueue), 2);
        QTRY_COMPARE(requestsTo(kConversations), 4);
        flushEvents();
        QCOMPARE(requestsTo(messagesPath("c1")), 2);

        // A new token reopens the channel but keeps what was loaded: nothing is fetched again.
        const auto refreshed = waitForTask(completes(controller().refreshTokens()));
        QVERIFY(!refreshed.error);
        QTRY_COMPARE(m_standIn->webSocketHandshakes().size(), 2);
        QTRY_COMPARE(m_container->read(realtimeServiceProvider)->state(), RealtimeService::State::open);
        // The sentinel travels over the new channel, so passing this also shows that the
        // subscribers listen to it before the counts are compared.
        flushEvents();
        QVERIFY(!m_container->read(inboxProvider).isLoading());
        QCOMPARE(m_container->read(inboxProvider).value().size(), 2);
        QCOMPARE(requestsTo(kConversations), 4);
        QCOMPARE(requestsTo(kQueue), 2);
        QCOMPARE(requestsTo(messagesPath("c1")), 2);

        // And the new channel's events refresh them as before.
        push("telegram.message", QJsonObject {{"conversationId", "c1"}, {"direction", "out"}});
        // The id is spelled "conversationId" here and "conversation_id" above; both must lead to
        // the same thread.
        QTRY_COMPARE(requestsTo(messagesPath("c1")), 3);
        QTRY_COMPARE(requestsTo(kConversations), 5);
        // The conversations handler reads the local array, so the last loads have to finish before
        // this function returns and the array is gone.
        QTRY_VERIFY(!m_container->read(inboxProvider).isLoading());
        QTRY_VERIFY(!m_container->read(conversationMessagesProvider("c1")).isLoading());
    }

    // Covers the events that belong to other loaders: delivery status, the notification list and
    // internal rooms.
    void statusTicksNotificationsAndInternalChat()
    {
        m_standIn->on("GET", kNotifications).json(QJsonObject {{"data", QJsonArray {}}});
        m_standIn->on("GET", kRooms).json(QJsonObject {{"data", QJsonArray {}}});
        m_standIn->on("GET", "/api/v1/conversations/:id/messages").json(QJsonObject {{"data", QJsonArray {}}});
        signInAndOpen();
        const auto notifications = watch(notificationsProvider);
        const auto rooms = watch(internalRoomsProvider);
        const auto roomMessages = watch(internalMessagesProvider("room-1"));
        QTRY_COMPARE(requestsTo(kNotifications), 1);
        QTRY_COMPARE(requestsTo(kRooms), 1);
        QTRY_COMPARE(requestsTo("/api/v1/conversations/room-1/messages"), 1);

        // Three status events, one usable in each key spelling and one without a message id, which
        // must leave no entry.
        push("conversation.message.status",
            QJsonObject {{"conversation_id", "c1"}, {"message_id", "m1"}, {"status", "seen"}});
        push("conversation.message.status",
            QJsonObject {{"conversationId", "c1"}, {"messageId", "m2"}, {"status", "read"}});
        push("conversation.message.status", QJsonObject {{"conversation_id", "c1"}, {"status", "read"}});
        push("notification", QJsonObject {{"title", "x"}});
        flushEvents();
        const MessageStatusMap statuses = m_container->read(messageStatusOverridesProvider);
        QCOMPARE(statuses.size(), 1);
        // Statuses are kept by conversation and then by message id. The word "seen" ends up as
        // "sent", while "read" stays "read".
        QCOMPARE(statuses.value("c1"), (QMap<QString, QString> {{"m1", "sent"}, {"m2", "read"}}));
        QTRY_COMPARE(requestsTo(kNotifications), 2);
        QCOMPARE(m_alerts.size(), 0);

        // The user's own message refreshes the room and the list, silently; a colleague's notifies.
        push("chat.internal", QJsonObject {{"conversation_id", "room-1"}, {"sender_id", "usr-demo-agent"}});
        QTRY_COMPARE(requestsTo("/api/v1/conversations/room-1/messages"), 2);
        QTRY_COMPARE(requestsTo(kRooms), 2);
        flushEvents();
        QCOMPARE(m_alerts.size(), 0);
        // Another room's message leaves this room alone; the conversation subscriber ignores the type.
        push("chat.internal", QJsonObject {{"conversation_id", "room-2"}, {"from", "usr-colleague"}, {"body", "hola"}});
        QTRY_COMPARE(requestsTo(kRooms), 3);
        QTRY_COMPARE(m_alerts.size(), 1);
        flushEvents();
        QCOMPARE(m_alerts.size(), 1);
        // Without a sender name the title falls back to the "from" value.
        QCOMPARE(m_alerts.first().title, QStringLiteral("Chat interno · usr-colleague"));
        QCOMPARE(m_alerts.first().channel, QStringLiteral("chat"));
        QCOMPARE(requestsTo("/api/v1/conversations/room-1/messages"), 2);
        QTRY_VERIFY(!m_container->read(internalRoomsProvider).isLoading());
    }

    // A frame that cannot be used must neither notify nor mark anything, and must not cost the
    // connection.
    void malformedFramesAreDroppedWithoutEffect()
    {
        signInAndOpen();
        const int handshakes = int(m_standIn->webSocketHandshakes().size());
        // In order: an array, a bare string, broken JSON, a missing type, an empty type, and
        // payloads that are a string, an array and a number. The sixth has a usable "data" object
        // as well, which must not replace a payload of the wrong kind.
        const QStringList garbage {QStringLiteral("[1,2]"), QStringLiteral("\"whatsapp.message\""),
            QStringLiteral("{no json"), QStringLiteral("{\"payload\":{\"conversation_id\":\"c1\"}}"),
            QStringLiteral("{\"type\":\"\",\"payload\":{}}"),
            QStringLiteral("{\"type\":\"whatsapp.message\",\"payload\":\"c1\",\"data\":{\"conversation_id\":\"c1\"}}"),
            QStringLiteral("{\"type\":\"widget.typing\",\"payload\":[\"c1\"]}"),
            QStringLiteral("{\"type\":\"whatsapp.message\",\"payload\":7}")};
        for (const QString &text : garbage) {
            // Sent as raw text, since several of these are not JSON objects and push() could not
            // build them.
            m_standIn->pushText(text);
        }
        // The sentinel arriving on the same connection shows that the channel still works after
        // the bad frames.
        flushEvents();
        QCOMPARE(m_alerts.size(), 0);
        QCOMPARE(m_sound->pings(), 0);
        QVERIFY(!m_container->read(typingConversationsProvider).contains("c1"));
        QCOMPARE(openServerSockets(), 1);
        QCOMPARE(int(m_standIn->webSocketHandshakes().size()), handshakes);

        // "data" stands in for a missing payload.
        m_standIn->pushText(
            QStringLiteral("{\"type\":\"sms.message\",\"payload\":null,\"data\":{\"content\":\"Hola\"}}"));
        QTRY_COMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.last().body, QStringLiteral("Hola"));
    }

    // One row per rule for who is notified and with what text. In rows with "notified" false the
    // three texts are left empty, as the test returns before reading them.
    void notificationTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("notified");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("channel");

        const QString es = QStringLiteral("es");
        const QString en = QStringLiteral("en");
        QTest::newRow("whatsapp from a customer")
            << es << "whatsapp.message"
            << QJsonObject {{"conversation_id", "c1"}, {"sender_name", "Ana"}, {"content", "Hola"}} << true
            << "WhatsApp · Ana"
            << "Hola"
            << "whatsapp";
        // A name made of blanks counts as missing, so the next key is tried: "  " is passed over
        // and " Luis " becomes "Luis".
        QTest::newRow("sender name from a later key, body trimmed")
            << es << "email.message"
            << QJsonObject {{"sender_name", "  "}, {"customer_name", " Luis "}, {"body", "  Factura  "}} << true
            << "Correo · Luis"
            << "Factura"
            << "email";
        QTest::newRow("mail in English") << en << "email.message" << QJsonObject {{"from", "Luis"}} << true
                                         << "Mail · Luis"
                                         << "You have a new message"
                                         << "email";
        QTest::newRow("new conversation without sender or channel")
            << es << "conversation.new" << QJsonObject {} << true << "Nuevo mensaje · Chat"
            << "Tienes un mensaje nuevo"
            << "";
        // The same value is used in two forms: " Viber " is trimmed for the title and also
        // lowercased, to "viber", for the alert's channel.
        QTest::newRow("new conversation in English, channel kept as received")
            << en << "widget.conversation.incoming" << QJsonObject {{"channel", " Viber "}} << true
            << "New message · Viber"
            << "You have a new message"
            << "viber";
        // The bare "chat" type says nothing about the channel, so it comes from the payload, and
        // "INSTAGRAM" is recognised whatever its case.
        QTest::newRow("chat on instagram")
            << es << "chat" << QJsonObject {{"channel", "INSTAGRAM"}, {"push_name", "Eva"}} << true << "Instagram · Eva"
            << "Tienes un mensaje nuevo"
            << "instagram";
        // Label and channel differ here: the title says Meta while the alert's channel is
        // "messenger".
        QTest::newRow("meta message") << es << "meta.message.received" << QJsonObject {{"text", "Buenas"}} << true
                                      << "Nuevo mensaje · Meta"
                                      << "Buenas"
                                      << "messenger";
        QTest::newRow("web chat") << es << "widget.message.new" << QJsonObject {{"message", "?"}} << true
                                  << "Nuevo mensaje · Chat web"
                                  << "?"
                                  << "webchat";
        QTest::newRow("support chat") << en << "support.chat.message" << QJsonObject {} << true
                                      << "New message · Support"
                                      << "You have a new message"
                                      << "chat";
        QTest::newRow("colleague in internal chat")
            << es << "chat.internal"
            << QJsonObject {{"conversation_id", "room-1"}, {"from", "usr-colleague"}, {"sender_name", "Marta"}} << true
            << "Chat interno · Marta"
            << "Tienes un mensaje nuevo"
            << "chat";
        // Two fields contradict each other; the sender type is decisive, and its case does not
        // matter.
        QTest::newRow("customer sender type wins over an outgoing direction")
            << es << "sms.message" << QJsonObject {{"sender_type", "Customer"}, {"direction", "out"}} << true
            << "Nuevo mensaje · SMS"
            << "Tienes un mensaje nuevo"
            << "sms";
        // Blanks and case around the sender type are ignored, so " AGENT " still marks an own
        // message.
        QTest::newRow("agent's own message")
            << es << "whatsapp.message" << QJsonObject {{"sender_type", " AGENT "}, {"content", "x"}} << false << ""
            << ""
            << "";
        QTest::newRow("outbound direction")
            << es << "telegram.message" << QJsonObject {{"direction", "outbound"}} << false << ""
            << ""
            << "";
        QTest::newRow("bot") << es << "chat" << QJsonObject {{"from_type", "bot"}} << false << ""
                             << ""
                             << "";
        // Internal chat has no agent or customer side; whether the message is one's own depends on
        // the sender id matching the session's user id.
        QTest::newRow("own internal message")
            << es << "chat.internal" << QJsonObject {{"conversation_id", "room-1"}, {"from", "usr-demo-agent"}} << false
            << ""
            << ""
            << "";
        // A sender name alone is not enough: the event type decides first whether there is
        // something to notify.
        QTest::newRow("conversation updated")
            << es << "conversation.updated" << QJsonObject {{"sender_name", "Ana"}} << false << ""
            << ""
            << "";
        QTest::newRow("queue updated") << es << "queue.updated" << QJsonObject {} << false << ""
                                       << ""
                                       << "";
        QTest::newRow("status tick") << es << "conversation.message.status"
                                     << QJsonObject {{"conversation_id", "c1"}, {"message_id", "m1"}} << false << ""
                                     << ""
                                     << "";
        QTest::newRow("unknown type") << es << "ai.assist.transcript" << QJsonObject {{"content", "x"}} << false << ""
                                      << ""
                                      << "";
    }
    void notificationTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, type);
        QFETCH(QJsonObject, payload);
        QFETCH(bool, notified);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, channel);

        signInAndOpen();
        // The rows with internal messages depend on this id, so it is checked before they are
        // judged.
        QCOMPARE(m_container->read(sessionProvider)->userId, QStringLiteral("usr-demo-agent"));
        // Changed after the sign-in and before the push: the texts must follow the locale in force
        // when the event arrives.
        AppLocalizations::setLocale(QLocale(locale));
        push(type, payload);
        flushEvents();
        if (!notified) {
            QCOMPARE(m_alerts.size(), 0);
            QCOMPARE(m_sound->pings(), 0);
            QCOMPARE(m_toasts->history().size(), 0);
            return;
        }
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.first().title, title);
        QCOMPARE(m_alerts.first().body, body);
        QCOMPARE(m_alerts.first().channel, channel);
        QCOMPARE(m_sound->pings(), 1);
        // The toast is awaited because it can show up later than the alert and the ping.
        QTRY_COMPARE(m_toasts->history().size(), 1);
        QCOMPARE(m_toasts->history().first().title, title);
        QCOMPARE(m_toasts->history().first().body, body);
    }

    // The limit is 1500 ms per conversation, checked at 0, 1000, 1499 and 1500 ms for c1. The
    // message held back at 1000 ms does not restart the wait, otherwise the one at 1500 ms would
    // be held back too.
    void throttledPerConversation()
    {
        signInAndOpen();
        const auto message = [this](const QString &conversation) {
            QJsonObject payload {{"sender_name", "Ana"}};
            if (!conversation.isEmpty()) {
                payload.insert("conversation_id", conversation);
            }
            push("whatsapp.message", payload);
            // The event has to be handled before the caller moves the clock, or it would be judged
            // at the later time.
            flushEvents();
        };
        message("c1");
        message("c2"); // another conversation, same instant
        QCOMPARE(m_alerts.size(), 2);
        m_clockMs += 1000;
        message("c1");
        QCOMPARE(m_alerts.size(), 2);
        m_clockMs += 499;
        message("c1"); // 1499 ms after the first
        QCOMPARE(m_alerts.size(), 2);
        m_clockMs += 1;
        message("c1"); // 1500 ms: a gap of exactly the limit passes
        QCOMPARE(m_alerts.size(), 3);
        message("");
        message("");
        QCOMPARE(m_alerts.size(), 5); // no conversation id, no throttle
        // A new conversation and its first message count against the same conversation.
        push("conversation.new", QJsonObject {{"conversation_id", "c3"}});
        // Same conversation at the same instant, so one alert comes from the pair: 3 + 2 + 1 makes
        // 6, and sound and toasts agree with it.
        message("c3");
        QCOMPARE(m_alerts.size(), 6);
        QCOMPARE(m_sound->pings(), 6);
        QTRY_COMPARE(m_toasts->history().size(), 6);
    }

    // Talks to the throttle directly, without a container or a channel.
    void throttleKeepsAboutTwoHundredRecentConversations()
    {
        NotifyThrottle &throttle = NotifyThrottle::instance();
        for (int i = 0; i < 150; ++i) {
            QVERIFY(throttle.pass(QStringLiteral("old-%1").arg(i)));
        }
        // One millisecond more than a minute, which puts all 150 earlier entries past the age
        // limit.
        m_clockMs += 60001;
        // 150 + 51 makes 201 entries; adding the last one triggers the pruning, which leaves the
        // 51 new ones.
        for (int i = 0; i < 51; ++i) {
            QVERIFY(throttle.pass(QStringLiteral("new-%1").arg(i)));
        }
        // The 201st entry prunes everything older than a minute.
        QCOMPARE(throttle.size(), 51);
        // A recent entry survives the pruning and still blocks a repeat at the same instant.
        QVERIFY(!throttle.pass(QStringLiteral("new-0")));
        QVERIFY(throttle.pass(QStringLiteral("old-0")));
    }

    // The preferences are changed while the channel is open and apply to the next event, without
    // signing in again.
    void preferencesShapeTheNotification()
    {
        signInAndOpen();
        auto &prefs = m_container->notifier(notificationPrefsProvider);
        const QJsonObject message {{"conversation_id", "c1"}, {"sender_name", "Ana"}, {"content", "Hola"}};

        prefs.setNewMessage(false);
        push("whatsapp.message", message);
        flushEvents();
        QCOMPARE(m_alerts.size(), 0);
        QCOMPARE(m_sound->pings(), 0);

        // The muted notification still counted for the throttle.
        prefs.setNewMessage(true);
        // 1000 ms after the muted message: had that one not been counted, this would be the first
        // and would show an alert.
        m_clockMs += 1000;
        push("whatsapp.message", message);
        flushEvents();
        QCOMPARE(m_alerts.size(), 0);

        // Now 1500 ms after the muted message, so the throttle lets this one through.
        m_clockMs += 500;
        prefs.setSound(false);
        // With the preview off the alert and the toast carry the general text instead of the
        // message's "Hola".
        prefs.setPreview(false);
        push("whatsapp.message", message);
        flushEvents();
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.last().body, QStringLiteral("Tienes un mensaje nuevo"));
        QCOMPARE(m_sound->pings(), 0);
        QTRY_COMPARE(m_toasts->history().size(), 1);
        QCOMPARE(m_toasts->history().last().body, QStringLiteral("Tienes un mensaje nuevo"));

        // The same texts again still make a new alert.
        m_clockMs += 1500;
        // The preview stays off, so title and body equal those of the alert before; the count
        // still has to rise to 2.
        prefs.setSound(true);
        push("whatsapp.message", message);
        flushEvents();
        QCOMPARE(m_alerts.size(), 2);
        QCOMPARE(m_sound->pings(), 1);
    }

    void typingMarksExpireAfterTheLastEvent()
    {
        signInAndOpen();
        push("widget.typing", QJsonObject {{"conversationId", "c-typing"}});
        QTRY_VERIFY(m_container->read(typingConversationsProvider).contains("c-typing"));
        // An empty conversation id must not create a mark under an empty key.
        push("widget.typing", QJsonObject {{"conversation_id", ""}});
        flushEvents();
        QVERIFY(!m_container->read(typingConversationsProvider).contains(""));
        // The mark should be gone after the 300 ms hold; the ten seconds are only a ceiling for a
        // slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m_container->read(typingConversationsProvider).contains("c-typing"), 10000);
    }
};

// Creates the application object first, which the sockets, timers and QTRY waits need for their
// event loop.
QTEST_MAIN(TestRealtimeSubscribers)
#include "tst_realtime_subscribers.moc"
