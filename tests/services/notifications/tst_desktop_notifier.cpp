/*
 * Exercises the desktop toasts and the notification sound against a fake toast backend and a
 * window that starts hidden. A test raises a toast through the shared notifier, takes its id from
 * the fake, then plays the user by invoking an action key, and checks the call log or the window's
 * visibility. The notifier is a single instance that outlives each test, so it is initialised with
 * new fakes before a test and reset after it. The sound tests need none of that and build their
 * own sound object.
 */
#include "kit/desktop/fake_notifications.h"
#include "kit/sound/sound_player.h"
#include "services/notifications/desktop_notifier.h"
#include "services/notifications/notification_sound.h"
#include "support/standin_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace tervanis;
using tervanis::testsupport::waitForTask;

namespace {

// Gives a task without a result a bool to return, so that waitForTask has a value to hand back.
// The task is taken by value because the coroutine frame then owns it for the whole co_await; a
// reference could dangle once the caller's temporary is gone.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// waitForTask for a task without a result.
tervanis::testsupport::TaskOutcome<bool> waitDone(QCoro::Task<> task)
{
    return tervanis::testsupport::waitForTask(finished(std::move(task)));
}

} // namespace

namespace {

// Records which call button was acted on, and for which line, in order. The callbacks capture this
// object's address, so it must stay in place for as long as the notifier may run them.
struct Calls
{
    QStringList log;
    std::function<void()> accept(const QString &line)
    {
        return [this, line] { log << QStringLiteral("accept ") + line; };
    }
    std::function<void()> reject(const QString &line)
    {
        return [this, line] { log << QStringLiteral("reject ") + line; };
    }
};

} // namespace

// The fixture owns the window and the fake backend; the notifier receives only raw pointers to
// them, which is why it has to be reset before they are replaced or destroyed.
class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<kit::FakeNotifications> m_toasts;
    Calls m_calls;

    DesktopNotifier &notifier() { return DesktopNotifier::instance(); }

    // Rings a line and returns the id of its toast, or 0 if none was raised. The history size
    // decides this, because an older toast may still be on screen: with line-1 showing and line-2
    // suppressed, the history stays at 1 and the result is 0 instead of line-1's id. Otherwise the
    // highest visible id is taken as the newest.
    uint raiseCall(const QString &line, const QString &caller = QStringLiteral("Ana · 600100200"))
    {
        const auto before = m_toasts->history().size();
        waitDone(notifier().incomingCall(line, caller, m_calls.accept(line), m_calls.reject(line)));
        if (m_toasts->history().size() == before) {
            return 0;
        }
        return m_toasts->visible().isEmpty() ? 0 : m_toasts->visible().lastKey();
    }

