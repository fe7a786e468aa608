/*
 * Drives the agent's status pane with simulated mouse clicks against a scripted server (standIn)
 * and checks the requests that go out, the status left in agentStatusProvider and what the widgets
 * show. Most tests seed the server's status, mount the pane through open() and wait with
 * waitAdopted() until the provider holds that status. Only then do they script refusals, forget
 * the requests made while loading, and click. That order matters: a status read that arrived late
 * could otherwise pass for the result of the click. The fixture and the pane pointer are members,
 * renewed around each test and data row.
 */
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "contactcenter_fixture.h"
#include "data/providers/agent_providers.h"
#include "features/contactcenter/agent_status_center.h"
#include "support/widget_snapshot.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace tervanis;
using tervanis::test::ContactCenterFixture;

namespace {

// The server and the pane use different codes for one status: "paused" becomes "on_break", while
// "busy" and the rest go through unchanged. It is used only to seed the server;
// identityAndServerStatusOnOpen() checks the opposite direction.
QString serverFormOf(const QString &status)
{
    return status == u"paused" ? QStringLiteral("on_break") : status;
}

} // namespace

// Qt Test calls init() and cleanup() around every data row as well as every plain test, so a row
// can script the server as it likes without undoing it, and must not count on a pane left by an
// earlier row.
class TestAgentStatusCenter : public QObject
{
    Q_OBJECT

    ContactCenterFixture m_fx;
    // Not owned here: the pane goes with the fixture's window, so the pointer has to be cleared
    // whenever that window is destroyed.
    AgentStatusCenter *m_view = nullptr;

    // Opens the pane with the platform holding the given status, and waits until the pane has taken it.
    AgentStatusCenter *open(const QString &status, std::optional<Session> session = ContactCenterFixture::agent())
    {
        // Set before the pane is mounted, because the pane takes its first status from the server
        // as it opens.
        m_fx.serverStatus = serverFormOf(status);
        auto &container = m_fx.makeContainer(std::move(session));
        // A value that none of the tests waits for. Without it, a provider that already held the
        // wanted status would let waitAdopted() succeed before the server's answer had come.
        container.set(agentStatusProvider, QStringLiteral("unknown-before-open"));
        m_view = m_fx.mount<AgentStatusCenter>();
        // The pane is returned as soon as it is mounted, with its first answers possibly still on
        // the way; callers follow with waitAdopted().
        return m_view;
    }
    // Keeps the event loop turning while it polls, for up to 15 seconds. It returns the result
    // instead of verifying it, since a QVERIFY in a helper would leave only the helper and the
    // test would run on.
    bool waitAdopted(const QString &status)
    {
        return QTest::qWaitFor([&] { return m_fx.container->read(agentStatusProvider) == status; }, 15000);
    }
    // Finds a status card by object name, "dnd" giving "statusOption-dnd". The result is null for
    // a code that has no card, and callers use it unchecked.
    QAbstractButton *option(const QString &code) const
    {
        return m_view->findChild<QAbstractButton *>(QStringLiteral("statusOption-") + code);
    }
    // Takes the card of q-ventas as the sign that the queue list has arrived. It looks for the
    // widget's existence, not for its visibility.
    bool waitQueuesShown()
    {
        return QTest::qWaitFor([&] { return m_view->findChild<QWidget *>(QStringLiteral("queueToggle-q-ventas")); },
            15000);
    }
    // Makes one agent route answer 500. The text is split at blanks: "PUT /status" gives the
    // method "PUT" and the path agentMe + "/status". A third word, as in the expected writes,
    // would be ignored.
    void failRoute(const QString &write)
    {
        const QString method = write.section(QLatin1Char(' '), 0, 0);
        const QString path = test::agentMe + write.section(QLatin1Char(' '), 1, 1);
        m_fx.standIn->on(method.toLatin1(), path).status(500).json(QJsonObject {{"message", "boom"}});
    }

private slots:
    void initTestCase()
    {
        registerAppFonts();
        AppTheme::apply(AppBrightness::light);
    }
    // When this check fails Qt Test does not run the test function, so the tests can use the
    // fixture without checking it again.
    void init() { QVERIFY(m_fx.start()); }
    void cleanup()
    {
        m_view = nullptr;
        m_fx.stop();
        // pictures() may leave the dark theme applied, and the theme is not part of the fixture,
        // so it is put back here.
        AppTheme::apply(AppBrightness::light);
    }

