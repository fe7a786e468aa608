// A meeting end to end: from the room's pane through the pre-join screen and the join request at the stand-in
// into the conference page on the real media client, against the loopback media server and its participant of
// its own, whose picture reaches the grid and whose tone is heard; then leaving. The output picked in the device
// menu plays the meeting on a private sound server's sinks, and a machine without a camera joins without one.

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "../email/email_fixture.h"
#include "app/tervanis_app.h"
#include "core/env/app_env.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/repository_providers.h"
#include "data/providers/shell_selections.h"
#include "domain/contracts/repositories.h"
#include "domain/entities/nav_section.h"
#include "features/shell/app_shell.h"
#include "features/video/conference/conference_screen.h"
#include "features/video/conference/conference_widgets.h"
#include "features/video/conference/lobby_waiting_screen.h"
#include "features/video/conference/pre_join_screen.h"
#include "features/video/meeting_chat.h"
#include "features/video/video_detail.h"
#include "kit/http/http_client.h"
#include "kit/securestore/memory_secure_store.h"
#include "kit/sfu/sfu_room.h"
#include "kit/sfu/video_view.h"
#include "kit/sound/sound_player.h"
#include "services/observability/crash_reporter.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/session/auth_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "services/telephony/audio/pulse_test_daemon.h"
#include "services/telephony/telephony_engine_provider.h"
#include "support/demo_client.h"
#include "support/demo_meeting_sfu.h"
#include "support/loopback_sfu.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/sip/tone_analysis.h"
#include "support/widget_snapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>

using namespace tervanis;
using namespace tervanis::test;
using tervanis::test::readRawSamples;
using tervanis::test::rmsLevel;
using tervanis::test::sliceSeconds;
using tervanis::test::windowsWithTone;
using tervanis::testsupport::completes;
using tervanis::testsupport::IdlePlatformService;
using tervanis::testsupport::LoopbackSfu;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::startDemoMeetingSfu;
using tervanis::testsupport::waitForTask;

