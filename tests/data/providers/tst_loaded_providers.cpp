/*
 * Runs the data providers in a real container against a scripted HTTP server and checks both the
 * values they yield and the requests they send. A test that needs the server builds its own
 * ProviderTestEnv, checks that it started, registers responses on t.env.standIn, and only then
 * loads, reads or listens to a provider. Request counts carry much of the proof: they show that a
 * cached value was reused, that a loader had nothing to ask, or that a change upstream caused a
 * new fetch. The last tests pin down what clearSessionScopedCaches forgets, what it keeps, and
 * that clearing sends no requests by itself.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include "data/providers/call_providers.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/current_extension_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/session_scoped_caches.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/outbound_agent_repository.h"
#include "data/repositories/repository_support.h"
#include "domain/contracts/repositories.h"
#include "provider_test_env.h"
#include "services/session/auth_controller.h"

using namespace tervanis;
using namespace tervanis::testsupport;

namespace {
const QString kConversations = QStringLiteral("/api/v1/contact-center/conversations/me/active");
const QString kQueue = QStringLiteral("/api/v1/contact-center/queue");

// Reduces conversations to their ids, keeping order and repeats, so a single QCOMPARE checks
// membership, order and duplicates together.
QStringList ids(const QList<AgentConversation> &conversations)
{
    QStringList out;
    for (const AgentConversation &conversation : conversations) {
        out.append(conversation.id);
    }
    return out;
}

// The session as a cell the test sets, standing in for the authentication controller's session.
const kit::StateProvider<std::optional<Session>> testSession {"testSession", std::nullopt};

// Replaces how sessionProvider is built: its element now watches testSession. Setting that cell
// through the container therefore reaches whatever depends on the session, just as a sign-in
// would. A fixed overrideWithValue could not change during a test.
kit::Override sessionFromTestCell()
{
    return kit::Override(sessionProvider, [](kit::ProviderContainer &container) {
        return std::make_unique<kit::Provider<std::optional<Session>>::ElementType>(
            container, sessionProvider, [](kit::Ref &ref) { return ref.watch(testSession); });
    });
}

// Builds one message row. For n = 2 the id is "m2" and created_at is two minutes past 08:00 local
// time, written in UTC. The absolute hour depends on the machine's time zone, but the order
// between messages does not.
QJsonObject message(int n, const QString &senderType, const QString &content)
{
    // Minutes count up, so the message n is the n-th oldest.
    return QJsonObject {{"id", QStringLiteral("m%1").arg(n)}, {"content", content}, {"sender_type", senderType},
        {"created_at", QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(60 * n).toUTC().toString(Qt::ISODate)}};
}
} // namespace

// Qt Test runs the private slots as tests, and a slot named x_data supplies the rows for x, so the
// two names must change together. A fresh environment per test, and per data row, keeps cached
// values and request counts from leaking into the next one.
class TestLoadedProviders : public QObject
{
    Q_OBJECT
private slots:
    // Compares raw pointers, because loaders must get the very same repository object and not
    // merely an equal one. It also fixes two starting values: the inbox folder, and no selected
    // e-mail.
    void repositoriesAreSharedAcrossLoaders()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        const auto first = t.container->read(conversationRepositoryProvider);
        QCOMPARE(t.container->read(conversationRepositoryProvider).get(), first.get());
        // Two null pointers would also compare equal, so the identity check above proves something
        // only together with this one.
        QVERIFY(first != nullptr);
        QCOMPARE(t.container->read(emailFolderProvider), QStringLiteral("inbox"));
        QVERIFY(!t.container->read(selectedEmailProvider).has_value());
    }

    // Each row gives the agent's own conversations, the waiting queue, the HTTP status of the
    // queue's answer, and the ids expected after merging, in order.
    void inboxMerge_data()
    {
        QTest::addColumn<QJsonArray>("mine");
        QTest::addColumn<QJsonArray>("waiting");
        QTest::addColumn<int>("queueStatus");
        QTest::addColumn<QStringList>("expected");
        // C has no agent and is appended. B is already among the agent's own, so it is not added
        // twice. D carries an agent's name, so somebody holds it and it stays out.
        QTest::newRow("unassigned waiting ones follow, held and known ones are skipped")
            << QJsonArray {conversationJson("A"), conversationJson("B")}
            << QJsonArray {conversationJson("C"), conversationJson("B"), conversationJson("D", "Laura")} << 200
            << QStringList {"A", "B", "C"};
        // The name is three spaces, so a plain isEmpty() test would treat C as held and drop it
        // from the inbox.
        QTest::newRow("a blank agent name counts as unassigned")
            << QJsonArray {conversationJson("A")} << QJsonArray {conversationJson("C", "   ")} << 200
            << QStringList {"A", "C"};
        // The 500 answer still has C in its body, so the row also shows that the body of a failed
        // answer is not merged.
        QTest::newRow("a failed queue leaves the agent's own")
            << QJsonArray {conversationJson("A"), conversationJson("B")} << QJsonArray {conversationJson("C")} << 500
            << QStringList {"A", "B"};
        // The input A, B, A gives A, B: the later A is dropped and the first one does not move.
        // This repeat lies within the agent's own list, not between the two sources.
        QTest::newRow("a repeated id keeps its first place")
            << QJsonArray {conversationJson("A"), conversationJson("B"), conversationJson("A")} << QJsonArray {} << 200
            << QStringList {"A", "B"};
    }
    // Both responses are registered before the load because the inbox draws on both lists. The
    // error is checked before the value is dereferenced, since a failed load has no list to
    // compare.
    void inboxMerge()
    {
        QFETCH(QJsonArray, mine);
        QFETCH(QJsonArray, waiting);
        QFETCH(int, queueStatus);
        QFETCH(QStringList, expected);
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kConversations).json(dataList(mine));
        t.env.standIn.on("GET", kQueue).json(dataList(waiting)).status(queueStatus);
        const auto inbox = t.load(inboxProvider);
        QVERIFY(!inbox.error);
        QCOMPARE(ids(*inbox.value), expected);
        // Loading the queue alone shows where its failure is absorbed: in the 500 row this
        // provider already gives a value, so the merge never sees an error from it.
        const auto queue = t.load(waitingQueueProvider);
        QVERIFY(!queue.error); // the queue never fails
    }

    // The counterpart of the failed queue row: the agent's own list is essential. Even though the
    // queue answers with C, the inbox reports an AppFailure and does not show a partial list.
    void inboxFailsWithTheAgentsConversations()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        // The failure is good for 100 requests, so a repeated request would meet it again and
        // could not turn the error into a success.
        t.env.standIn.on("GET", kConversations).json(QJsonObject {{"message", "caído"}}).status(503).times(100);
        t.env.standIn.on("GET", kQueue).json(dataList({conversationJson("C")}));
        const auto inbox = t.load(inboxProvider);
        QVERIFY(inbox.errorAs<AppFailure>().has_value());
    }

    // Invalidates one source and expects the merged inbox to rebuild through its dependency,
    // without being invalidated itself.
    void inboxFollowsItsSourcesWhenInvalidated()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kConversations).json(dataList({conversationJson("A")}));
        t.env.standIn.on("GET", kQueue).json(dataList({}));
        // The callback does nothing; the subscription is held to keep the inbox watched, so that
        // it recomputes when a source changes.
        auto subscription = t.container->listen(inboxProvider, [](const auto &, const auto &) {});
        // Waiting for the end of loading, and not just for a value, ensures that the first fetch
        // is over before the response is replaced below.
        QTRY_VERIFY(t.container->read(inboxProvider).hasValue() && !t.container->read(inboxProvider).isLoading());
        // A later registration for the same path takes over from the earlier one, so the next
        // fetch returns A and N.
        t.env.standIn.on("GET", kConversations).json(dataList({conversationJson("A"), conversationJson("N")}));
        t.container->invalidate(conversationsProvider);
        QTRY_COMPARE(ids(t.container->read(inboxProvider).valueOr({})), (QStringList {"A", "N"}));
    }

    // A contact looked up by id is derived from the extension directory: it is empty until the
    // directory arrives and fills in without another request.
    void contactByIdFollowsTheDirectory()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/pbx/extensions")
            .json(QJsonObject {{"extensions",
                QJsonArray {QJsonObject {{"id", "e1"}, {"extension", "101"}, {"display_name", "Laura"}},
                    QJsonObject {{"id", "e2"}, {"extension", "102"}, {"display_name", "Carlos"}}}}});
        // This read happens before the event loop has delivered any answer, so it must give an
        // empty optional and not an error.
        QVERIFY(!t.container->read(contactByIdProvider(QStringLiteral("e2"))).has_value()); // no data yet
        auto subscription = t.container->listen(contactByIdProvider(QStringLiteral("e2")), [](auto &, auto &) {});
        QTRY_VERIFY(t.container->read(contactByIdProvider(QStringLiteral("e2"))).has_value());
        QCOMPARE(t.container->read(contactByIdProvider(QStringLiteral("e2")))->extension, QStringLiteral("102"));
        QVERIFY(!t.container->read(contactByIdProvider(QStringLiteral("nobody"))).has_value());
        // The members for "e2" and "nobody" look into the same loaded directory, so an unknown id
        // costs no request of its own.
        QCOMPARE(t.requestsTo("/api/v1/pbx/extensions"), 1);
    }

    // The rows arrive out of order to prove filtering and sorting. "done" is left out although it
    // has the earliest time. "unscheduled" has no time and sorts first, then comes "calling" at
    // 09:00, then "pending" on the following day.
    void pendingCallbacksInScheduleOrder()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/pbx/callbacks")
            .json(dataList({QJsonObject {{"id", "done"}, {"status", "done"}, {"scheduled_at", "2026-12-01T08:00:00Z"}},
                QJsonObject {{"id", "pending"}, {"status", "pending"}, {"scheduled_at", "2026-12-02T10:00:00Z"}},
                QJsonObject {{"id", "calling"}, {"status", "calling"}, {"scheduled_at", "2026-12-01T09:00:00Z"}},
                QJsonObject {{"id", "unscheduled"}, {"status", "scheduled"}}}));
        const auto callbacks = t.load(myCallbacksProvider);
        QVERIFY(!callbacks.error);
        QStringList order;
        for (const PhoneCallback &callback : *callbacks.value) {
            order.append(callback.id);
        }
        QCOMPARE(order, (QStringList {"unscheduled", "calling", "pending"}));
    }

    // With no extension in the session the loaders differ on purpose: recents give an empty list,
    // follow-me an empty optional, the settings an error, and voicemail still sends its request. A
    // change that makes them uniform will fail here.
    void withoutExtension()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/pbx/voicemails").json(QJsonObject {{"boxes", QJsonArray {}}});
        const auto recents = t.load(recentsProvider);
        QVERIFY(!recents.error);
        QVERIFY(recents.value->isEmpty());
        const auto followMe = t.load(followMeProvider);
        QVERIFY(!followMe.error);
        QVERIFY(!followMe.value->has_value());
        const auto settings = t.load(extensionSettingsProvider);
        // The type is checked before the text: a missing extension is a std::logic_error, not the
        // AppFailure that a failed request produces in the inbox test.
        const auto stateError = settings.errorAs<std::logic_error>();
        QVERIFY(stateError.has_value());
        QCOMPARE(QString::fromUtf8(stateError->what()), QStringLiteral("Sin extensión en sesión"));
        QVERIFY(!t.load(voicemailsProvider).error);
        QCOMPARE(t.requestsTo("/api/v1/pbx/voicemails"), 1); // voicemail still asks, with an empty id
        QCOMPARE(t.requestsTo("/api/v1/pbx/cdr"), 0);
        // The one request in total is the voicemail one, which proves that follow-me and the
        // settings sent nothing either.
        QCOMPARE(t.env.standIn.requestCount(), 1);
    }

    // The recents loader watches the current extension. Without one it settles with a value and
    // sends nothing; setting one makes the listened provider fetch without an explicit invalidate.
    void extensionBoundLoadersFollowTheExtension()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/pbx/cdr").json(QJsonObject {{"cdrs", QJsonArray {}}});
        auto subscription = t.container->listen(recentsProvider, [](const auto &, const auto &) {});
        QTRY_VERIFY(t.container->read(recentsProvider).hasValue());
        QCOMPARE(t.requestsTo("/api/v1/pbx/cdr"), 0);
        // The id contains a space so that the check on the query value below also covers its
        // encoding in the URL.
        t.container->set(currentExtensionIdProvider, std::optional<QString>(QStringLiteral("ext 7")));
        QTRY_COMPARE(t.requestsTo("/api/v1/pbx/cdr"), 1);
        QCOMPARE(t.env.standIn.lastRequest().queryValue("extension_id"), QStringLiteral("ext 7"));
    }

    // A row lacking the id that recordings are looked up by gives an empty list, and an empty
    // analysis id gives an empty optional. Neither is an error, and neither reaches the server.
    void recordingsForRowsWithoutUniqueIdAskNothing()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        // Only id is set, so the remaining fields keep their defaults and the row has no unique id
        // to search with.
        const RecentCallPtr row = std::make_shared<const RecentCall>(RecentCall {.id = "r1"});
        const auto recordings = t.load(recordingsForCallProvider(row));
        QVERIFY(!recordings.error);
        QVERIFY(recordings.value->isEmpty());
        const auto analysis = t.load(recordingAnalysisProvider(QString()));
        QVERIFY(!analysis.error);
        QVERIFY(!analysis.value->has_value());
        QCOMPARE(t.env.standIn.requestCount(), 0);
        // Another object with the same fields is another member.
        const RecentCallPtr again = std::make_shared<const RecentCall>(*row);
        // Shared pointers compare by address, not by content. A caller that rebuilds an equal row
        // therefore gets a separate member with its own state, and has to keep the same pointer to
        // reuse what was loaded.
        QVERIFY(&recordingsForCallProvider(row) != &recordingsForCallProvider(again));
    }

    // queryKey has two uses: it names the one query parameter expected, and when empty it marks
    // the row in which no request may be sent.
    void customerLookup_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("queryKey");
        QTest::newRow("an e-mail address") << "ana@ejemplo.mx"
                                           << "email";
        // The plus sign and the spaces must come back unchanged from the query string, where an
        // unescaped plus could be read as a space.
        QTest::newRow("a phone number") << "+52 55 1234"
                                        << "phone";
        QTest::newRow("no identifier asks nothing") << ""
                                                    << "";
    }
    // The server would answer found = true for any lookup, so found = false in the empty row can
    // only come from the provider itself.
    void customerLookup()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, queryKey);
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/contact-center/customers/lookup")
            .json(QJsonObject {{"data", QJsonObject {{"found", true}, {"name", "Ana"}}}});
        AgentConversation conversation;
        conversation.id = QStringLiteral("c-") + queryKey;
        conversation.customerIdentifier = identifier;
        const auto card = t.load(conversationCustomerProvider(conversation));
        QVERIFY(!card.error);
        if (queryKey.isEmpty()) {
            QVERIFY(!card.value->found);
            QCOMPARE(t.env.standIn.requestCount(), 0);
            // Returns early because this row sent no request, so there is no last request to
            // inspect.
            return;
        }
        QVERIFY(card.value->found);
        // Comparing the whole query list, not one value, also rejects an extra parameter, such as
        // both email and phone being sent.
        QCOMPARE(t.env.standIn.lastRequest().query, (QList<QPair<QString, QString>> {{queryKey, identifier}}));
    }

    // A historySize of -1 marks rows where the AI endpoints must not be called. customerTexts is
    // the number of customer messages expected in the sentiment request.
    void aiInsights_data()
    {
        QTest::addColumn<QJsonArray>("messages");
        QTest::addColumn<int>("suggestionsStatus");
        QTest::addColumn<int>("historySize");
        QTest::addColumn<int>("customerTexts");
        QTest::addColumn<bool>("hasSuggestions");
        QJsonArray thirty;
        for (int n = 1; n <= 30; ++n) {
            // Odd numbers are the customer's and even ones the agent's, so thirty messages hold 15
            // customer texts and the first twenty hold 10.
            thirty.append(message(n, n % 2 ? "customer" : "agent", QStringLiteral("texto %1").arg(n)));
        }
        // The history is cut to 20 entries, but the sentiment gets 15 customer texts. As the first
        // twenty hold only 10, the sentiment must draw on messages outside that window.
        QTest::newRow("thirty messages send the twenty oldest") << thirty << 200 << 20 << 15 << true;
        // Neither "agent" nor "bot" counts as the customer, so there is nothing to analyse.
        QTest::newRow("only the agent's messages ask nothing")
            << QJsonArray {message(1, "agent", "hola"), message(2, "bot", "menú")} << 200 << -1 << 0 << false;
        QTest::newRow("a blank message alone asks nothing")
            << QJsonArray {message(1, "customer", "   ")} << 200 << -1 << 0 << false;
        // The suggestions answer 500, yet the result is a value whose suggestions are empty and
        // whose sentiment is present: one failing AI call does not discard the others.
        QTest::newRow("failed suggestions keep the sentiment")
            << QJsonArray {message(1, "customer", "ayuda"), message(2, "agent", "claro")} << 500 << 2 << 1 << false;
    }
    // Loads the insights for one conversation, then reads back the recorded request bodies, since
    // the cut of the history and the choice of customer texts can be seen only in what was sent.
    void aiInsights()
    {
        QFETCH(QJsonArray, messages);
        QFETCH(int, suggestionsStatus);
        QFETCH(int, historySize);
        QFETCH(int, customerTexts);
        QFETCH(bool, hasSuggestions);
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/contact-center/conversations/:id/messages").json(dataList(messages));
        t.env.standIn.on("POST", "/api/v1/ai/suggestions")
            .json(QJsonObject {{"suggestions", QJsonArray {QJsonObject {{"text", "Ofrezca reembolso"}}}}})
            .status(suggestionsStatus);
        t.env.standIn.on("POST", "/api/v1/ai/sentiment").json(QJsonObject {{"score", 0.4}, {"label", "positive"}});
        t.env.standIn.on("POST", "/api/v1/ai/kb-suggestions").json(QJsonObject {{"articles", QJsonArray {}}});
        AgentConversation conversation;
        conversation.id = QStringLiteral("conv-1");
        conversation.channel = QStringLiteral("whatsapp");
        // Listening first keeps this member alive for the whole test, so the load works on the
        // same instance.
        auto subscription = t.container->listen(conversationAiInsightsProvider(conversation), [](auto &, auto &) {});
        const auto insights = t.load(conversationAiInsightsProvider(conversation));
        QVERIFY(!insights.error);
        if (historySize < 0) {
            QVERIFY(insights.value->isEmpty());
            // The single request is the one for the messages themselves; none of the three AI
            // endpoints was asked.
            QCOMPARE(t.env.standIn.requestCount(), 1);
            return;
        }
        QCOMPARE(!insights.value->suggestions.isEmpty(), hasSuggestions);
        QVERIFY(insights.value->sentiment.has_value());
        const QJsonObject suggestionsBody
            = t.env.standIn.requestsTo("/api/v1/ai/suggestions").first().json().toObject();
        const QJsonArray history = suggestionsBody.value("conversation_history").toArray();
        QCOMPARE(history.size(), historySize);
        // The first history entry must be the first message. For thirty messages that is "texto
        // 1"; sending the twenty newest would start at "texto 11" and fail here.
        QCOMPARE(history.first().toObject().value("message").toString(), messages.first()["content"].toString());
        const QJsonObject sentimentBody = t.env.standIn.requestsTo("/api/v1/ai/sentiment").first().json().toObject();
        QCOMPARE(sentimentBody.value("messages").toArray().size(), customerTexts);
    }

    // An empty id gives an empty name without a request. A user whose full_name is empty is shown
    // by e-mail address, so the interface still has something to display.
    void userNames()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/users/:id")
            .json(QJsonObject {{"data", QJsonObject {{"id", "u9"}, {"full_name", ""}, {"email", "u9@demo.mx"}}}});
        const auto empty = t.load(userNameProvider(QString()));
        QVERIFY(!empty.error);
        QCOMPARE(*empty.value, QString());
        QCOMPARE(t.env.standIn.requestCount(), 0);
        const auto byEmail = t.load(userNameProvider(QStringLiteral("u9")));
        QVERIFY(!byEmail.error);
        QCOMPARE(*byEmail.value, QStringLiteral("u9@demo.mx"));
    }

    // The directory holds three users and the session belongs to "me", so the colleagues' list has
    // two. The index by id and the single-name lookup are then checked on the same data.
    void userIndexAndDirectory()
    {
        ProviderTestEnv t({sessionProvider.overrideWithValue(Session {.userId = "me"})});
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", "/api/v1/users")
            .json(QJsonObject {{"users",
                QJsonArray {QJsonObject {{"id", "me"}, {"full_name", "Yo"}},
                    QJsonObject {{"id", "u2"}, {"full_name", "Primera"}},
                    QJsonObject {{"id", "u3"}, {"full_name", "Tercera"}}}}});
        const auto others = t.load(internalUsersProvider);
        QVERIFY(!others.error);
        QCOMPARE(others.value->size(), 2);
        const auto index = t.load(usersByIdProvider);
        QVERIFY(!index.error);
        QCOMPARE(index.value->value("u3").name, QStringLiteral("Tercera"));
        // This must come after the index has loaded: the name is then found there, and the
        // endpoint for a single user is left alone.
        const auto name = t.load(userNameProvider(QStringLiteral("u2")));
        QCOMPARE(*name.value, QStringLiteral("Primera"));
        QCOMPARE(t.requestsTo("/api/v1/users/u2"), 0); // answered from the index
    }

    // Counts the fetches of one room while the session changes: one when signed out, a second
    // after sign-in and a third after a refresh.
    void internalChatFollowsEverySessionValue()
    {
        ProviderTestEnv t({sessionFromTestCell()});
        QVERIFY(t.env.started);
        const QString path = QStringLiteral("/api/v1/conversations/r1/messages");
        t.env.standIn.on("GET", path)
            .json(QJsonObject {{"messages", QJsonArray {QJsonObject {{"id", "m1"}, {"sender_id", "me"}}}}});
        const auto &room = internalMessagesProvider(QStringLiteral("r1"));
        auto subscription = t.container->listen(room, [](const auto &, const auto &) {});
        QTRY_COMPARE(t.requestsTo(path), 1);
        // The first fetch has to finish before the session changes, so that the next increase in
        // the count belongs to that change.
        QTRY_VERIFY(t.container->read(room).hasValue() && !t.container->read(room).isLoading());
        // Sign-in, then a token refresh of the same user: each new session value fetches again.
        t.container->set(testSession, std::optional<Session>(Session {.userId = "me"}));
        QTRY_COMPARE(t.requestsTo(path), 2);
        QTRY_VERIFY(!t.container->read(room).isLoading());
        // The fields equal those already set, so this fails if equal sessions are ever treated as
        // no change.
        t.container->set(testSession, std::optional<Session>(Session {.userId = "me"}));
        QTRY_COMPARE(t.requestsTo(path), 3);
    }

    // Compares names and order with sessionScopedProviders(), so adding, removing or moving an
    // entry there needs the same edit here and in the count of 53.
    void sessionScopedListIsExactAndOrdered()
    {
        const QStringList expected {"smsRecentProvider", "smsStatsProvider", "myCallbacksProvider",
            "voicemailsProvider", "followMeProvider", "extensionSettingsProvider", "contactsProvider",
            "contactByIdProvider", "recentsProvider", "queuesProvider", "queueSlaProvider", "agentMetricsProvider",
            "activeQueueIdsProvider", "pauseReasonsProvider", "whatsappSessionsProvider", "emailInboxProvider",
            "emailSentProvider", "emailServersProvider", "conversationsProvider", "waitingQueueProvider",
            "inboxProvider", "conversationMessagesProvider", "conversationCustomerProvider",
            "conversationInteractionsProvider", "cannedResponsesProvider", "transferAgentsProvider",
            "transferTeamsProvider", "internalRoomsProvider", "internalMessagesProvider", "tenantUsersProvider",
            "internalUsersProvider", "usersByIdProvider", "userNameProvider", "videoRoomsProvider",
            "videoInvitationsProvider", "videoRecordingsProvider", "allRecordingsProvider", "recordingsStatsProvider",
            "videoSessionsProvider", "sessionStatsProvider", "notificationsProvider", "crmCardProvider",
            "crmScreenPopProvider", "dispositionsProvider", "selectedContactProvider", "selectedRecentProvider",
            "selectedQueueProvider", "selectedVoicemailProvider", "selectedRoomProvider", "selectedVideoProvider",
            "channelFilterProvider", "navSectionProvider", "drillInProvider"};
        QStringList names;
        for (const SessionScopedEntry &entry : sessionScopedProviders()) {
            // An entry refers either to a family or to a single provider. The family is tested
            // first, and provider is used only when there is none.
            names.append(QString::fromLatin1(entry.family ? entry.family->name() : entry.provider->name()));
        }
        QCOMPARE(names.size(), 53);
        QCOMPARE(names, expected);
    }

    // Fills loaders and interface state, clears, and then checks three groups: state back at its
    // defaults, state that survives, and loaders that must fetch again.
    void clearingForgetsOnlyTheUsersData()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        t.env.standIn.on("GET", kConversations).json(dataList({conversationJson("A")}));
        t.env.standIn.on("GET", "/api/v1/contact-center/tags").json(dataList({}));
        t.env.standIn.on("GET", "/api/v1/crm/contacts/by-phone")
            .json(QJsonObject {{"data", QJsonObject {{"id", "k1"}, {"name", "Ana"}}}});
        QVERIFY(!t.load(conversationsProvider).error);
        QVERIFY(!t.load(tagDefinitionsProvider).error);
        (void)t.load(crmCardProvider(QStringLiteral("5551")));
        // The values set from here on differ from the defaults, as email does from dialer and true
        // from false; otherwise a reset could not be told from a value left alone.
        t.container->set(navSectionProvider, NavSection::email);
        t.container->set(drillInProvider, true);
        t.container->set(channelFilterProvider, QStringLiteral("whatsapp"));
        t.container->set(emailFolderProvider, QStringLiteral("sent"));
        t.container->set(selectedEmailProvider, std::optional<EmailMessage>(EmailMessage {.id = "m1"}));
        t.container->set(activeCampaignProvider, std::optional<QString>(QStringLiteral("camp-1")));
        t.container->set(currentExtensionIdProvider, std::optional<QString>(QStringLiteral("ext-1")));
        t.container->set(histPageProvider, qint64(3));

        clearSessionScopedCaches(*t.container);

        QCOMPARE(t.container->read(navSectionProvider), NavSection::dialer);
        QCOMPARE(t.container->read(drillInProvider), false);
        QCOMPARE(t.container->read(channelFilterProvider), QString());
        // The selected e-mail and the active campaign are absent from the list checked in
        // sessionScopedListIsExactAndOrdered, yet clearing must empty them too, so that list alone
        // does not describe everything that is forgotten.
        QVERIFY(!t.container->read(selectedEmailProvider).has_value());
        QVERIFY(!t.container->read(activeCampaignProvider).has_value());
        // Outside the list: kept.
        QCOMPARE(t.container->read(emailFolderProvider), QStringLiteral("sent"));
        QCOMPARE(t.container->read(currentExtensionIdProvider), std::optional<QString>(QStringLiteral("ext-1")));
        QCOMPARE(t.container->read(histPageProvider), qint64(3));
        // Cleared loaders fetch again; the tag catalogue is kept.
        QVERIFY(!t.load(conversationsProvider).error);
        QVERIFY(!t.load(tagDefinitionsProvider).error);
        (void)t.load(crmCardProvider(QStringLiteral("5551")));
        // Two requests are one load before the clearing and one after. The tags were loaded twice
        // as well but show one request, because their cached value survived.
        QCOMPARE(t.requestsTo(kConversations), 2);
        QCOMPARE(t.requestsTo("/api/v1/contact-center/tags"), 1);
        QCOMPARE(t.requestsTo("/api/v1/crm/contacts/by-phone"), 2);
    }

    // Signed out, nobody shows the lists any more: clearing them must not set off the lists that fed the merged
    // inbox and the colleagues' index, which would go out without a session.
    void clearingRestartsNoListThatFeedsAnother()
    {
        ProviderTestEnv t;
        QVERIFY(t.env.started);
        const QString users = QStringLiteral("/api/v1/users");
        t.env.standIn.on("GET", kConversations).json(dataList({conversationJson("A")}));
        t.env.standIn.on("GET", kQueue).json(dataList({conversationJson("Q")}));
        t.env.standIn.on("GET", users).json(dataList({QJsonObject {{"id", "u1"}, {"first_name", "Ana"}}}));
        // The client puts /api/v1 in front of its paths, so this answers the "/test-sentinel"
        // request sent after the clearing.
        t.env.standIn.on("GET", "/api/v1/test-sentinel").json(QJsonObject {});
        QVERIFY(!t.load(inboxProvider).error);
        QVERIFY(!t.load(usersByIdProvider).error);
        QVERIFY(!t.load(internalUsersProvider).error);
        // The counts are taken as a baseline instead of assuming one each, so the test depends
        // only on what happens after the clearing.
        const int conversations = t.requestsTo(kConversations);
        const int queue = t.requestsTo(kQueue);
        const int directory = t.requestsTo(users);

        clearSessionScopedCaches(*t.container);
        // Whatever the clearing set off was asked for before this.
        QVERIFY(!waitForTask(api::get(*t.env.client, QStringLiteral("/test-sentinel"))).error);
        QCOMPARE(t.requestsTo(kConversations), conversations);
        QCOMPARE(t.requestsTo(kQueue), queue);
        QCOMPARE(t.requestsTo(users), directory);

        // The next user's first look loads them afresh.
        QVERIFY(!t.load(inboxProvider).error);
        // Exactly one more request per source: the inbox really was forgotten, and rebuilding it
        // does not fetch a list twice.
        QCOMPARE(t.requestsTo(kConversations), conversations + 1);
        QCOMPARE(t.requestsTo(kQueue), queue + 1);
    }
};

// The Q_OBJECT class lives in this .cpp, so its generated moc code has to be included after the
// class; without it the test would not link.
QTEST_MAIN(TestLoadedProviders)
#include "tst_loaded_providers.moc"
