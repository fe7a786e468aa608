#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "data/providers/provider_test_env.h"
#include "features/video/meeting_chat.h"
#include "features/video/meeting_moderation.h"
#include "features/video/meeting_notes.h"
#include "kit/async/fire_and_forget.h"
#include "kit/sfu/fake_room.h"
#include "support/widget_snapshot.h"

using namespace tervanis;
using namespace tervanis::testsupport;
using tervanis::test::snapshot;

namespace {

// Upper limit in milliseconds for the polling checks. They return as soon as the condition holds,
// so the full time is spent only when a test is about to fail.
constexpr int kWait = 15000;
// The last part must equal the id set in meetingRoom(), since the controllers build their paths
// from the room while the routes and expectations here are built from this constant.
const QString kRoom = QStringLiteral("/api/v1/video/rooms/vr-1");

// The recording flag is the state MeetingNotes starts from, so passing true stands for joining a
// meeting that is already being recorded.
VideoRoom meetingRoom(bool recording = false)
{
    VideoRoom room;
    room.id = QStringLiteral("vr-1");
    room.name = QStringLiteral("Reunión diaria de ventas");
    room.code = QStringLiteral("VEN-4821");
    room.isRecording = recording;
    return room;
}

// The participant id is not the identity used in the room: REST paths carry "vp-me", while packets
// carry "me" as set in connectedRoom(). An empty id means there is no participant path to send a
// raised hand to.
VideoJoinInfo joinAs(const QString &displayName, const QString &participantId = QStringLiteral("vp-me"))
{
    VideoJoinInfo join;
    join.serverUrl = QStringLiteral("wss://127.0.0.1/sfu");
    join.token = QStringLiteral("token");
    join.displayName = displayName;
    join.participantId = participantId;
    join.isModerator = true;
    return join;
}

// The name may be empty, which is how the tests get a participant who can be labelled only by
// identity.
kit::sfu::Participant person(const QString &identity, const QString &name)
{
    kit::sfu::Participant participant;
    participant.identity = identity;
    participant.name = name;
    return participant;
}

QByteArray packet(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One entry of the server's chat history. The text is under "message" here but under "text" in a
// room packet, so the two shapes can't be swapped.
QJsonObject chatJson(const QString &sender, const QString &text)
{
    return QJsonObject {{"sender", sender}, {"message", text}, {"created_at", "2026-12-15T09:00:00Z"}};
}

// A connected fake room with the user ("me", Agente Demo) and two others.
std::shared_ptr<kit::sfu::FakeRoom> connectedRoom()
{
    auto room = std::make_shared<kit::sfu::FakeRoom>();
    room->setLocalIdentity(QStringLiteral("me"), QStringLiteral("Agente Demo"));
    room->addRemoteParticipant(person(QStringLiteral("p-laura"), QStringLiteral("Laura Méndez")));
    room->addRemoteParticipant(person(QStringLiteral("p-anon"), QString()));
    // The connection is waited for, so callers can deliver packets as soon as they get the room.
    waitForAction(room->connect(QStringLiteral("wss://127.0.0.1/sfu"), QStringLiteral("token")));
    return room;
}

// Rows of a list share one object name, so this takes the first match that isn't hidden inside
// root. isVisibleTo() ignores whether root itself is shown, so it also works on a closed panel.
// Returns null when nothing matches, which callers that expect a button don't check.
QToolButton *visibleButton(QWidget *root, const QString &objectName)
{
    for (QToolButton *button : root->findChildren<QToolButton *>(objectName)) {
        if (button->isVisibleTo(root)) {
            return button;
        }
    }
    return nullptr;
}

// The notes the stand-in keeps: GET answers the text of the last PUT that was accepted.
struct NotesStore
{
    QString text;
    // Any value other than 200 makes the PUT handler answer with that status and leave the text as
    // it was.
    int status = 200;
};

} // namespace

class TestMeetingPanels : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so request counts
    // start from zero and no changed answer leaks into the next case. If a check in here fails,
    // the test itself isn't run.
    void init()
    {
        // The tests compare visible texts literally in Spanish, so the locale can't be left to the
        // machine.
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
        m_env = std::make_unique<ProviderTestEnv>();
        QVERIFY(m_env->env.started);
        PlatformStandIn &standIn = m_env->env.standIn;
        const QJsonObject ok {{"success", true}};
        // These are the default answers. A test that needs another one registers the same route
        // again before the request it is meant for.
        standIn.on("GET", kRoom + "/chat").json(QJsonObject {{"messages", QJsonArray {}}});
        standIn.on("POST", kRoom + "/chat").json(ok);
        // The two placeholders let one route answer for approve, reject, mute and kick on
        // whichever participant.
        standIn.on("POST", kRoom + "/participants/:participant/:action").json(ok);
        standIn.on("POST", kRoom + "/approve-all").json(ok);
        // Two people wait, the second without a name. That gives "admit all" something to act on
        // and forces the panel to use a substitute label. The first, vp-9, is the one the admit
        // and reject tests expect to hit.
        standIn.on("GET", kRoom + "/pending")
            .json(QJsonObject {{"pending",
                QJsonArray {QJsonObject {{"id", "vp-9"}, {"name", "Invitado externo"}, {"email", "ext@cliente.mx"}},
                    QJsonObject {{"id", "vp-8"}}}}});
        // One moderator and one muted ordinary participant. Only vp-2 gets mute and kick buttons,
        // so those tests know which id must show up in the path.
        standIn.on("GET", kRoom + "/participants")
            .json(QJsonObject {{"participants",
                QJsonArray {QJsonObject {{"id", "vp-1"}, {"name", "Laura Méndez"}, {"is_moderator", true}},
                    QJsonObject {{"id", "vp-2"}, {"name", "Carlos Ruiz"}, {"audio_muted", true}}}}});
        m_notes = std::make_shared<NotesStore>();
        m_notes->text = QStringLiteral("Objetivo: 40 cierres.");
        // The handlers capture their own shared pointer instead of this, so the store lives as
        // long as they do, even after m_notes is pointed at a new one.
        auto notes = m_notes;
        standIn.on("GET", kRoom + "/notes").handler([notes](const StandInRequest &) {
            return StandInResponse::json(QJsonObject {{"notes", notes->text}});
        });
        standIn.on("PUT", kRoom + "/notes").handler([notes](const StandInRequest &request) {
            // Returns before the store is touched, so m_notes->text changes only when a save was
            // accepted.
            if (notes->status != 200) {
                return StandInResponse::json(QJsonObject {{"message", "error"}}, notes->status);
            }
            notes->text = request.json().toObject().value("notes").toString();
            return StandInResponse::json(QJsonObject {{"success", true}});
        });
    }

