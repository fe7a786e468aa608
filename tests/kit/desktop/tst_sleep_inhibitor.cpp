/*
 * Checks that sleep is inhibited from the first acquired lock until the last one is released.
 * Tests on the fake backend read its counters, and tests on the D-Bus backend ask the mocked
 * services which calls reached them. Inhibiting and releasing finish asynchronously, so their
 * results are polled. The test order matters: the case without a service runs before a mock is
 * started, and the ScreenSaver case before logind appears on the system bus.
 */
#include "kit/desktop/fake_sleep_inhibit_backend.h"
#include "kit/desktop/sleep_inhibitor.h"
#include "support/desktop_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using desktoptest::DesktopEnv;

namespace {

QString logindInhibitors()
{
    return DesktopEnv::gdbusCall({QStringLiteral("-d"), QStringLiteral("org.freedesktop.login1"), QStringLiteral("-o"),
                                     QStringLiteral("/org/freedesktop/login1"), QStringLiteral("-m"),
                                     QStringLiteral("org.freedesktop.login1.Manager.ListInhibitors")},
        true);
}

// The call goes to the mocked object itself, but through the interface that dbusmock adds for
// steering it: AddMethod defines a method and GetMethodCalls returns the logged calls.
QString screenSaverMock(const QString &method, const QStringList &arguments)
{
    return DesktopEnv::gdbusCall(QStringList {QStringLiteral("-d"), QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("-o"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                     QStringLiteral("-m"), QStringLiteral("org.freedesktop.DBus.Mock.") + method}
        + arguments);
}

std::unique_ptr<kit::SleepInhibitBackend> dbusBackend()
{
    return std::make_unique<kit::DBusSleepInhibitBackend>(
        QStringLiteral("kit-test"), QStringLiteral("call in progress"));
}

} // namespace

// Reference counting against a double; the D-Bus backend against dbusmock's logind on a private system bus and a
// mocked ScreenSaver on the private session bus.
class TestSleepInhibitor : public QObject
{
    Q_OBJECT

private:
    DesktopEnv m_env;

private slots:
    void initTestCase() { QVERIFY(m_env.startSystemBus()); }

    void usersCannotEndEachOthersLock()
    {
        auto backend = std::make_unique<kit::FakeSleepInhibitBackend>();
        const auto counters = backend->counters();
        kit::SleepInhibitor inhibitor(std::move(backend));

        auto call = inhibitor.acquire();
        auto meeting = inhibitor.acquire();
        QTRY_VERIFY(inhibitor.isInhibiting());
        QCOMPARE(counters->inhibits, 1);

        call.release();
        call.release(); // releasing twice counts once
        QCOMPARE(inhibitor.holders(), 1);
        QTest::qWait(0);
        QVERIFY(inhibitor.isInhibiting());
        QVERIFY(counters->held);

        // Moving carries the hold over without a second acquire, so the count stays at 1 and the
        // source has nothing left to release when it is destroyed.
        kit::SleepInhibitor::Lock moved = std::move(meeting);
        QVERIFY(!meeting.isHeld());
        QVERIFY(moved.isHeld());
        QCOMPARE(inhibitor.holders(), 1);
        // Overwriting a held lock releases it: the count falls from 1 to 0, and the backend is
        // released once for the two acquires.
        moved = kit::SleepInhibitor::Lock();
        QTRY_VERIFY(!inhibitor.isInhibiting());
        QCOMPARE(counters->releases, 1);
        QVERIFY(!counters->held);
    }

    void aFailedAttemptIsRetriedAtTheNextUse()
    {
        auto backend = std::make_unique<kit::FakeSleepInhibitBackend>();
        // The unique_ptr moves below, but the object it points to stays where it is, so raw
        // remains usable while the inhibitor owns it.
        auto *raw = backend.get();
        const auto counters = backend->counters();
        kit::SleepInhibitor inhibitor(std::move(backend));
        raw->setAvailable(false);
        {
            auto lock = inhibitor.acquire();
            auto second = inhibitor.acquire(); // no second attempt while the first use goes on
            QTest::qWait(0);
            QVERIFY(!inhibitor.isInhibiting());
            QCOMPARE(counters->inhibits, 1);
        }
        // Both locks are gone here, so the next acquire is a first use again. The counter includes
        // failed attempts: one from the block above and one now make 2.
        raw->setAvailable(true);
        auto lock = inhibitor.acquire();
        QTRY_VERIFY(inhibitor.isInhibiting());
        QCOMPARE(counters->inhibits, 2);
    }