private slots:
    // Qt Test runs this before every test function and every data row, so each starts with a
    // hidden window, an empty toast history and an empty log. The window and the fake must exist
    // before the notifier is given their pointers.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_toasts = std::make_unique<kit::FakeNotifications>();
        m_calls = {};
        waitDone(notifier().init(m_window.get(), m_toasts.get()));
    }
    void cleanup() { notifier().reset(); }

    void callToastOffersBothButtonsAndKeepsTheCallerText()
    {
        // Markup characters, both kinds of quotes and a non-ASCII dot, so escaping or stripping
        // anywhere on the way to the backend would show up in the body comparison.
        const QString caller = QStringLiteral("<b>\"Tom & Jerry\"</b> · 'x'");
        QVERIFY(raiseCall(QStringLiteral("line-1"), caller) != 0);
        const auto toast = m_toasts->history().last();
        QCOMPARE(toast.title, QStringLiteral("Llamada entrante"));
        QCOMPARE(toast.body, caller); // plain text: the backend escapes it for markup servers
        QStringList labels;
        for (const auto &action : toast.actions) {
            // Joins key and label into one string, such as call:accept=Aceptar, so one lookup
            // checks that the right label sits on the right key, whatever the button order.
            labels << action.key + QLatin1Char('=') + action.label;
        }
        QVERIFY(labels.contains(QStringLiteral("call:accept=Aceptar")));
        QVERIFY(labels.contains(QStringLiteral("call:reject=Rechazar")));
        QCOMPARE(toast.urgency, kit::NotificationUrgency::critical);
    }

    void toastLogoLivesInAPrivateFolder()
    {
        const auto path = notifier().ensureLogo();
        QVERIFY(!path.isEmpty());
        QVERIFY(!path.startsWith(QStringLiteral("/tmp/tervanis_toast_logo")));
        const QFileInfo folder(QFileInfo(path).absolutePath());
        // Masks the folder's permissions down to group read, others' read and others' write; if
        // one of those bits is set, the result is not empty and the comparison fails.
        QCOMPARE(
            folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        QVERIFY(QFileInfo(path).size() > 0);
        // Preparing the logo must not raise a toast by itself. The call raised next has to carry
        // the very same path.
        QCOMPARE(m_toasts->history().isEmpty(), true);
        QVERIFY(raiseCall(QStringLiteral("line-1")) != 0);
        QCOMPARE(m_toasts->history().last().imagePath, path);
    }

    void acceptBringsTheWindowUpBeforeAnswering()
    {
        // Visibility is sampled inside the accept callback, since checking after invoke returns
        // could not tell which came first. The flag is read straight after invoke, so the callback
        // has to run within that call.
        bool shownWhenAnswered = false;
        waitDone(notifier().incomingCall(
            QStringLiteral("line-1"), QStringLiteral("Ana"),
            [this, &shownWhenAnswered] { shownWhenAnswered = m_window->isVisible(); }, [] {}));
        const auto id = m_toasts->visible().lastKey();
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_toasts->invoke(id, QStringLiteral("call:accept")));
        QVERIFY(shownWhenAnswered);
    }

    void rejectLeavesTheWindowWhereItIs()
    {
        const auto id = raiseCall(QStringLiteral("line-1"));
        QVERIFY(m_toasts->invoke(id, QStringLiteral("call:reject")));
        QCOMPARE(m_calls.log, QStringList {QStringLiteral("reject line-1")});
        QVERIFY(!m_window->isVisible());
    }

    void bodyClickOnlyBringsTheWindowUp()
    {
        const auto id = raiseCall(QStringLiteral("line-1"));
        // The key default stands for a click on the toast body instead of a button. It must
        // neither accept nor reject, so the log stays empty.
        QVERIFY(m_toasts->invoke(id, QStringLiteral("default")));
        QVERIFY(m_window->isVisible());
        QVERIFY(m_calls.log.isEmpty());
    }

    // Three ways in which a toast's buttons go out of date while a click on them may still arrive.
    void staleToastDoesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("line stopped ringing") << "stopped";
        QTest::newRow("newer call on another line") << "newer";
        QTest::newRow("already answered from the toast") << "answered";
    }
    void staleToastDoesNothing()
    {
        QFETCH(QString, how);
        const auto first = raiseCall(QStringLiteral("line-1"));
        QVERIFY(first != 0);
        if (how == QLatin1String("stopped")) {
            waitDone(notifier().callStoppedRinging(QStringLiteral("line-1")));
            QVERIFY(m_toasts->closedIds().contains(first)); // withdrawn from the screen
            m_toasts->visible(); // a server may still deliver a click it already had queued
            // Emitting the signal directly imitates the late click, as the toast has already been
            // closed. Both keys are tried, and neither may reach the callbacks of the line that
            // stopped.
            emit m_toasts->actionInvoked(first, QStringLiteral("call:reject"));
            emit m_toasts->actionInvoked(first, QStringLiteral("call:accept"));
            QVERIFY(m_calls.log.isEmpty());
            return;
        }
        if (how == QLatin1String("newer")) {
            const auto second = raiseCall(QStringLiteral("line-2"));
            QVERIFY(second != 0 && second != first);
            // The old id arrives while line-2 is pending. Matching on the action key alone would
            // reject line-2 here, so the id has to be compared as well.
            emit m_toasts->actionInvoked(first, QStringLiteral("call:reject"));
            QVERIFY(m_calls.log.isEmpty()); // never the other call
            QVERIFY(m_toasts->invoke(second, QStringLiteral("call:reject")));
            QCOMPARE(m_calls.log, QStringList {QStringLiteral("reject line-2")});
            return;
        }
        QVERIFY(m_toasts->invoke(first, QStringLiteral("call:accept")));
        // The accept has used up the call, so a reject with the same id must add nothing and the
        // log keeps its single entry.
        emit m_toasts->actionInvoked(first, QStringLiteral("call:reject"));
        QCOMPARE(m_calls.log, QStringList {QStringLiteral("accept line-1")});
    }

    void stopRingingOfAnotherLineKeepsTheToast()
    {
        const auto id = raiseCall(QStringLiteral("line-1"));
        // A line that never rang stops ringing; the notifier must compare line names before it
        // withdraws anything.
        waitDone(notifier().callStoppedRinging(QStringLiteral("line-9")));
        QVERIFY(m_toasts->invoke(id, QStringLiteral("call:accept")));
        QCOMPARE(m_calls.log, QStringList {QStringLiteral("accept line-1")});
    }

    void focusedWindowGetsNoToastAndKeepsThePendingCall()
    {
        const auto id = raiseCall(QStringLiteral("line-1"));
        m_window->show();
        m_window->activateWindow();
        // Activation is asynchronous, so wait for it; the toasts are held back only once the
        // window really has the focus.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(raiseCall(QStringLiteral("line-2")), 0u);
        waitDone(notifier().messageArrived(QStringLiteral("SMS · Ana"), QStringLiteral("hola")));
        // Still only line-1's toast: neither the second call nor the message added one.
        QCOMPARE(m_toasts->history().size(), 1);
        // The suppressed line-2 must not have replaced line-1's callbacks, so accepting the old
        // toast still answers line-1.
        QVERIFY(m_toasts->invoke(id, QStringLiteral("call:accept")));
        QCOMPARE(m_calls.log, QStringList {QStringLiteral("accept line-1")});
    }

    void messageAndTrayToasts()
    {
        waitDone(notifier().messageArrived(QStringLiteral("SMS · Ana"), QStringLiteral("hola & <adiós>")));
        waitDone(notifier().showInfo());
        QCOMPARE(m_toasts->history().size(), 2);
        QCOMPARE(m_toasts->history()[0].body, QStringLiteral("hola & <adiós>"));
        QCOMPARE(m_toasts->history()[1].title, QStringLiteral("Tervanis sigue activo"));
        QVERIFY(
            m_toasts->history()[1].body.contains(QStringLiteral("clic derecho en el icono de la bandeja → Salir.")));
        // Only call toasts may offer the accept and reject keys; here there is no call for them to
        // act on.
        for (const auto &toast : m_toasts->history()) {
            for (const auto &action : toast.actions) {
                QVERIFY(!action.key.startsWith(QStringLiteral("call:")));
            }
        }
        // The lowest visible id belongs to the message toast, which was raised first.
        QVERIFY(m_toasts->invoke(m_toasts->visible().firstKey(), QStringLiteral("default")));
        QVERIFY(m_window->isVisible());
    }

    // With the backend unavailable, each entry point must still finish and no call callback may
    // run. Stopping line-1 also covers withdrawing a call that never got a toast.
    void noNotificationServerFailsNothing()
    {
        m_toasts->setAvailable(false);
        QCOMPARE(raiseCall(QStringLiteral("line-1")), 0u);
        waitDone(notifier().messageArrived(QStringLiteral("a"), QStringLiteral("b")));
        waitDone(notifier().showInfo());
        waitDone(notifier().callStoppedRinging(QStringLiteral("line-1")));
        QVERIFY(m_calls.log.isEmpty());
    }

    void pingsRestartAndCutAfterTheLastOne()
    {
        NotificationSound sound;
        QSignalSpy stopped(&sound, &NotificationSound::stopped);
        sound.ping();
        QVERIFY(sound.isStopPending());
        QCOMPARE(sound.player()->source(), QUrl(QStringLiteral("qrc:/assets/sounds/notification.mp3")));
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY(!sound.player()->source().isEmpty());
        // Taken before the second ping, so the time measured from here is never shorter than the
        // real time since that ping.
        const auto secondPing = clock.elapsed();
        sound.ping(); // a second ping while the first plays
        QVERIFY(qFuzzyCompare(sound.player()->volume(), float(NotificationSound::volume)));
        QVERIFY(stopped.wait(15000));
        QCOMPARE(stopped.size(), 1); // the first ping's cut was cancelled
        // A cut left over from the first ping would fire too early and fail this. The 15 seconds
        // above are only an upper limit for the wait.
        QVERIFY(clock.elapsed() - secondPing >= NotificationSound::cutAfterMs);
        QCOMPARE(sound.pings(), 2);
        sound.dispose();
        sound.ping(); // after disposal: nothing, no crash
        QVERIFY(!sound.isStopPending());
    }

    // Both rows expect the stopped signal and a counted ping although nothing can be heard, so
    // code waiting for the end of a sound is not left hanging. They differ in whether a player is
    // created at all.
    void missingSoundAssetIsSilent_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("player"); // whether the media player was started
        QTest::newRow("missing asset") << QStringLiteral("qrc:/assets/sounds/missing.mp3") << true;
        QTest::newRow("no source") << QString() << false;
    }
    void missingSoundAssetIsSilent()
    {
        QFETCH(QString, source);
        QFETCH(bool, player);
        NotificationSound sound(source);
        QVERIFY(!sound.player()); // nothing started before the first sound
        QSignalSpy stopped(&sound, &NotificationSound::stopped);
        sound.ping();
        QCOMPARE(sound.player() != nullptr, player);
        QVERIFY(stopped.wait(15000));
        QCOMPARE(sound.pings(), 1);
    }
};

// Widgets need a full QApplication, which this main creates. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
