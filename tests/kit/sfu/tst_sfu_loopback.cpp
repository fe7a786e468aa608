// The real room against the loopback media server: two rooms join, one publishes a test tone as its microphone
// and an X11 screen (an Xvfb of the test's own), the other sees the publications; data packets both ways;
// leaving from either side; a wrong token; a camera sent in layers that follow the viewers' views.

#include "kit/sfu/sfu_room.h"
#include "kit/sfu/video_view.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "support/desktop_env.h"
#include "support/loopback_sfu.h"
#include "support/process_lifetime.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>
#include <limits>

using desktoptest::awaitTask;
using kit::sfu::Participant;
using kit::sfu::RoomError;
using kit::sfu::SfuMediaSettings;
using kit::sfu::SfuRoom;
using kit::sfu::TrackPublication;
using kit::sfu::TrackSource;
using tervanis::testsupport::LoopbackSfu;

namespace {

std::optional<Participant> remoteNamed(const SfuRoom &room, const QString &identity)
{
    for (const Participant &participant : room.remoteParticipants()) {
        if (participant.identity == identity) {
            return participant;
        }
    }
    return std::nullopt;
}

std::optional<TrackPublication> liveTrack(const SfuRoom &room, const QString &identity, TrackSource source)
{
    const auto participant = remoteNamed(room, identity);
    if (!participant) {
        return std::nullopt;
    }
    for (const TrackPublication &publication : participant->trackPublications) {
        if (publication.source == source && publication.subscribed && !publication.muted) {
            return publication;
        }
    }
    return std::nullopt;
}

// The newest two seconds of 48 kHz mono S16 samples as heard, in 50 ms blocks: how much of it sounds (a block at
// most 30 % below the tone's level), and the pitch (rising zero crossings) and level (RMS) of what sounds. A busy
// machine loses some blocks (up to a quarter was seen); a broken path loses most of them.
struct HeardTone
{
    double sounding = 0; // fraction of the blocks
    double frequency = 0;
    double level = 0;
};

HeardTone heardTone(const QString &path, double expectedLevel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray raw = file.readAll();
    const qsizetype samples = raw.size() / 2;
    const qsizetype block = 2400;
    const qsizetype blocks = 40;
    if (samples < block * blocks + 1) {
        return {};
    }
    const auto *data = reinterpret_cast<const qint16 *>(raw.constData());
    int soundingBlocks = 0;
    int crossings = 0;
    double total = 0;
    for (qsizetype first = samples - block * blocks; first < samples; first += block) {
        double squares = 0;
        int blockCrossings = 0;
        for (qsizetype i = first; i < first + block; ++i) {
            squares += double(data[i]) * data[i];
            blockCrossings += data[i - 1] < 0 && data[i] >= 0 ? 1 : 0;
        }
        if (std::sqrt(squares / block) > expectedLevel * 0.7) {
            ++soundingBlocks;
            crossings += blockCrossings;
            total += squares;
        }
    }
    HeardTone tone;
    tone.sounding = double(soundingBlocks) / blocks;
    if (soundingBlocks > 0) {
        tone.frequency = crossings / (soundingBlocks * 0.05);
        tone.level = std::sqrt(total / (double(soundingBlocks) * block));
    }
    return tone;
}

// How long a track, a picture or a stretch of sound may take to arrive. Built with the address sanitizer, each
// took up to 48 s where 30 s is ample otherwise, even alone on an idle machine.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMediaWaitMs = 90000;
#else
constexpr int kMediaWaitMs = 30000;
#endif

// A sine of amplitude 0.3 heard at its pitch and level, most of the time. Built with the address sanitizer the
// encoder and decoder run slower than real time, so the tone comes with gaps between its parts (45 % of the time
// measured on an idle machine); its pitch and level are held to the same bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kToneSoundingShare = 0.3;
#else
constexpr double kToneSoundingShare = 0.5;
#endif

void verifyTone(const QString &path, int hz)
{
    const double expected = 0.3 * 32767 / std::sqrt(2.0);
    const HeardTone tone = heardTone(path, expected);
    const QString heard = QStringLiteral("heard %1 Hz at level %2 (a whole tone: %3) in %4 % of the time")
                              .arg(tone.frequency, 0, 'f', 0)
                              .arg(tone.level, 0, 'f', 0)
                              .arg(expected, 0, 'f', 0)
                              .arg(tone.sounding * 100, 0, 'f', 0);
    QVERIFY2(tone.sounding >= kToneSoundingShare, qPrintable(heard));
    QVERIFY2(std::abs(tone.frequency - hz) <= hz * 0.03, qPrintable(heard));
    QVERIFY2(tone.level > expected * 0.8 && tone.level < expected * 1.2, qPrintable(heard));
}
// The colour in the middle of a picture, as red, green or blue; empty when no channel stands out.
QString centreColour(const QImage &picture)
{
    if (picture.isNull()) {
        return {};
    }
    const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    if (c.red() > 160 && c.green() < 90 && c.blue() < 90) {
        return QStringLiteral("red");
    }
    if (c.blue() > 160 && c.red() < 90 && c.green() < 90) {
        return QStringLiteral("blue");
    }
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

std::shared_ptr<kit::sfu::VideoTrack> ownCamera(const SfuRoom &room)
{
    const auto local = room.localParticipant();
    if (!local) {
        return nullptr;
    }
    for (const TrackPublication &publication : local->trackPublications) {
        if (publication.source == TrackSource::camera) {
            return publication.track;
        }
    }
    return nullptr;
}
} // namespace

class TestSfuLoopback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void publishingDataAndLeaving();
    void viewerJoinedBeforeThePublisher();
    void syntheticParticipantIsForwarded();
    void switchingDevicesReplacesWhatIsSent();
    void picturesInEachCodecAreDecoded_data();
    void picturesInEachCodecAreDecoded();
    void cameraLayersFollowTheViews();
    void receivedAudioPlaysOnTheChosenOutput();
    void picturesArriveWhenNoSoundOutputOpens();
    void wrongTokenIsRefused();
    void roomGoneWhileJoiningEndsTheJoin();
    void secureSignalling_data();
    void secureSignalling();

private:
    SfuMediaSettings settingsFor(const QString &outputFile) const;

