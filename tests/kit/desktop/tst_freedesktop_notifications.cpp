/*
 * Drives kit::FreedesktopNotifications from both ends: the tests call show and close as an
 * application does, while gdbus calls to the mock read back what arrived and emit signals as the
 * server would. The first test needs the bus name to have no owner, so it has to run before any
 * test that calls startServer. The server process is kept between tests, and each startServer call
 * replaces it. The main function enters the private session before it creates the application
 * object.
 */
#include "kit/desktop/fake_tray.h"
#include "kit/desktop/freedesktop_notifications.h"
#include "support/desktop_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using desktoptest::awaitTask;
using desktoptest::DesktopEnv;

namespace {

// Also passed to AddMethod and EmitSignal as the interface name, because the notification
// interface is spelled like the bus name.
const QString busName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// Returns what gdbus printed. A null string means the call failed, which startServer relies on
// when it adds its method.
QString mockCall(const QString &method, const QStringList &arguments)
{
    return DesktopEnv::gdbusCall(QStringList {QStringLiteral("-d"), busName, QStringLiteral("-o"), objectPath,
                                     QStringLiteral("-m"), QStringLiteral("org.freedesktop.DBus.Mock.") + method}
        + arguments);
}

// Fills the fields that the tests later look for on the wire, so a changed value here needs the
// same change in the expected strings of notifySendsActionsAndHints.
kit::Notification callToast(const QString &caller)
{
    kit::Notification toast;
    toast.title = QStringLiteral("Incoming call");
    toast.body = caller;
    toast.imagePath = QStringLiteral("/tmp/logo.png");
    toast.desktopEntry = QStringLiteral("kit-test");
    toast.category = QStringLiteral("call.incoming");
    toast.urgency = kit::NotificationUrgency::critical;
    // Zero is the notification protocol's value for a notification that does not expire by itself.
    toast.timeoutMs = 0;
    toast.actions = {{QStringLiteral("call:accept"), QStringLiteral("Accept")},
        {QStringLiteral("call:reject"), QStringLiteral("Reject")}};
    return toast;
}

} // namespace

// Against python3-dbusmock's notification daemon on a private session bus with nothing else on it.
class TestFreedesktopNotifications : public QObject
{
    Q_OBJECT

private:
    DesktopEnv m_env;
    QProcess *m_server = nullptr;