namespace {

const QString kLoopbackRooms = QStringLiteral("/api/v1/video/rooms");
// Pitch of the synthetic participant. It has to stay well away from the 440 Hz these tests feed in
// as the agent's own microphone, since the pitch is what tells the remote participant's sound from
// an echo of our own.
constexpr int kBotToneHz = 660;

// Rising zero crossings over the newest second of 48 kHz mono S16 samples.
int heardFrequency(const QByteArray &raw)
{
    // Each sample takes two bytes. The integer division drops an odd trailing byte, which can
    // occur because the sink may still be writing the file while it is read.
    const qsizetype samples = raw.size() / 2;
    const qsizetype window = 48000;
    // The loop looks one sample back, so a full window needs 48001 samples: with exactly that
    // many, the first pass has i = 1 and reads data[0]. Anything shorter yields 0, which no
    // caller's tolerance accepts as a tone.
    if (samples < window + 1) {
        return 0;
    }
    const auto *data = reinterpret_cast<const qint16 *>(raw.constData());
    int crossings = 0;
    for (qsizetype i = samples - window; i < samples; ++i) {
        // A sine rises through zero once per cycle, so counting over one second gives the
        // frequency directly: about 660 for a 660 Hz tone and 0 for silence. Zero belongs to the
        // upper side only, so the run -5, 0, 5 counts as one crossing and not two.
        if (data[i - 1] < 0 && data[i] >= 0) {
            ++crossings;
        }
    }
    return crossings;
}

// Returns null while the participant has no tile yet. Callers therefore put the lookup inside the
// polled condition and test the pointer before using it, which also finds the current tile again
// on each poll.
ParticipantTile *tileOf(ConferenceScreen *page, const QString &identity)
{
    for (ParticipantTile *tile : page->grid()->tiles()) {
        if (tile->tile().participant.identity == identity) {
            return tile;
        }
    }
    return nullptr;
}

// A room of the media client whose sound goes nowhere and that publishes nothing of this machine's.
kit::sfu::RoomFactory quietLoopbackRooms()
{
    // The settings are captured by value in the returned factory, so they outlive this function,
    // and each call builds a separate room from the same settings.
    kit::sfu::SfuMediaSettings quiet;
    quiet.iceAddresses = {QStringLiteral("127.0.0.1")};
    quiet.microphoneSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
    // A fakesink discards the sound. With sync=false it does not hold buffers back until their
    // clock time, and with async=false the pipeline's state change does not wait for a first
    // buffer, so a meeting in which nobody speaks can still start.
    quiet.audioOutput = QStringLiteral("fakesink sync=false async=false");
    return [quiet](const kit::sfu::RoomOptions &options) -> std::shared_ptr<kit::sfu::Room> {
        return std::make_shared<kit::sfu::SfuRoom>(options, quiet);
    };
}

QCoro::Task<> sentinelRequest(PlatformStandIn &standIn)
{
    kit::HttpClientOptions options;
    options.extraCaCertificates = standIn.caCertificates();
    kit::HttpClient client(options);
    QCoro::Task<kit::HttpResponse> request = client.get(standIn.apiBaseUrl().toString() + "/test-sentinel");
    co_await std::move(request);
}

// The streams the private sound server plays, as "<stream index>@<sink name>".
QStringList playingStreams(const audiotest::PulseTestDaemon &pulse)
{
    // Joins two tab-separated listings: sinks map an index to a name, and each stream line names
    // its sink by index. The sink line "1, meet_headset" and the stream line "7, 1" give
    // "7@meet_headset". The index stays in the result so that a rebuilt stream can be told from
    // the old one on the same sink.
    QHash<QString, QString> sinks;
    for (const QString &line : pulse.pactl({"list", "short", "sinks"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1) {
            sinks.insert(fields[0], fields[1]);
        }
    }
    QStringList streams;
    for (const QString &line : pulse.pactl({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        // Lines without a second field are skipped. The two listings are separate calls, so a sink
        // that appears or disappears between them leaves a stream with an empty name, such as
        // "7@"; callers poll or compare whole endings, which such an entry does not satisfy.
        if (fields.size() > 1) {
            streams << fields[0] + '@' + sinks.value(fields[1]);
        }
    }
    return streams;
}

// The sources the private sound server's recording streams take from (the application's microphone; no
// recording of a sink's monitor runs meanwhile).
QStringList capturingFrom(const audiotest::PulseTestDaemon &pulse)
{
    // The same join as for the playing streams, but only the source's name is kept. Callers can
    // then compare with an exact list, and two streams recording from one source would show up as
    // two entries and fail that comparison.
    QHash<QString, QString> sources;
    for (const QString &line : pulse.pactl({"list", "short", "sources"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1) {
            sources.insert(fields[0], fields[1]);
        }
    }
    QStringList streams;
    for (const QString &line : pulse.pactl({"list", "short", "source-outputs"}).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() > 1) {
            streams << sources.value(fields[1]);
        }
    }
    return streams;
}

// Five seconds of what a sink plays, as its monitor hears it (8 kHz mono); empty when nothing could be recorded.
QVector<qint16> recordSink(const audiotest::PulseTestDaemon &pulse, const QString &sink, const QString &file)
{
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The recorder is a separate process and gets the private server's address in its own
    // environment, so it cannot end up recording from the desktop's sound server.
    env.insert("PULSE_SERVER", pulse.serverAddress());
    recorder.setProcessEnvironment(env);
    // The output file is truncated when the process starts. The same sink is recorded several
    // times under one file name, and without that the size check below would count the bytes of
    // the previous recording.
    recorder.setStandardOutputFile(file);
    recorder.start("parec",
        {"--raw", "--format=s16le", "--rate=8000", "--channels=1", "--latency-msec=20", "-d", sink + ".monitor"});
    if (!recorder.waitForStarted(5000)) {
        return {};
    }
    // Five seconds at 8000 samples of two bytes are 80000 bytes. If they do not arrive within 30
    // seconds, whatever was recorded is returned and the caller's tone check decides. Waiting with
    // qWait keeps the event loop running, so the conference under test goes on working meanwhile.
    QDeadlineTimer deadline(30000);
    while (QFileInfo(file).size() < 8000 * 2 * 5 && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    // The recorder runs until it is stopped. Waiting for its exit before reading means that
    // nothing more is written to the file while the samples are taken from it.
    recorder.terminate();
    recorder.waitForFinished(5000);
    return readRawSamples(file);
}

// The participant's picture changes: it is still moving.
bool pictureMoves(ParticipantTile *tile)
{
    // A missing tile and a tile without a track both count as no movement. The track is taken once
    // and held by a shared pointer, so it stays valid for the whole wait even if the grid rebuilds
    // its tiles.
    const std::shared_ptr<kit::sfu::VideoTrack> track = tile ? tile->videoView()->track() : nullptr;
    if (!track) {
        return false;
    }
    const QImage before = track->currentFrame();
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        const QImage now = track->currentFrame();
        // Images are compared by content, so a stream that repeats one still frame never passes
        // and the function gives up after 15 seconds. If there was no frame at the start, the
        // first one to arrive counts as a change.
        if (!now.isNull() && now != before) {
            return true;
        }
    }
    return false;
}

// Lists the meeting pages lying directly over the host, whichever step of joining they belong to.
// Each entry joins the page's meetingPage property and its class name, so a failed comparison with
// an empty list shows which page was left behind.
QStringList meetingPagesOver(QWidget &host)
{
    QStringList pages;
    for (MeetingScreen *page : host.findChildren<MeetingScreen *>(Qt::FindDirectChildrenOnly)) {
        pages << page->property("meetingPage").toString() + QStringLiteral(" (") + page->metaObject()->className()
                + QLatin1Char(')');
    }
    return pages;
}

// Finds the visible page of one type among the host's direct children, or null. Skipping hidden
// ones matters while one page gives way to the next, and the null result lets callers poll until
// the page appears.
template<typename Screen>
Screen *shownScreen(QWidget &host)
{
    for (Screen *screen : host.findChildren<Screen *>(Qt::FindDirectChildrenOnly)) {
        if (screen->isVisible()) {
            return screen;
        }
    }
    return nullptr;
}

// The whole program against the stand-in's demo (no error reports), with an in-memory keyring, in Spanish.
void useDemoSettings(const PlatformStandIn &standIn)
{
    // Starts from the current settings, so whatever is not replaced here keeps its value. The
    // settings are process-wide, which is why each caller holds a guard that resets them even when
    // a failed check returns early.
    AppEnv::Settings settings = AppEnv::settings();
    settings.apiBaseUrl = standIn.apiBaseUrl().toString();
    settings.webBaseUrl = standIn.baseUrl().toString();
    settings.extraCaFile = standIn.caFile();
    settings.errorReportUrl.clear();
    AppEnv::overrideSettings(settings);
    // A new, empty store for each call. The tokens of an earlier test or data row are not found
    // again, so the application comes up signed out, which is the state the callers wait for
    // before they log in.
    setAppSecureStore(std::make_shared<kit::MemorySecureStore>());
    AppLocalizations::setLocale(QLocale(QLocale::Spanish));
}

// The whole program's providers, with quiet loopback rooms and no sound devices listed.
std::vector<kit::Override> demoAppOverrides(IdlePlatformService &platform, const PlatformStandIn &standIn)
{
    // The overrides are built on the address of the platform object. Callers declare it before the
    // container, so that it is destroyed after everything that may still use it.
    std::vector<kit::Override> overrides = testsupport::wholeAppOverrides(&platform, standIn.baseUrl().toString());
    overrides.push_back(sfuRoomFactoryProvider.overrideWithValue(quietLoopbackRooms()));
    overrides.push_back(
        audioDevicesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return {}; }));
    return overrides;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the test with the same name. The servers, fixtures and pages are local to each test.
// Only the temporary directory for recordings is shared, so recordings need distinct names or
// truncation.
class TestConferenceLoopback : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Follows one agent from the room's pane to the conference and out again, with a second client
    // joining halfway. The steps build on each other: the chat counts near the end hold only
    // because nothing was sent before them.
    void meetingEndToEnd()
    {
        QVERIFY(m_dir.isValid());
        LoopbackSfu sfu;
        // The media server has to be listening before the join reply is set up below, because the
        // reply carries the server's address.
        QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
        // A token stands for one identity and one display name. The agent receives "token-me"
        // through the join reply, while "token-peer" is used directly by the second client further
        // down.
        sfu.addAccount("token-me", "agente-1", "Agente Demo");
        sfu.addAccount("token-peer", "carlos", "Carlos Ruiz");
        sfu.addSyntheticParticipant("laura", "Laura Méndez", kBotToneHz);

        const QString heard = m_dir.filePath("heard.raw");
        kit::sfu::SfuMediaSettings media;
        media.iceAddresses = {QStringLiteral("127.0.0.1")};
        media.microphoneSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
        // The output chain converts the sound to exactly the layout heardFrequency expects, 16-bit
        // little-endian mono at 48 kHz without a header, and writes it to a file. Changing the
        // rate or channel count here would shift the measured pitch: at 24000 samples per second
        // the one-second window would hold two seconds and 660 Hz would read as 1320.
        media.audioOutput = QStringLiteral("audioconvert ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! "
                                           "filesink sync=false async=false location=%1")
                                .arg(heard);
        EmailFixture f({sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory(
                            [media](const kit::sfu::RoomOptions &options) -> std::shared_ptr<kit::sfu::Room> {
                                return std::make_shared<kit::sfu::SfuRoom>(options, media);
                            })),
            audioDevicesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return {}; })});
        f.standIn()
            .on("GET", kLoopbackRooms)
            .json(QJsonObject {{"rooms",
                QJsonArray {QJsonObject {{"id", "42"}, {"name", "Ventas"}, {"room_code", "VEN-1"}, {"status", "active"},
                    {"is_active", true}}}}});
        f.standIn().on("GET", kLoopbackRooms + "/42/recordings").json(QJsonObject {{"recordings", QJsonArray {}}});
        f.standIn().on("GET", kLoopbackRooms + "/42/chat").json(QJsonObject {{"messages", QJsonArray {}}});
        f.standIn().on("POST", kLoopbackRooms + "/42/chat").json(QJsonObject {});
        // With in_lobby false and a server address and token in the reply, the pre-join page leads
        // straight to the conference. The token has to be one of the accounts added to the media
        // server above.
        f.standIn()
            .on("POST", kLoopbackRooms + "/42/join")
            .json(QJsonObject {{"participant_id", "vp-1"}, {"in_lobby", false},
                {"livekit_config",
                    QJsonObject {{"server_url", sfu.url()}, {"token", "token-me"},
                        {"user_info", QJsonObject {{"display_name", "Agente Demo"}}}}}});
        f.container().set(selectedVideoProvider, std::optional<QString>("42"));
        auto *detail = new VideoDetail(&f.host);
        detail->resize(600, 700);
        detail->show();
        QTRY_VERIFY(detail->showsRoom());