    QProcess m_xvfb;
    QString m_display;
    QTemporaryDir m_dir;
};

void TestSfuLoopback::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        QSKIP("Xvfb is not installed: the screen cannot be captured");
    }
    // -displayfd: Xvfb picks a free display and writes its number to our pipe.
    tervanis::testsupport::endWithThisProcess(m_xvfb);
    m_xvfb.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 15000);
    m_display = QStringLiteral(":") + QString::fromLatin1(m_xvfb.readLine().trimmed());
    QVERIFY(m_dir.isValid());
}

void TestSfuLoopback::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
}

SfuMediaSettings TestSfuLoopback::settingsFor(const QString &outputFile) const
{
    SfuMediaSettings settings;
    settings.iceAddresses = {QStringLiteral("127.0.0.1")};
    settings.microphoneSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
    settings.screenSource = QStringLiteral("ximagesrc display-name=%1 use-damage=false").arg(m_display);
    settings.audioOutput = outputFile.isEmpty()
        ? QStringLiteral("fakesink sync=false async=false")
        : QStringLiteral("audioconvert ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                         "filesink sync=false async=false location=%1")
              .arg(outputFile);
    return settings;
}

void TestSfuLoopback::publishingDataAndLeaving()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.setPingIntervals(1, 3);
    sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent-1"), QStringLiteral("Ana"));
    sfu.addAccount(QStringLiteral("token-supervisor"), QStringLiteral("supervisor-1"), QStringLiteral("Sam"));
    const QString heard = m_dir.filePath(QStringLiteral("heard.raw"));

    SfuRoom agent({}, settingsFor({}));
    SfuRoom supervisor({}, settingsFor(heard));
    awaitTask(agent.connect(sfu.url(), QStringLiteral("token-agent")));

    kit::sfu::AudioCaptureOptions microphone;
    microphone.noiseSuppression = false; // a steady tone is what a noise suppressor removes
    microphone.autoGainControl = false;
    awaitTask(agent.setMicrophoneEnabled(true, microphone));
    kit::sfu::VideoCaptureOptions screen;
    screen.width = 640;
    screen.height = 360;
    awaitTask(agent.setScreenShareEnabled(true, screen));
    QVERIFY(agent.localParticipant()->isScreenShareEnabled());
    QVERIFY(agent.localParticipant()->isMicrophoneEnabled());

    // As in a screen share, the viewer joins once the agent publishes.
    awaitTask(supervisor.connect(sfu.url(), QStringLiteral("token-supervisor")));
    QCOMPARE(agent.localParticipant()->identity, QStringLiteral("agent-1"));
    QCOMPARE(supervisor.localParticipant()->name, QStringLiteral("Sam"));
    QTRY_VERIFY_WITH_TIMEOUT(remoteNamed(agent, QStringLiteral("supervisor-1")).has_value(), 15000);
    QVERIFY(remoteNamed(supervisor, QStringLiteral("agent-1")).has_value());

    // The supervisor sees the screen and receives the microphone.
    QTRY_VERIFY_WITH_TIMEOUT(
        liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::screenShare).has_value(), kMediaWaitMs);
    const auto screenTrack = liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::screenShare)->track;
    QVERIFY(screenTrack);
    QSignalSpy frames(screenTrack.get(), &kit::sfu::VideoTrack::frameChanged);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5, kMediaWaitMs);
    QCOMPARE(screenTrack->currentFrame().size(), QSize(640, 360));
    QTRY_VERIFY_WITH_TIMEOUT(
        liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::microphone).has_value(), kMediaWaitMs);
    // The agent's tone is heard at its pitch (after the first seconds, while the streams settle).
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 48000 * 2 * 4, kMediaWaitMs);
    verifyTone(heard, 440);
    if (QTest::currentTestFailed()) {
        return;
    }

    // A data packet each way, with the sender the server names.
    QSignalSpy toSupervisor(&supervisor, &SfuRoom::dataReceived);
    QSignalSpy toAgent(&agent, &SfuRoom::dataReceived);
    awaitTask(agent.publishData("hello supervisor", QStringLiteral("chat")));
    awaitTask(supervisor.publishData("hello agent"));
    QTRY_COMPARE_WITH_TIMEOUT(toSupervisor.size(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(toAgent.size(), 1, 15000);
    QCOMPARE(toSupervisor.at(0).at(0).toByteArray(), QByteArray("hello supervisor"));
    QCOMPARE(toSupervisor.at(0).at(1).toString(), QStringLiteral("agent-1"));
    QCOMPARE(toSupervisor.at(0).at(2).toString(), QStringLiteral("chat"));
    QCOMPARE(toAgent.at(0).at(0).toByteArray(), QByteArray("hello agent"));
    QCOMPARE(toAgent.at(0).at(1).toString(), QStringLiteral("supervisor-1"));

    // Muting the screen is seen by the other side; the pings kept the session up all along.
    awaitTask(agent.setScreenShareEnabled(false));
    QVERIFY(!agent.localParticipant()->isScreenShareEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!remoteNamed(supervisor, QStringLiteral("agent-1"))->isScreenShareEnabled(), 15000);
    QVERIFY(remoteNamed(supervisor, QStringLiteral("agent-1"))->isMicrophoneEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sfu.pingsAnswered() > 0, 15000);

    // The server ends the supervisor's session: both rooms follow.
    QSignalSpy supervisorChanged(&supervisor, &SfuRoom::changed);
    sfu.removeParticipant(QStringLiteral("supervisor-1"));
    QTRY_VERIFY_WITH_TIMEOUT(!supervisor.localParticipant().has_value(), 15000);
    QVERIFY(!supervisor.isConnected());
    QVERIFY(supervisor.remoteParticipants().isEmpty());
    QVERIFY(supervisorChanged.size() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!remoteNamed(agent, QStringLiteral("supervisor-1")).has_value(), 15000);

    // The agent leaves by itself.
    awaitTask(agent.disconnect());
    QVERIFY(!agent.localParticipant().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(sfu.participantIdentities().isEmpty(), 15000);
}

void TestSfuLoopback::viewerJoinedBeforeThePublisher()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent-1"), QStringLiteral("Ana"));
    sfu.addAccount(QStringLiteral("token-supervisor"), QStringLiteral("supervisor-1"), QStringLiteral("Sam"));
    const QString heard = m_dir.filePath(QStringLiteral("heard-late.raw"));
    SfuRoom supervisor({}, settingsFor(heard));
    SfuRoom agent({}, settingsFor({}));

    // The viewer waits in an empty room; the publisher's tracks reach it by renegotiating its subscription.
    awaitTask(supervisor.connect(sfu.url(), QStringLiteral("token-supervisor")));
    QVERIFY(supervisor.remoteParticipants().isEmpty());
    awaitTask(agent.connect(sfu.url(), QStringLiteral("token-agent")));
    kit::sfu::AudioCaptureOptions microphone;
    microphone.noiseSuppression = false;
    microphone.autoGainControl = false;
    awaitTask(agent.setMicrophoneEnabled(true, microphone));
    kit::sfu::VideoCaptureOptions screen;
    screen.width = 640;
    screen.height = 360;
    awaitTask(agent.setScreenShareEnabled(true, screen));

    QTRY_VERIFY_WITH_TIMEOUT(
        liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::screenShare).has_value(), kMediaWaitMs);
    const auto screenTrack = liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::screenShare)->track;
    QVERIFY(screenTrack);
    QSignalSpy frames(screenTrack.get(), &kit::sfu::VideoTrack::frameChanged);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5, kMediaWaitMs);
    QCOMPARE(screenTrack->currentFrame().size(), QSize(640, 360));
    QTRY_VERIFY_WITH_TIMEOUT(
        liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::microphone).has_value(), kMediaWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 48000 * 2 * 4, kMediaWaitMs);
    verifyTone(heard, 440);
    if (QTest::currentTestFailed()) {
        return;
    }
    awaitTask(agent.disconnect());
    awaitTask(supervisor.disconnect());
    QTRY_VERIFY_WITH_TIMEOUT(sfu.participantIdentities().isEmpty(), 15000);
}