    // Capabilities are given to the mock when it starts, so a test that needs another set needs a
    // new process.
    void startServer(const QString &capabilities)
    {
        if (m_server) {
            m_server->terminate();
            m_server->waitForFinished(3000);
            // The process ending and the bus dropping its name are separate events. Polling until
            // the name has no owner keeps the new mock from competing with the old one for it.
            QTRY_VERIFY(!DesktopEnv::gdbusCall(
                {QStringLiteral("-d"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("-o"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("-m"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), busName})
                             .contains(QLatin1String("true")));
        }
        // The capabilities travel as one space-separated string inside JSON: "body actions" gives
        // {"capabilities": "body actions"}.
        m_server = m_env.startDbusMock(
            {QStringLiteral("--template"), QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities)},
            busName);
        QVERIFY(m_server);
        // The template's CloseNotification takes a signed id; the protocol says unsigned, which is what we send.
        QVERIFY(!mockCall(QStringLiteral("AddMethod"),
            {busName, QStringLiteral("CloseNotification"), QStringLiteral("u"), QString(),
                QStringLiteral(R"(self.EmitSignal("", "NotificationClosed", "uu", [args[0], 3]))")})
                     .isNull());
    }

private slots:
    void withoutServerTheTrayShowsIt()
    {
        // Declared before the notifications object, which holds a pointer to it, so the tray is
        // destroyed last.
        kit::FakeTray tray;
        kit::FreedesktopNotifications notifications(QStringLiteral("kit-test"), &tray);
        QCOMPARE(awaitTask(notifications.capabilities()), QStringList());
        const uint id = awaitTask(notifications.show(callToast(QStringLiteral("Ana"))));
        QVERIFY(id != 0);
        QCOMPARE(tray.messages().size(), 1);
        QCOMPARE(tray.messages().constFirst().body, QStringLiteral("Ana"));

        QSignalSpy invoked(&notifications, &kit::Notifications::actionInvoked);
        // A click on a tray message cannot tell which button was meant, so it is reported as
        // "default" although the toast offers accept and reject.
        tray.clickMessage();
        QCOMPARE(invoked.size(), 1);
        QCOMPARE(invoked.constFirst().at(0).toUInt(), id);
        QCOMPARE(invoked.constFirst().at(1).toString(), QStringLiteral("default"));

        // Id 0 means that nothing was shown. It is the result both for an unavailable tray and for
        // no tray at all.
        tray.setAvailable(false);
        QCOMPARE(awaitTask(notifications.show(callToast(QStringLiteral("Ana")))), 0u);

        kit::FreedesktopNotifications withoutTray(QStringLiteral("kit-test"));
        QCOMPARE(awaitTask(withoutTray.show(callToast(QStringLiteral("Ana")))), 0u);
    }

    void notifySendsActionsAndHints_data()
    {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("wireBody");
        QTest::addColumn<bool>("withActions");
        // Ampersands and angle brackets become entities while the double quotes stay as they are.
        // The next row sends similar text without body-markup and expects it unchanged, since such
        // a server would display the entities literally.
        QTest::newRow("markup server escapes outside text")
            << QStringLiteral("body actions body-markup") << QStringLiteral("Ana & <b>Co</b> \"x\"")
            << QStringLiteral("Ana &amp; &lt;b&gt;Co&lt;/b&gt; \"x\"") << true;
        QTest::newRow("plain server gets the text as is")
            << QStringLiteral("body actions") << QStringLiteral("Ana & <b>Co</b>") << QStringLiteral("Ana & <b>Co</b>")
            << true;
        QTest::newRow("server without actions gets no buttons")
            << QStringLiteral("body") << QStringLiteral("Ana") << QStringLiteral("Ana") << false;
    }
    void notifySendsActionsAndHints()
    {
        QFETCH(QString, capabilities);
        QFETCH(QString, caller);
        QFETCH(QString, wireBody);
        QFETCH(bool, withActions);
        startServer(capabilities);

        // Created after startServer, so it meets the server whose capabilities this row describes.
        kit::FreedesktopNotifications notifications(QStringLiteral("kit-test"));
        const uint id = awaitTask(notifications.show(callToast(caller)));
        QVERIFY(id != 0);

        // The mock's log holds the Notify arguments, printed by gdbus in GVariant text form, where
        // a string inside a variant reads <'text'>. The log starts empty for each row because the
        // server is new.
        const QString calls = mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
        QVERIFY2(calls.contains(QStringLiteral("<'%1'>").arg(wireBody)), qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("<'kit-test'>")), qPrintable(calls));
        // Critical urgency is byte 2 in the protocol.
        QVERIFY2(calls.contains(QLatin1String("'urgency': <byte 0x02>")), qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("'image-path': <'/tmp/logo.png'>")), qPrintable(calls));
        QVERIFY2(calls.contains(QLatin1String("'desktop-entry': <'kit-test'>")), qPrintable(calls));
        // Compared with the flag rather than just verified, so the row without actions fails if
        // the buttons are sent anyway. Each action goes out as its id followed by its label.
        QCOMPARE(calls.contains(QLatin1String("['call:accept', 'Accept', 'call:reject', 'Reject']")), withActions);
    }

    void actionsAndClosingReachTheCaller()
    {
        startServer(QStringLiteral("body actions"));
        kit::FreedesktopNotifications notifications(QStringLiteral("kit-test"));
        QSignalSpy invoked(&notifications, &kit::Notifications::actionInvoked);
        QSignalSpy closed(&notifications, &kit::Notifications::closed);
        const uint id = awaitTask(notifications.show(callToast(QStringLiteral("Ana"))));
        QVERIFY(id != 0);

        // Another application's notification: not ours to report.
        mockCall(QStringLiteral("EmitSignal"),
            {busName, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                QStringLiteral("[<uint32 %1>, <'call:accept'>]").arg(id + 100)});
        // Sent after the foreign one: with id 1 the mock first emits for 101, then for 1. Signals
        // from one sender arrive in order, so a single recorded signal carrying our id proves the
        // other was dropped.
        mockCall(QStringLiteral("EmitSignal"),
            {busName, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                QStringLiteral("[<uint32 %1>, <'call:reject'>]").arg(id)});
        QVERIFY(invoked.wait(5000));
        QCOMPARE(invoked.size(), 1);
        QCOMPARE(invoked.constFirst().at(0).toUInt(), id);
        QCOMPARE(invoked.constFirst().at(1).toString(), QStringLiteral("call:reject"));

        // Replacing keeps the id; withdrawing reports the close with reason 3.
        kit::Notification update = callToast(QStringLiteral("Ana"));
        update.replacesId = id;
        QCOMPARE(awaitTask(notifications.show(update)), id);
        awaitTask(notifications.close(id));
        // The close signal comes back through the event loop, so it is polled for instead of being
        // expected as soon as close returns.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.constFirst().at(0).toUInt(), id);
        QCOMPARE(closed.constFirst().at(1).toUInt(), 3u);

        // Once closed, a late action for that id is ignored.
        mockCall(QStringLiteral("EmitSignal"),
            {busName, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                QStringLiteral("[<uint32 %1>, <'call:accept'>]").arg(id)});
        QTest::qWait(0);
        // Here the wait is meant to time out: 300 ms without a signal counts as ignored.
        QVERIFY(!invoked.wait(300));
        QCOMPARE(invoked.size(), 1);
    }
};

int main(int argc, char **argv)
{
    // A result of zero or more is the exit code of a finished run and is passed on. A negative one
    // means this process should run the tests itself.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = false, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QCoreApplication app(argc, argv);
    TestFreedesktopNotifications test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_freedesktop_notifications.moc"
