/*
 * Runs PlatformBrightness against a fake settings portal on a private D-Bus session bus. The
 * program's main starts the bus daemon and puts its address in the environment before the
 * application object exists. The test then exports the portal over a second connection to that bus
 * and creates the object under test last. The starting scheme comes from a Read call and later
 * ones from SettingChanged, while the QTRY macros keep the event loop turning.
 */
#include <QTest>
#include <QSignalSpy>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>

#include "core/theme/platform_brightness.h"
#include "support/process_lifetime.h"

using namespace tervanis;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The settings portal of a desktop, on its own connection to the test's private bus.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The test expects 1 to come out as dark and 2 as light. The unsigned type travels as a D-Bus
    // uint32, as do the values in the signals.
    uint scheme = 1;

public Q_SLOTS:
    // Version 1 of the portal wraps the value in a second variant.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // The arguments are ignored, so a read of whatever setting answers with scheme.
        Q_UNUSED(group)
        Q_UNUSED(key)
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

Q_SIGNALS:
    // Carries the value in a single variant, unlike the reply of Read.
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

} // namespace

class TestPlatformBrightness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsThePortal()
    {
        QDBusConnection portalBus = QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("portal"));
        QVERIFY(portalBus.isConnected());
        FakeSettingsPortal portal;
        QVERIFY(portalBus.registerObject(
            portalPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // The name is claimed after the object is in place, so a caller that finds the service
        // also finds its path.
        QVERIFY(portalBus.registerService(portalService));

        PlatformBrightness platform;
        QSignalSpy changed(&platform, &PlatformBrightness::changed);
        QTRY_COMPARE(platform.brightness(), AppBrightness::dark);

        // Another setting of the same group is not the colour scheme.
        Q_EMIT portal.SettingChanged(
            QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), QDBusVariant(uint(2)));
        Q_EMIT portal.SettingChanged(
            QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QDBusVariant(uint(2)));
        QTRY_COMPARE(platform.brightness(), AppBrightness::light);
        // One change is the step to dark, the other the step to light.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).value<AppBrightness>(), AppBrightness::light);
    }
};

// A private session bus, so the test never reads or disturbs the desktop's own settings.
int main(int argc, char **argv)
{
    QProcess daemon;
    tervanis::testsupport::endWithThisProcess(daemon);
    daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead()) {
        qCritical("dbus-daemon could not be started");
        return 1;
    }
    // Must be set before anything opens the session bus, because the address is looked up on
    // connecting; trimmed drops the line end.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    int rc = 0;
    {
        // The inner block destroys the test and the application while the daemon is still running.
        QApplication app(argc, argv);
        TestPlatformBrightness test;
        rc = QTest::qExec(&test, argc, argv);
    }
    daemon.kill();
    daemon.waitForFinished();
    return rc;
}

#include "tst_platform_brightness.moc"