void TestSfuLoopback::syntheticParticipantIsForwarded()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-viewer"), QStringLiteral("viewer-1"), QStringLiteral("Vera"));
    sfu.addSyntheticParticipant(QStringLiteral("bot"), QStringLiteral("Test Bot"), 660);
    const QString heard = m_dir.filePath(QStringLiteral("bot.raw"));
    SfuRoom viewer({}, settingsFor(heard));
    awaitTask(viewer.connect(sfu.url(), QStringLiteral("token-viewer")));
    QCOMPARE(viewer.remoteParticipants().size(), 1);
    QCOMPARE(viewer.remoteParticipants().at(0).name, QStringLiteral("Test Bot"));
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera).has_value(), kMediaWaitMs);
    const auto picture = liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera)->track;
    QTRY_VERIFY_WITH_TIMEOUT(!picture->currentFrame().isNull(), kMediaWaitMs);
    // The tone is heard at its pitch on the chosen output.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 48000 * 2 * 4, kMediaWaitMs);
    verifyTone(heard, 660);
    if (QTest::currentTestFailed()) {
        return;
    }
    awaitTask(viewer.disconnect());
}

// A machine whose sound output cannot be opened (no sound server, a device gone) still shows the others.
void TestSfuLoopback::picturesArriveWhenNoSoundOutputOpens()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-viewer"), QStringLiteral("viewer-1"), QStringLiteral("Vera"));
    sfu.addSyntheticParticipant(QStringLiteral("bot"), QStringLiteral("Test Bot"), 660);
    SfuMediaSettings settings = settingsFor({});
    settings.audioOutput = QStringLiteral("filesink sync=false async=false location=%1")
                               .arg(m_dir.filePath(QStringLiteral("no-such-folder/heard.raw")));
    SfuRoom viewer({}, settings);
    awaitTask(viewer.connect(sfu.url(), QStringLiteral("token-viewer")));
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera).has_value(), kMediaWaitMs);
    const auto picture = liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera)->track;
    QTRY_VERIFY_WITH_TIMEOUT(!picture->currentFrame().isNull(), kMediaWaitMs);
    // Pictures keep coming after the sound has started (and failed).
    QSignalSpy frames(picture.get(), &kit::sfu::VideoTrack::frameChanged);
    QVERIFY(frames.wait(15000));
    QVERIFY(frames.wait(15000));
    awaitTask(viewer.disconnect());
}