    // failing names routes by method and path alone, while writes also gives the status or reason
    // code sent, in the order the requests must arrive. shown is the status the pane must end
    // with, and an empty message means that none may appear.
    void statusTransitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const QString changeFailed = QStringLiteral("No se pudo cambiar el estado");
        const QStringList statusFails {QStringLiteral("PUT /status")};
        QTest::newRow("available to busy, accepted")
            << "available" << "busy" << QStringList() << QStringList {"PUT /status busy"} << "busy" << "";
        QTest::newRow("available to busy, refused: the platform's status stays")
            << "available" << "busy" << statusFails << QStringList {"PUT /status busy"} << "available" << changeFailed;
        QTest::newRow("busy to available, accepted")
            << "busy" << "available" << QStringList() << QStringList {"PUT /status available"} << "available" << "";
        QTest::newRow("busy to available, refused: never shown as available")
            << "busy" << "available" << statusFails << QStringList {"PUT /status available"} << "busy" << changeFailed;
        QTest::newRow("available to dnd, refused")
            << "available" << "dnd" << statusFails << QStringList {"PUT /status dnd"} << "available" << changeFailed;
        QTest::newRow("dnd to wrap-up, accepted")
            << "dnd" << "wrap_up" << QStringList() << QStringList {"PUT /status wrap_up"} << "wrap_up" << "";
        QTest::newRow("wrap-up to dnd, accepted")
            << "wrap_up" << "dnd" << QStringList() << QStringList {"PUT /status dnd"} << "dnd" << "";
        // Leaving a pause for another status takes three requests. The server starts at
        // "on_break"; the click on busy must send the unpause, then available, then busy, and
        // leave "busy" in the provider.
        QTest::newRow("paused to busy: unpause, available, busy")
            << "paused" << "busy" << QStringList()
            << QStringList {"POST /unpause", "PUT /status available", "PUT /status busy"} << "busy" << "";
        // A refused unpause neither stops the sequence nor raises a message: the status writes
        // that follow decide the outcome.
        QTest::newRow("paused to busy with the unpause refused still goes on")
            << "paused" << "busy" << QStringList {"POST /unpause"}
            << QStringList {"POST /unpause", "PUT /status available", "PUT /status busy"} << "busy" << "";
        // Both status writes are answered with 500 here, yet the second is still expected after
        // the first has failed.
        QTest::newRow("paused to busy, refused: still paused")
            << "paused" << "busy" << statusFails
            << QStringList {"POST /unpause", "PUT /status available", "PUT /status busy"} << "paused" << changeFailed;
        QTest::newRow("paused to available, accepted")
            << "paused" << "available" << QStringList()
            << QStringList {"POST /unpause", "PUT /status available"} << "available" << "";
        // The message comes from the status write, because a refused unpause alone stays silent,
        // as the row "still goes on" shows.
        QTest::newRow("paused to available, all refused: never shown as available")
            << "paused" << "available" << QStringList {"POST /unpause", "PUT /status"}
            << QStringList {"POST /unpause", "PUT /status available"} << "paused" << changeFailed;
        // Clicking the paused card without choosing a reason sends the first one in the list,
        // "lunch".
        QTest::newRow("available to paused, accepted with the first reason")
            << "available" << "paused" << QStringList() << QStringList {"POST /pause lunch"} << "paused" << "";
        QTest::newRow("available to paused, refused")
            << "available" << "paused" << QStringList {"POST /pause"} << QStringList {"POST /pause lunch"}
            << "available" << "No se pudo entrar en pausa";
        QTest::newRow("the selected status sends nothing")
            << "busy" << "busy" << QStringList() << QStringList() << "busy" << "";
    }
    void statusTransitions()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, writes);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        open(from);
        QVERIFY(waitAdopted(from));
        // The reasons must have arrived before the click: without them a pause is sent with
        // "break", as pauseWithoutReasonsUsesBreak() shows, and the rows that expect "lunch" would
        // fail.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("reasonChip-lunch")), 15000);
        // The card of the current status is taken as the sign that the pane accepts clicks. A
        // click on a disabled card would be lost, and the test would fail much later, on a
        // timeout.
        QTRY_VERIFY(option(from)->isEnabled());
        // Refusals are scripted only now, so that the pane has opened normally and the click is
        // the first thing to meet them.
        for (const QString &write : failing) {
            failRoute(write);
        }
        // Drops what was recorded while the pane loaded, so that the reading back checked below
        // can only have started after this point.
        m_fx.standIn->clearRequests();
        QTest::mouseClick(option(target), Qt::LeftButton);
        if (writes.isEmpty()) {
            // Nothing to wait for: one more turn of the loop lets a wrongly started request show up.
            QCoreApplication::processEvents();
            QTest::qWait(0);
            QCOMPARE(m_fx.agentWrites(), writes);
            QCOMPARE(m_fx.container->read(agentStatusProvider), shown);
            return;
        }
        // The whole list is compared, so a missing step or a different order keeps it from
        // matching until the time runs out.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.agentWrites(), writes, 15000);
        // In the refused rows shown equals from, so the provider could already hold the expected
        // value before the refusal is handled. Waiting for the message first makes the next check
        // mean something.
        if (!message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), message, 15000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.container->read(agentStatusProvider), shown, 15000);
        // Only a refused status change is checked for the reading back; the refused pause has a
        // message of its own and skips that step.
        if (message.isEmpty()) {
            QVERIFY(m_fx.messages().isEmpty());
        } else if (message == u"No se pudo cambiar el estado") {
            // The status shown after a refusal is the platform's own, read back.
            QTRY_VERIFY(!m_fx.standIn->requestsTo(test::agentMe).isEmpty());
        }
        // The card is waited for because the widgets may follow the provider a little later. Once
        // it is marked, the identity line is expected to be right without further waiting.
        QTRY_VERIFY(option(shown)->property("selected").toBool());
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("identityStatus"))->text(),
            AgentStatusCenter::statusWord(shown));
    }

    // server is the code the platform answers with, local the code the provider must then hold,
    // and word the text on the identity line. The rows cover a code that is translated, one kept
    // with a word of its own, and one the pane has no card for.
    void identityAndServerStatusOnOpen_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("word");
        QTest::newRow("on_break is shown as paused") << "on_break" << "paused" << "En pausa";
        QTest::newRow("busy reads as on a call") << "busy" << "busy" << "En llamada";
        QTest::newRow("an unknown code is shown as it is") << "training_x" << "training_x" << "training_x";
    }
    void identityAndServerStatusOnOpen()
    {
        QFETCH(QString, server);
        QFETCH(QString, local);
        QFETCH(QString, word);
        // The server's own code is the input here, so it is set directly and not through open(),
        // which takes the pane's form of a status.
        m_fx.serverStatus = server;
        m_fx.makeContainer();
        m_view = m_fx.mount<AgentStatusCenter>();
        QVERIFY(waitAdopted(local));
        QTRY_COMPARE(m_view->findChild<QLabel *>(QStringLiteral("identityStatus"))->text(), word);
        QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("identityName"))->text(),
            QStringLiteral("Ana María López · Ext. +525511112222"));
        // Collects every marked card instead of asking only the expected one, so a second card
        // left marked would be noticed too. For "on_break" the list must be exactly
        // statusOption-paused; for "training_x" it must be empty.
        QStringList selected;
        for (auto *button : m_view->findChildren<QAbstractButton *>()) {
            if (button->objectName().startsWith(QLatin1String("statusOption-")) && button->property("selected").toBool()) {
                selected << button->objectName();
            }
        }
        QCOMPARE(selected, local == u"training_x" ? QStringList() : QStringList {QStringLiteral("statusOption-") + local});
    }

    void withoutPresencePermissionOnlyQueuesAct()
    {
        // The session is given callback:view alone, which leaves out the right to change one's
        // status but not the queue buttons.
        open(QStringLiteral("available"), ContactCenterFixture::agent({QStringLiteral("callback:view")}));
        QVERIFY(waitAdopted(QStringLiteral("available")));
        QVERIFY(waitQueuesShown());
        // The pause reasons come with an answer of their own.
        QAbstractButton *chip = nullptr;
        // The assignment is part of the condition, so the lookup repeats until it finds the chip
        // and chip keeps the last result.
        QTRY_VERIFY_WITH_TIMEOUT((chip = m_view->findChild<QAbstractButton *>(QStringLiteral("reasonChip-lunch"))), 15000);
        QVERIFY(!option(QStringLiteral("busy"))->isEnabled());
        m_fx.standIn->clearRequests();
        // The first two clicks must have no effect. The third does send a request, and waiting for
        // it gives a wrongly accepted earlier click time to show up in the same list.
        QTest::mouseClick(option(QStringLiteral("busy")), Qt::LeftButton);
        QTest::mouseClick(chip, Qt::LeftButton);
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("joinAllQueues")), Qt::LeftButton);
        // Only the queue log-in goes out.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.agentWrites(), QStringList {"POST /queue-login"}, 15000);
        QTRY_COMPARE(m_fx.message(), QStringLiteral("Conectado a las colas"));
        // The cards and the reasons are shown disabled, and say why.
        const QString why = QStringLiteral("No tienes permiso para cambiar tu estado.");
        auto *note = m_view->findChild<QLabel *>(QStringLiteral("noPresenceRight"));
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), why);
        for (const QString &code : {"available", "busy", "wrap_up", "dnd", "paused"}) {
            QVERIFY(!option(code)->isEnabled());
            QCOMPARE(option(code)->toolTip(), why);
        }
        // Looked up again because the earlier pointer would dangle if the chips had been rebuilt
        // since the log-in.
        chip = m_view->findChild<QAbstractButton *>(QStringLiteral("reasonChip-lunch"));
        QVERIFY(!chip->isEnabled());
        QCOMPARE(chip->toolTip(), why);
    }

    // The platform's answer is the agent's status whatever became of the pane: the title bar and the tray follow it.
    void answerAppliedAfterThePaneClosed_data()
    {
        // press is the object name of the control to click, write the method and path whose answer
        // is held back, and shown the status the provider must reach after the pane is gone.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("shown");
        QTest::newRow("status") << "available"
                                << "statusOption-dnd"
                                << "PUT /status"
                                << "dnd";
        QTest::newRow("pause") << "available"
                               << "reasonChip-lunch"
                               << "POST /pause"
                               << "paused";
        // Both queue rows start from busy because a log-in ends in available; starting there, they
        // would pass even if the answer had never been applied.
        QTest::newRow("join all queues") << "busy"
                                         << "joinAllQueues"
                                         << "POST /queue-login"
                                         << "available";
        QTest::newRow("one queue") << "busy"
                                   << "queueToggle-q-soporte"
                                   << "POST /queue-login"
                                   << "available";
    }
    void answerAppliedAfterThePaneClosed()
    {
        QFETCH(QString, from);
        QFETCH(QString, press);
        QFETCH(QString, write);
        QFETCH(QString, shown);
        open(from);
        QVERIFY(waitAdopted(from));
        QVERIFY(waitQueuesShown());
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("reasonChip-lunch")), 15000);
        const QString path = test::agentMe + write.section(QLatin1Char(' '), 1, 1);
        // The delay of 300 ms leaves room to destroy the window after the request has arrived and
        // before its answer goes out.
        m_fx.standIn->on(write.section(QLatin1Char(' '), 0, 0).toLatin1(), path)
            .delay(std::chrono::milliseconds(300))
            .json(QJsonObject {{"ok", true}});
        QWidget *control = m_view->findChild<QWidget *>(press);
        QVERIFY(control);
        // For the single queue the name belongs to a frame, and the click has to land on the
        // switch inside it. The other rows name a button, for which the cast gives null and the
        // control stays as found.
        if (auto *card = qobject_cast<QFrame *>(control)) {
            control = card->findChild<QAbstractButton *>(QStringLiteral("queueSwitch"));
        }
        // Nothing was cleared after opening, so a new arrival is recognised by the count going up.
        // Closing the window before that could mean that the request never left.
        const qsizetype before = m_fx.standIn->requestsTo(path).size();
        QTest::mouseClick(control, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.standIn->requestsTo(path).size() > before, 15000);
        // The pane closes (another section) before the answer comes.
        m_fx.window.reset();
        m_view = nullptr;
        // The container outlives the window, so the status can still be read when there is no pane
        // left to ask.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.container->read(agentStatusProvider), shown, 15000);
    }

    void pauseWithoutReasonsUsesBreak()
    {
        // Scripted before open(), since the pane asks for the reasons while it opens.
        m_fx.standIn->on("GET", "/api/v1/pbx/pause-reasons").status(500).json(QJsonObject {});
        open(QStringLiteral("available"));
        QVERIFY(waitAdopted(QStringLiteral("available")));
        // The visible retry control shows that the failed load has been dealt with, so the click
        // below meets a pane that knows it has no reasons.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QWidget *>(QStringLiteral("reasonsRetry"))->isVisible(), 15000);
        QVERIFY(m_fx.visibleTexts(m_view).contains(QStringLiteral("No se pudieron cargar las razones de pausa.")));
        QTest::mouseClick(option(QStringLiteral("paused")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.agentWrites(), QStringList {"POST /pause break"}, 15000);
        QTRY_COMPARE(m_fx.container->read(agentStatusProvider), QStringLiteral("paused"));
    }

    void joinAndLeaveAllQueues()
    {
        // Starting from paused makes the later "available" a real change brought about by the
        // log-in.
        open(QStringLiteral("paused"));
        QVERIFY(waitAdopted(QStringLiteral("paused")));
        QVERIFY(waitQueuesShown());
        QTRY_COMPARE(m_view->findChild<QLabel *>(QStringLiteral("connectedCount"))->text(), QStringLiteral("1 conectada"));
        m_fx.standIn->clearRequests();
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("joinAllQueues")), Qt::LeftButton);
        // The message marks the end of the action, so the requests and the provider can be read
        // after it without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("Conectado a las colas"), 15000);
        const auto login = m_fx.standIn->requestsTo(test::agentMe + "/queue-login");
        QCOMPARE(login.size(), 1);
        // All three ids go out in one request, including q-ventas, which is already connected.
        QCOMPARE(login.first().json().toObject().value("queue_ids").toArray(),
            (QJsonArray {"q-ventas", "q-soporte", "q-cobranza"}));
        // A log-in makes the agent available here, without a status request.
        QCOMPARE(m_fx.container->read(agentStatusProvider), QStringLiteral("available"));
        QVERIFY(m_fx.standIn->requestsTo(test::agentMe + "/status").isEmpty());
        // Both lists load again.
        QTRY_VERIFY(!m_fx.standIn->requestsTo(test::agentMe + "/queue-stats").isEmpty());

        m_fx.standIn->clearRequests();
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("leaveAllQueues")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("Desconectado de las colas"), 15000);
        const auto logout = m_fx.standIn->requestsTo(test::agentMe + "/queue-logout");
        QCOMPARE(logout.size(), 1);
        // Leaving all queues names none of them: the body is an empty object, whereas the log-in
        // lists the ids.
        QCOMPARE(logout.first().json().toObject(), QJsonObject {});
        // The log-out leaves the status alone, so it is still the one set by the log-in.
        QCOMPARE(m_fx.container->read(agentStatusProvider), QStringLiteral("available"));

        failRoute(QStringLiteral("POST /queue-logout"));
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("leaveAllQueues")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("No se pudo actualizar la sesión de cola"), 15000);
    }

    void joinAllWithoutQueuesSendsNothing()
    {
        m_fx.standIn->on("GET", test::agentMe + "/queue-stats")
            .json(QJsonObject {{"data", QJsonArray {ContactCenterFixture::queueJson("", "", 0, 0, 0, 1, 0)}}});
        open(QStringLiteral("available"));
        QVERIFY(waitAdopted(QStringLiteral("available")));
        // One queue is still listed, and its name label shows that the answer has been drawn
        // before the button is pressed.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->findChild<QLabel *>(QStringLiteral("queueName")), 15000);
        m_fx.standIn->clearRequests();
        QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("joinAllQueues")), Qt::LeftButton);
        // Once the message is there the click has been handled, so the empty list of writes that
        // follows is a result and not just an early look.
        QTRY_COMPARE(m_fx.message(), QStringLiteral("No tienes colas asignadas para conectarte"));
        QVERIFY(m_fx.agentWrites().isEmpty());
    }

    void queueSwitches()
    {
        open(QStringLiteral("busy"));
        QVERIFY(waitAdopted(QStringLiteral("busy")));
        QVERIFY(waitQueuesShown());
        // Looks the switch up afresh each time, because a reload of the list may replace the
        // cards. It gives null while the card does not exist, so waits test the pointer before
        // using it.
        auto switchOf = [&](const QString &id) {
            QWidget *card = m_view->findChild<QWidget *>(QStringLiteral("queueToggle-") + id);
            return card ? card->findChild<QAbstractButton *>(QStringLiteral("queueSwitch")) : nullptr;
        };
        QTRY_VERIFY(switchOf("q-ventas") && switchOf("q-ventas")->isChecked());
        QVERIFY(!switchOf("q-soporte")->isChecked());
        // Only the connected queue has the word in front of its agent count; q-soporte shows the
        // bare "4/4 agentes".
        QTRY_VERIFY(m_fx.visibleTexts(m_view).contains(QStringLiteral("Conectado · 2/5 agentes")));
        QVERIFY(m_fx.visibleTexts(m_view).contains(QStringLiteral("4/4 agentes")));

        m_fx.standIn->clearRequests();
        QTest::mouseClick(switchOf("q-soporte"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.agentWrites(), QStringList {"POST /queue-login"}, 15000);
        // A single switch sends the same request as joining all, with just its own id in the
        // array.
        QCOMPARE(m_fx.standIn->requestsTo(test::agentMe + "/queue-login").first().json().toObject().value("queue_ids"),
            QJsonValue(QJsonArray {"q-soporte"}));
        QTRY_COMPARE(m_fx.container->read(agentStatusProvider), QStringLiteral("available"));
        QTRY_VERIFY(!m_fx.standIn->requestsTo(test::agentMe + "/queue-stats").isEmpty());

        // A refused log-out puts the switch back.
        failRoute(QStringLiteral("POST /queue-logout"));
        QTRY_VERIFY(switchOf("q-ventas"));
        // This switch is on, so the click asks for a log-out, which the route scripted above
        // refuses.
        QTest::mouseClick(switchOf("q-ventas"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.message(), QStringLiteral("No se pudo cambiar la conexión a la cola"), 15000);
        QTRY_VERIFY(switchOf("q-ventas") && switchOf("q-ventas")->isChecked());
    }

    // The expected numbers are laid out as alpha, red, green, blue, as QColor::rgba() returns
    // them. "#F2A93B" gets FF in front and becomes 0xFFF2A93B, while in "#80112233" the leading 80
    // is already the alpha. Text without a usable number falls back to 0xFF8A93A1.
    void colourFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("argb");
        QTest::newRow("hash and six digits are opaque") << "#F2A93B" << 0xFFF2A93Bu;
        QTest::newRow("six digits alone are opaque") << "10a76d" << 0xFF10A76Du;
        QTest::newRow("eight digits keep their alpha") << "#80112233" << 0x80112233u;
        QTest::newRow("not a number is the neutral grey") << "verde" << 0xFF8A93A1u;
        QTest::newRow("empty is the neutral grey") << "#" << 0xFF8A93A1u;
    }
    void colourFromHex()
    {
        QFETCH(QString, text);
        QFETCH(quint32, argb);
        QCOMPARE(AgentStatusCenter::colorFromHex(text).rgba(), argb);
    }

    // Only a count of one takes the Spanish singular; zero takes the plural like two.
    void connectedCountWording_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one in Spanish") << "es" << 1 << "1 conectada";
        QTest::newRow("none in Spanish") << "es" << 0 << "0 conectadas";
        QTest::newRow("two in Spanish") << "es" << 2 << "2 conectadas";
        QTest::newRow("one in English") << "en" << 1 << "1 connected";
    }
    void connectedCountWording()
    {
        QFETCH(QString, locale);
        QFETCH(int, count);
        QFETCH(QString, text);
        AppLocalizations::setLocale(QLocale(locale));
        QCOMPARE(AppLocalizations::current().ccConnectedCount(count), text);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        // Applied before the pane is opened, so that its widgets are built under the theme being
        // pictured.
        AppTheme::apply(dark ? AppBrightness::dark : AppBrightness::light);
        open(QStringLiteral("paused"));
        QVERIFY(waitAdopted(QStringLiteral("paused")));
        // Status, queues and reasons are waited for separately, so that the picture is not taken
        // of a half-filled pane.
        QVERIFY(waitQueuesShown());
        QTRY_VERIFY(m_view->findChild<QWidget *>(QStringLiteral("reasonChip-lunch")));
        // The test asks only that snapshot() return something; it makes no comparison with a
        // reference picture here.
        QVERIFY(!test::snapshot(m_fx.window.get(), dark ? "contactcenter/agent-status-dark" : "contactcenter/agent-status-light")
                     .isEmpty());
    }
};

// Supplies main() with an application object. The .moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestAgentStatusCenter)
#include "tst_agent_status_center.moc"