        // Pre-join: no camera on this machine, the microphone on.
        detail->join();
        PreJoinScreen *preJoin = nullptr;
        // The condition assigns the pointer and is evaluated again on each poll, so it holds the
        // page as soon as there is one. The page opens over the fixture's host and not inside the
        // pane, which is why the host is searched.
        QTRY_VERIFY((preJoin = shownScreen<PreJoinScreen>(f.host)));
        preJoin->cameraSwitch()->setChecked(false);
        preJoin->joinButton()->click();
        ConferenceScreen *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shownScreen<ConferenceScreen>(f.host)), 15000);
        // Connecting ends on success and on failure alike, so the error is checked separately.
        // Without that check a refused connection would only surface later, as a missing tile.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
        QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));

        // The server's participant in the grid, with its picture; our own tile first and our tone published.
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(page, "laura") && tileOf(page, "laura")->showsVideo(), 30000);
        QCOMPARE(page->grid()->tiles().first()->tile().participant.identity, QString("agente-1"));
        QVERIFY(page->grid()->tiles().first()->tile().participant.isMicrophoneEnabled());
        // Held apart from the tile, so the wait for the first frame keeps looking at one track
        // however the grid arranges its tiles.
        const auto picture = tileOf(page, "laura")->videoView()->track();
        QTRY_VERIFY_WITH_TIMEOUT(!picture->currentFrame().isNull(), 30000);
        QCOMPARE(tileOf(page, "laura")->shownLabel(), QString("Laura Méndez"));

        // Its tone is heard at its pitch.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(heard).size() > 48000 * 2 * 3, 30000);
        // By now more than 288000 bytes are there, which is three seconds of sound. The
        // measurement takes only the newest of them, so the silence or the broken start before the
        // tone settled does not enter it.
        QFile file(heard);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const int frequency = heardFrequency(file.readAll());
        // Readings from 646 to 674 pass. The agent's own 440 Hz is far outside, as is the 0 that a
        // recording too short for the window gives.
        QVERIFY2(std::abs(frequency - kBotToneHz) < 15, qPrintable(QStringLiteral("heard %1 Hz").arg(frequency)));

        // Chat both ways with a second person, who joins with a media client of their own.
        kit::sfu::SfuMediaSettings quiet;
        quiet.iceAddresses = {QStringLiteral("127.0.0.1")};
        quiet.audioOutput = QStringLiteral("fakesink sync=false async=false");
        kit::sfu::SfuRoom peer({}, quiet);
        // The wait yields an optional value, and value_or(false) turns a task that produced none
        // into a failed check instead of an access to an empty optional. The same form is used for
        // the other awaited tasks.
        QVERIFY(waitForTask(completes(peer.connect(sfu.url(), "token-peer"))).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(page, "carlos"), 15000);
        // Waits until the chat history has been requested and the list is still empty, so the
        // message counts below start from zero.
        QTRY_VERIFY_WITH_TIMEOUT(
            page->chat()->messages().isEmpty() && !f.standIn().requestsTo(kLoopbackRooms + "/42/chat").isEmpty(),
            15000);
        // The peer's own connection is up once it receives our microphone.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::ranges::any_of(peer.remoteParticipants(),
                [](const kit::sfu::Participant &p) {
                    return p.identity == u"agente-1"
                        && std::ranges::any_of(p.trackPublications, [](const kit::sfu::TrackPublication &t) {
                               return t.source == kit::sfu::TrackSource::microphone && t.subscribed;
                           });
                }),
            30000);
        // The spy has to exist before the message is sent, since it records only signals emitted
        // after its creation. For each packet it keeps the payload as argument 0 and the sender's
        // identity as argument 1.
        QSignalSpy toPeer(&peer, &kit::sfu::SfuRoom::dataReceived);
        QVERIFY(waitForTask(completes(page->chat()->send("Hola, Carlos"))).value.value_or(false));
        QTRY_COMPARE_WITH_TIMEOUT(toPeer.size(), 1, 15000);
        const QJsonObject sent = QJsonDocument::fromJson(toPeer.at(0).at(0).toByteArray()).object();
        QCOMPARE(sent.value("text").toString(), QString("Hola, Carlos"));
        QCOMPARE(sent.value("sender").toString(), QString("Agente Demo"));
        QCOMPARE(toPeer.at(0).at(1).toString(), QString("agente-1"));
        // The payload claims to come from "Laura", although this client joined with the token of
        // Carlos Ruiz. The difference is intended: it shows below that the chat displays the name
        // the server knows and not the one written in the message.
        QVERIFY(waitForTask(
            completes(peer.publishData(R"({"sender":"Laura","text":"Hola, Agente","ts":"2026-12-15T10:00:00.000"})")))
                    .value.value_or(false));
        QTRY_COMPARE_WITH_TIMEOUT(page->chat()->messages().size(), 2, 15000);
        QCOMPARE(page->chat()->messages().last().text, QString("Hola, Agente"));
        QCOMPARE(page->chat()->messages().last().sender, QString("Carlos Ruiz")); // the sender the server names
        // Two messages are in the list but the badge shows one: the agent's own message does not
        // count as unread.
        QCOMPARE(page->controlBar()->chatButton()->badge(), 1);
        QVERIFY(waitForTask(completes(peer.disconnect())).value.value_or(false));

        // Leaving ends the session at the server and gives the pane back.
        QPointer<ConferenceScreen> guard(page);
        // Leaving deletes the page, so the raw pointer must not be used after this click. The
        // QPointer set above becomes null at the deletion and serves as the signal that the page
        // is gone.
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!sfu.participantIdentities().contains("agente-1"), 15000);
        QTRY_VERIFY(!detail->isJoining());
    }

    // A media server whose certificate comes from the platform's own authority: the conference trusts it through
    // the build's extra-authority setting, as the platform's other connections do, and not without it.
    void secureMeetingTrustsThePlatformAuthority_data()
    {
        QTest::addColumn<bool>("authoritySet");
        QTest::newRow("extra authority set") << true;
        QTest::newRow("no extra authority") << false;
    }
    void secureMeetingTrustsThePlatformAuthority()
    {
        QFETCH(bool, authoritySet);
        LoopbackSfu sfu;
        QVERIFY2(sfu.listenSecure(), qPrintable(sfu.errorString()));
        QVERIFY(sfu.url().startsWith("wss://"));
        sfu.addAccount("token-tls", "agente-1", "Agente Demo");
        sfu.addSyntheticParticipant("laura", "Laura Méndez", kBotToneHz);
        EmailFixture f({sfuRoomFactoryProvider.overrideWithValue(quietLoopbackRooms()),
            audioDevicesProvider.overrideWith([](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return {}; })});
        // Saved after the fixture was built, so the guard puts back the settings the fixture runs
        // with. The guard is needed because the refused row returns early and so does each failed
        // check. Being declared after the fixture, it also runs before the fixture is torn down.
        const AppEnv::Settings before = AppEnv::settings();
        const auto restore = qScopeGuard([before] { AppEnv::overrideSettings(before); });
        AppEnv::Settings settings = before;
        // An empty path stands for no extra authority. The row without one sets it explicitly, so
        // it does not depend on what the settings held before.
        settings.extraCaFile = authoritySet ? LoopbackSfu::caFile() : QString();
        AppEnv::overrideSettings(settings);

        VideoRoom room;
        room.id = "42";
        room.name = "Ventas";
        room.code = "VEN-1";
        VideoJoinInfo join;
        join.serverUrl = sfu.url();
        join.token = "token-tls";
        join.displayName = "Agente Demo";
        auto *page = new ConferenceScreen(room, join, false, false, &f.container());
        page->openOver(&f.host);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
        if (!authoritySet) {
            // Only the first line of the message is fixed; what follows may differ with the
            // reason. The token must not appear in it, because the text is shown to the user.
            const QString error = page->connectionError().value_or(QString());
            QVERIFY2(error.startsWith("No se pudo conectar a la sala.\n"), qPrintable(error));
            QVERIFY(!error.contains("token-tls"));
            // The refusal happens before the room is entered: the server still knows only its
            // synthetic participant.
            QCOMPARE(sfu.participantIdentities(), QStringList {"laura"});
            return;
        }
        QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(page, "laura") && tileOf(page, "laura")->showsVideo(), 30000);
        QVERIFY(sfu.participantIdentities().contains("agente-1"));
        QPointer<ConferenceScreen> guard(page);
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!sfu.participantIdentities().contains("agente-1"), 15000);
    }

    // The whole application: whatever meeting page is open when the session ends (a sign-out, or a refresh the
    // platform refuses), the agent leaves the room, the page closes, and nothing more is asked of the platform.
    void sessionEndLeavesTheMeeting_data()
    {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("page"); // the page open when the session ends
        QTest::addColumn<bool>("refreshRefused");
        // The room id decides how far the agent gets: "vr-1" admits at once and "vr-2" holds the
        // agent in the waiting room. The page column tells the test which page to stop at, and the
        // row's name later becomes part of the snapshot's file name.
        QTest::newRow("conference, sign-out") << "vr-1"
                                              << "conference" << false;
        QTest::newRow("conference, session expired") << "vr-1"
                                                     << "conference" << true;
        QTest::newRow("waiting room, sign-out") << "vr-2"
                                                << "waiting room" << false;
        QTest::newRow("pre-join, sign-out") << "vr-1"
                                            << "pre-join" << false;
    }
    void sessionEndLeavesTheMeeting()
    {
        QFETCH(QString, roomId);
        QFETCH(QString, page);
        QFETCH(bool, refreshRefused);
        PlatformStandIn standIn;
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        PlatformDemo::install(standIn);
        QVERIFY(startDemoMeetingSfu(standIn));
        LoopbackSfu *sfu = standIn.findChild<LoopbackSfu *>();
        QVERIFY(sfu);
        useDemoSettings(standIn);
        const auto resetSettings = qScopeGuard([] { AppEnv::resetSettings(); });

        IdlePlatformService platform;
        kit::ProviderContainer container(demoAppOverrides(platform, standIn));
        {
            // The inner block makes the application and its scope go away before the container is
            // disposed of at the end; widgets that still read providers would otherwise outlive
            // them.
            kit::ProviderScope scope(container);
            TervanisApp root;
            root.resize(1280, 800);
            root.show();
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            const testsupport::DemoAccount agent = PlatformDemo::accounts().first();
            QVERIFY(waitForTask(
                completes(container.notifier(authControllerProvider).login(agent.email, agent.password, false)))
                        .value.value_or(false));
            QTRY_VERIFY(root.findChild<AppShell *>());

            container.set(navSectionProvider, NavSection::video);
            container.set(selectedVideoProvider, std::optional<QString>(roomId));
            VideoDetail *detail = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((detail = root.findChild<VideoDetail *>()) && detail->showsRoom(), 15000);
            detail->join();
            PreJoinScreen *preJoin = nullptr;
            QTRY_VERIFY((preJoin = shownScreen<PreJoinScreen>(root)));
            // The session's end deletes this page while the test is still running, so it is held
            // by a QPointer and not by a raw pointer.
            QPointer<ConferenceScreen> conference;
            // For the pre-join row the join button is left alone, which keeps that page open until
            // the session ends.
            if (page != u"pre-join") {
                preJoin->micSwitch()->setChecked(true);
                preJoin->cameraSwitch()->setChecked(false);
                preJoin->joinButton()->click();
            }
            if (page == u"conference") {
                QTRY_VERIFY_WITH_TIMEOUT((conference = shownScreen<ConferenceScreen>(root)), 15000);
                QTRY_VERIFY_WITH_TIMEOUT(!conference->isConnecting(), 30000);
                QVERIFY2(!conference->connectionError(), qPrintable(conference->connectionError().value_or(QString())));
                // The local participant may not be there at first, so it is tested before its
                // microphone is asked about.
                QTRY_VERIFY_WITH_TIMEOUT(conference->room().localParticipant()
                        && conference->room().localParticipant()->isMicrophoneEnabled(),
                    15000);
                QCOMPARE(sfu->participantIdentities().size(), 2); // the server's own participant and the agent
                // The meeting is fully up, pictures received and data channel open, before the session ends.
                QTRY_VERIFY_WITH_TIMEOUT(
                    tileOf(conference, "laura") && tileOf(conference, "laura")->showsVideo(), 30000);
                QVERIFY(waitForTask(completes(conference->room().publishData(R"({"type":"presence"})")))
                            .value.value_or(false));
            } else if (page == u"waiting room") {
                QTRY_VERIFY_WITH_TIMEOUT(shownScreen<LobbyWaitingScreen>(root), 15000);
            }
            // Polled because the previous page may still be closing when the next one shows.
            // Exactly one page has to be open for the row to test what its name says.
            QTRY_COMPARE(meetingPagesOver(root).size(), 1);
            // Each run of characters other than lower-case letters becomes one hyphen:
            // "conference, sign-out" turns into "conference-sign-out", which is usable as a file
            // name.
            const QString picture = QStringLiteral("video/session-end/")
                + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
            QVERIFY(!snapshot(&root, picture + "-open").isEmpty());
            // Forgets the sign-in and the join made so far. The checks below then see only what
            // was requested from the session's end on, so a join found there would be a second
            // one.
            standIn.clearRequests();

            if (refreshRefused) {
                // Replaces the demo's refresh answer with a refusal. The test calls no logout in
                // this row: the controller has to end the session by itself.
                standIn.on("POST", "/api/v1/auth/refresh")
                    .status(401)
                    .json(QJsonObject {{"message", "Token caducado"}});
                QVERIFY(waitForTask(completes(container.notifier(authControllerProvider).refreshTokens()))
                            .value.value_or(false));
            } else {
                QVERIFY(
                    waitForTask(completes(container.notifier(authControllerProvider).logout())).value.value_or(false));
            }
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());

            // No meeting page stays over the sign-in screen, and the agent is no longer in the room.
            QTRY_COMPARE_WITH_TIMEOUT(meetingPagesOver(root), QStringList(), 15000);
            QVERIFY(!snapshot(&root, picture + "-ended").isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(sfu->participantIdentities(), QStringList {"laura"}, 15000);
            // Losing the connection to the room must not make the page ask to join again.
            QVERIFY(standIn.requestsTo("/api/v1/video/rooms/" + roomId + "/join").isEmpty());
            // Whatever the session's end set off reached the stand-in before this: nothing of the meeting's (its
            // polling, notes, chat) went without a token.
            standIn.on("GET", "/api/v1/test-sentinel").json(QJsonObject {{"ok", true}});
            QVERIFY(waitForTask(completes(sentinelRequest(standIn))).value.value_or(false));
            QStringList unauthenticated;
            for (const StandInRequest &request : standIn.requests()) {
                // Only the video routes are judged, because other requests, such as signing in,
                // may rightly carry no token. Offending requests are collected and not failed one
                // by one, so the message names all of them.
                if (request.path.startsWith("/api/v1/video/") && request.header("Authorization").isEmpty()) {
                    unauthenticated << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
                }
            }
            QVERIFY2(unauthenticated.isEmpty(), qPrintable(unauthenticated.join(", ")));
        }
        // Comes after the block, when the application and its scope no longer exist.
        container.dispose();
    }

    // The output picked in the device menu plays the meeting: first the sink already playing, then another one,
    // with the remote pictures moving on; a later join whose remembered output is gone plays on the default. The
    // lists name outputs either by the sound server's names or, as another engine does, by numbers.
    void outputChosenInTheMenu_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::newRow("outputs by the sound server's names") << false;
        QTest::newRow("outputs by another engine's numbers") << true;
    }
    // Uses real playback on two sinks and tells them apart by recording each one's monitor. Each
    // row runs the whole sequence: the default output, a pick of the same sink, a pick of the
    // other one, a change of microphone, and a second join after the chosen sink was removed.
    void outputChosenInTheMenu()
    {
        QFETCH(bool, numbered);
        QVERIFY(m_dir.isValid());
        // Null sinks play into nothing but still have a monitor that can be recorded. Their
        // descriptions are the labels the menu shows, while the sink names are what the stream
        // listing returns. The defaults come last in the list because they name devices loaded
        // before them.
        audiotest::PulseTestDaemon pulse;
        QVERIFY2(
            pulse.start({"load-module module-null-sink sink_name=meet_headset "
                         "sink_properties=device.description=Auriculares",
                "load-module module-null-sink sink_name=meet_speakers sink_properties=device.description=Altavoces",
                "load-module module-null-source source_name=meet_mic_desk description=Escritorio",
                "load-module module-null-source source_name=meet_mic_headset description=Diadema",
                "set-default-sink meet_headset", "set-default-source meet_mic_desk"}),
            qPrintable(pulse.errorString()));
        // The variable applies to the whole process. Removing it on each way out keeps later tests
        // from being directed to this test's server.
        const auto restoreServer = qScopeGuard([] { qunsetenv("PULSE_SERVER"); });
        // Turns any logged warning containing "media error" into a failure of this test, so a
        // pipeline that breaks and recovers while outputs are switched does not pass unnoticed.
        QTest::failOnWarning(QRegularExpression("media error"));
        QStringList reported;
        // The forwarder is global and writes into a local list by reference. The guard below is
        // declared after the list and so runs first, removing the forwarder before the list is
        // destroyed.
        CrashReporter::setForwarder([&reported](const QString &error, const QString &, const QString &source) {
            reported << source + ": " + error;
        });
        const auto restoreForwarder = qScopeGuard([] { CrashReporter::setForwarder({}); });

        LoopbackSfu sfu;
        QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
        sfu.addAccount("token-first", "agente-1", "Ana Demo");
        // A second token for the same identity, used for the join after the speakers have been
        // removed.
        sfu.addAccount("token-again", "agente-1", "Ana Demo");
        sfu.addSyntheticParticipant("laura", "Laura Méndez", kBotToneHz);
        kit::sfu::SfuMediaSettings media;
        media.iceAddresses = {QStringLiteral("127.0.0.1")};
        // No source or output descriptions: the room captures and plays on the sound server.
        EmailFixture f({sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory(
                            [media](const kit::sfu::RoomOptions &options) -> std::shared_ptr<kit::sfu::Room> {
                                return std::make_shared<kit::sfu::SfuRoom>(options, media);
                            })),
            audioDevicesProvider.overrideWith([numbered](kit::Ref &ref) -> QCoro::Task<QList<AudioDevice>> {
                // Copied into the coroutine before the first suspension. A lambda's captures
                // belong to the lambda object and not to the coroutine's frame, so reading the
                // capture after the await would depend on that object still being alive.
                const bool byNumber = numbered;
                QCoro::Task<QList<AudioDevice>> listing = ref.read(audioServiceProvider)->enumerate();
                QList<AudioDevice> devices = co_await std::move(listing);
                // Numbered from 1, as the engine counts them: numbers the sound server does not give its devices.
                for (qsizetype i = 0; byNumber && i < devices.size(); ++i) {
                    devices[i].id = QString::number(i + 1);
                }
                co_return devices;
            })});
        f.standIn().on("GET", kLoopbackRooms + "/42/chat").json(QJsonObject {{"messages", QJsonArray {}}});
        VideoRoom room;
        room.id = "42";
        room.name = "Ventas";
        room.code = "VEN-1";
        VideoJoinInfo join;
        join.serverUrl = sfu.url();
        join.token = "token-first";
        join.displayName = "Ana Demo";

        auto *page = new ConferenceScreen(room, join, true, false, &f.container());
        page->openOver(&f.host);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
        QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(page, "laura") && tileOf(page, "laura")->showsVideo(), 30000);
        // One stream is the room's playback. Later checks rely on there being exactly one, since a
        // second would mean the sound goes to two places or an old pipeline was left running.
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams(pulse).size() == 1, 30000);
        QVERIFY2(playingStreams(pulse).value(0).endsWith("@meet_headset"), qPrintable(playingStreams(pulse).join(' ')));

        page->controlBar()->devicesButton()->click();
        ConferenceDeviceMenu *menu = page->deviceMenu();
        QVERIFY(menu);
        // More than two entries means the default plus both sinks. Before that the listing may not
        // have reached the picker, and looking up a label would fail.
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isLoading() && menu->outputPicker()->comboBox()->count() > 2, 15000);
        QComboBox *outputs = menu->outputPicker()->comboBox();
        QCOMPARE(outputs->currentText(), QString("Predeterminado"));
        // Picks an output in the menu; the sound has moved once a new stream plays there alone.
        const auto pick = [&](const QString &label, const QString &sink) {
            // Remembered so that a rebuilt stream can be recognised. Picking the sink already in
            // use leaves the sink name unchanged: if "7@meet_headset" was playing, only another
            // index such as "9@meet_headset" shows that the pick was carried out.
            const QStringList before = playingStreams(pulse);
            const int index = outputs->findText(label);
            // findText gives -1 for a label that is not there, and entry 0 is the default; neither
            // is a device chosen by name.
            QVERIFY(index > 0);
            outputs->setCurrentIndex(index);
            // Setting the index from code does not emit activated, which a combo box sends only
            // for a choice made by the user. It is emitted here by hand so that the page reacts as
            // it would to a click.
            Q_EMIT outputs->activated(index);
            // The room first tries the sink on a pipeline of its own, then rebuilds its playback: slow on a busy
            // machine under the sanitizers.
            QTRY_VERIFY2_WITH_TIMEOUT(playingStreams(pulse).size() == 1
                    && playingStreams(pulse).value(0).endsWith("@" + sink)
                    && !before.contains(playingStreams(pulse).value(0)),
                qPrintable(QString("to %1: before %2, now %3, notice \"%4\"")
                               .arg(sink, before.join(' '), playingStreams(pulse).join(' '), f.notice())),
                60000);
            QTRY_COMPARE(outputs->currentText(), label);
        };
        // The meeting is heard on the sink at its pitch, and the pictures keep moving.
        const auto heardOn = [&](const QString &sink) {
            // The first two seconds are left out: the sound server stutters while a recording of its sink starts.
            // Later a busy machine may lose a packet here and there, but a silent meeting has no tone anywhere.
            const QVector<qint16> heard
                = sliceSeconds(recordSink(pulse, sink, m_dir.filePath(sink + ".raw")), 2.0, 5.0, 8000);
            // The share of time windows in which the tone is found, not a single reading over the
            // whole recording. Up to a quarter of the windows may miss it, which covers dropouts,
            // while a stream on the wrong sink finds it nowhere.
            const double share = windowsWithTone(heard, kBotToneHz);
            QVERIFY2(share >= 0.75,
                qPrintable(
                    QString("%1 Hz in %2 % of %3 on %4").arg(kBotToneHz).arg(share * 100).arg(heard.size()).arg(sink)));
            // The tone also has to be loud enough. A barely audible remainder can have the right
            // pitch, so the level is checked against the 32767 a 16-bit sample can reach.
            QVERIFY2(rmsLevel(heard) > 2000, qPrintable(QString::number(rmsLevel(heard))));
            QVERIFY(pictureMoves(tileOf(page, "laura")));
        };
        heardOn("meet_headset");
        // A failed check inside a lambda returns from the lambda only and the test would run on.
        // Each call is therefore followed by this question, which ends the test at the first
        // failure.
        QVERIFY(!QTest::currentTestFailed());

        pick("Auriculares", "meet_headset");
        QVERIFY(!QTest::currentTestFailed());
        heardOn("meet_headset");
        QVERIFY(!QTest::currentTestFailed());

        pick("Altavoces", "meet_speakers");
        QVERIFY(!QTest::currentTestFailed());
        heardOn("meet_speakers");
        QVERIFY(!QTest::currentTestFailed());
        // No notice was shown, so neither pick fell back to another output with a message to the
        // user.
        QCOMPARE(f.notice(), QString());

        // A microphone picked in the same menu is the one captured, and the meeting goes on.
        QCOMPARE(capturingFrom(pulse), QStringList {"meet_mic_desk"});
        QComboBox *microphones = menu->microphonePicker()->comboBox();
        const int diadema = microphones->findText("Diadema");
        QVERIFY(diadema > 0);
        microphones->setCurrentIndex(diadema);
        // Emitted by hand for the same reason as for the outputs: setting the index alone does not
        // count as the user's choice.
        Q_EMIT microphones->activated(diadema);
        QTRY_COMPARE_WITH_TIMEOUT(capturingFrom(pulse), QStringList {"meet_mic_headset"}, 15000);
        heardOn("meet_speakers");
        QVERIFY(!QTest::currentTestFailed());
        // Kept to compare with the value after the next join. It is the id from the device list,
        // so in the numbered row it is a number and not a sink name.
        const std::optional<QString> remembered = f.container().read(selectedOutputProvider);
        QVERIFY(remembered);

        QPointer<ConferenceScreen> guard(page);
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        // The stream has to be gone before the second join, or the later check for a single stream
        // could be met by the old one.
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams(pulse).isEmpty(), 15000);

        // The speakers are unplugged; the next join still has them as its choice.
        QString speakersModule;
        // Unloading takes the module's index, which is the first tab-separated field of its line.
        // The sink name among the module's arguments finds the right line, since both sinks come
        // from the same kind of module.
        for (const QString &line : pulse.pactl({"list", "short", "modules"}).split('\n', Qt::SkipEmptyParts)) {
            if (line.contains("sink_name=meet_speakers")) {
                speakersModule = line.section('\t', 0, 0);
            }
        }
        QVERIFY(!speakersModule.isEmpty());
        pulse.pactl({"unload-module", speakersModule});
        // The provider would otherwise keep its earlier list, which still contains the speakers.
        // Invalidating it makes the next read ask the sound server again.
        f.container().invalidate(audioDevicesProvider);
        join.token = "token-again";
        page = new ConferenceScreen(room, join, true, false, &f.container());
        page->openOver(&f.host);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
        QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(tileOf(page, "laura") && tileOf(page, "laura")->showsVideo(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(playingStreams(pulse).size() == 1, 30000);
        // The chosen speakers no longer exist, so the meeting plays on the server's default sink
        // instead of staying silent.
        QVERIFY2(playingStreams(pulse).value(0).endsWith("@meet_headset"), qPrintable(playingStreams(pulse).join(' ')));
        heardOn("meet_headset");
        QVERIFY(!QTest::currentTestFailed());
        // Falling back does not overwrite the choice. The menu below shows the default entry, yet
        // the remembered output is unchanged.
        QCOMPARE(f.container().read(selectedOutputProvider), remembered);
        page->controlBar()->devicesButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->deviceMenu() && !page->deviceMenu()->isLoading(), 15000);
        QTRY_COMPARE(page->deviceMenu()->outputPicker()->comboBox()->currentText(), QString("Predeterminado"));
        QVERIFY(!snapshot(page, "video/conference-output-gone", QSize(1100, 700)).isEmpty());
        // The pointer is reused for the second page; it became null when the first one was
        // deleted.
        guard = page;
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        // Checked after both meetings, so it covers the changes of device as well as the join with
        // a missing output. A vanished output is an ordinary situation and must not produce an
        // error report.
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
    }

    // A machine without a camera: the pre-join screen has the camera off and says there is none; the meeting is
    // joined without one, and nothing is reported as an error, not even when the camera button is pressed.
    void joinWithoutACamera()
    {
        // The expectations below hold only where no camera is found, so elsewhere the test is
        // skipped and not failed.
        if (!kit::videoInputs().isEmpty()) {
            QSKIP("this machine has a camera");
        }
        audiotest::PulseTestDaemon pulse;
        QVERIFY2(pulse.start({"load-module module-null-sink sink_name=meet_headset",
                     "load-module module-null-source source_name=meet_microphone"}),
            qPrintable(pulse.errorString()));
        const auto restoreServer = qScopeGuard([] { qunsetenv("PULSE_SERVER"); });
        QStringList reported;
        // Collects reports in the local list until the guard below removes the forwarder, which
        // happens before the list goes out of scope.
        CrashReporter::setForwarder([&reported](const QString &error, const QString &, const QString &source) {
            reported << source + ": " + error;
        });
        const auto restoreForwarder = qScopeGuard([] { CrashReporter::setForwarder({}); });
        LoopbackSfu sfu;
        QVERIFY2(sfu.listen(), qPrintable(sfu.errorString()));
        sfu.addAccount("token-me", "agente-1", "Ana Demo");
        sfu.addSyntheticParticipant("laura", "Laura Méndez", kBotToneHz);
        // The camera as the machine has it (none); the microphone and output stand-ins.
        kit::sfu::SfuMediaSettings media;
        media.iceAddresses = {QStringLiteral("127.0.0.1")};
        media.microphoneSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
        media.audioOutput = QStringLiteral("fakesink sync=false async=false");
        EmailFixture f({sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory(
                            [media](const kit::sfu::RoomOptions &options) -> std::shared_ptr<kit::sfu::Room> {
                                return std::make_shared<kit::sfu::SfuRoom>(options, media);
                            })),
            audioDevicesProvider.overrideWith([](kit::Ref &ref) -> QCoro::Task<QList<AudioDevice>> {
                return ref.read(audioServiceProvider)->enumerate();
            })});
        f.standIn()
            .on("GET", kLoopbackRooms)
            .json(QJsonObject {{"rooms",
                QJsonArray {QJsonObject {{"id", "42"}, {"name", "Ventas"}, {"room_code", "VEN-1"}, {"status", "active"},
                    {"is_active", true}}}}});
        f.standIn().on("GET", kLoopbackRooms + "/42/recordings").json(QJsonObject {{"recordings", QJsonArray {}}});
        f.standIn().on("GET", kLoopbackRooms + "/42/chat").json(QJsonObject {{"messages", QJsonArray {}}});
        f.standIn()
            .on("POST", kLoopbackRooms + "/42/join")
            .json(QJsonObject {{"participant_id", "vp-1"}, {"in_lobby", false},
                {"livekit_config",
                    QJsonObject {{"server_url", sfu.url()}, {"token", "token-me"},
                        {"user_info", QJsonObject {{"display_name", "Ana Demo"}}}}}});
        f.container().set(selectedVideoProvider, std::optional<QString>("42"));
        auto *detail = new VideoDetail(&f.host);
        detail->resize(600, 700);
        detail->show();
        QTRY_VERIFY(detail->showsRoom());

        detail->join();
        PreJoinScreen *preJoin = nullptr;
        QTRY_VERIFY((preJoin = shownScreen<PreJoinScreen>(f.host)));
        // The device listing arrives asynchronously, and the picker's text means something only
        // once the picker is shown.
        QTRY_VERIFY_WITH_TIMEOUT(preJoin->microphonePicker()->isVisible(), 15000);
        QCOMPARE(preJoin->microphonePicker()->comboBox()->currentText(), QString("Predeterminado"));
        // The switch is off and also locked, so the user cannot ask for a camera that is not
        // there; the note explains why.
        QVERIFY(!preJoin->cameraSwitch()->isChecked());
        QVERIFY(!preJoin->cameraSwitch()->isEnabled());
        QVERIFY(preJoin->noCameraNote()->isVisible());
        QCOMPARE(preJoin->noCameraNote()->text(), QString("No hay ninguna cámara conectada."));
        QVERIFY(!preJoin->cameraPicker()->comboBox()->isEnabled());
        QVERIFY(!snapshot(&f.host, "video/pre-join-without-camera", QSize(1000, 760)).isEmpty());
        preJoin->joinButton()->click();
        ConferenceScreen *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shownScreen<ConferenceScreen>(f.host)), 15000);
        const auto joins = f.standIn().requestsTo(kLoopbackRooms + "/42/join");
        QCOMPARE(joins.size(), 1);
        // Compares the complete body, so an additional field fails as well. The parentheses around
        // the expected object keep the commas inside its braces from being taken as separate macro
        // arguments.
        QCOMPARE(joins.at(0).json().toObject(), (QJsonObject {{"camera", false}, {"microphone", true}}));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
        QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(
            page->room().localParticipant() && page->room().localParticipant()->isMicrophoneEnabled(), 15000);
        QVERIFY(!page->room().localParticipant()->isCameraEnabled());
        // No notice is showing yet, so the one expected after the button press can only come from
        // that press.
        QCOMPARE(f.notice(), QString());

        // The camera button with no camera: the page says so, the camera stays off.
        page->controlBar()->cameraButton()->click();
        QTRY_COMPARE(f.notice(), QString("No hay ninguna cámara conectada."));
        QVERIFY(!page->controlBar()->cameraButton()->isActiveLook());
        // Covers everything since the forwarder was set, including the press of the camera button:
        // a missing camera is told to the user and not sent as an error.
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join('\n')));
        QPointer<ConferenceScreen> guard(page);
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
    }

    // The whole application in the demo's daily meeting: the user's tile carries the name of the user's own
    // profile, and the room's pane counts who the conference's header counts.
    void demoMeetingNamesAndCounts()
    {
        PlatformStandIn standIn;
        QVERIFY2(standIn.start(), qPrintable(standIn.errorString()));
        PlatformDemo::install(standIn);
        QVERIFY(startDemoMeetingSfu(standIn));
        useDemoSettings(standIn);
        const auto resetSettings = qScopeGuard([] { AppEnv::resetSettings(); });

        IdlePlatformService platform;
        kit::ProviderContainer container(demoAppOverrides(platform, standIn));
        {
            kit::ProviderScope scope(container);
            TervanisApp root;
            root.resize(1280, 800);
            root.show();
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
            const testsupport::DemoAccount agent = PlatformDemo::accounts().first();
            QVERIFY(waitForTask(
                completes(container.notifier(authControllerProvider).login(agent.email, agent.password, false)))
                        .value.value_or(false));
            QTRY_VERIFY(root.findChild<AppShell *>());

            container.set(navSectionProvider, NavSection::video);
            container.set(selectedVideoProvider, std::optional<QString>("vr-1"));
            VideoDetail *detail = nullptr;
            // The pane may be built before its room has loaded, so both are awaited in one
            // condition, with the pointer tested first.
            QTRY_VERIFY_WITH_TIMEOUT((detail = root.findChild<VideoDetail *>()) && detail->showsRoom(), 15000);
            // Only the demo's own participant is in the meeting before the user joins.
            QTRY_VERIFY2(
                detail->subtitleLabel()->text().contains(" 1/25 "), qPrintable(detail->subtitleLabel()->text()));

            detail->join();
            PreJoinScreen *preJoin = nullptr;
            QTRY_VERIFY((preJoin = shownScreen<PreJoinScreen>(root)));
            preJoin->micSwitch()->setChecked(true);
            preJoin->cameraSwitch()->setChecked(false);
            preJoin->joinButton()->click();
            ConferenceScreen *page = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((page = shownScreen<ConferenceScreen>(root)), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!page->isConnecting(), 30000);
            QVERIFY2(!page->connectionError(), qPrintable(page->connectionError().value_or(QString())));
            // Waits for both people to have a tile. The order is relied on next: the first tile is
            // the user's own.
            QTRY_VERIFY_WITH_TIMEOUT(page->grid()->tiles().size() == 2, 30000);
            ParticipantTile *own = page->grid()->tiles().first();
            QVERIFY(own->tile().local);
            // The label adds the mark for the user's own tile, while the join data checked below
            // carries the bare profile name.
            QCOMPARE(own->shownLabel(), QString("Ana Demo (tú)"));
            QCOMPARE(page->joinInfo().displayName, QString("Ana Demo"));
            QCOMPARE(page->topBar()->subtitleLabel()->text(), QString("Código VEN-4821 · 2 en la sala"));
            // The room's pane, read again while the user is in the meeting, counts the same two people.
            container.invalidate(videoRoomsProvider);
            // The spaces around the count are part of the match: without the leading one, "12/25"
            // would also contain "2/25". The longer wait allows for the rooms being fetched again.
            QTRY_VERIFY2_WITH_TIMEOUT(
                detail->subtitleLabel()->text().contains(" 2/25 "), qPrintable(detail->subtitleLabel()->text()), 15000);

            QPointer<ConferenceScreen> guard(page);
            page->controlBar()->leaveButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
            // Read again once the server has seen the user leave: the demo's participant alone.
            LoopbackSfu *sfu = standIn.findChild<LoopbackSfu *>();
            QVERIFY(sfu);
            // The pane's count is asked for again only after the server has dropped the user. An
            // earlier request could still return two people, and nothing below would repeat it.
            QTRY_COMPARE_WITH_TIMEOUT(sfu->participantIdentities(), QStringList {"laura"}, 15000);
            QTRY_VERIFY(!detail->isJoining());
            container.invalidate(videoRoomsProvider);
            QTRY_VERIFY2_WITH_TIMEOUT(
                detail->subtitleLabel()->text().contains(" 1/25 "), qPrintable(detail->subtitleLabel()->text()), 15000);
            QVERIFY(waitForTask(completes(container.notifier(authControllerProvider).logout())).value.value_or(false));
            QTRY_VERIFY(container.read(authControllerProvider).is<Unauthenticated>());
        }
        container.dispose();
    }

    // The hand-started stand-in's meetings: the daily meeting lets the user in at once on its own media server;
    // the training room keeps the user waiting for two checks first.
    void demoMeetings()
    {
        // Works on the repository alone, with no page and no media connection, so it checks what
        // the demo answers and not how the meeting runs.
        EmailFixture f;
        QVERIFY(startDemoMeetingSfu(f.standIn()));
        const std::shared_ptr<VideoRepository> repository = f.container().read(videoRepositoryProvider);
        const auto direct = waitForTask(repository->join("vr-1", false, true));
        // The value is an optional that stays empty if the join failed, so it is checked before
        // the lines below look into it.
        QVERIFY(direct.value);
        QVERIFY(!direct.value->inLobby);
        QVERIFY(direct.value->canConnect());
        QVERIFY(direct.value->serverUrl.startsWith("wss://127.0.0.1:"));
        // Each join gets an account of its own on the media server.
        QVERIFY(direct.value->token.startsWith("demo-meeting-token-"));
        QCOMPARE(direct.value->displayName, QString("Agente Demo")); // a join without a signed-in user
        QVERIFY(direct.value->isModerator);

        const auto waiting = waitForTask(repository->join("vr-2", true, true));
        QVERIFY(waiting.value && waiting.value->inLobby);
        // Each status request counts as a check. The first two must answer neither approved nor
        // rejected, and the third, after the loop, approves and brings the join data. One
        // additional request before the loop would let approval arrive on the second pass and fail
        // it.
        for (int check = 1; check <= 2; ++check) {
            const auto status = waitForTask(repository->lobbyStatus(waiting.value->participantId));
            QVERIFY(status.value && !status.value->isApproved() && !status.value->isRejected());
        }
        const auto admitted = waitForTask(repository->lobbyStatus(waiting.value->participantId));
        QVERIFY(admitted.value && admitted.value->isApproved());
        // Approval alone is not enough to enter: the answer also has to carry the data needed to
        // connect, since the first join reply only led to the waiting room.
        QVERIFY(admitted.value->joinInfo && admitted.value->joinInfo->canConnect());
    }
};

// Generates the main function, which creates the application object and runs the test slots. The
// moc file is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TestConferenceLoopback)
#include "tst_conference_loopback.moc"