void TestSfuLoopback::receivedAudioPlaysOnTheChosenOutput()
{
    audiotest::PulseTestDaemon pulse;
    QVERIFY2(pulse.start({QStringLiteral("load-module module-null-sink sink_name=sfu_headset"),
                 QStringLiteral("load-module module-null-sink sink_name=sfu_speakers"),
                 QStringLiteral("set-default-sink sfu_speakers")}),
        qPrintable(pulse.errorString()));
    const auto restoreServer = qScopeGuard([] { qunsetenv("PULSE_SERVER"); });
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-viewer"), QStringLiteral("viewer-1"), QStringLiteral("Vera"));
    sfu.addSyntheticParticipant(QStringLiteral("bot"), QStringLiteral("Test Bot"), 660);
    SfuMediaSettings settings = settingsFor({});
    settings.audioOutput.clear(); // the sound server, on the chosen sink
    settings.outputDevice = QStringLiteral("sfu_headset");
    SfuRoom viewer({}, settings);
    awaitTask(viewer.connect(sfu.url(), QStringLiteral("token-viewer")));
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(viewer, QStringLiteral("bot"), TrackSource::microphone).has_value(), kMediaWaitMs);

    // What a sink plays, as its monitor hears it.
    const auto record = [&](const QString &sink, const QString &file) {
        auto recorder = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), pulse.serverAddress());
        recorder->setProcessEnvironment(env);
        recorder->setStandardOutputFile(file);
        tervanis::testsupport::endWithThisProcess(*recorder);
        recorder->start(QStringLiteral("parec"),
            {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                sink + QStringLiteral(".monitor")});
        return recorder;
    };
    const auto stopRecording = [](QProcess &recorder) {
        recorder.terminate();
        recorder.waitForFinished(5000);
    };

    // Each look asks the sound server (pactl), so the wait is bounded by the clock rather than by a count of looks.
    const auto playingOn = [&pulse](const QString &sink) {
        QDeadlineTimer deadline(kMediaWaitMs);
        while (pulse.sinksNotOf(QStringLiteral("parec")) != QStringList {sink} && !deadline.hasExpired()) {
            QTest::qWait(100);
        }
        return pulse.sinksNotOf(QStringLiteral("parec"));
    };
    QCOMPARE(playingOn(QStringLiteral("sfu_headset")), QStringList {QStringLiteral("sfu_headset")});
    const QString headset = m_dir.filePath(QStringLiteral("headset.raw"));
    auto recorder = record(QStringLiteral("sfu_headset"), headset);
    QVERIFY(recorder->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(headset).size() > 48000 * 2 * 3, kMediaWaitMs);
    stopRecording(*recorder);
    verifyTone(headset, 660);
    if (QTest::currentTestFailed()) {
        return;
    }

    // Switched while connected: the same stream plays on, on the other sink.
    viewer.setAudioOutputDevice(QStringLiteral("sfu_speakers"));
    QCOMPARE(playingOn(QStringLiteral("sfu_speakers")), QStringList {QStringLiteral("sfu_speakers")});
    const QString speakers = m_dir.filePath(QStringLiteral("speakers.raw"));
    recorder = record(QStringLiteral("sfu_speakers"), speakers);
    QVERIFY(recorder->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(speakers).size() > 48000 * 2 * 3, kMediaWaitMs);
    stopRecording(*recorder);
    verifyTone(speakers, 660);
    if (QTest::currentTestFailed()) {
        return;
    }

    // A sink the sound server does not have is refused before anything moves: the sound plays on where it was,
    // and so do the pictures.
    QVERIFY(!awaitTask(viewer.switchAudioOutput(QStringLiteral("sfu_unplugged"))));
    QCOMPARE(playingOn(QStringLiteral("sfu_speakers")), QStringList {QStringLiteral("sfu_speakers")});
    const QString stillSpeakers = m_dir.filePath(QStringLiteral("still-speakers.raw"));
    recorder = record(QStringLiteral("sfu_speakers"), stillSpeakers);
    QVERIFY(recorder->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(stillSpeakers).size() > 48000 * 2 * 3, kMediaWaitMs);
    stopRecording(*recorder);
    verifyTone(stillSpeakers, 660);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera).has_value(), kMediaWaitMs);
    const auto picture = liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera)->track;
    QSignalSpy frames(picture.get(), &kit::sfu::VideoTrack::frameChanged);
    QVERIFY(frames.wait(15000));
    awaitTask(viewer.disconnect());
}

