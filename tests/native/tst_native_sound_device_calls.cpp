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

constexpr int kFarTone = 1000;
constexpr int kFirstMicTone = 600;
constexpr int kSecondMicTone = 800;
constexpr int kFirstTwinTone = 500;
constexpr int kSecondTwinTone = 700;
constexpr int kSineTone = 440;

// A sound server of the test's own: two playback devices (null sinks, "CallA" and the default "CallB") and two
// microphones ("MicA" and the default "MicB") that hear a tone each, played into sinks of their own; two identical
// headsets (a sink and a microphone each, all four described "Twin") whose microphones hear a tone each; and the
// server's sine source "Sine", which hands its sound over in blocks of two seconds.
class SoundServer
{
public:
    bool start(const QString &dir, QString *error)
    {
        m_dir = dir;
        m_socket = dir + QStringLiteral("/native");
        QFile script(dir + QStringLiteral("/server.pa"));
        if (!script.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write the sound server script");
            return false;
        }
        script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=callA "
                                    "sink_properties=device.description=CallA rate=8000 channels=1\n"
                                    "load-module module-null-sink sink_name=callB "
                                    "sink_properties=device.description=CallB rate=8000 channels=1\n"
                                    "load-module module-null-sink sink_name=toneA rate=8000 channels=1\n"
                                    "load-module module-null-sink sink_name=toneB rate=8000 channels=1\n"
                                    "load-module module-remap-source source_name=micA master=toneA.monitor "
                                    "source_properties=device.description=MicA\n"
                                    "load-module module-remap-source source_name=micB master=toneB.monitor "
                                    "source_properties=device.description=MicB\n"
                                    "load-module module-null-sink sink_name=twinA "
                                    "sink_properties=device.description=Twin rate=8000 channels=1\n"
                                    "load-module module-null-sink sink_name=twinB "
                                    "sink_properties=device.description=Twin rate=8000 channels=1\n"
                                    "load-module module-null-sink sink_name=toneTwinA rate=8000 channels=1\n"
                                    "load-module module-null-sink sink_name=toneTwinB rate=8000 channels=1\n"
                                    "load-module module-remap-source source_name=twinMicA master=toneTwinA.monitor "
                                    "source_properties=device.description=Twin\n"
                                    "load-module module-remap-source source_name=twinMicB master=toneTwinB.monitor "
                                    "source_properties=device.description=Twin\n"
                                    "load-module module-sine-source source_name=sine frequency=440 rate=8000 "
                                    "source_properties=device.description=Sine\n"
                                    "set-default-sink callB\n"
                                    "set-default-source micB\n")
                         .arg(m_socket)
                         .toUtf8());
        script.close();
        for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"}) {
            qputenv(name, dir.toUtf8());
        }
        qputenv("PULSE_SERVER", "unix:" + m_socket.toUtf8());
        if (!m_process.start(QStringLiteral("pulseaudio"),
                {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--system=no"), QStringLiteral("--log-target=stderr")},
                dir + QStringLiteral("/pulseaudio.log"), error)) {
            return false;
        }
        if (!QTest::qWaitFor([this] { return pactl({QStringLiteral("info")}).contains("Server String"); }, 10000)) {
            *error = QStringLiteral("the sound server did not come up:\n") + m_process.log();
            return false;
        }
        return playTone(QStringLiteral("toneA"), kFirstMicTone, m_toneA, error)
            && playTone(QStringLiteral("toneB"), kSecondMicTone, m_toneB, error)
            && playTone(QStringLiteral("toneTwinA"), kFirstTwinTone, m_toneTwinA, error)
            && playTone(QStringLiteral("toneTwinB"), kSecondTwinTone, m_toneTwinB, error);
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
        QVector<qint16> samples(8000 * 60);
        for (int i = 0; i < samples.size(); ++i) {
            samples[i] = qint16(8000.0 * std::sin(2.0 * M_PI * hz * i / 8000.0));
        }
        file.write(reinterpret_cast<const char *>(samples.constData()), qint64(samples.size()) * 2);
        file.close();
        return player.start(QStringLiteral("pacat"),
            {QStringLiteral("-d"), sink, QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), path},
            m_dir + QLatin1Char('/') + sink + QStringLiteral(".log"), error);
    }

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
        const QString modules
            = QString::fromUtf8(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}));
        for (const QString &line : modules.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("_name=") + name + QLatin1Char(' '))) {
                QProcess process;
                process.start(
                    QStringLiteral("pactl"), {QStringLiteral("unload-module"), line.section(QLatin1Char('\t'), 0, 0)});
                return process.waitForFinished(5000) && process.exitCode() == 0;
            }
        }
        return false;
    }

    // What is played on a sink from now on, for the given time, as 8 kHz mono samples.
    QVector<qint16> record(const QString &sink, double seconds) const
    {
        QProcess parec;
        parec.start(QStringLiteral("parec"),
            {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=20")});
        QByteArray bytes;
        const qint64 wanted = qint64(seconds * 8000) * 2;
        (void)QTest::qWaitFor(
            [&] {
                parec.waitForReadyRead(50);
                bytes += parec.readAllStandardOutput();
                return bytes.size() >= wanted;
            },
            int(seconds * 1000) + 10000);
        parec.kill();
        parec.waitForFinished(2000);
        QVector<qint16> samples(int(bytes.size() / 2));
        memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
        return samples;
    }

    QString log() const { return m_process.log(); }

private:
    QString m_dir;
    QString m_socket;
    PeerProcess m_process;
    PeerProcess m_toneA;
    PeerProcess m_toneB;
    PeerProcess m_toneTwinA;
    PeerProcess m_toneTwinB;
};

// The index of the named device in the library's list ("index|in|out|name" lines); -1 when it is not listed.
int deviceIndex(const QString &devices, const QString &name)
{
    for (const QString &line : devices.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.section(QLatin1Char('|'), 3) == name) {
            return line.section(QLatin1Char('|'), 0, 0).toInt();
        }
    }
    return -1;
}