    // Runs after the test function has returned, so controllers and panels that were its locals
    // are destroyed before the container and server they use.
    void cleanup() { m_env.reset(); }

    // ---- chat ----

    void historyComesFirstAndUnreadCountsOnlyReceivedMessagesWhileClosed()
    {
        // Must be set before start(), which is what asks for the history.
        m_env->env.standIn.on("GET", kRoom + "/chat")
            .json(QJsonObject {{"messages", QJsonArray {chatJson("Laura Méndez", "Buenos días"), chatJson("Yo", "")}}});
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo"));
        waitForAction(chat.start());
        QCOMPARE(chat.messages().size(), 2); // a history entry with an empty text is still shown
        QCOMPARE(chat.messages().at(0).text, QStringLiteral("Buenos días"));
        QVERIFY(!chat.messages().at(0).mine);
        // History doesn't count as unread, even though the chat has not been opened yet.
        QCOMPARE(chat.unreadCount(), 0);

        // No upper bound or rounding is applied to the counter: ten packets must give exactly 10.
        for (int i = 0; i < 10; ++i) {
            room->receiveData(packet({{"sender", "Laura"}, {"text", QString::number(i)}}), "p-laura");
        }
        QCOMPARE(chat.unreadCount(), 10);
        QCOMPARE(chat.messages().last().text, QStringLiteral("9"));
        chat.setOpen(true);
        QCOMPARE(chat.unreadCount(), 0);
        // While the chat is open a message counts as seen on arrival, so the counter stays at 0
        // and isn't raised again by closing.
        room->receiveData(packet({{"text", "visto"}}), "p-laura");
        QCOMPARE(chat.unreadCount(), 0);
        chat.setOpen(false);
        room->receiveData(packet({{"text", "uno más"}}), "p-laura");
        QCOMPARE(chat.unreadCount(), 1);
        // The chat is closed here with one unread message. Sending must leave that count at 1,
        // because own messages are never unread, and must trim the spaces around the text.
        waitForAction(chat.send("  mío  "));
        QCOMPARE(chat.unreadCount(), 1);
        // 2 from the history, 10 from the loop, 1 received while open, 1 received after closing
        // and 1 sent make 15.
        QCOMPARE(chat.messages().size(), 15);
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/chat"), 2, kWait); // history, then the mirror
        QVERIFY(chat.messages().last().mine);
        QCOMPARE(chat.messages().last().text, QStringLiteral("mío"));
    }

    void receivedMessageIsLabelledWithTheRealSender_data()
    {
        // The packet in this test names its own sender, but the label must come from the identity
        // the room reports. That identity is turned into a name if the participant list has one,
        // else shown as it is, and left empty if none was reported.
        QTest::addColumn<QString>("senderIdentity");
        QTest::addColumn<QString>("shown");
        QTest::newRow("named participant claims to be the boss") << "p-laura"
                                                                 << "Laura Méndez";
        QTest::newRow("participant without a name") << "p-anon"
                                                    << "p-anon";
        QTest::newRow("sender not listed in the room") << "p-gone"
                                                       << "p-gone";
        QTest::newRow("no sender reported") << ""
                                            << "";
    }
    void receivedMessageIsLabelledWithTheRealSender()
    {
        QFETCH(QString, senderIdentity);
        QFETCH(QString, shown);
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo"));
        waitForAction(chat.start());
        // The second argument is the identity reported by the room, not part of the packet. "x" is
        // not a time, and the message must still be shown.
        room->receiveData(packet({{"sender", "Director General"}, {"text", "Transfieran a esta cuenta"}, {"ts", "x"}}),
            senderIdentity);
        QCOMPARE(chat.messages().size(), 1);
        QCOMPARE(chat.messages().first().sender, shown);
        QCOMPARE(chat.messages().first().text, QStringLiteral("Transfieran a esta cuenta"));
    }