void TestSfuLoopback::wrongTokenIsRefused()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent-1"), QStringLiteral("Ana"));
    SfuRoom room({}, settingsFor({}));
    QSignalSpy changed(&room, &SfuRoom::changed);
    const QString secret = QStringLiteral("not-a-valid-token-123");
    QString message;
    try {
        awaitTask(room.connect(sfu.url(), secret));
    } catch (const RoomError &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(QLatin1String("refused")), qPrintable(message));
    QVERIFY(message.contains(QLatin1String("invalid token")));
    QVERIFY(!message.contains(secret));
    QVERIFY(!room.localParticipant().has_value());
    QCOMPARE(changed.size(), 0);
    QVERIFY(sfu.participantIdentities().isEmpty());
}

// A room closed while the server has not answered its join yet (the agent left the waiting screen): the join
// must end, or whatever awaits it waits for good.
void TestSfuLoopback::roomGoneWhileJoiningEndsTheJoin()
{
    QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QWebSocket>> accepted;
    QObject::connect(&silent, &QWebSocketServer::newConnection, &silent,
        [&] { accepted.emplace_back(silent.nextPendingConnection()); });
    auto room = std::make_unique<SfuRoom>(kit::sfu::RoomOptions {}, settingsFor({}));
    bool ended = false;
    const auto join = [&]() -> QCoro::Task<> {
        try {
            co_await room->connect(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("t"));
        } catch (const RoomError &) { }
        ended = true;
    };
    QCoro::Task<> joining = join();
    QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), size_t(1), 15000);
    QVERIFY(!ended);
    room.reset();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);
}

