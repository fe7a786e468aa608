/*
 * This test runs a private PulseAudio server and takes away the playback device and the microphone
 * of a call in progress. The server offers two of each, and every microphone carries its own tone,
 * so the frequency in a recording tells which device was in use. The server has to run, and the
 * environment has to point at it, before the library is loaded. The call is first proven on the
 * chosen devices, then their modules are unloaded, and the same checks are repeated on the default
 * ones, at the sink here and in bob's recording.
 */
#include "support/sip/native_call_fixture.h"
#include "support/sip/peer_process.h"
#include "support/sip/pjw_library.h"
#include "support/sip/sip_testbed.h"
#include "support/sip/tone_analysis.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include <cmath>
#include <memory>

using namespace tervanis::test;

namespace {

// Three different pitches for the far end, the chosen microphone and the default one, so that each
// can be told from the others.
constexpr int kFarTone = 1000;
constexpr int kFirstMicTone = 600;
constexpr int kSecondMicTone = 800;

// A sound server of the test's own: two playback devices (null sinks, "CallA" and the default "CallB") and two
// microphones ("MicA" and the default "MicB") that hear a tone each, played into sinks of their own.
class SoundServer
{
public:
    // Brings the server up in dir and returns once both microphones have their tone started; on
    // failure it returns false and error says why.
    bool start(const QString &dir, QString *error)
    {
        m_dir = dir;
        m_socket = dir + QStringLiteral("/native");
        QFile script(dir + QStringLiteral("/server.pa"));
        if (!script.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write the sound server script");
            return false;
        }
        // The microphones are remapped monitors of the tone sinks, so whatever is played into
        // toneA is heard by micA. The defaults are callB and micB, the pair the test does not
        // choose, so that a fallback can be seen.
        script.write(QStringLiteral(
            "load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
            "load-module module-null-sink sink_name=callA sink_properties=device.description=CallA rate=8000 channels=1\n"
            "load-module module-null-sink sink_name=callB sink_properties=device.description=CallB rate=8000 channels=1\n"
            "load-module module-null-sink sink_name=toneA rate=8000 channels=1\n"
            "load-module module-null-sink sink_name=toneB rate=8000 channels=1\n"
            "load-module module-remap-source source_name=micA master=toneA.monitor "
            "source_properties=device.description=MicA\n"
            "load-module module-remap-source source_name=micB master=toneB.monitor "
            "source_properties=device.description=MicB\n"
            "set-default-sink callB\n"
            "set-default-source micB\n")
                         .arg(m_socket)
                         .toUtf8());
        script.close();
        // Set in this process, so the library and the tools started from here inherit it. They
        // then find this server and its files in dir and not the user's own sound server.
        for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"}) {
            qputenv(name, dir.toUtf8());
        }
        qputenv("PULSE_SERVER", "unix:" + m_socket.toUtf8());
        // The server loads only the script above, stays in the foreground as a child process and
        // does not exit when idle.
        if (!m_process.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--system=no"), QStringLiteral("--log-target=stderr")},
                dir + QStringLiteral("/pulseaudio.log"), error)) {
            return false;
        }
        // A started process is not yet a server that answers, so pactl is asked until it reports
        // one, for up to ten seconds.
        if (!QTest::qWaitFor([this] { return pactl({QStringLiteral("info")}).contains("Server String"); }, 10000)) {
            *error = QStringLiteral("the sound server did not come up:\n") + m_process.log();
            return false;
        }
        return playTone(QStringLiteral("toneA"), kFirstMicTone, m_toneA, error)
            && playTone(QStringLiteral("toneB"), kSecondMicTone, m_toneB, error);
    }

    // A minute of a sine at hz played into the sink.
    bool playTone(const QString &sink, int hz, PeerProcess &player, QString *error)
    {
        const QString path = m_dir + QLatin1Char('/') + sink + QStringLiteral(".raw");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write ") + path;
            return false;
        }
        // 8000 * 60 = 480000 samples. The file is played once and not repeated, so whatever
        // listens to the microphones has to fit into that minute.
        QVector<qint16> samples(8000 * 60);
        for (int i = 0; i < samples.size(); ++i) {
            // At 800 Hz one wave takes 8000 / 800 = 10 samples. The peak of 8000 stays well inside
            // the 16-bit range.
            samples[i] = qint16(8000.0 * std::sin(2.0 * M_PI * hz * i / 8000.0));
        }
        file.write(reinterpret_cast<const char *>(samples.constData()), qint64(samples.size()) * 2);
        file.close();
        return player.start(QStringLiteral("pacat"),
            {QStringLiteral("-d"), sink, QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), path},
            m_dir + QLatin1Char('/') + sink + QStringLiteral(".log"), error);
    }

    // Returns what pactl printed, waiting up to five seconds. A failed run shows only as missing
    // output, so callers look for the text they expect.
    QByteArray pactl(const QStringList &arguments) const
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(5000);
        return process.readAllStandardOutput();
    }

    // Unloads the module that made the named sink or source, as unplugging it would.
    bool unplug(const QString &name) const
    {
        const QString modules = QString::fromUtf8(pactl({QStringLiteral("list"), QStringLiteral("short"),
            QStringLiteral("modules")}));
        for (const QString &line : modules.split(QLatin1Char('\n'))) {
            // "_name=" fits both sink_name= and source_name=, but not the master= of a remapped
            // source. The space after the name keeps longer names from matching, and it also means
            // that another argument must follow the name when a module is loaded.
            if (line.contains(QStringLiteral("_name=") + name + QLatin1Char(' '))) {
                QProcess process;
                // The short list is separated by tabs with the module's index first, and
                // unload-module takes that index.
                process.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), line.section(QLatin1Char('\t'), 0, 0)});
                return process.waitForFinished(5000) && process.exitCode() == 0;
            }
        }
        return false;
    }

    // What is played on a sink from now on, for the given time, as 8 kHz mono samples.
    QVector<qint16> record(const QString &sink, double seconds) const
    {
        QProcess parec;
        parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
            QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        QByteArray bytes;
        // Counted in bytes: 1.5 seconds are 12000 samples or 24000 bytes.
        const qint64 wanted = qint64(seconds * 8000) * 2;
        (void)QTest::qWaitFor(
            [&] {
                parec.waitForReadyRead(50);
                bytes += parec.readAllStandardOutput();
                return bytes.size() >= wanted;
            },
            int(seconds * 1000) + 10000);
        // parec records until it is stopped, so it is killed once there is enough. The result can
        // be a little longer than asked for, or shorter when the wait ran out.
        parec.kill();
        parec.waitForFinished(2000);
        // The division drops an odd last byte, so only whole samples are copied.
        QVector<qint16> samples(int(bytes.size() / 2));
        memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
        return samples;
    }

    QString log() const { return m_process.log(); }