    void locksOutlivingTheInhibitorAreHarmless()
    {
        // Declared outside the block so that it outlives the inhibitor; its own destructor also
        // runs with the inhibitor gone.
        kit::SleepInhibitor::Lock lock;
        {
            kit::SleepInhibitor inhibitor(std::make_unique<kit::FakeSleepInhibitBackend>());
            lock = inhibitor.acquire();
        }
        QVERIFY(!lock.isHeld());
    }

    void withoutAnyServiceNothingIsHeld()
    {
        kit::DBusSleepInhibitBackend backend(QStringLiteral("kit-test"), QStringLiteral("call"));
        QVERIFY(!desktoptest::awaitTask(backend.inhibit()));
        QCOMPARE(backend.mechanism(), kit::DBusSleepInhibitBackend::Mechanism::none);
    }

    void screenSaverWhenThereIsNoLogind()
    {
        QProcess *mock = m_env.startDbusMock(
            {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver")},
            QStringLiteral("org.freedesktop.ScreenSaver"));
        QVERIFY(mock);
        // Defines Inhibit as taking two strings and returning an unsigned integer, fixed at 42.
        // The backend must pass this same cookie to UnInhibit, which is checked below as "<uint32
        // 42>".
        QVERIFY(!screenSaverMock(QStringLiteral("AddMethod"),
            {QString(), QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                QStringLiteral("ret = 42")})
                     .isNull());
        QVERIFY(!screenSaverMock(QStringLiteral("AddMethod"),
            {QString(), QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString()})
                     .isNull());

        kit::SleepInhibitor inhibitor(dbusBackend());
        {
            auto lock = inhibitor.acquire();
            QTRY_VERIFY(inhibitor.isInhibiting());
        }
        QTRY_VERIFY(!inhibitor.isInhibiting());
        QTRY_VERIFY(screenSaverMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("UnInhibit")})
                        .contains(QLatin1String("<uint32 42>")));
        const QString inhibitCalls = screenSaverMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("Inhibit")});
        QVERIFY2(inhibitCalls.contains(QLatin1String("<'kit-test'>, <'call in progress'>")), qPrintable(inhibitCalls));
        mock->terminate();
        mock->waitForFinished(3000);
    }

    void logindHoldsTheLockWhileInUse()
    {
        QVERIFY(m_env.startDbusMock(
            {QStringLiteral("--template"), QStringLiteral("logind")}, QStringLiteral("org.freedesktop.login1"), true));
        QVERIFY(!logindInhibitors().contains(QLatin1String("sleep:idle")));

        kit::SleepInhibitor inhibitor(dbusBackend());
        auto lock = inhibitor.acquire();
        QTRY_VERIFY(inhibitor.isInhibiting());
        const QString held = logindInhibitors();
        // ListInhibitors gives what, who, why and mode in this order, so one string covers the
        // lock type, both texts and blocking rather than delaying.
        QVERIFY2(
            held.contains(QLatin1String("'sleep:idle', 'kit-test', 'call in progress', 'block'")), qPrintable(held));

        lock.release();
        QTRY_VERIFY(!inhibitor.isInhibiting());
        QTRY_VERIFY(!logindInhibitors().contains(QLatin1String("sleep:idle")));
    }
};

int main(int argc, char **argv)
{
    // A result of 0 or more is the exit code of a finished run and ends this process; a negative
    // one means the tests run here.
    if (const int rc = desktoptest::runInPrivateSession(argc, argv, {.xvfb = false, .bareBus = true}); rc >= 0) {
        return rc;
    }
    QCoreApplication app(argc, argv);
    TestSleepInhibitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sleep_inhibitor.moc"
