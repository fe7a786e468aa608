// Devices, the device watcher, the ringtone and the test tone against a real PulseAudio daemon of the test's own,
// with null sinks and a null source: what the sound server lists, and which sink it says a sound plays on.
#include "ringtone_pulse_fixture.h"

#include "kit/audio/mpv_library.h"
#include "kit/sound/sound_player.h"
#include "services/telephony/audio/audio_test_service.h"
#include "services/telephony/audio/bundled_sounds.h"
#include "services/telephony/audio/device_watcher.h"
#include "support/process_memory.h"
#include "support/sip/tone_analysis.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#ifdef __SANITIZE_ADDRESS__
// Tests here bound resident memory. AddressSanitizer holds freed memory back in a quarantine, which would count
// here as if the code kept it; without the quarantine the bound measures what it means under the sanitizer too.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

using namespace tervanis;
using namespace audiotest;
using tervanis::testsupport::FakeTelephonyEngine;
using tervanis::testsupport::waitForTask;

namespace {

// A ring sounds within half a second of its start, a song's too: it plays while the rest is decoded. Under the
// address sanitizer, whose full stacks make every block the player's libraries take cost an unwinding, the first
// sound came up to 0.7 s after the start with four tests at once on a busy machine: its builds allow three times
// as much.
#ifdef __SANITIZE_ADDRESS__
constexpr double kHeardWithinSeconds = 1.5;
#else
constexpr double kHeardWithinSeconds = 0.5;
#endif

QString logText()
{
    QFile log(CrashReporter::pathToLog());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString describe(const QList<AudioDevice> &devices)
{
    QStringList parts;
    for (const AudioDevice &device : devices) {
        parts << QStringLiteral("%1:%2=%3").arg(mediaKindName(device.kind), device.id, device.label);
    }
    return parts.join(QLatin1Char(';'));
}

// The file a shipped sound is played from (the player repeats a file; see the ringtone service).
QUrl shippedSoundFile(const QString &asset)
{
    const std::optional<QString> path = waitForTask(ringtoneAssetPath(asset)).value.value_or(std::nullopt);
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

// Where the song's steady tone does not sound between from and to seconds, in tenth-of-a-second windows; empty when
// it sounds in all but a tenth of them. A stream that ran dry while the song was still being decoded falls silent
// for good or again and again; a machine under load may drop a tenth of a second now and then, as with any sound.
QString gapsInTheTone(const QVector<qint16> &samples, double from, double to)
{
    constexpr int window = audiotest::SinkRecording::rate / 10;
    QStringList gaps;
    int windows = 0;
    for (qsizetype at = qsizetype(from * audiotest::SinkRecording::rate);
         at + window <= qMin(samples.size(), qsizetype(to * audiotest::SinkRecording::rate)); at += window) {
        const QVector<qint16> part = samples.mid(at, window);
        ++windows;
        if (tervanis::test::rmsLevel(part) < 1000
            || tervanis::test::toneShare(part, kSongToneHz, audiotest::SinkRecording::rate) < 0.5) {
            gaps.append(QStringLiteral("%1 s").arg(double(at) / audiotest::SinkRecording::rate, 0, 'f', 1));
        }
    }
    if (windows == 0) {
        return QStringLiteral("nothing heard between %1 and %2 s").arg(from).arg(to);
    }
    return gaps.size() * 10 <= windows ? QString() : QStringLiteral("silent at ") + gaps.join(QStringLiteral(", "));
}

// A sound whose bytes come in only as the test lets them, like a file read from a slow share.
class ArrivingSound : public QIODevice
{
public:
    explicit ArrivingSound(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void arrive(qsizetype bytes)
    {
        m_arrived = qMin(m_arrived + bytes, m_bytes.size());
        Q_EMIT readyRead();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_arrived - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 wanted) override
    {
        const qint64 part = qMin(wanted, qint64(m_arrived - m_read));
        std::memcpy(data, m_bytes.constData() + m_read, size_t(part));
        m_read += part;
        return part;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qsizetype m_arrived = 0;
    qsizetype m_read = 0;
};

// Bytes a second of sound takes as the sink plays it (its sample format, channels and rate).
qint64 sinkBytesPerSecond(const PulseTestDaemon &pulse, const QString &sink)
{
    static const QRegularExpression spec(QStringLiteral("s16le (\\d+)ch (\\d+)Hz"));
    for (const QString &line :
        pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.value(1) == sink) {
            const auto match = spec.match(line);
            return match.hasMatch() ? 2 * match.captured(1).toLongLong() * match.captured(2).toLongLong() : 0;
        }
    }
    return 0;
}

} // namespace

class TestAudioPulse : public QObject, RingtonePulseFixture
{
    Q_OBJECT

    // Rings with the song and listens for listened seconds: empty when the song's opening sounded within half a second
    // of the ring and its tone went on after it, else what was heard. opening: when the opening began.
    QString ringTheSong(audiotest::SinkRecording &heard, double listened, double *opening = nullptr)
    {
        const qsizetype from = heard.bytes();
        run(m_ringtone->start());
        if (!heard.waitFor(from, listened)) {
            return QStringLiteral("the recording stopped");
        }
        const QVector<qint16> samples = heard.since(from).mid(0, qsizetype(listened * audiotest::SinkRecording::rate));
        const QList<audiotest::RingBurst> bursts = audiotest::ringBursts(samples);
        if (bursts.isEmpty() || bursts.first().start >= kHeardWithinSeconds) {
            return QStringLiteral("the opening: ") + audiotest::describeBursts(bursts);
        }
        if (opening) {
            *opening = bursts.first().start;
        }
        return gapsInTheTone(samples, bursts.first().start + kSongOpeningSeconds + 0.1, listened);
    }

private slots:
    void initTestCase()
    {
        // Loaded out of name order: the list orders them.
        startPulse({nullSink(QStringLiteral("desk_a"), QStringLiteral("Headset Earphone (USB Audio)")),
            QStringLiteral("load-module module-null-source source_name=mic_z description=Zeta"),
            QStringLiteral("load-module module-null-source source_name=mic_a description=Alpha")});
    }

    void init() { setUp(); }

    void cleanup() { tearDown(); }

    // Sources (monitors left out) then sinks, each by the server's name, which stays the same between runs.
    void listInServerNameOrder()
    {
        const auto devices = waitForTask(m_container->readFuture(audioDevicesProvider));
        QVERIFY(devices.value);
        QCOMPARE(describe(*devices.value),
            QStringLiteral("input:mic_a=Alpha;input:mic_z=Zeta;output:desk_a=Headset Earphone (USB Audio);"
                           "output:desk_b=Desk Speakers;output:tervanis_default=Default Out"));
    }

    // A player made only for the listing goes with libmpv once listed; one that has played stays.
    void ringtoneOutputsAreMpvsOwn_data()
    {
        QTest::addColumn<bool>("toneFirst");
        QTest::newRow("nothing played") << false;
        QTest::newRow("a test tone played first") << true;
    }
    void ringtoneOutputsAreMpvsOwn()
    {
        QFETCH(bool, toneFirst);
        AudioTestService tester;
        if (toneFirst) {
            run(tester.playTestTone(QStringLiteral("desk_b"), QStringLiteral("Desk Speakers"), m_ringtone.get()));
            QTRY_COMPARE(m_pulse.sinksOf(ours), QStringList {QStringLiteral("desk_b")});
        }
        const auto outputs = waitForTask(m_ringtone->availableOutputs());
        QVERIFY(outputs.value);
        QVERIFY(outputs.value->contains(RingOutput {QStringLiteral("pulse/desk_b"), QStringLiteral("Desk Speakers")}));
        for (const RingOutput &output : *outputs.value) {
            QVERIFY(output.id != u"auto");
        }
        QCOMPARE(m_ringtone->routedPlayer() != nullptr, toneFirst);
        QCOMPARE(kit::mpvLibraryLoaded(), toneFirst);

        // Listed again (libmpv opened anew when it was closed): the same outputs in the same order.
        const auto again = waitForTask(m_ringtone->availableOutputs());
        QVERIFY(again.value);
        QCOMPARE(*again.value, *outputs.value);
        QCOMPARE(kit::mpvLibraryLoaded(), toneFirst);
    }

    void ringtonePlaysOnTheChosenSink_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("sink");
        QTest::newRow("by libmpv's name") << "pulse/desk_b" << "" << "desk_b";
        QTest::newRow("gone, but its label is in a description") << "pulse/usb-gone" << "Headset" << "desk_a";
        QTest::newRow("gone, its label holds a description") << "pulse/usb-gone" << "Desk Speakers (front)"
                                                             << "desk_b";
    }
    void ringtonePlaysOnTheChosenSink()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, sink);
        m_ringtone->setOutputId(id);
        m_ringtone->setOutputLabel(label.isEmpty() ? std::nullopt : std::optional<QString>(label));
        run(m_ringtone->start());
        run(m_ringtone->start()); // a second start while ringing adds nothing
        QTRY_COMPARE(m_pulse.sinksOf(ours), QStringList {sink});
        QVERIFY(m_ringtone->isRinging());
        QCOMPARE(m_ringtone->loopingPlayer()->playbackState(), kit::SoundPlayer::State::stopped);
        QVERIFY2(logText().contains(QStringLiteral("(Ringtone) timbre → dispositivo mpv")), qPrintable(logText()));
        // It repeats until stopped.
        QCOMPARE(m_ringtone->routedPlayer()->property("loop-playlist"), QStringLiteral("inf"));
        QCOMPARE(m_ringtone->routedPlayer()->property("loop-file"), QStringLiteral("no"));

        run(m_ringtone->stop());
        QVERIFY(!m_ringtone->isRinging());
        QTRY_VERIFY(m_pulse.sinksOf(ours).isEmpty());
    }