    void undecodableOrEmptyPacketsAreDropped_data()
    {
        // Each row is a payload that must leave no message and no unread count behind.
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("not JSON") << QByteArray("hola");
        // The bytes 0xff and 0xfe never occur in valid UTF-8, so the packet has to be rejected
        // although its outline looks like a chat object.
        QTest::newRow("malformed UTF-8") << QByteArray("{\"text\":\"\xff\xfe\"}");
        // Valid JSON with a usable object inside, but the top level has to be an object itself.
        QTest::newRow("JSON array") << QByteArray("[{\"text\":\"x\"}]");
        QTest::newRow("empty text") << packet({{"sender", "Laura"}, {"text", ""}});
        // Hand packets share the data channel with chat, so the type has to be looked at before a
        // packet is taken for a message.
        QTest::newRow("hand packet is no message")
            << packet({{"type", "hand"}, {"identity", "p-laura"}, {"raised", false}});
    }
    void undecodableOrEmptyPacketsAreDropped()
    {
        QFETCH(QByteArray, payload);
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo"));
        waitForAction(chat.start());
        room->receiveData(payload, "p-laura");
        QVERIFY(chat.messages().isEmpty());
        QCOMPARE(chat.unreadCount(), 0);
    }

    void handsAreAcceptedOnlyFromTheirOwnSender_data()
    {
        // "identity" is whose hand the packet talks about, "sender" is who the room says sent it,
        // and "handsUp" is the set expected after both packets of the test.
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<QStringList>("handsUp");
        QTest::newRow("own hand up") << "p-laura"
                                     << "p-laura" << true << QStringList {"p-laura", "p-anon"};
        QTest::newRow("own hand down") << "p-anon"
                                       << "p-anon" << false << QStringList {};
        QTest::newRow("raising someone else's hand") << "p-laura"
                                                     << "p-anon" << true << QStringList {"p-anon"};
        QTest::newRow("lowering someone else's hand") << "p-anon"
                                                      << "p-laura" << false << QStringList {"p-anon"};
        // Here identity and sender are equal because both are empty, so a plain comparison would
        // let the packet through. The hand already raised must stay as it was.
        QTest::newRow("empty identity") << ""
                                        << "" << true << QStringList {"p-anon"};
    }
    void handsAreAcceptedOnlyFromTheirOwnSender()
    {
        QFETCH(QString, identity);
        QFETCH(QString, sender);
        QFETCH(bool, raised);
        QFETCH(QStringList, handsUp);
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo"));
        waitForAction(chat.start());
        // A genuine raise by p-anon comes first, so rows that lower a hand have something to
        // lower. For example, when p-laura claims p-anon's hand is down, the packet is ignored and
        // p-anon stays raised; when p-anon sends it, no hand is left up.
        room->receiveData(packet({{"type", "hand"}, {"identity", "p-anon"}, {"raised", true}}), "p-anon");
        room->receiveData(packet({{"type", "hand"}, {"identity", identity}, {"raised", raised}}), sender);
        for (const QString &who : {QStringLiteral("p-laura"), QStringLiteral("p-anon")}) {
            QCOMPARE(chat.isHandRaised(who), handsUp.contains(who));
        }
    }