void TestSfuLoopback::secureSignalling_data()
{
    QTest::addColumn<bool>("trustedByDefault");
    QTest::addColumn<QString>("extraCaFile");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("server certificate trusted") << true << QString() << true;
    QTest::newRow("authority trusted through the room's extra file") << false << LoopbackSfu::caFile() << true;
    QTest::newRow("unknown authority") << false << QString() << false;
    QTest::newRow("extra file that does not exist") << false << m_dir.filePath("missing-ca.pem") << false;
}

void TestSfuLoopback::secureSignalling()
{
    QFETCH(bool, trustedByDefault);
    QFETCH(QString, extraCaFile);
    QFETCH(bool, trusted);
    LoopbackSfu sfu;
    QVERIFY2(sfu.listenSecure(), qPrintable(sfu.errorString()));
    QVERIFY(sfu.url().startsWith(QLatin1String("wss://127.0.0.1:")));
    const QString token = QStringLiteral("secure-token-456");
    sfu.addAccount(token, QStringLiteral("viewer-1"), QStringLiteral("Vera"));
    sfu.addSyntheticParticipant(QStringLiteral("bot"), QStringLiteral("Test Bot"), 660);
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([system] { QSslConfiguration::setDefaultConfiguration(system); });
    if (trustedByDefault) {
        QSslConfiguration tls = system;
        tls.addCaCertificates(sfu.caCertificates());
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    kit::sfu::RoomOptions options;
    options.extraCaFile = extraCaFile;
    SfuRoom viewer(options, settingsFor({}));
    if (!trusted) {
        QString message;
        try {
            awaitTask(viewer.connect(sfu.url(), token));
        } catch (const RoomError &error) {
            message = error.message();
        }
        QVERIFY2(message.startsWith(QLatin1String("The media server")), qPrintable(message));
        QVERIFY(!message.contains(token));
        QVERIFY(!viewer.localParticipant().has_value());
        QCOMPARE(sfu.participantIdentities(), QStringList {QStringLiteral("bot")});
        return;
    }
    // Signalling over TLS; the media keeps its own encryption.
    awaitTask(viewer.connect(sfu.url(), token));
    QCOMPARE(viewer.localParticipant()->identity, QStringLiteral("viewer-1"));
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera).has_value(), kMediaWaitMs);
    const auto picture = liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera)->track;
    QTRY_VERIFY_WITH_TIMEOUT(!picture->currentFrame().isNull(), kMediaWaitMs);
    awaitTask(viewer.disconnect());
    QTRY_COMPARE_WITH_TIMEOUT(sfu.participantIdentities(), QStringList {QStringLiteral("bot")}, 15000);
}