    // Ring after ring, on the default output and on a chosen one in turn, the ringtone repeats on the sink it plays
    // on (the shipped one sounds for a second and rests for two) until it is stopped, and then that sink is silent.
    void everyRingRepeatsUntilStopped()
    {
        const QStringList outputs {
            QString(), QStringLiteral("pulse/desk_b"), QString(), QString(), QStringLiteral("pulse/desk_b")};
        int ring = 0;
        for (const QString &output : outputs) {
            ++ring;
            const QString sink = output.isEmpty() ? QStringLiteral("tervanis_default") : QStringLiteral("desk_b");
            audiotest::SinkRecording heard(sink, m_home.filePath(QStringLiteral("ring-%1.raw").arg(ring)));
            QVERIFY(heard.running());
            m_ringtone->setOutputId(output.isEmpty() ? std::nullopt : std::optional<QString>(output));
            const qsizetype from = heard.bytes();
            run(m_ringtone->start());
            const QVector<qint16> ringing = audiotest::listenToRinging(heard, from, 10, 8);
            const QString fault = audiotest::repeatedRingFault(ringing, 3.0);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("ring %1 on %2: %3").arg(ring).arg(sink, fault)));
            run(m_ringtone->stop());
            QTRY_VERIFY(m_pulse.sinksOf(ours).isEmpty());
            // A whole ring later the sink has stayed silent (what the sound server still held is let through).
            const qsizetype stopped = heard.bytes() + audiotest::SinkRecording::bytesPerSecond / 2;
            QVERIFY(heard.waitFor(stopped, 3.5));
            QCOMPARE(audiotest::ringWindows(heard.since(stopped)), 0);
        }
    }

    // A song of several minutes picked as the ringtone: ring after ring it sounds within half a second of the ring
    // and plays on without a gap while the rest of it is decoded, and the process never holds the song decoded.
    void aLongRingtoneRingsAtOnce_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shippedAlike"); // a shipped ringtone the same decoder plays
        QTest::newRow("four-minute WAV") << "wav" << "sounds/ringtone.wav";
        QTest::newRow("four-minute MP3") << "mp3" << "sounds/Ringtone.mp3";
    }
    void aLongRingtoneRingsAtOnce()
    {
        QFETCH(QString, format);
        QFETCH(QString, shippedAlike);
        constexpr int songSeconds = 240;
        constexpr int rings = 4;
        constexpr double listened = 3;
        QTemporaryDir folder;
        const QString song = writeSong(folder.path(), format, songSeconds);
        QVERIFY(!song.isEmpty());
        const QString sink = QStringLiteral("tervanis_default");
        audiotest::SinkRecording heard(sink, m_home.filePath(QStringLiteral("song-%1.raw").arg(format)));
        QVERIFY(heard.running());

        // A ring of the shipped sound first: the sound module, the sound server's client and the decoder are loaded
        // once per run, whatever the ringtone.
        m_ringtone->setAssetPath(shippedAlike);
        run(m_ringtone->start());
        QTRY_COMPARE(m_pulse.sinksNotOf(ours), QStringList {sink});
        run(m_ringtone->stop());
        QTRY_VERIFY(m_pulse.sinksNotOf(ours).isEmpty());

        m_ringtone->setCustomFile(song);
        const qint64 residentBefore = tervanis::test::resetPeakResident();
        QStringList starts;
        for (int ring = 1; ring <= rings; ++ring) {
            double opening = 0;
            const QString fault = ringTheSong(heard, listened, &opening);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("ring %1: %2").arg(ring).arg(fault)));
            starts.append(QStringLiteral("%1 s").arg(opening, 0, 'f', 1));
            run(m_ringtone->stop());
            QTRY_VERIFY(m_pulse.sinksNotOf(ours).isEmpty());
        }
        const qint64 grownMiB = tervanis::test::peakResidentMiB() - residentBefore;
        const qint64 songMiB = songSeconds * sinkBytesPerSecond(m_pulse, sink) / (1024 * 1024);
        qInfo("%s: rings sounded after %s; peak resident memory grew by %lld MiB over %d rings (the song decoded: "
              "%lld MiB)",
            qPrintable(format), qPrintable(starts.join(QStringLiteral(", "))), grownMiB, rings, songMiB);
        QVERIFY(songMiB > 0);
        QVERIFY2(grownMiB < songMiB / 3, qPrintable(QStringLiteral("grew by %1 MiB").arg(grownMiB)));
    }

    // Past the part of a long ringtone kept decoded (its first half minute), the ring starts over from the song's
    // opening, and goes on.
    void aLongRingtoneRepeatsItsOpening()
    {
        QTemporaryDir folder;
        const QString song = writeSong(folder.path(), QStringLiteral("wav"), 240);
        QVERIFY(!song.isEmpty());
        audiotest::SinkRecording heard(
            QStringLiteral("tervanis_default"), m_home.filePath(QStringLiteral("song-repeat.raw")));
        QVERIFY(heard.running());
        m_ringtone->setCustomFile(song);
        const qsizetype from = heard.bytes();
        run(m_ringtone->start());
        constexpr double listened = 33;
        for (double seconds = 10; seconds < listened + 10; seconds += 10) {
            QVERIFY(heard.waitFor(from, qMin(seconds, listened)));
        }
        const QVector<qint16> samples = heard.since(from).mid(0, qsizetype(listened * audiotest::SinkRecording::rate));
        const QList<audiotest::RingBurst> openings = audiotest::ringBursts(samples);
        QVERIFY2(openings.size() == 2 && qAbs(openings[1].start - openings[0].start - 30) < 1,
            qPrintable(audiotest::describeBursts(openings)));
        for (const auto &[toneFrom, toneTo] :
            {std::pair(openings[0].end, openings[1].start), std::pair(openings[1].end, listened)}) {
            const QString gaps = gapsInTheTone(samples, toneFrom + 0.1, toneTo - 0.2);
            QVERIFY2(gaps.isEmpty(), qPrintable(gaps));
        }
    }

    // A sound that comes in more slowly than it plays (a file on a slow share): the ring pauses while the player waits
    // for more of it, and goes on as soon as more has come.
    void aSoundThatComesLatePlaysOnWhenItComes()
    {
        constexpr qsizetype wavHeader = 44;
        ArrivingSound sound(songWav(60));
        sound.arrive(wavHeader + 2 * audiotest::SinkRecording::bytesPerSecond); // the opening and a second of tone
        audiotest::SinkRecording heard(QStringLiteral("tervanis_default"), m_home.filePath(QStringLiteral("late.raw")));
        QVERIFY(heard.running());
        kit::SoundPlayer *player = m_ringtone->loopingPlayer();
        const auto release = qScopeGuard([player] {
            player->stop();
            player->setSource(QUrl());
        });
        const qsizetype from = heard.bytes();
        player->setSourceDevice(&sound, QUrl(QStringLiteral("song.wav")));
        player->play();
        // All that came has played well before then.
        QVERIFY(heard.waitFor(from, 4));
        const double cameAt = double(heard.bytes() - from) / audiotest::SinkRecording::bytesPerSecond;
        sound.arrive(60 * audiotest::SinkRecording::bytesPerSecond);
        QVERIFY(heard.waitFor(from, cameAt + 3));
        const QVector<qint16> samples = heard.since(from);
        const QList<audiotest::RingBurst> opening = audiotest::ringBursts(samples);
        QVERIFY2(!opening.isEmpty() && opening.first().start < kHeardWithinSeconds,
            qPrintable(audiotest::describeBursts(opening)));
        QString gaps = gapsInTheTone(samples, opening.first().end + 0.1, opening.first().end + 0.8);
        QVERIFY2(gaps.isEmpty(), qPrintable(QStringLiteral("before the wait: ") + gaps));
        gaps = gapsInTheTone(samples, cameAt + 0.5, cameAt + 3);
        QVERIFY2(gaps.isEmpty(), qPrintable(QStringLiteral("once the rest came: ") + gaps));
        QCOMPARE(player->playbackState(), kit::SoundPlayer::State::playing);
    }

    // The next ring plays the file as it is now, from its opening: after a ring stopped before the file was all
    // decoded, and after the file was written anew in place (same size, other sound) since the last ring.
    void theNextRingPlaysTheFileAsItIs_data()
    {
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("the last ring stopped while decoding") << false;
        QTest::newRow("the file rewritten since the last ring") << true;
    }
    void theNextRingPlaysTheFileAsItIs()
    {
        QFETCH(bool, rewritten);
        QTemporaryDir folder;
        const QString song = writeSong(folder.path(), QStringLiteral("wav"), 240, rewritten ? 700 : kSongToneHz);
        QVERIFY(!song.isEmpty());
        audiotest::SinkRecording heard(
            QStringLiteral("tervanis_default"), m_home.filePath(QStringLiteral("song-next-%1.raw").arg(rewritten)));
        QVERIFY(heard.running());
        m_ringtone->setCustomFile(song);
        run(m_ringtone->start());
        if (rewritten) {
            QVERIFY(heard.waitFor(heard.bytes(), 2));
        }
        run(m_ringtone->stop());
        // What the player kept: the file decoded (as far as it keeps it), or nothing.
        QCOMPARE(m_ringtone->loopingPlayer()->mediaStatus(),
            rewritten ? kit::SoundPlayer::Status::loaded : kit::SoundPlayer::Status::noMedia);
        QTRY_VERIFY(m_pulse.sinksNotOf(ours).isEmpty());
        if (rewritten) {
            QCOMPARE(writeSong(folder.path(), QStringLiteral("wav"), 240), song);
        }
        const QString fault = ringTheSong(heard, 3);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Two headsets of one make carry one description ("Null Output" here, two null sinks and two null sources):
    // every list keeps both, the second told apart by a number, and each one chosen is where the sound goes.
    void identicalDevicesAreEachListedAndUsed()
    {
        QStringList modules;
        for (const QString &sink : {QStringLiteral("twin_1"), QStringLiteral("twin_2")}) {
            modules << m_pulse
                           .pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                               QStringLiteral("sink_name=") + sink,
                               QStringLiteral("sink_properties='device.description=\"Null Output\"'")})
                           .trimmed();
        }
        for (const QString &source : {QStringLiteral("twin_mic_1"), QStringLiteral("twin_mic_2")}) {
            modules << m_pulse
                           .pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                               QStringLiteral("source_name=") + source, QStringLiteral("description=\"Null Output\"")})
                           .trimmed();
        }
        const auto unload = qScopeGuard([&] {
            for (const QString &module : std::as_const(modules)) {
                m_pulse.pactl({QStringLiteral("unload-module"), module});
            }
        });
        QVERIFY2(!modules.contains(QString()), qPrintable(modules.join(u',')));

        const auto devices = waitForTask(m_container->readFuture(audioDevicesProvider));
        QVERIFY(devices.value);
        const QString listed = describe(*devices.value);
        for (const QString &device : {QStringLiteral("input:twin_mic_1=Null Output;input:twin_mic_2=Null Output (2);"),
                 QStringLiteral("output:twin_1=Null Output;output:twin_2=Null Output (2)")}) {
            QVERIFY2(listed.contains(device), qPrintable(listed));
        }
        // The native engine's list tells them apart the same way: its label finds the sound server's device (the
        // meeting plays on it).
        const auto audio = m_container->read(audioServiceProvider);
        const auto mediaName = [&audio](MediaKind kind, const QString &label) {
            return waitForTask(audio->mediaDeviceFor(kind, QStringLiteral("7"), label)).value.value_or(std::nullopt);
        };
        QCOMPARE(mediaName(MediaKind::output, QStringLiteral("Null Output (2)")), std::optional<QString>("twin_2"));
        QCOMPARE(mediaName(MediaKind::input, QStringLiteral("Null Output")), std::optional<QString>("twin_mic_1"));

        // The ringtone's outputs: both, told apart.
        const auto outputs = waitForTask(m_ringtone->availableOutputs());
        QVERIFY(outputs.value);
        QVERIFY(outputs.value->contains(RingOutput {QStringLiteral("pulse/twin_1"), QStringLiteral("Null Output")}));
        QVERIFY(
            outputs.value->contains(RingOutput {QStringLiteral("pulse/twin_2"), QStringLiteral("Null Output (2)")}));

        // The second rings there alone: chosen from the ringtone's list, and found by its label once its id is gone.
        for (const QString &id : {QStringLiteral("pulse/twin_2"), QStringLiteral("pulse/unplugged")}) {
            m_ringtone->setOutputId(id);
            m_ringtone->setOutputLabel(QStringLiteral("Null Output (2)"));
            run(m_ringtone->start());
            QTRY_COMPARE(m_pulse.sinksOf(ours), QStringList {QStringLiteral("twin_2")});
            run(m_ringtone->stop());
            QTRY_VERIFY(m_pulse.sinksOf(ours).isEmpty());
        }
        // The speaker test on each of them, as the speaker list names it, plays there alone.
        AudioTestService tester;
        for (const QString &sink : {QStringLiteral("twin_2"), QStringLiteral("twin_1")}) {
            const QString label = sink == u"twin_2" ? QStringLiteral("Null Output (2)") : QStringLiteral("Null Output");
            run(tester.playTestTone(sink, label, m_ringtone.get()));
            QTRY_COMPARE(m_pulse.sinksOf(ours), QStringList {sink});
            QTRY_VERIFY_WITH_TIMEOUT(m_pulse.sinksOf(ours).isEmpty(), 10000); // it plays once
        }
    }

    void unmatchedOutputFallsBackToTheDefaultPlayer()
    {
        m_ringtone->setOutputId(QStringLiteral("pulse/nowhere"));
        m_ringtone->setOutputLabel(QStringLiteral("Bluetooth Car"));
        m_ringtone->setVolume(0.4);
        run(m_ringtone->start());
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("(Ringtone) timbre: sin match para \"pulse/nowhere\" en mpv (auto | ")),
            qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("pulse/desk_b")));
        QVERIFY(log.contains(QStringLiteral("); usa default")));
        QCOMPARE(log.count(QStringLiteral("sin match")), 1);
        QVERIFY(m_ringtone->isRinging());
        QTRY_COMPARE(m_ringtone->loopingPlayer()->playbackState(), kit::SoundPlayer::State::playing);
        QCOMPARE(m_ringtone->loopingPlayer()->source(), shippedSoundFile(QStringLiteral("sounds/ringtone.wav")));
        QCOMPARE(m_ringtone->loopingPlayer()->volume(), 0.4f);
        QTRY_COMPARE(m_pulse.sinksNotOf(ours), QStringList {QStringLiteral("tervanis_default")});
        QVERIFY(m_pulse.sinksOf(ours).isEmpty());
        run(m_ringtone->stop());
        QCOMPARE(m_ringtone->loopingPlayer()->playbackState(), kit::SoundPlayer::State::stopped);
    }

    void customFileOnTheDefaultOutput()
    {
        QTemporaryDir dir;
        const QString custom = dir.filePath(QStringLiteral("mine.wav"));
        QVERIFY(QFile::copy(QStringLiteral(":/assets/sounds/ringtone.wav"), custom));
        m_ringtone->setCustomFile(custom);
        run(m_ringtone->start());
        QTRY_COMPARE(m_ringtone->loopingPlayer()->playbackState(), kit::SoundPlayer::State::playing);
        QCOMPARE(m_ringtone->loopingPlayer()->source(), QUrl::fromLocalFile(custom));
        run(m_ringtone->stop());

        // The custom file deleted after it was chosen: the shipped ringtone plays instead.
        QFile::remove(custom);
        m_ringtone->setAssetPath(QStringLiteral("sounds/call.mp3"));
        run(m_ringtone->start());
        QTRY_COMPARE(m_ringtone->loopingPlayer()->playbackState(), kit::SoundPlayer::State::playing);
        QCOMPARE(m_ringtone->loopingPlayer()->source(), shippedSoundFile(QStringLiteral("sounds/call.mp3")));
    }

    void stopRightAfterStartLeavesSilence()
    {
        m_ringtone->setOutputId(QStringLiteral("pulse/desk_b"));
        auto starting = m_ringtone->start();
        run(m_ringtone->stop());
        run(std::move(starting));
        QTRY_COMPARE(m_ringtone->routedPlayer()->property("idle-active"), QStringLiteral("yes"));
        QTRY_VERIFY(m_pulse.sinksOf(ours).isEmpty());
        QCOMPARE(m_ringtone->loopingPlayer()->playbackState(), kit::SoundPlayer::State::stopped);
        QVERIFY(!m_ringtone->isRinging());
    }

    void testTonePlaysOnTheChosenSpeaker()
    {
        AudioTestService tester;
        // The speaker's id is the server's name, which libmpv spells differently: its own label finds it.
        run(tester.playTestTone(QStringLiteral("desk_b"), QStringLiteral("Desk Speakers"), m_ringtone.get()));
        QTRY_COMPARE(m_pulse.sinksOf(ours), QStringList {QStringLiteral("desk_b")});
        QVERIFY(logText().contains(QStringLiteral("(AudioTest) tono de prueba → mpv \"Desk Speakers\"")));
        QVERIFY(!m_ringtone->isRinging());
        QCOMPARE(m_ringtone->routedPlayer()->property("loop-playlist"), QStringLiteral("no"));
        QCOMPARE(m_ringtone->routedPlayer()->property("loop-file"), QStringLiteral("no"));
    }

    // A speaker libmpv cannot find plays on the default output, never on the ringtone's device.
    void testToneNeverBorrowsTheRingtoneDevice()
    {
        AudioTestService tester;
        m_ringtone->setOutputId(QStringLiteral("pulse/desk_a"));
        m_ringtone->setOutputLabel(QStringLiteral("Headset Earphone"));
        run(tester.playTestTone(QStringLiteral("hdmi_out"), QStringLiteral("HDMI"), m_ringtone.get()));
        QTRY_COMPARE(tester.player()->playbackState(), kit::SoundPlayer::State::playing);
        QTRY_COMPARE(m_pulse.sinksNotOf(ours), QStringList {QStringLiteral("tervanis_default")});
        QVERIFY(m_pulse.sinksOf(ours).isEmpty());

        // No speaker chosen: the default output as well.
        tester.player()->stop();
        run(tester.playTestTone(std::nullopt, std::nullopt, m_ringtone.get()));
        QTRY_COMPARE(tester.player()->playbackState(), kit::SoundPlayer::State::playing);
        QVERIFY(m_pulse.sinksOf(ours).isEmpty());
        tester.player()->stop();
    }

    void watcherDropsAVanishedChoice()
    {
        // The real listing, counted, so the test knows when the watcher has taken its first look.
        int looks = 0;
        int asked = 0;
        m_container->dispose();
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            telephonyEngineProvider.overrideWithValue(std::make_shared<FakeTelephonyEngine>()),
            audioServiceProvider.overrideWithValue(
                std::make_shared<AudioService>([&looks, &asked]() -> QCoro::Task<QList<MediaDeviceEntry>> {
                    ++asked;
                    QList<MediaDeviceEntry> entries = co_await systemMediaDevices();
                    ++looks;
                    co_return entries;
                }))});
        const QString module = m_pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                 QStringLiteral("sink_name=usb_headset"),
                                                 QStringLiteral("sink_properties=device.description=USB")})
                                   .trimmed();
        QVERIFY(!module.isEmpty());
        m_store->setEntry(QStringLiteral("tervanis.audio.output"), QStringLiteral("usb_headset"));
        m_container->set(selectedOutputProvider, QStringLiteral("usb_headset"));
        m_container->set(selectedInputProvider, QStringLiteral("mic_a"));
        QList<AudioDeviceChange> changes;
        auto subscription = m_container->listen(audioDevicesChangedProvider,
            [&changes](const kit::AsyncValue<AudioDeviceChange> &, const kit::AsyncValue<AudioDeviceChange> &next) {
                if (next.hasValue()) {
                    changes.append(next.value());
                }
            });
        QTRY_COMPARE(looks, 1);
        m_pulse.pactl({QStringLiteral("unload-module"), module});
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 15000);
        QVERIFY(looks >= 2);
        QVERIFY(changes[0].outputLost);
        QVERIFY(!changes[0].inputLost);
        QCOMPARE(m_container->read(selectedOutputProvider), std::nullopt);
        QCOMPARE(m_container->read(selectedInputProvider), std::optional<QString>("mic_a"));
        QCOMPARE(m_store->entries().value("tervanis.audio.output"), QStringLiteral("usb_headset"));
        QVERIFY2(logText().contains(
                     QStringLiteral("(AudioService) cambio de dispositivos (+0/-1) · salida seleccionada desconectada")),
            qPrintable(logText()));

        // Nobody listening: the poller is gone.
        subscription.close();
        QTRY_VERIFY(!m_container->contains(audioDevicesChangedProvider));
        // A look still out would end after these counters are gone, and against the server the test stops next.
        QTRY_COMPARE_WITH_TIMEOUT(looks, asked, 15000);
    }
};

QTEST_MAIN(TestAudioPulse)
#include "tst_audio_pulse.moc"