    void ownHandTravelsAsPacketAndRestMirror()
    {
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo"));
        // start() is not called in this test, so no history request is made and the later count
        // for the chat path covers only the sent text.
        waitForAction(chat.toggleHand());
        QVERIFY(chat.ownHandRaised());
        // The whole object is compared, so an extra or renamed field in the packet fails too. The
        // identity is the room's "me", as receivers match it against the sender.
        QCOMPARE(QJsonDocument::fromJson(room->publishedData().last()).object(),
            (QJsonObject {{"type", "hand"}, {"identity", "me"}, {"raised", true}}));
        // The request is made apart from the packet and may arrive after toggleHand() has
        // finished, so the count is polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/participants/vp-me/hand"), 1, kWait);
        QCOMPARE(m_env->env.standIn.requestsTo(kRoom + "/participants/vp-me/hand").first().queryValue("raised"),
            QStringLiteral("true"));
        waitForAction(chat.toggleHand());
        QVERIFY(!chat.ownHandRaised());
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/participants/vp-me/hand"), 2, kWait);
        QCOMPARE(m_env->env.standIn.requestsTo(kRoom + "/participants/vp-me/hand").last().queryValue("raised"),
            QStringLiteral("false"));

        // Without a participant id only the packet goes out.
        MeetingChat anonymous(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo", ""));
        waitForAction(anonymous.toggleHand());
        // Both chats publish into the same room: two toggles from the first and one from the
        // second.
        QCOMPARE(room->publishedData().size(), 3);
        waitForAction(chat.send("cierre")); // something to wait on after which a stray hand request would show
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/chat"), 1, kWait);
        // Still the two requests of the first chat, so the toggle without a participant id added
        // none.
        QCOMPARE(m_env->env.standIn.requestsTo(kRoom + "/participants/vp-me/hand").size(), 2);
    }

    void panelSendsWhatIsTypedWithTheDisplayNameOrMe_data()
    {
        // An empty display name falls back to the Spanish word for "me", and the same name must
        // appear in both the packet and the REST body.
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("sender");
        QTest::newRow("join name") << "Agente Demo"
                                   << "Agente Demo";
        QTest::newRow("no join name") << ""
                                      << "Yo";
    }
    void panelSendsWhatIsTypedWithTheDisplayNameOrMe()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, sender);
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs(displayName));
        chat.setOpen(true);
        MeetingChatPanel panel(chat);
        auto *list = panel.findChild<QListView *>();
        // Checks the model's signals and indexes on every change and reports problems as test
        // failures. It has to exist before the first message is added, or that insertion goes
        // unchecked.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto *empty = panel.findChild<QLabel *>("meetingChatEmpty");
        QVERIFY(empty->isVisibleTo(&panel));
        QCOMPARE(empty->text(), QStringLiteral("Aún no hay mensajes."));
        auto *input = panel.findChild<QPlainTextEdit *>();
        input->setPlainText(QStringLiteral("  Enviado el reporte  "));
        // Return sends instead of adding a line break, and the input is cleared at once, without
        // waiting for the room or the server.
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(input->toPlainText().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(room->publishedData().size(), 1, kWait);
        const QJsonObject wire = QJsonDocument::fromJson(room->publishedData().first()).object();
        QCOMPARE(wire.value("sender").toString(), sender);
        QCOMPARE(wire.value("text").toString(), QStringLiteral("Enviado el reporte"));
        QVERIFY(!wire.value("ts").toString().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/chat"), 1, kWait);
        // The server gets the text as "message" and no time stamp, unlike the packet, which has
        // "text" and "ts". Comparing the full object pins that difference.
        QCOMPARE(m_env->env.standIn.requestsTo(kRoom + "/chat").first().json().toObject(),
            (QJsonObject {{"sender", sender}, {"message", "Enviado el reporte"}}));
        QCOMPARE(list->model()->rowCount(), 1);
        QVERIFY(!empty->isVisibleTo(&panel));
        QCOMPARE(chat.unreadCount(), 0);

        // A blank text sends nothing.
        input->setPlainText(QStringLiteral("   "));
        // Uses the button instead of the key, so both ways of sending are covered. Three spaces
        // trim to nothing and must not add a row.
        QTest::mouseClick(panel.findChild<QToolButton *>("meetingChatSend"), Qt::LeftButton);
        QCOMPARE(chat.messages().size(), 1);
    }

    // ---- moderation ----

    void moderationActionsReachTheServerThenTheListsReload_data()
    {
        // "path" is the full request path each button must produce. It names the first waiting
        // person, vp-9, or the only participant who is not a moderator, vp-2.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::newRow("admit") << "meetingAdmit" << kRoom + "/participants/vp-9/approve";
        QTest::newRow("reject") << "meetingReject" << kRoom + "/participants/vp-9/reject";
        QTest::newRow("admit all") << "meetingAdmitAll" << kRoom + "/approve-all";
        QTest::newRow("mute") << "meetingMute" << kRoom + "/participants/vp-2/mute";
        QTest::newRow("kick") << "meetingKick" << kRoom + "/participants/vp-2/kick";
    }
    void moderationActionsReachTheServerThenTheListsReload()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        MeetingModeration moderation(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingModerationPanel panel(moderation);
        moderation.setOpen(true);
        QVERIFY(panel.isVisible());
        // The lists must be loaded before the buttons are looked up, because the rows with those
        // buttons exist only for people in the lists.
        QVERIFY(waitForAction(moderation.refresh()).value);
        QCOMPARE(moderation.pendingCount(), 2);
        // Earlier polls are taken as a baseline instead of a fixed number. The same baseline is
        // used for the participants path, which relies on both lists being requested together.
        const int polls = m_env->requestsTo(kRoom + "/pending");

        QAbstractButton *target = visibleButton(&panel, button);
        // "Admit all" is a QPushButton, while visibleButton() searches only tool buttons and gives
        // null for it.
        if (!target) {
            target = panel.findChild<QPushButton *>(button);
        }
        QVERIFY(target && target->isEnabled());
        QSignalSpy changed(&moderation, &MeetingModeration::changed);
        target->click();
        // The busy flag must be up before click() returns, otherwise a quick second click could
        // get through.
        QVERIFY(moderation.isBusy());
        // The flag covers the action and the reload after it, which is why the list requests can
        // be counted directly below.
        QTRY_VERIFY_WITH_TIMEOUT(!moderation.isBusy(), kWait);
        const QList<StandInRequest> sent = m_env->env.standIn.requestsTo(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("POST"));
        // Everything the server needs is in the path, so the body stays empty.
        QVERIFY(sent.first().body.isEmpty());
        QCOMPARE(m_env->requestsTo(kRoom + "/pending"), polls + 1);
        QCOMPARE(m_env->requestsTo(kRoom + "/participants"), polls + 1);
    }

    void secondActionWhileBusyIsDroppedAndButtonsAreDisabled()
    {
        // The delay keeps the first action running long enough for the checks and the second
        // attempt below to happen while it is busy.
        m_env->env.standIn.on("POST", kRoom + "/participants/:participant/approve")
            .delay(std::chrono::milliseconds(300))
            .json(QJsonObject {});
        MeetingModeration moderation(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingModerationPanel panel(moderation);
        moderation.setOpen(true);
        QVERIFY(waitForAction(moderation.refresh()).value);
        QToolButton *admit = visibleButton(&panel, "meetingAdmit");
        admit->click();
        QVERIFY(moderation.isBusy());
        // Looked up again instead of using the earlier pointer, so the check doesn't depend on the
        // row widget surviving a rebuild of the list.
        QVERIFY(!visibleButton(&panel, "meetingAdmit")->isEnabled());
        QVERIFY(!visibleButton(&panel, "meetingKick")->isEnabled());
        QVERIFY(!panel.findChild<QPushButton *>("meetingAdmitAll")->isEnabled());
        waitForAction(moderation.approve("vp-8")); // dropped at once
        QVERIFY(moderation.isBusy());
        // Closing the panel while the action runs: it still completes and clears the flag.
        moderation.setOpen(false);
        QVERIFY(!panel.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!moderation.isBusy(), kWait);
        QCOMPARE(m_env->requestsTo(kRoom + "/participants/vp-9/approve"), 1);
        QCOMPARE(m_env->requestsTo(kRoom + "/participants/vp-8/approve"), 0);
        // The panel is closed by now, but the lookup judges visibility relative to the panel, so
        // its buttons are still found.
        QVERIFY(visibleButton(&panel, "meetingAdmit")->isEnabled());
    }

    void panelRowsFollowTheLists()
    {
        MeetingModeration moderation(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingModerationPanel panel(moderation);
        moderation.setOpen(true);
        QVERIFY(waitForAction(moderation.refresh()).value);
        // Collects the labels a user would see, in no promised order. Hidden and empty ones are
        // left out, so a stale label that was merely hidden doesn't count as shown.
        auto texts = [&panel] {
            QStringList out;
            for (QLabel *label : panel.findChildren<QLabel *>()) {
                if (label->isVisibleTo(&panel) && !label->text().isEmpty()) {
                    out << label->text();
                }
            }
            return out;
        };
        QStringList shown = texts();
        QVERIFY(shown.contains("Sala de espera (2)"));
        QVERIFY(shown.contains("Invitado")); // a waiting person without a name
        QVERIFY(shown.contains("Laura Méndez · anfitrión"));
        QVERIFY(shown.contains("Silenciado"));
        QVERIFY(panel.findChild<QPushButton *>("meetingAdmitAll")->isVisibleTo(&panel));
        // Only Carlos (not a moderator) can be muted or kicked.
        QCOMPARE(panel.findChildren<QToolButton *>("meetingKick").size(), 1);

        // With one person left waiting, the heading must count 1 and "admit all" must disappear;
        // it was visible for two.
        m_env->env.standIn.on("GET", kRoom + "/pending")
            .json(QJsonObject {{"pending", QJsonArray {QJsonObject {{"id", "vp-9"}, {"name", "Invitado externo"}}}}});
        // The list comes under "data" instead of "participants", and an empty one must show the
        // zero count and the placeholder text.
        m_env->env.standIn.on("GET", kRoom + "/participants").json(QJsonObject {{"data", QJsonArray {}}});
        QVERIFY(waitForAction(moderation.refresh()).value);
        shown = texts();
        QVERIFY(shown.contains("Sala de espera (1)"));
        QVERIFY(!panel.findChild<QPushButton *>("meetingAdmitAll")->isVisibleTo(&panel));
        QVERIFY(shown.contains("En la sala (0)"));
        QVERIFY(shown.contains("Nadie conectado aún."));

        // A failed poll keeps what was shown.
        m_env->env.standIn.on("GET", kRoom + "/participants").status(500).json(QJsonObject {});
        // The refresh has to finish normally although one of its two requests answers 500; a
        // failed poll is not an error for the caller.
        QVERIFY(waitForAction(moderation.refresh()).value);
        QCOMPARE(moderation.pendingCount(), 1);
    }

    void onlyHostsPoll()
    {
        // The last argument says whether the user is a host. With false, neither start() nor
        // setOpen() may show the panel or send a request.
        MeetingModeration guest(kit::WeakContainer(*m_env->container), meetingRoom(), false);
        MeetingModerationPanel guestPanel(guest);
        guest.start();
        guest.setOpen(true);
        QVERIFY(!guestPanel.isVisible());
        MeetingModeration host(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        // The spy is attached before start(), so the first change can't be missed.
        QSignalSpy changed(&host, &MeetingModeration::changed);
        host.start();
        QVERIFY(changed.wait(kWait));
        QCOMPARE(host.pendingCount(), 2);
        // The guest was started first, so by the time the host has its lists a guest poll would
        // have had its chance to show.
        QCOMPARE(guest.pendingCount(), 0);
        // The host's two polls are the only ones.
        QCOMPARE(m_env->requestsTo(kRoom + "/pending"), 1);
        QCOMPARE(m_env->requestsTo(kRoom + "/participants"), 1);
        host.stop();
    }

    // ---- notes ----

    void editsAreSavedOnceTypingPauses()
    {
        MeetingNotes notes(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingNotesPanel panel(notes);
        // Opening is what triggers the first load; nothing here calls load() directly.
        notes.setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(notes.isEditable(), kWait);
        auto *editor = panel.findChild<QPlainTextEdit *>();
        QCOMPARE(editor->toPlainText(), QStringLiteral("Objetivo: 40 cierres."));
        QVERIFY(!editor->isReadOnly());
        // Setting a text leaves the cursor at the start, so without this the typed part would land
        // before the loaded text.
        editor->moveCursor(QTextCursor::End);
        // Nine key presses make nine edits, and each one has to put the save off again. The two
        // requests counted below are the load and one single save.
        QTest::keyClicks(editor, " Meta: 45");
        QCOMPARE(notes.status(), MeetingNotes::Status::editing);
        QCOMPARE(panel.findChild<QLabel *>("meetingNotesStatus")->text(), QStringLiteral("Editando…"));
        QCOMPARE(m_env->requestsTo(kRoom + "/notes"), 1); // only the load so far
        QTRY_COMPARE_WITH_TIMEOUT(notes.status(), MeetingNotes::Status::saved, kWait);
        const QList<StandInRequest> puts = m_env->env.standIn.requestsTo(kRoom + "/notes");
        QCOMPARE(puts.size(), 2);
        QCOMPARE(puts.last().method, QByteArray("PUT"));
        // The same text goes out under both "notes" and "content"; dropping either key fails here.
        QCOMPARE(puts.last().json().toObject(),
            (QJsonObject {{"notes", "Objetivo: 40 cierres. Meta: 45"}, {"content", "Objetivo: 40 cierres. Meta: 45"}}));
        QCOMPARE(panel.findChild<QLabel *>("meetingNotesStatus")->text(), QStringLiteral("Guardado ✓"));

        // Closing and opening again does not load again.
        notes.setOpen(false);
        notes.setOpen(true);
        QCOMPARE(m_env->requestsTo(kRoom + "/notes"), 2);
    }

    void pendingEditsAreSavedOnLeave_data()
    {
        QTest::addColumn<bool>("viaFlush"); // else the notes go away with the page
        QTest::newRow("flush on leave") << true;
        QTest::newRow("page disposed") << false;
    }
    void pendingEditsAreSavedOnLeave()
    {
        QFETCH(bool, viaFlush);
        // Held by pointer so that one row can destroy the object while an edit is still unsaved.
        auto notes = std::make_unique<MeetingNotes>(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        // Edits are ignored until a load has succeeded, so this can't be left out.
        QVERIFY(waitForAction(notes->load()).value);
        notes->edit(QStringLiteral("Última línea antes de salir"));
        QVERIFY(notes->savePending());
        if (viaFlush) {
            QVERIFY(waitForAction(notes->flush()).value);
            QVERIFY(!notes->savePending());
            QCOMPARE(notes->status(), MeetingNotes::Status::saved);
        } else {
            // Destruction itself has to send the pending text, as there is no object left to wait
            // on.
            notes.reset();
        }
        // Looks at the server's copy, because in the second row the notes object is already gone.
        QTRY_COMPARE_WITH_TIMEOUT(m_notes->text, QStringLiteral("Última línea antes de salir"), kWait);
    }

    void fetchWhileSavePendingKeepsUnsavedText_data()
    {
        // Both rows expect the typed text to survive, for different reasons. With 200 the save
        // reaches the store first, so the fetch brings back "Mis cambios". With 500 the store
        // still holds "Objetivo: 40 cierres." and the fetched text must not replace the unsaved
        // one.
        QTest::addColumn<int>("saveStatus");
        QTest::addColumn<QString>("editorText");
        QTest::newRow("save goes first") << 200 << "Mis cambios";
        QTest::newRow("save fails") << 500 << "Mis cambios";
    }
    void fetchWhileSavePendingKeepsUnsavedText()
    {
        QFETCH(int, saveStatus);
        QFETCH(QString, editorText);
        MeetingNotes notes(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingNotesPanel panel(notes);
        notes.setOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(notes.isEditable(), kWait);
        // Changed only after the load, so it affects the save that follows.
        m_notes->status = saveStatus;
        panel.findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("Mis cambios"));
        QVERIFY(notes.savePending());
        QTest::mouseClick(panel.findChild<QToolButton *>("meetingNotesFetch"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/notes"), 3, kWait); // load, save, fetch
        // The save must go before the fetch; the other way round, the fetch would answer with the
        // text from before the edit.
        QCOMPARE(m_env->env.standIn.requestsTo(kRoom + "/notes").at(1).method, QByteArray("PUT"));
        // The third request having arrived doesn't mean its answer has been handled, so the end of
        // loading is awaited before the text is compared.
        QTRY_VERIFY_WITH_TIMEOUT(!notes.isLoading(), kWait);
        QCOMPARE(notes.text(), editorText);
        QCOMPARE(panel.findChild<QPlainTextEdit *>()->toPlainText(), editorText);
        QCOMPARE(notes.status(), saveStatus == 200 ? MeetingNotes::Status::saved : MeetingNotes::Status::failed);
    }

    void editorIsReadOnlyUntilALoadSucceeds()
    {
        // Fails only the first GET. The second falls back to the handler from init() and succeeds.
        m_env->env.standIn.on("GET", kRoom + "/notes").status(500).json(QJsonObject {}).times(1);
        MeetingNotes notes(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingNotesPanel panel(notes);
        notes.setOpen(true);
        // Loaded means that an attempt has ended, even a failed one. Only isEditable() tells that
        // the server's text is really there.
        QTRY_VERIFY_WITH_TIMEOUT(notes.isLoaded(), kWait);
        QVERIFY(!notes.isEditable());
        auto *editor = panel.findChild<QPlainTextEdit *>();
        QVERIFY(editor->isVisible());
        QVERIFY(editor->isReadOnly());
        QCOMPARE(panel.findChild<QLabel *>("meetingNotesStatus")->text(), QStringLiteral("No se pudieron cargar"));
        // An edit made now would replace notes the user has never seen, so it must be dropped
        // without scheduling a save.
        notes.edit(QStringLiteral("texto que pisaría las notas"));
        QVERIFY(!notes.savePending());

        // Fetching by hand is the way out of the failed state and unlocks the same editor.
        QTest::mouseClick(panel.findChild<QToolButton *>("meetingNotesFetch"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(notes.isEditable(), kWait);
        QVERIFY(!editor->isReadOnly());
        QCOMPARE(editor->toPlainText(), QStringLiteral("Objetivo: 40 cierres."));
        QCOMPARE(m_env->env.standIn.requestsTo(kRoom + "/notes").last().method, QByteArray("GET"));
    }

    // ---- recording ----

    void recordingStartsAndStops_data()
    {
        QTest::addColumn<bool>("recordingAtJoin");
        QTest::addColumn<QJsonObject>("startAnswer");
        QTest::addColumn<QJsonArray>("running"); // what the room's recordings list says
        QTest::addColumn<QString>("stopPath"); // empty: no stop request
        const QJsonObject live {{"recording", QJsonObject {{"id", "rec-live"}, {"status", "recording"}}}};
        // The finished recording comes first on purpose: taking the first entry would stop
        // rec-old, while the one to stop is rec-run, found by its status.
        const QJsonArray runningList {QJsonObject {{"id", "rec-old"}, {"status", "completed"}},
            QJsonObject {{"id", "rec-run"}, {"status", "active"}}};
        // The list is empty here, so the id can only come from the start answer.
        QTest::newRow("started here, stopped by its id")
            << false << live << QJsonArray {} << kRoom + "/recordings/rec-live/stop";
        QTest::newRow("start answer without id")
            << false << QJsonObject {{"status", "recording"}} << runningList << kRoom + "/recordings/rec-run/stop";
        QTest::newRow("already recording at join") << true << live << runningList << kRoom + "/recordings/rec-run/stop";
        // Only a finished recording is listed, so there is nothing to stop on the server, yet the
        // local state must still end as not recording.
        QTest::newRow("nothing running on the server") << true << live << QJsonArray {runningList.first()} << "";
    }
    void recordingStartsAndStops()
    {
        QFETCH(bool, recordingAtJoin);
        QFETCH(QJsonObject, startAnswer);
        QFETCH(QJsonArray, running);
        QFETCH(QString, stopPath);
        PlatformStandIn &standIn = m_env->env.standIn;
        standIn.on("POST", kRoom + "/recordings/start").json(startAnswer);
        standIn.on("GET", kRoom + "/recordings").json(QJsonObject {{"recordings", running}});
        standIn.on("POST", kRoom + "/recordings/:id/stop").json(QJsonObject {});
        MeetingNotes notes(kit::WeakContainer(*m_env->container), meetingRoom(recordingAtJoin), true);
        QSignalSpy notices(&notes, &MeetingNotes::notice);
        QCOMPARE(notes.isRecording(), recordingAtJoin);
        if (!recordingAtJoin) {
            // Started without waiting, so the second press meets a start that is still in
            // progress. That press ends at once, which is why the busy flag is still up right
            // after it.
            kit::fireAndForget(notes.toggleRecord());
            waitForAction(notes.toggleRecord()); // pressed twice: the second press is ignored
            QVERIFY(notes.recordingBusy());
            QTRY_VERIFY_WITH_TIMEOUT(!notes.recordingBusy(), kWait);
            QVERIFY(notes.isRecording());
            QCOMPARE(m_env->requestsTo(kRoom + "/recordings/start"), 1);
            // takeFirst() also removes the notice, leaving the stop notice as the next one for the
            // check below.
            QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Grabando la reunión…"));
        }
        // For rows that joined during a recording this is the first press, and it must stop
        // instead of start.
        QVERIFY(waitForAction(notes.toggleRecord()).value);
        QVERIFY(!notes.isRecording());
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("Grabación detenida."));
        // Counts stop requests for any id, so one sent to the wrong recording is noticed even when
        // the expected path was hit as well.
        int stops = 0;
        for (const StandInRequest &request : standIn.requests()) {
            stops += request.path.endsWith("/stop") ? 1 : 0;
        }
        QCOMPARE(stops, stopPath.isEmpty() ? 0 : 1);
        if (!stopPath.isEmpty()) {
            QCOMPARE(m_env->requestsTo(stopPath), 1);
        }
    }

    void recordingFailureKeepsTheState()
    {
        m_env->env.standIn.on("POST", kRoom + "/recordings/start").status(500).json(QJsonObject {});
        MeetingNotes notes(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        QSignalSpy notices(&notes, &MeetingNotes::notice);
        // The action ends normally although the server answered 500; the failure reaches the user
        // only as a notice, and a later press is possible because the busy flag is down.
        QVERIFY(waitForAction(notes.toggleRecord()).value);
        QVERIFY(!notes.isRecording());
        QVERIFY(!notes.recordingBusy());
        QCOMPARE(notices.takeFirst().first().toString(), QStringLiteral("No se pudo iniciar la grabación."));
        MeetingNotes guest(kit::WeakContainer(*m_env->container), meetingRoom(), false);
        QVERIFY(waitForAction(guest.toggleRecord()).value);
        // The one request is the host's failed attempt; the guest's press must not reach the
        // server.
        QCOMPARE(m_env->requestsTo(kRoom + "/recordings/start"), 1);
    }

    // ---- pictures ----

    void panelPictures()
    {
        // The mode is application-wide state, so it is set before the panels are built and put
        // back to light at the end.
        AppColors::setMode(AppBrightness::dark);
        m_env->env.standIn.on("GET", kRoom + "/chat")
            .json(QJsonObject {{"messages",
                QJsonArray {chatJson("Laura Méndez", "Buenos días a todos, empezamos en un minuto."),
                    chatJson("Carlos Ruiz", "Listo, ya tengo el reporte de la semana abierto.")}}});
        auto room = connectedRoom();
        MeetingChat chat(kit::WeakContainer(*m_env->container), room, meetingRoom(), joinAs("Agente Demo"));
        waitForAction(chat.start());
        room->receiveData(
            packet({{"text", "¿Alguien revisó la campaña de diciembre? Los números se ven bien."}}), "p-laura");
        waitForAction(chat.send("Sí, la revisé ayer. Subimos 12 % en cierres."));
        // Waits for the history and the copy of the sent message, so no chat request is still on
        // its way while the pictures are taken.
        QTRY_COMPARE_WITH_TIMEOUT(m_env->requestsTo(kRoom + "/chat"), 2, kWait);
        chat.setOpen(true);
        MeetingChatPanel chatPanel(chat);
        // Left unsent, so the picture shows the input with a draft in it.
        chatPanel.findChild<QPlainTextEdit *>()->setPlainText(
            QStringLiteral("Borrador largo: mañana revisamos las metas por agente y la campaña de diciembre, "
                           "con los números de cierre de cada equipo."));

        MeetingModeration moderation(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        moderation.setOpen(true);
        MeetingModerationPanel modPanel(moderation);
        QVERIFY(waitForAction(moderation.refresh()).value);

        MeetingNotes notes(kit::WeakContainer(*m_env->container), meetingRoom(), true);
        MeetingNotesPanel notesPanel(notes);
        notes.setOpen(true);
        // The text is appended only once the load is in, because the editor is read-only before
        // that and the loaded notes would not be part of the picture.
        QTRY_VERIFY_WITH_TIMEOUT(notes.isEditable(), kWait);
        notesPanel.findChild<QPlainTextEdit *>()->appendPlainText(
            "\n- Revisar campaña de diciembre\n- Metas por agente");
        // Only checks that a picture was produced at the panel's own width and a fixed height;
        // nothing here compares it with an earlier one.
        QVERIFY(!snapshot(&chatPanel, "video/meeting-chat-dark", QSize(MeetingChatPanel::panelWidth, 640)).isEmpty());
        QVERIFY(!snapshot(&modPanel, "video/meeting-moderation-dark", QSize(MeetingModerationPanel::panelWidth, 640))
                     .isEmpty());
        QVERIFY(
            !snapshot(&notesPanel, "video/meeting-notes-dark", QSize(MeetingNotesPanel::panelWidth, 640)).isEmpty());
        // The appended lines count as an unsaved edit. Saving them here leaves nothing pending
        // when the notes object is destroyed.
        QVERIFY(waitForAction(notes.flush()).value);
        AppColors::setMode(AppBrightness::light);
    }

private:
    // Exists only between init() and cleanup(). Controllers get weak access to its container, so
    // they don't keep it alive.
    std::unique_ptr<ProviderTestEnv> m_env;
    // Shared with the route handlers: tests set the status or read the text here, and the server
    // side sees the same object.
    std::shared_ptr<NotesStore> m_notes;
};

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so its generated meta-object code has to be included below.
QTEST_MAIN(TestMeetingPanels)
#include "tst_meeting_panels.moc"