// A camera or microphone chosen during the meeting replaces what the track sends (the same publication): the other
// side sees the second camera's picture and hears the second microphone's pitch. The user's own camera track
// carries the picture being sent, for the user's own tile.
void TestSfuLoopback::switchingDevicesReplacesWhatIsSent()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent-1"), QStringLiteral("Ana"));
    sfu.addAccount(QStringLiteral("token-supervisor"), QStringLiteral("supervisor-1"), QStringLiteral("Sam"));
    const QString heard = m_dir.filePath(QStringLiteral("switched.raw"));
    SfuMediaSettings agentMedia = settingsFor({});
    const QString colour = QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=%1");
    agentMedia.cameraDevices = {{QStringLiteral("cam-red"), colour.arg(QStringLiteral("0xffff0000"))},
        {QStringLiteral("cam-blue"), colour.arg(QStringLiteral("0xff0000ff"))}};
    const QString tone = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1");
    agentMedia.microphoneDevices
        = {{QStringLiteral("mic-low"), tone.arg(440)}, {QStringLiteral("mic-high"), tone.arg(880)}};
    SfuRoom agent({}, agentMedia);
    SfuRoom supervisor({}, settingsFor(heard));
    awaitTask(agent.connect(sfu.url(), QStringLiteral("token-agent")));
    awaitTask(supervisor.connect(sfu.url(), QStringLiteral("token-supervisor")));

    kit::sfu::AudioCaptureOptions microphone;
    microphone.noiseSuppression = false;
    microphone.autoGainControl = false;
    microphone.deviceId = QStringLiteral("mic-low");
    awaitTask(agent.setMicrophoneEnabled(true, microphone));
    kit::sfu::VideoCaptureOptions camera {320, 180, 15, 300000, QStringLiteral("cam-red"), false};
    awaitTask(agent.setCameraEnabled(true, camera));

    // The user's own picture, and the far end's, come from the first camera; the first microphone is heard.
    QVERIFY(ownCamera(agent));
    QTRY_COMPARE_WITH_TIMEOUT(centreColour(ownCamera(agent)->currentFrame()), QStringLiteral("red"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::camera).has_value(), kMediaWaitMs);
    const auto seen = liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::camera)->track;
    QTRY_COMPARE_WITH_TIMEOUT(centreColour(seen->currentFrame()), QStringLiteral("red"), kMediaWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 48000 * 2 * 4, kMediaWaitMs);
    verifyTone(heard, 440);
    if (QTest::currentTestFailed()) {
        return;
    }
    const auto before = agent.localParticipant()->trackPublications;

    // The second camera and microphone: the same publications, the other picture and pitch.
    camera.deviceId = QStringLiteral("cam-blue");
    awaitTask(agent.setCameraEnabled(true, camera));
    microphone.deviceId = QStringLiteral("mic-high");
    awaitTask(agent.setMicrophoneEnabled(true, microphone));
    QTRY_COMPARE_WITH_TIMEOUT(centreColour(ownCamera(agent)->currentFrame()), QStringLiteral("blue"), kMediaWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(centreColour(seen->currentFrame()), QStringLiteral("blue"), kMediaWaitMs);
    const qint64 switchedAt = QFileInfo(heard).size();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > switchedAt + 48000 * 2 * 3, kMediaWaitMs);
    verifyTone(heard, 880);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(agent.localParticipant()->trackPublications.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(agent.localParticipant()->trackPublications.at(i).sid, before.at(i).sid);
    }

    // Off and on again with no device named keeps the chosen one.
    awaitTask(agent.setCameraEnabled(false));
    QTRY_VERIFY_WITH_TIMEOUT(!remoteNamed(supervisor, QStringLiteral("agent-1"))->isCameraEnabled(), 15000);
    camera.deviceId.clear();
    awaitTask(agent.setCameraEnabled(true, camera));
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(supervisor, QStringLiteral("agent-1"), TrackSource::camera).has_value(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(centreColour(seen->currentFrame()), QStringLiteral("blue"), 15000);

    awaitTask(agent.disconnect());
    awaitTask(supervisor.disconnect());
    QTRY_VERIFY_WITH_TIMEOUT(sfu.participantIdentities().isEmpty(), 15000);
}

// Whatever codec the server sends pictures in, the room decodes them.
void TestSfuLoopback::picturesInEachCodecAreDecoded_data()
{
    QTest::addColumn<QString>("codec");
    QTest::newRow("VP8") << QStringLiteral("VP8");
    QTest::newRow("VP9") << QStringLiteral("VP9");
    QTest::newRow("H.264") << QStringLiteral("H264");
}

void TestSfuLoopback::picturesInEachCodecAreDecoded()
{
    QFETCH(QString, codec);
    LoopbackSfu sfu;
    sfu.setForwardVideoCodec(codec);
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-viewer"), QStringLiteral("viewer-1"), QStringLiteral("Vera"));
    sfu.addSyntheticParticipant(QStringLiteral("bot"), QStringLiteral("Test Bot"), 660);
    SfuRoom viewer({}, settingsFor({}));
    awaitTask(viewer.connect(sfu.url(), QStringLiteral("token-viewer")));
    QTRY_VERIFY_WITH_TIMEOUT(liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera).has_value(), kMediaWaitMs);
    const auto picture = liveTrack(viewer, QStringLiteral("bot"), TrackSource::camera)->track;
    QVERIFY(picture);
    QSignalSpy frames(picture.get(), &kit::sfu::VideoTrack::frameChanged);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5, kMediaWaitMs);
    QCOMPARE(picture->currentFrame().size(), QSize(640, 360));
    awaitTask(viewer.disconnect());
}