private:
    QString m_dir;
    QString m_socket;
    // The players are declared after the server and are therefore destroyed before it.
    PeerProcess m_process;
    PeerProcess m_toneA;
    PeerProcess m_toneB;
};

} // namespace

// The headset of a live call goes away: the call carries on with the default devices, heard and hearing.
class TestNativeDeviceLossCalls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
            QSKIP("needs pulseaudio and pulseaudio-utils (scripts/packages.txt)");
        }
        QString error;
        // Comes before the library is loaded because start() sets the environment that leads to
        // this server.
        QVERIFY2(m_sound.start(m_soundDir.path(), &error), qPrintable(error));
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
    }

    void cleanupTestCase()
    {
        // Still null when initTestCase() stopped before loading the library.
        if (m_lib) {
            m_lib->shutdown();
        }
    }

    // The list follows the sound server's device names, not their descriptions (which change with the language):
    // a stored index keeps meaning the same device from run to run.
    void devicesInServerNameOrder()
    {
        // Names and descriptions sort in opposite ways: by name aa_order (Zulu) comes first, by
        // description Alpha would. The order found below therefore shows which of the two the list
        // follows.
        for (const QString &line : {QStringLiteral("sink_name=aa_order sink_properties=device.description=Zulu"),
                 QStringLiteral("sink_name=zz_order sink_properties=device.description=Alpha")}) {
            QStringList arguments {QStringLiteral("load-module"), QStringLiteral("module-null-sink")};
            arguments += line.split(QLatin1Char(' '));
            m_sound.pactl(arguments);
        }
        // Read while both sinks exist. They are removed before any check, so a failing check does
        // not leave them on the server for the next test.
        const QString devices = m_lib->enumAudDevs();
        m_sound.unplug(QStringLiteral("aa_order"));
        m_sound.unplug(QStringLiteral("zz_order"));
        const qsizetype zulu = devices.indexOf(QStringLiteral("|Zulu\n"));
        const qsizetype alpha = devices.indexOf(QStringLiteral("|Alpha\n"));
        QVERIFY2(zulu >= 0 && alpha >= 0, qPrintable(devices));
        QVERIFY2(zulu < alpha, qPrintable(devices));
        QVERIFY2(devices.indexOf(QStringLiteral("|MicA\n")) < devices.indexOf(QStringLiteral("|MicB\n")), qPrintable(devices));
    }

    void callMovesToTheDefaultDevicesWhenItsOwnGoAway()
    {
        m_lib->shutdown();
        SipTestbed bed;
        registerAliceOverTls(m_lib, &bed, QByteArray(), QByteArray()); // the sound server's devices
        // A failed check inside registerAliceOverTls() returns only from that function, so the
        // test has to stop itself.
        if (QTest::currentTestFailed()) {
            return;
        }
        QString error;
        std::unique_ptr<BaresipPeer> bob = bed.startFarEnd(QStringLiteral("bob"), kFarTone, true, &error);
        QVERIFY2(bob, qPrintable(error));
        // Chosen after the library was started by the registration and before the call is made.
        // Both differ from the server's defaults, otherwise the loss would not force a change.
        QVERIFY2(m_lib->setPlaybackDevByName(QStringLiteral("CallA")) >= 0, qPrintable(m_lib->enumAudDevs()));
        QVERIFY2(m_lib->setCaptureDevByName(QStringLiteral("MicA")) >= 0, qPrintable(m_lib->enumAudDevs()));

        const int id = m_lib->call(QStringLiteral("bob"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QVERIFY(bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));

        const QVector<qint16> before = m_sound.record(QStringLiteral("callA"), 1.5);
        QVERIFY2(toneShare(sliceSeconds(before, 0.5, 1.5), kFarTone) > 0.5, "the call was not on the chosen sink");

        // What bob hears is measured on bob's own recording, which grows during the call: on a busy machine the
        // first of the microphone's sound reaches bob a second or two after the answer.
        const auto heardByBob = [&bob] { return readWavSamples(bob->latestRecording(QStringLiteral("dec"))); };
        // Looks only at the newest second, so earlier sound from another microphone does not
        // count. With 40000 samples the end is 5.0 and the slice runs from 4.0 to 5.0; under one
        // second the answer is no.
        const auto lastSecondCarries = [](const QVector<qint16> &heard, int hz) {
            const double end = heard.size() / 8000.0;
            return end >= 1.0 && toneShare(sliceSeconds(heard, end - 1.0, end), hz) > 0.5;
        };
        // Each retry reads bob's growing recording afresh.
        QTRY_VERIFY2_WITH_TIMEOUT(
            lastSecondCarries(heardByBob(), kFirstMicTone), "the far end did not hear the chosen microphone", 15000);
        // Everything bob has heard so far was said before the unplug.
        const double unpluggedAt = heardByBob().size() / 8000.0;
        QVERIFY2(m_sound.unplug(QStringLiteral("callA")), qPrintable(m_sound.log()));
        QVERIFY2(m_sound.unplug(QStringLiteral("micA")), qPrintable(m_sound.log()));

        const QVector<qint16> after = m_sound.record(QStringLiteral("callB"), 2.5);
        // The first second after the unplugging is left out, which gives the call time to move to
        // the other sink.
        QVERIFY2(toneShare(sliceSeconds(after, 1.0, 2.5), kFarTone) > 0.5, "no far-end audio on the default sink");
        QTRY_VERIFY2_WITH_TIMEOUT(lastSecondCarries(heardByBob(), kSecondMicTone),
            "the far end did not hear the default microphone after the loss", 15000);

        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        QVERIFY(bob->waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
        // The closed recording: the chosen microphone up to the unplug, the default one at its end.
        const QVector<qint16> bobHeard = heardByBob();
        // unpluggedAt is at least 1.0, because the wait before it passed only with a full second
        // recorded. If it was 3.2, this looks at 2.2 to 3.2.
        QVERIFY2(toneShare(sliceSeconds(bobHeard, unpluggedAt - 1.0, unpluggedAt), kFirstMicTone) > 0.5,
            "the far end did not hear the chosen microphone");
        QVERIFY2(lastSecondCarries(bobHeard, kSecondMicTone),
            "the far end did not hear the default microphone after the loss");
    }

private:
    // Declared before m_sound, so the directory is removed only after the server object that uses
    // it is gone.
    QTemporaryDir m_soundDir;
    SoundServer m_sound;
    PjwLibrary *m_lib = nullptr;
};

QTEST_GUILESS_MAIN(TestNativeDeviceLossCalls)
#include "tst_native_device_loss_calls.moc"
