// Headsets plugged in and pulled out while the program runs: the sound server removes their sink, its monitor and
// their microphone, and Qt Multimedia (which lists the cameras and plays the program's sounds) hears of it. Nothing
// may be released twice: no GLib or GStreamer critical, the process goes on.

#include <glib.h>

#include "kit/sound/sound_player.h"
#include "services/telephony/audio/pulse_test_daemon.h"

#include <QStandardPaths>
#include <QTest>

#include <atomic>

namespace {

std::atomic<int> s_criticals {0};

void countCritical(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer)
{
    ++s_criticals;
    qWarning("%s: %s", domain ? domain : "", message);
}

} // namespace

class TestMediaDeviceGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pulledOutDevicesAreReleasedOnce_data();
    void pulledOutDevicesAreReleasedOnce();

private:
    audiotest::PulseTestDaemon m_pulse;
};

void TestMediaDeviceGuard::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
        QSKIP("pulseaudio is not installed");
    }
    QVERIFY2(m_pulse.start({QStringLiteral("load-module module-null-sink sink_name=desk_speakers"),
                 QStringLiteral("set-default-sink desk_speakers")}),
        qPrintable(m_pulse.errorString()));
    for (const char *domain : {"GLib-GObject", "GLib", "GStreamer"}) {
        g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), countCritical, nullptr);
    }
    // As the program starts: the camera list brings Qt Multimedia up, with its watch on the sound server's devices.
    kit::videoInputs();
}

void TestMediaDeviceGuard::pulledOutDevicesAreReleasedOnce_data()
{
    QTest::addColumn<QString>("module");
    QTest::newRow("a headset's sink and its monitor") << QStringLiteral("module-null-sink sink_name=usb_headset");
    QTest::newRow("a headset's microphone") << QStringLiteral("module-null-source source_name=usb_microphone");
}

void TestMediaDeviceGuard::pulledOutDevicesAreReleasedOnce()
{
    QFETCH(QString, module);
    s_criticals = 0;
    for (int plug = 0; plug < 3; ++plug) {
        const QString index
            = m_pulse.pactl(QStringList {QStringLiteral("load-module")} + module.split(QLatin1Char(' '))).trimmed();
        QVERIFY2(!index.isEmpty(), qPrintable(module));
        // In use for a moment, as a headset is, then pulled out.
        QTest::qWait(1500);
        m_pulse.pactl({QStringLiteral("unload-module"), index});
        // The removal reaches Qt through the main loop; the notice is dropped after Qt has handled it.
        QTest::qWait(1500);
        QCOMPARE(s_criticals.load(), 0);
    }
}

QTEST_MAIN(TestMediaDeviceGuard)
#include "tst_media_device_guard.moc"