// Whether the last second of what was heard carries the tone.
bool lastSecondCarries(const QVector<qint16> &heard, int hz)
{
    const double end = heard.size() / 8000.0;
    return end >= 1.0 && toneShare(sliceSeconds(heard, end - 1.0, end), hz) > 0.5;
}

} // namespace

// Calls on the sound server's devices: each of two identical headsets chosen and used, a microphone that hands its
// sound over in large blocks heard without a gap, and the headset of a live call going away (the call carries on
// with the default devices, heard and hearing).
class TestNativeSoundDeviceCalls : public QObject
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
        QVERIFY2(m_sound.start(m_soundDir.path(), &error), qPrintable(error));
        m_lib = PjwLibrary::shared(&error);
        QVERIFY2(m_lib, qPrintable(error));
    }

    void cleanupTestCase()
    {
        if (m_lib) {
            m_lib->shutdown();
        }
    }

    // The list follows the sound server's device names, not their descriptions (which change with the language):
    // a stored index keeps meaning the same device from run to run.
    void devicesInServerNameOrder()
    {
        for (const QString &line : {QStringLiteral("sink_name=aa_order sink_properties=device.description=Zulu"),
                 QStringLiteral("sink_name=zz_order sink_properties=device.description=Alpha")}) {
            QStringList arguments {QStringLiteral("load-module"), QStringLiteral("module-null-sink")};
            arguments += line.split(QLatin1Char(' '));
            m_sound.pactl(arguments);
        }
        const QString devices = m_lib->enumAudDevs();
        m_sound.unplug(QStringLiteral("aa_order"));
        m_sound.unplug(QStringLiteral("zz_order"));
        const qsizetype zulu = devices.indexOf(QStringLiteral("|Zulu\n"));
        const qsizetype alpha = devices.indexOf(QStringLiteral("|Alpha\n"));
        QVERIFY2(zulu >= 0 && alpha >= 0, qPrintable(devices));
        QVERIFY2(zulu < alpha, qPrintable(devices));
        QVERIFY2(devices.indexOf(QStringLiteral("|MicA\n")) < devices.indexOf(QStringLiteral("|MicB\n")),
            qPrintable(devices));
    }

    // Two headsets of one make carry one description: both are listed, told apart by a number, and each one
    // chosen (by its index, as the application chooses) is the one the call plays on and hears.
    void eachOfTwoIdenticalHeadsetsIsUsed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sink");
        QTest::addColumn<QString>("otherSink");
        QTest::addColumn<int>("micTone");
        QTest::addColumn<int>("otherMicTone");
        QTest::newRow("the first") << "Twin"
                                   << "twinA"
                                   << "twinB" << kFirstTwinTone << kSecondTwinTone;
        QTest::newRow("the second") << "Twin (2)"
                                    << "twinB"
                                    << "twinA" << kSecondTwinTone << kFirstTwinTone;
    }
    void eachOfTwoIdenticalHeadsetsIsUsed()
    {
        QFETCH(QString, name);
        QFETCH(QString, sink);
        QFETCH(QString, otherSink);
        QFETCH(int, micTone);
        QFETCH(int, otherMicTone);
        m_lib->shutdown();
        SipTestbed bed;
        registerAliceOverTls(m_lib, &bed, QByteArray(), QByteArray()); // the sound server's devices
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString devices = m_lib->enumAudDevs();
        QCOMPARE(devices.count(QStringLiteral("|Twin")), 2);
        QVERIFY2(devices.contains(QStringLiteral("|1|1|Twin\n")) && devices.contains(QStringLiteral("|1|1|Twin (2)\n")),
            qPrintable(devices));
        const int index = deviceIndex(devices, name);
        QVERIFY2(index >= 0, qPrintable(devices));
        QCOMPARE(m_lib->setPlaybackDev(index), 0);
        QCOMPARE(m_lib->setCaptureDev(index), 0);
        // Chosen by name, as a stored label is, it is the same device.
        QCOMPARE(m_lib->setCaptureDevByName(name), index);

        std::unique_ptr<BaresipPeer> bob;
        int id = -1;
        callBob(bed, bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }

        const QVector<qint16> chosen = m_sound.record(sink, 1.5);
        QVERIFY2(toneShare(sliceSeconds(chosen, 0.5, 1.5), kFarTone) > 0.5, "the call was not on the chosen sink");
        const QVector<qint16> other = m_sound.record(otherSink, 1.0);
        QVERIFY2(rmsLevel(other) < 50, "the call also played on the other headset");
        const auto heardByBob = [&bob] { return readWavSamples(bob->latestRecording(QStringLiteral("dec"))); };
        QTRY_VERIFY2_WITH_TIMEOUT(
            lastSecondCarries(heardByBob(), micTone), "the far end did not hear the chosen microphone", 15000);
        const QVector<qint16> heard = heardByBob();
        const double end = heard.size() / 8000.0;
        QVERIFY(toneShare(sliceSeconds(heard, end - 1.0, end), otherMicTone) < 0.1);

        hangUp(*bob, id);
    }

    // The sine source hands over two seconds of sound at a time: the far end still hears it without a gap, every
    // tenth of a second of five seconds.
    void microphoneHeardWithoutGaps()
    {
        m_lib->shutdown();
        SipTestbed bed;
        registerAliceOverTls(m_lib, &bed, QByteArray(), QByteArray());
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(m_lib->setCaptureDevByName(QStringLiteral("Sine")) >= 0, qPrintable(m_lib->enumAudDevs()));
        std::unique_ptr<BaresipPeer> bob;
        int id = -1;
        callBob(bed, bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }

        const auto heardByBob = [&bob] { return readWavSamples(bob->latestRecording(QStringLiteral("dec"))); };
        double firstHeard = -1;
        const auto heardSomething = [&] {
            const QVector<qint16> heard = heardByBob();
            for (qsizetype at = 0; at + 800 <= heard.size(); at += 800) {
                if (rmsLevel(heard.mid(at, 800)) > 1000) {
                    firstHeard = at / 8000.0;
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(heardSomething(), "the far end never heard the microphone", 15000);
        // Six seconds on from the first sound, then the call ends.
        QTRY_VERIFY_WITH_TIMEOUT(heardByBob().size() / 8000.0 >= firstHeard + 6.0, 20000);
        hangUp(*bob, id);

        const QVector<qint16> heard = sliceSeconds(heardByBob(), firstHeard + 0.5, firstHeard + 5.5);
        QCOMPARE(heard.size(), 5 * 8000);
        QStringList gaps;
        for (int window = 0; window < 50; ++window) {
            const QVector<qint16> part = heard.mid(window * 800, 800);
            if (rmsLevel(part) < 1000 || toneShare(part, kSineTone) < 0.5) {
                gaps.append(QString::number(0.5 + window / 10.0, 'f', 1));
            }
        }
        QVERIFY2(gaps.isEmpty(),
            qPrintable(
                QStringLiteral("no microphone sound %1 s after the first").arg(gaps.join(QStringLiteral(", ")))));
    }

    void callMovesToTheDefaultDevicesWhenItsOwnGoAway()
    {
        m_lib->shutdown();
        SipTestbed bed;
        registerAliceOverTls(m_lib, &bed, QByteArray(), QByteArray()); // the sound server's devices
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(m_lib->setPlaybackDevByName(QStringLiteral("CallA")) >= 0, qPrintable(m_lib->enumAudDevs()));
        QVERIFY2(m_lib->setCaptureDevByName(QStringLiteral("MicA")) >= 0, qPrintable(m_lib->enumAudDevs()));
        std::unique_ptr<BaresipPeer> bob;
        int id = -1;
        callBob(bed, bob, id);
        if (QTest::currentTestFailed()) {
            return;
        }

        const QVector<qint16> before = m_sound.record(QStringLiteral("callA"), 1.5);
        QVERIFY2(toneShare(sliceSeconds(before, 0.5, 1.5), kFarTone) > 0.5, "the call was not on the chosen sink");

        // What bob hears is measured on bob's own recording, which grows during the call: on a busy machine the
        // first of the microphone's sound reaches bob a second or two after the answer.
        const auto heardByBob = [&bob] { return readWavSamples(bob->latestRecording(QStringLiteral("dec"))); };
        QTRY_VERIFY2_WITH_TIMEOUT(
            lastSecondCarries(heardByBob(), kFirstMicTone), "the far end did not hear the chosen microphone", 15000);
        // Everything bob has heard so far was said before the unplug.
        const double unpluggedAt = heardByBob().size() / 8000.0;
        QVERIFY2(m_sound.unplug(QStringLiteral("callA")), qPrintable(m_sound.log()));
        QVERIFY2(m_sound.unplug(QStringLiteral("micA")), qPrintable(m_sound.log()));

        const QVector<qint16> after = m_sound.record(QStringLiteral("callB"), 2.5);
        QVERIFY2(toneShare(sliceSeconds(after, 1.0, 2.5), kFarTone) > 0.5, "no far-end audio on the default sink");
        QTRY_VERIFY2_WITH_TIMEOUT(lastSecondCarries(heardByBob(), kSecondMicTone),
            "the far end did not hear the default microphone after the loss", 15000);

        hangUp(*bob, id);
        // The closed recording: the chosen microphone up to the unplug, the default one at its end.
        const QVector<qint16> bobHeard = heardByBob();
        QVERIFY2(toneShare(sliceSeconds(bobHeard, unpluggedAt - 1.0, unpluggedAt), kFirstMicTone) > 0.5,
            "the far end did not hear the chosen microphone");
        QVERIFY2(lastSecondCarries(bobHeard, kSecondMicTone),
            "the far end did not hear the default microphone after the loss");
    }

private:
    // Bob started and called from the library; the call answered on both sides.
    void callBob(SipTestbed &bed, std::unique_ptr<BaresipPeer> &bob, int &id)
    {
        QString error;
        bob = bed.startFarEnd(QStringLiteral("bob"), kFarTone, true, &error);
        QVERIFY2(bob, qPrintable(error));
        id = m_lib->call(QStringLiteral("bob"));
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kConfirmed), 10000);
        QVERIFY(bob->waitForEvent(QStringLiteral("CALL_ESTABLISHED"), 5000));
    }

    void hangUp(BaresipPeer &bob, int id)
    {
        QCOMPARE(m_lib->hangup(id), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_lib->hasEvent(kCallState, id, kDisconnected), 5000);
        QVERIFY(bob.waitForEvent(QStringLiteral("CALL_CLOSED"), 5000));
    }

    QTemporaryDir m_soundDir;
    SoundServer m_sound;
    PjwLibrary *m_lib = nullptr;
};

QTEST_GUILESS_MAIN(TestNativeSoundDeviceCalls)
#include "tst_native_sound_device_calls.moc"