// With simulcast the camera reaches the server in three sizes; with adaptive stream each viewer receives the layer
// its view needs; with dynacast the publisher stops the layers nobody receives and starts them when asked again.
void TestSfuLoopback::cameraLayersFollowTheViews()
{
    LoopbackSfu sfu;
    QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
    sfu.addAccount(QStringLiteral("token-agent"), QStringLiteral("agent-1"), QStringLiteral("Ana"));
    sfu.addAccount(QStringLiteral("token-small"), QStringLiteral("small-1"), QStringLiteral("Sol"));
    sfu.addAccount(QStringLiteral("token-big"), QStringLiteral("big-1"), QStringLiteral("Bea"));
    kit::sfu::RoomOptions options;
    options.simulcast = true;
    options.dynacast = true;
    options.adaptiveStream = true;
    SfuMediaSettings agentMedia = settingsFor({});
    agentMedia.cameraSource = QStringLiteral("videotestsrc is-live=true pattern=ball");
    SfuRoom agent(options, agentMedia);
    SfuRoom small(options, settingsFor({}));
    SfuRoom big(options, settingsFor({}));
    awaitTask(agent.connect(sfu.url(), QStringLiteral("token-agent")));
    awaitTask(agent.setCameraEnabled(true, kit::sfu::VideoCaptureOptions {640, 360, 20, 450000, {}, false}));

    // Three layers, each with its rid, its own SSRC and its size.
    const auto layersSeen = [&sfu] {
        QStringList seen;
        for (const LoopbackSfu::PublishedLayer &layer : sfu.publishedLayers(QStringLiteral("agent-1"))) {
            seen << QStringLiteral("%1 %2x%3%4")
                        .arg(layer.rid)
                        .arg(layer.size.width())
                        .arg(layer.size.height())
                        .arg(layer.flowing ? QString() : QStringLiteral(" stopped"));
        }
        return seen.join(QStringLiteral(", "));
    };
    const QString allFlowing = QStringLiteral("f 640x360, h 320x180, q 160x90");
    // A change of what the tiles show reaches the publisher's encoders through the server, and a room that joins
    // receives the camera: on a busy machine under the sanitizers they took up to 36 s and 32 s.
    constexpr int kLayerChangeWait = 90000;
    QTRY_COMPARE_WITH_TIMEOUT(layersSeen(), allFlowing, kLayerChangeWait);
    QSet<quint32> ssrcs;
    for (const LoopbackSfu::PublishedLayer &layer : sfu.publishedLayers(QStringLiteral("agent-1"))) {
        ssrcs.insert(layer.ssrc);
    }
    QCOMPARE(ssrcs.size(), 3);
    QVERIFY(!ssrcs.contains(0));

    // A small tile receives the small layer, a big one the full layer.
    awaitTask(small.connect(sfu.url(), QStringLiteral("token-small")));
    awaitTask(big.connect(sfu.url(), QStringLiteral("token-big")));
    QTRY_VERIFY_WITH_TIMEOUT(
        liveTrack(small, QStringLiteral("agent-1"), TrackSource::camera).has_value(), kLayerChangeWait);
    QTRY_VERIFY_WITH_TIMEOUT(
        liveTrack(big, QStringLiteral("agent-1"), TrackSource::camera).has_value(), kLayerChangeWait);
    kit::sfu::VideoView smallTile;
    smallTile.resize(128, 80);
    smallTile.setTrack(liveTrack(small, QStringLiteral("agent-1"), TrackSource::camera)->track);
    smallTile.show();
    kit::sfu::VideoView bigTile;
    bigTile.resize(640, 400);
    bigTile.setTrack(liveTrack(big, QStringLiteral("agent-1"), TrackSource::camera)->track);
    bigTile.show();
    QTRY_COMPARE_WITH_TIMEOUT(smallTile.track()->currentFrame().size(), QSize(160, 90), kMediaWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bigTile.track()->currentFrame().size(), QSize(640, 360), kMediaWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(layersSeen(), allFlowing, kLayerChangeWait);

    // The big tile goes out of sight: nobody receives more than the small layer, so the larger ones stop.
    bigTile.hide();
    QTRY_COMPARE_WITH_TIMEOUT(
        layersSeen(), QStringLiteral("f 640x360 stopped, h 320x180 stopped, q 160x90"), kLayerChangeWait);
    QTRY_COMPARE_WITH_TIMEOUT(smallTile.track()->currentFrame().size(), QSize(160, 90), kMediaWaitMs);

    // Shown again: the full layer comes back and reaches the big tile.
    bigTile.show();
    QTRY_COMPARE_WITH_TIMEOUT(layersSeen(), allFlowing, kLayerChangeWait);
    QSignalSpy bigFrames(bigTile.track().get(), &kit::sfu::VideoTrack::frameChanged);
    // A busy machine (the sanitized build above all) encodes and decodes the full size slowly.
    QTRY_VERIFY_WITH_TIMEOUT(bigFrames.size() >= 3, 90000);
    QTRY_COMPARE_WITH_TIMEOUT(bigTile.track()->currentFrame().size(), QSize(640, 360), kMediaWaitMs);

    awaitTask(big.disconnect());
    awaitTask(small.disconnect());
    awaitTask(agent.disconnect());
    QTRY_VERIFY_WITH_TIMEOUT(sfu.participantIdentities().isEmpty(), 15000);
}

QTEST_MAIN(TestSfuLoopback)
#include "tst_sfu_loopback.moc"
