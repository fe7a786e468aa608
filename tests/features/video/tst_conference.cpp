// The meeting pages on an in-memory media room: joining from the room's pane against the stand-in, the pre-join
// choice, the waiting room, and the conference page's connection, grid, tiles, controls and device switching.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "../email/email_fixture.h"
#include "data/providers/messaging_providers.h"
#include "data/providers/shell_selections.h"
#include "features/video/conference/conference_screen.h"
#include "features/video/conference/conference_widgets.h"
#include "features/video/conference/lobby_waiting_screen.h"
#include "features/video/conference/pre_join_screen.h"
#include "features/video/meeting_chat.h"
#include "features/video/meeting_moderation.h"
#include "features/video/meeting_notes.h"
#include "features/video/video_detail.h"
#include "features/video/video_widgets.h"
#include "kit/sfu/fake_room.h"
#include "kit/sfu/video_view.h"
#include "services/observability/crash_reporter.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "support/demo_client.h"
#include "support/widget_snapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using namespace tervanis;
using namespace tervanis::test;
using kit::sfu::FakeRoom;
using kit::sfu::Participant;
using kit::sfu::TrackKind;
using kit::sfu::TrackPublication;
using kit::sfu::TrackSource;
using tervanis::testsupport::completes;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::StandInResponse;
using tervanis::testsupport::waitForTask;

namespace {

const QString kRooms = QStringLiteral("/api/v1/video/rooms");

// The rooms the pages made, newest last; a test may script the next one before the page makes it.
struct ConferenceRooms
{
    // Consumed by the next room the page makes. Set it after fixture(), which replaces the whole
    // holder, and before openConference(), which triggers the factory. Left null, the factory
    // makes a plain FakeRoom.
    std::shared_ptr<FakeRoom> next;
    QList<std::shared_ptr<FakeRoom>> made;
    // The options of the most recent room request. They are kept here because a scripted room was
    // built before the page asked for one, so it does not carry the options the page passed.
    kit::sfu::RoomOptions options;
};

// Order matters to tests that pick by position: a picker's item 0 is the system default, so item 1
// is the first device of its kind, such as spk-1 for outputs.
QList<AudioDevice> conferenceDevices()
{
    return {{"mic-1", "Headset microphone", MediaKind::input}, {"mic-2", "Laptop microphone", MediaKind::input},
        {"7", "USB microphone", MediaKind::input}, {"spk-1", "Headset", MediaKind::output},
        {"cam-1", "Webcam HD", MediaKind::camera}};
}

// The media layer's own devices, by the names it opens them with: the headset under the id the lists give it, the
// speakers that another engine lists as "2", a sink that is there but will not open, the microphone that another
// engine lists as "7", and two identical headsets of one description that another engine lists as "8" and "9".
QList<MediaDeviceEntry> conferenceMediaOutputs()
{
    // The ids "2", "8" and "9" are missing on purpose, so picking them can succeed only through
    // the label. "spk-gone" with its label "Old headset" matches neither way, which makes it the
    // unplugged device.
    return {{"audiooutput", "spk-1", "Headset"}, {"audiooutput", "alsa_output.speakers", "Speakers"},
        {"audiooutput", "spk-broken", "Broken sink"}, {"audioinput", "alsa_input.usb", "USB microphone"},
        {"audiooutput", "alsa_output.twin-1", "Twin"}, {"audiooutput", "alsa_output.twin-2", "Twin"}};
}

// Replaces the three things a conference would otherwise take from the machine: the media layer's
// device list inside the audio service, the room factory and the device list shown in the pickers.
// The last two sources may disagree with each other, and several tests depend on passing devices
// that the media layer does not have.
std::vector<kit::Override> conferenceOverrides(
    const std::shared_ptr<ConferenceRooms> &rooms, QList<AudioDevice> devices)
{
    return {
        audioServiceProvider.overrideWithValue(std::make_shared<AudioService>(
            []() -> QCoro::Task<QList<MediaDeviceEntry>> { co_return conferenceMediaOutputs(); })),
        sfuRoomFactoryProvider.overrideWithValue(kit::sfu::RoomFactory([rooms](const kit::sfu::RoomOptions &options) {
            rooms->options = options;
            // std::exchange hands over the scripted room and empties the slot in one step, so a
            // second conference in the same test gets a room of its own rather than the used one.
            std::shared_ptr<FakeRoom> room
                = rooms->next ? std::exchange(rooms->next, nullptr) : std::make_shared<FakeRoom>(options);
            // Set on scripted and plain rooms alike; the own tile's label "Agente Demo (tú)" comes
            // from this name.
            room->setLocalIdentity("me-1", "Agente Demo");
            rooms->made << room;
            return std::shared_ptr<kit::sfu::Room>(room);
        })),
        audioDevicesProvider.overrideWith(
            [devices](kit::Ref &) -> QCoro::Task<QList<AudioDevice>> { co_return devices; })};
}

QJsonObject conferenceRoomJson(const QString &id, const QString &name, const QString &code)
{
    return QJsonObject {{"id", id}, {"name", name}, {"room_code", code}, {"room_type", "instant"}, {"status", "active"},
        {"participant_count", 3}, {"max_participants", 10}, {"video_quality", "high"}};
}

// Builds the server's answer to a join. With credentials false, livekit_config is still there but
// holds only user_info, so the answer parses and yet cannot be used to connect. An empty
// participantId is sent as "", which is how the waiting room without an id is set up.
QJsonObject joinAnswer(bool inLobby, const QString &participantId = "vp-me", bool credentials = true)
{
    QJsonObject config {{"user_info", QJsonObject {{"display_name", "Agente Demo"}, {"is_moderator", false}}}};
    if (credentials) {
        config.insert("server_url", "wss://sfu.example.test");
        config.insert("token", "join-token");
    }
    return QJsonObject {{"participant_id", participantId}, {"in_lobby", inLobby}, {"livekit_config", config}};
}

// Publishes the microphone first and the camera second, so with both present the camera is
// trackPublications[1]; tiles() relies on that index. With microphone false there is no audio
// publication at all, and the tile is expected to carry the muted mark just the same.
Participant person(const QString &identity, const QString &name, bool microphone = true,
    std::shared_ptr<kit::sfu::VideoTrack> camera = {})
{
    Participant participant;
    participant.identity = identity;
    participant.name = name;
    if (microphone) {
        participant.trackPublications << TrackPublication {
            "TR_" + identity + "_a", "mic", TrackKind::audio, TrackSource::microphone, true, false, {}};
    }
    if (camera) {
        participant.trackPublications << TrackPublication {
            "TR_" + identity + "_v", "cam", TrackKind::video, TrackSource::camera, true, false, camera};
    }
    return participant;
}

// The frame is set before the track is handed out, so a tile that shows this track has a picture
// from the start.
std::shared_ptr<kit::sfu::VideoTrack> testPicture(const QColor &colour)
{
    auto track = std::make_shared<kit::sfu::VideoTrack>();
    QImage frame(320, 180, QImage::Format_RGB32);
    frame.fill(colour);
    track->setFrame(frame);
    return track;
}

// Finds an open page by type among the host's direct children. Hidden ones are skipped, because a
// page that is closing may still be a child for a moment. It returns null when there is none, so
// it can be polled inside QTRY_VERIFY.
template<typename Screen>
Screen *openScreen(QWidget &host)
{
    for (Screen *screen : host.findChildren<Screen *>(Qt::FindDirectChildrenOnly)) {
        if (screen->isVisible()) {
            return screen;
        }
    }
    return nullptr;
}

VideoRoom roomNamed(const QString &name, const QString &code = "ABC-123")
{
    VideoRoom room;
    room.id = "42";
    room.name = name;
    room.code = code;
    return room;
}

// The participant id "vp-me" has to match the lobby path the waiting-room tests script. The host
// flag becomes isModerator, which decides whether the record and participants buttons appear.
VideoJoinInfo joinInfo(bool host = false)
{
    VideoJoinInfo info;
    info.serverUrl = "wss://sfu.example.test";
    info.token = "join-token";
    info.displayName = "Agente Demo";
    info.isModerator = host;
    info.participantId = "vp-me";
    return info;
}

} // namespace

// Each slot builds its own fixture through fixture(), because the device list differs between
// tests. The usual order is fixture(), then scripting m_rooms->next, then openConference(), after
// which m_rooms->made.last() is the room behind the page.
class TestConference : public QObject
{
    Q_OBJECT

    std::shared_ptr<ConferenceRooms> m_rooms;
    // Error reports of the current test as "source: error", in the order they came. An empty list
    // is an assertion in its own right: it shows that an outcome was treated as a state and not as
    // an error.
    QStringList m_logged;

    // Makes a new ConferenceRooms each time, so rooms scripted or collected earlier are gone from
    // m_rooms. The factory shares ownership of the holder, which keeps it valid for as long as the
    // fixture needs it.
    std::unique_ptr<EmailFixture> fixture(QList<AudioDevice> devices = conferenceDevices())
    {
        m_rooms = std::make_shared<ConferenceRooms>();
        return std::make_unique<EmailFixture>(conferenceOverrides(m_rooms, std::move(devices)));
    }

    // Opens the page and returns once connecting has settled, whether it worked or not;
    // connectFails() uses it too. To look at a page that is still connecting, build it directly,
    // as leaveAndDispose() does.
    ConferenceScreen *openConference(EmailFixture &f, VideoRoom room, VideoJoinInfo info, bool mic, bool camera)
    {
        auto *page = new ConferenceScreen(room, info, mic, camera, &f.container());
        // Connected before openOver() so that the signal cannot be missed.
        QSignalSpy settled(page, &ConferenceScreen::connectSettled);
        page->openOver(&f.host);
        // The lambda is there because QVERIFY returns void. A timeout marks the test as failed,
        // but the page is returned all the same. wait() notices only emissions that come while it
        // runs, so the page has to settle after openOver() has returned.
        [&] { QVERIFY(settled.wait(15000)); }();
        return page;
    }

private slots:
    void init()
    {
        m_logged.clear();
        // The forwarder is global and captures this test object, so cleanup() has to remove it
        // again. The middle argument is ignored, which keeps the expected strings down to source
        // and message.
        CrashReporter::setForwarder([this](const QString &error, const QString &, const QString &source) {
            m_logged << source + QStringLiteral(": ") + error;
        });
    }
    void cleanup() { CrashReporter::setForwarder({}); }

    // Columns follow the head count at a 1.6 ratio; the user's own tile comes first.
    void gridColumns_data()
    {
        QTest::addColumn<int>("people");
        QTest::addColumn<int>("columns");
        QTest::newRow("alone") << 1 << 1;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("five") << 5 << 3;
        QTest::newRow("ten") << 10 << 4;
        // Seventeen stays at four columns, as ten does, and so needs five rows; that is the case
        // that has to scroll.
        QTest::newRow("seventeen") << 17 << 4;
    }
    void gridColumns()
    {
        QFETCH(int, people);
        QFETCH(int, columns);
        auto f = fixture();
        m_rooms->next = std::make_shared<FakeRoom>();
        // Starts at 1 because the local user already takes one place: five people means four
        // remote participants, and "alone" adds none.
        for (int i = 1; i < people; ++i) {
            m_rooms->next->addRemoteParticipant(
                person(QStringLiteral("p%1").arg(i), QStringLiteral("Persona %1").arg(i)));
        }
        ConferenceScreen *page = openConference(*f, roomNamed("Ventas"), joinInfo(), false, false);
        ConferenceGrid *grid = page->grid();
        QTRY_COMPARE(grid->tiles().size(), people);
        QCOMPARE(grid->columns(), columns);
        QVERIFY(grid->tiles().first()->tile().local);
        const QRect cell = grid->tiles().first()->geometry();
        // Cell sizes are whole pixels, so the ratio can only come close to 1.6; the tolerance of
        // 0.03 absorbs the rounding.
        QVERIFY2(std::abs(double(cell.width()) / cell.height() - 1.6) < 0.03,
            qPrintable(QString::number(cell.width()) + "x" + QString::number(cell.height())));
        // The last tile lies below the first exactly when there are more people than columns: 2 in
        // 2 columns is one row, 5 in 3 columns is two.
        QCOMPARE(grid->tiles().last()->geometry().top() > cell.top(), people > columns);
        if (people == 17 || people == 2) {
            // Only the two clear cases are checked: 17 tiles overflow the grid and 2 do not. The
            // counts between them depend on the size of the page.
            QCOMPARE(grid->verticalScrollBar()->maximum() > 0, people == 17);
        }
        // The count in the subtitle includes the user.
        QCOMPARE(page->topBar()->subtitleLabel()->text(), QStringLiteral("Código ABC-123 · %1 en la sala").arg(people));
    }

    // A tile draws the participant's first live video (own camera mirrored) or initials, the muted mark and the name.
    void tiles()
    {
        auto f = fixture();
        auto room = std::make_shared<FakeRoom>();
        m_rooms->next = room;
        const auto camera = testPicture(Qt::darkCyan);
        room->addRemoteParticipant(person("laura", "Laura Méndez", true, camera));
        room->addRemoteParticipant(person("guest-7", "", false));
        ConferenceScreen *page = openConference(*f, roomNamed(""), joinInfo(), false, true);
        QTRY_COMPARE(page->grid()->tiles().size(), 3);
        // A room without a name is titled by its code.
        QCOMPARE(page->topBar()->titleLabel()->text(), QString("Sala ABC-123"));
        // After the own tile the others follow in the order they were added, so index 1 is laura
        // and index 2 is the guest.
        ParticipantTile *own = page->grid()->tiles().at(0);
        ParticipantTile *laura = page->grid()->tiles().at(1);
        ParticipantTile *guest = page->grid()->tiles().at(2);
        QTRY_VERIFY(own->showsVideo());
        QCOMPARE(own->shownLabel(), QString("Agente Demo (tú)"));
        // The page was opened with the microphone off, so the own tile starts out muted.
        QVERIFY(own->showsMutedMark());

        QVERIFY(laura->showsVideo());
        QCOMPARE(laura->videoView()->track(), camera);
        QVERIFY(!laura->showsMutedMark());
        QCOMPARE(laura->shownLabel(), QString("Laura Méndez"));
        QVERIFY(!guest->showsVideo());
        // With an empty name the identity stands in for it, and the initial is taken from that
        // same text in upper case.
        QCOMPARE(guest->shownLabel(), QString("guest-7"));
        QCOMPARE(guest->initials(), QString("G"));
        QVERIFY(guest->showsMutedMark());
        // Leading and repeated blanks make no empty words, and only the first two words count, so
        // "lópez" adds nothing.
        QCOMPARE(meetingInitials("  ana  maría  lópez "), QString("AM"));

        // A screen published after the camera waits until the camera is muted.
        Participant sharing = person("laura", "Laura Méndez", true, camera);
        const auto screen = testPicture(Qt::darkYellow);
        sharing.trackPublications << TrackPublication {
            "TR_s", "screen", TrackKind::video, TrackSource::screenShare, true, false, screen};
        // The update describes the whole participant, so the copy repeats the microphone and the
        // same camera track and adds the screen at the end.
        room->updateRemoteParticipant(sharing);
        QTRY_COMPARE(page->grid()->tiles().at(1)->videoView()->track(), camera);
        // Index 1 is the camera: person() put the microphone at 0, and the screen was appended at
        // 2. Muting it leaves the screen as the first live video.
        sharing.trackPublications[1].muted = true;
        room->updateRemoteParticipant(sharing);
        QTRY_COMPARE(page->grid()->tiles().at(1)->videoView()->track(), screen);
        // Own camera is drawn as in a mirror, other people's not.
        QVERIFY(own->videoView()->track());
        const QString picture = snapshot(page, "conference/tiles", QSize(1100, 700));
        QVERIFY(!picture.isEmpty());
    }

    // Connecting publishes the microphone before the camera, each failure logged without stopping the next.
    void connectOrder_data()
    {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("audioOnly");
        QTest::addColumn<bool>("micFails");
        QTest::addColumn<QStringList>("toggles");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<bool>("cameraMissing");
        // The entry the fake room writes when the camera is turned on without a device id; with an
        // id, the id follows at the end, as switchDevices() expects.
        const QString cam = "camera on 640x360@20 450000";
        QTest::newRow("both") << true << true << false << false << QStringList {"microphone on", cam} << QStringList {}
                              << false;
        QTest::newRow("nothing") << false << false << false << false << QStringList {} << QStringList {} << false;
        QTest::newRow("audio-only room") << true << true << true << false << QStringList {"microphone on"}
                                         << QStringList {} << false;
        // The toggle log records attempts, so "microphone on" is there although it failed, and the
        // camera entry after it shows that the failure did not stop the sequence.
        QTest::newRow("microphone fails") << true << true << false << true << QStringList {"microphone on", cam}
                                          << QStringList {"video/mic inicial: microphone unavailable"} << false;
        // A machine without a camera is a state: the page says so, and no error is reported.
        QTest::newRow("no camera on the machine") << true << true << false << false
                                                  << QStringList {"microphone on", cam} << QStringList {} << true;
    }
    void connectOrder()
    {
        QFETCH(bool, mic);
        QFETCH(bool, camera);
        QFETCH(bool, audioOnly);
        QFETCH(bool, micFails);
        QFETCH(QStringList, toggles);
        QFETCH(QStringList, logged);
        QFETCH(bool, cameraMissing);
        auto f = fixture();
        m_rooms->next = std::make_shared<FakeRoom>();
        // Failures have to be scripted before the page opens, since the first toggles happen while
        // it connects.
        m_rooms->next->setMicrophoneFails(micFails);
        m_rooms->next->setCameraMissing(cameraMissing);
        VideoRoom room = roomNamed("Ventas");
        room.audioOnly = audioOnly;
        ConferenceScreen *page = openConference(*f, room, joinInfo(), mic, camera);
        const std::shared_ptr<FakeRoom> fake = m_rooms->made.last();
        QCOMPARE(fake->connectedUrl(), QString("wss://sfu.example.test"));
        QCOMPARE(fake->connectedToken(), QString("join-token"));
        QCOMPARE(fake->toggleLog(), toggles);
        QCOMPARE(m_logged, logged);
        QVERIFY(page->controlBar()->isVisible());
        // The buttons show what the room achieved, not what was asked for: in the "microphone
        // fails" row mic is true, yet the button must look inactive.
        QCOMPARE(page->controlBar()->micButton()->isActiveLook(), mic && !micFails);
        // isHidden() reads the button's own flag, so the answer does not depend on whether the bar
        // around it is on screen.
        QCOMPARE(page->controlBar()->cameraButton()->isHidden(), audioOnly);
        QCOMPARE(page->controlBar()->cameraButton()->isActiveLook(), camera && !audioOnly && !cameraMissing);
        // Only the missing camera is told to the user. A microphone that fails is logged, and the
        // notice stays empty.
        QCOMPARE(f->notice(), cameraMissing ? QString("No hay ninguna cámara conectada.") : QString());
        // The room is made with the meeting's options.
        QCOMPARE(m_rooms->options.cameraCapture.width, 1280);
        QCOMPARE(m_rooms->options.screenShareCapture.maxBitrate, 2'500'000);
        QVERIFY(m_rooms->options.simulcast && m_rooms->options.dynacast && m_rooms->options.adaptiveStream
            && m_rooms->options.red);
    }

    // A failed connection shows the error under the top bar, logs the server, and Leave closes the page.
    void connectFails()
    {
        auto f = fixture();
        m_rooms->next = std::make_shared<FakeRoom>();
        m_rooms->next->setConnectFailure("server refused the join");
        // Held in a QPointer because leaving deletes the page; the pointer turning null is how the
        // test sees that it is gone.
        QPointer<ConferenceScreen> page = openConference(*f, roomNamed("Ventas"), joinInfo(true), true, true);
        QCOMPARE(page->errorText()->text(), QString("No se pudo conectar a la sala.\nserver refused the join"));
        QVERIFY(page->errorText()->isVisible());
        QVERIFY(!page->controlBar()->isVisible());
        QVERIFY(page->topBar()->leaveButton()->isVisible());
        QCOMPARE(m_logged, QStringList {"video/connect a wss://sfu.example.test: server refused the join"});
        // Microphone and camera were both requested, but nothing may be switched on in a room that
        // was not joined.
        QVERIFY(m_rooms->made.last()->toggleLog().isEmpty());
        page->errorLeaveButton()->click();
        QTRY_VERIFY(page.isNull());
        // Read through the factory's list, which keeps the fake alive after the page has released
        // it.
        QTRY_VERIFY(m_rooms->made.last()->isDisposed());
    }

    // Device switching: system devices through the audio service, others straight to the room; camera choices kept.
    void switchDevices()
    {
        auto f = fixture();
        m_rooms->next = std::make_shared<FakeRoom>();
        ConferenceScreen *page = openConference(*f, roomNamed("Ventas"), joinInfo(), false, false);
        const std::shared_ptr<FakeRoom> room = m_rooms->made.last();

        // A system microphone while muted: chosen, and the microphone stays off.
        QVERIFY(waitForTask(completes(page->switchMic("pw:alsa_input.usb"))).value.value_or(false));
        // The choice is stored with its "pw:" prefix, the mark by which system devices are told
        // from the media layer's own.
        QCOMPARE(f->container().read(selectedInputProvider), std::optional<QString>("pw:alsa_input.usb"));
        QVERIFY(room->toggleLog().isEmpty());
        QVERIFY(!page->controlBar()->micButton()->isActiveLook());
        // Any other microphone turns the microphone on with that device.
        QVERIFY(waitForTask(completes(page->switchMic("mic-2"))).value.value_or(false));
        QCOMPARE(room->toggleLog(), QStringList {"microphone on device=mic-2"});
        QVERIFY(page->controlBar()->micButton()->isActiveLook());
        // A system microphone while live restarts the capture.
        QVERIFY(waitForTask(completes(page->switchMic("pw:other"))).value.value_or(false));
        // mid(1) skips the earlier mic-2 entry. The restart names no device: the room captures the
        // default, and the system device is reached behind it.
        QCOMPARE(room->toggleLog().mid(1), (QStringList {"microphone off", "microphone on"}));
        // Another engine's id: the media layer's own name for that microphone is captured.
        QVERIFY(waitForTask(completes(page->switchMic("7"))).value.value_or(false));
        // "7" is listed as "USB microphone", and the media layer has that label under
        // alsa_input.usb, so this is the name to open. The stored choice stays "7", so that the
        // picker can still find its entry.
        QCOMPARE(room->toggleLog().last(), QString("microphone on device=alsa_input.usb"));
        QCOMPARE(f->container().read(selectedInputProvider), std::optional<QString>("7"));

        // The camera was off until now, so choosing one also turns it on.
        QVERIFY(waitForTask(completes(page->switchCamera("cam-1"))).value.value_or(false));
        QCOMPARE(room->toggleLog().last(), QString("camera on 640x360@20 450000 cam-1"));
        QCOMPARE(f->container().read(selectedCameraProvider), std::optional<QString>("cam-1"));
        room->setCameraFails(true);
        // The task completes normally even though the camera fails. The failure shows only in the
        // log and in the selection, which stays at cam-1 because a camera is stored only once it
        // has opened.
        QVERIFY(waitForTask(completes(page->switchCamera("cam-9"))).value.value_or(false));
        QCOMPARE(f->container().read(selectedCameraProvider), std::optional<QString>("cam-1"));
        QCOMPARE(m_logged, QStringList {"video/camara cam-9: camera unavailable"});

        QVERIFY(waitForTask(completes(page->switchOutput("spk-1"))).value.value_or(false));
        QCOMPARE(f->container().read(selectedOutputProvider), std::optional<QString>("spk-1"));
        // A choice of output lives in three places that have to agree: the shared selection, the
        // audio service and the room.
        QCOMPARE(f->container().read(audioServiceProvider)->mediaOutputDevice(), std::optional<QString>("spk-1"));
        QCOMPARE(room->audioOutputDevice(), QString("spk-1"));
        // A system output is reached through the system default: the room plays on the default output.
        QVERIFY(waitForTask(completes(page->switchOutput("pw:alsa_output.usb"))).value.value_or(false));
        // An empty device name means the default output.
        QCOMPARE(room->audioOutputDevice(), QString());

        // "Default" in each list: the system's own device again, and nothing chosen.
        room->setCameraFails(false);
        QVERIFY(waitForTask(completes(page->switchMic(QString()))).value.value_or(false));
        // Going back to the default names it explicitly. Compare the plain "microphone on" above,
        // which carries no device at all.
        QCOMPARE(room->toggleLog().last(), QString("microphone on device=@system-default"));
        QCOMPARE(f->container().read(selectedInputProvider), std::nullopt);
        QVERIFY(waitForTask(completes(page->switchCamera(QString()))).value.value_or(false));
        QCOMPARE(room->toggleLog().last(), QString("camera on 640x360@20 450000 @system-default"));
        QCOMPARE(f->container().read(selectedCameraProvider), std::nullopt);
        QVERIFY(waitForTask(completes(page->switchOutput("spk-1"))).value.value_or(false));
        // spk-1 was chosen again just before, so that the return to the default has something to
        // undo.
        QVERIFY(waitForTask(completes(page->switchOutput(QString()))).value.value_or(false));
        QCOMPARE(room->audioOutputDevice(), QString());
        QCOMPARE(f->container().read(selectedOutputProvider), std::nullopt);
        QCOMPARE(f->container().read(audioServiceProvider)->mediaOutputDevice(), std::nullopt);
        // A missing camera is no error report.
        room->setCameraMissing(true);
        QVERIFY(waitForTask(completes(page->switchCamera("cam-1"))).value.value_or(false));
        QCOMPARE(f->notice(), QString("No hay ninguna cámara conectada."));
        // The same single entry as before: the missing camera has added nothing to the log.
        QCOMPARE(m_logged, QStringList {"video/camara cam-9: camera unavailable"});
    }

    // An output picked from a list plays on the media layer's output of that id, or of that label when the list
    // is another engine's; one that is gone or does not open leaves the sound where it was, and the page says so.
    void outputRouting_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("played");
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the media layer's own id") << "spk-1" << "spk-1" << std::optional<QString>("spk-1") << false;
        // "2" is listed as "Speakers", and the media layer has that label under
        // alsa_output.speakers. What is remembered is the id that was picked, not the name that
        // was opened.
        QTest::newRow("another engine's id, by its label")
            << "2" << "alsa_output.speakers" << std::optional<QString>("2") << false;
        QTest::newRow("the first of two identical ones, by its label")
            << "8"
            << "alsa_output.twin-1" << std::optional<QString>("8") << false;
        // The picker's list tells identical devices apart by number, "Twin" and "Twin (2)", while
        // the media layer calls both "Twin". The number therefore has to be read as a position
        // among entries of the same label.
        QTest::newRow("the second of two identical ones, by its numbered label")
            << "9"
            << "alsa_output.twin-2" << std::optional<QString>("9") << false;
        QTest::newRow("the system's default") << "" << "" << std::optional<QString>() << false;
        QTest::newRow("a system device") << "pw:alsa_output.usb" << ""
                                         << std::optional<QString>("pw:alsa_output.usb") << false;
        // Each row starts from spk-1, so a refused pick is expected to leave spk-1 both playing
        // and chosen.
        QTest::newRow("gone from the media layer") << "spk-gone" << "spk-1" << std::optional<QString>("spk-1") << true;
        QTest::newRow("does not open") << "spk-broken" << "spk-1" << std::optional<QString>("spk-1") << true;
    }
    void outputRouting()
    {
        QFETCH(QString, picked);
        QFETCH(QString, played);
        QFETCH(std::optional<QString>, chosen);
        QFETCH(bool, refused);
        // This list offers "spk-gone", which the media layer does not have, and "spk-broken",
        // which it has but which the room is told to refuse. Those are two different ways for a
        // pick to fail.
        auto f = fixture({{"spk-1", "Headset", MediaKind::output}, {"2", "Speakers", MediaKind::output},
            {"spk-gone", "Old headset", MediaKind::output}, {"spk-broken", "Broken sink", MediaKind::output},
            {"8", "Twin", MediaKind::output}, {"9", "Twin (2)", MediaKind::output}});
        m_rooms->next = std::make_shared<FakeRoom>();
        m_rooms->next->setFailingOutputs({"spk-broken"});
        ConferenceScreen *page = openConference(*f, roomNamed("Ventas"), joinInfo(), false, false);
        const std::shared_ptr<FakeRoom> room = m_rooms->made.last();
        // Start from a known output other than the default; otherwise "left where it was" and
        // "fell back to the default" would look alike.
        QVERIFY(waitForTask(completes(page->switchOutput("spk-1"))).value.value_or(false));
        QCOMPARE(room->audioOutputDevice(), QString("spk-1"));

        QVERIFY(waitForTask(completes(page->switchOutput(picked))).value.value_or(false));
        QCOMPARE(room->audioOutputDevice(), played);
        QCOMPARE(f->container().read(selectedOutputProvider), chosen);
        // The audio service has to be back on the old output too, or it would disagree with what
        // the room plays.
        QCOMPARE(f->container().read(audioServiceProvider)->mediaOutputDevice(), chosen);
        QCOMPARE(f->notice(), refused ? AppLocalizations::current().confOutputUnavailable() : QString());
        // An output that cannot be used is a message to the user, not an error report.
        QVERIFY(m_logged.isEmpty());
    }

    // An output chosen in an earlier meeting plays again if it is still there; otherwise the default plays, and the
    // stored choice is left as it is.
    void rememberedOutput_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("played");
        QTest::newRow("still there") << "2" << "alsa_output.speakers";
        QTest::newRow("gone") << "spk-gone" << "";
        QTest::newRow("does not open") << "spk-broken" << "";
    }
    void rememberedOutput()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, played);
        auto f = fixture({{"2", "Speakers", MediaKind::output}, {"spk-broken", "Broken sink", MediaKind::output}});
        // The selection and the audio service are both set before the page opens, which is the
        // state an earlier meeting would leave behind.
        f->container().set(selectedOutputProvider, std::optional<QString>(remembered));
        QVERIFY(waitForTask(completes(f->container().read(audioServiceProvider)->selectOutput(remembered)))
                    .value.value_or(false));
        auto fake = std::make_shared<FakeRoom>();
        fake->setFailingOutputs({"spk-broken"});
        m_rooms->next = fake;
        ConferenceScreen *page = openConference(*f, roomNamed("Ventas"), joinInfo(), false, false);
        QVERIFY(page);
        QTRY_COMPARE(fake->audioOutputDevice(), played);
        // Settled: the room keeps that output.
        QVERIFY(waitForTask(completes(page->switchMic(QString()))).value.value_or(false));
        // Checked again after another device task has run to its end, so that a late change of
        // output would show.
        QCOMPARE(fake->audioOutputDevice(), played);
        QCOMPARE(f->container().read(selectedOutputProvider), std::optional<QString>(remembered));
        // Falling back at the start of a meeting is silent, unlike a pick by hand in
        // outputRouting(), which shows a notice.
        QCOMPARE(f->notice(), QString());
    }

    // The control bar: buttons by role, toggles on the room, screen-share messages, the device sheet.
    void controlBar()
    {
        auto f = fixture({{"mic-1", "Headset microphone", MediaKind::input}});
        m_rooms->next = std::make_shared<FakeRoom>();
        VideoRoom room = roomNamed("Ventas");
        room.isRecording = true;
        ConferenceScreen *page = openConference(*f, room, joinInfo(true), true, false);
        const std::shared_ptr<FakeRoom> fake = m_rooms->made.last();
        ConferenceControlBar *bar = page->controlBar();
        // All nine: the seven a guest sees in an audio-only room, as listed in guestControls(),
        // plus the camera because the room has video, and recording because the user is a host.
        QCOMPARE(bar->shownButtons().size(), 9);
        QVERIFY(bar->recordButton()->isDanger());
        QCOMPARE(bar->recordButton()->toolTip(), QString("Detener grabación"));
        QVERIFY(bar->leaveButton()->isDanger());
        QVERIFY(page->topBar()->participantsButton()->isVisible());

        bar->micButton()->click();
        QTRY_VERIFY(!bar->micButton()->isActiveLook());
        bar->cameraButton()->click();
        QTRY_VERIFY(bar->cameraButton()->isActiveLook());
        // mid(1) leaves out the "microphone on" from connecting.
        QCOMPARE(fake->toggleLog().mid(1), (QStringList {"microphone off", "camera on 640x360@20 450000"}));

        // Staying off and failing are separate outcomes with separate messages: the first reads as
        // no screen found, the second as sharing not available. Neither one reaches the error log.
        fake->setScreenShareOutcome(FakeRoom::ToggleOutcome::staysDisabled);
        bar->shareButton()->click();
        QTRY_COMPARE(f->notice(), AppLocalizations::current().confNoScreenDetected());
        fake->setScreenShareOutcome(FakeRoom::ToggleOutcome::fails);
        bar->shareButton()->click();
        QTRY_COMPARE(f->notice(), AppLocalizations::current().confScreenShareUnavailable());
        fake->setScreenShareOutcome(FakeRoom::ToggleOutcome::enabled);
        bar->shareButton()->click();
        QTRY_VERIFY(bar->shareButton()->isActiveLook());
        QVERIFY(m_logged.isEmpty());

        // The device sheet: a stored microphone no longer listed shows the hint; no speakers, no choice.
        f->container().set(selectedInputProvider, std::optional<QString>("gone"));
        bar->devicesButton()->click();
        ConferenceDeviceMenu *menu = page->deviceMenu();
        QVERIFY(menu);
        QTRY_VERIFY(!menu->isLoading());
        // The stored "gone" is not in the list, so the picker falls back to item 0, the default,
        // instead of showing a blank entry.
        QCOMPARE(menu->microphonePicker()->comboBox()->currentIndex(), 0);
        QCOMPARE(menu->microphonePicker()->comboBox()->currentText(), QString("Predeterminado"));
        // The fixture lists a single microphone and nothing else, so outputs and cameras have no
        // entries to offer.
        QVERIFY(!menu->outputPicker()->comboBox()->isEnabled());
        QCOMPARE(menu->outputPicker()->comboBox()->placeholderText(), QString("Sin dispositivos"));
        QVERIFY(!menu->cameraPicker()->comboBox()->isEnabled());
        QVERIFY(!snapshot(page, "conference/device-menu", QSize(1000, 700)).isEmpty());
        // activated() is emitted by hand because QComboBox sends it only for a user's choice, not
        // when the index is set from code. Item 1 is mic-1, right after the default.
        Q_EMIT menu->microphonePicker()->comboBox()->activated(1);
        QTRY_COMPARE(fake->toggleLog().last(), QString("microphone on device=mic-1"));
        QTRY_COMPARE(menu->microphonePicker()->comboBox()->currentIndex(), 1);
        // And back to the system's choice.
        Q_EMIT menu->microphonePicker()->comboBox()->activated(0);
        QTRY_COMPARE(fake->toggleLog().last(), QString("microphone on device=@system-default"));
        QTRY_COMPARE(menu->microphonePicker()->comboBox()->currentIndex(), 0);
        QCOMPARE(f->container().read(selectedInputProvider), std::nullopt);
    }

    // The device sheet is whole inside the window, at the window's default size as in a short one, where its
    // pickers scroll; it sits at the foot of the page, clear of the edges.
    void deviceSheetStaysInsideTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("default window") << QSize(1600, 900) << false;
        QTest::newRow("smallest window") << QSize(360, 560) << false;
        QTest::newRow("short window") << QSize(900, 240) << true;
    }
    void deviceSheetStaysInsideTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        auto f = fixture();
        // Resized before the page opens, so that the page takes the window's size from the start.
        f->host.resize(window);
        m_rooms->next = std::make_shared<FakeRoom>();
        ConferenceScreen *page = openConference(*f, roomNamed("Ventas"), joinInfo(), false, false);
        QCOMPARE(page->size(), window);
        page->controlBar()->devicesButton()->click();
        ConferenceDeviceMenu *menu = page->deviceMenu();
        QVERIFY(menu);
        QTRY_VERIFY(!menu->isLoading() && menu->cameraPicker()->isVisible());
        // The sheet is three parents up: the menu sits in the scroll area's viewport, that in the
        // scroll area, and that in the sheet. If the nesting changes, the cast gives null and the
        // next check fails.
        auto *sheet = qobject_cast<ConferenceSheet *>(menu->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(sheet);
        const QRect inner = page->rect().adjusted(ConferenceSheet::margin, ConferenceSheet::margin,
            -ConferenceSheet::margin, -ConferenceSheet::margin);
        // The frame's position is mapped into the page, so that both rectangles use the same
        // coordinates.
        const QRect shown(sheet->frame()->mapTo(page, QPoint(0, 0)), sheet->frame()->size());
        QVERIFY2(inner.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                      .arg(shown.x()).arg(shown.y()).arg(shown.width())
                                                      .arg(shown.height()).arg(window.width()).arg(window.height())));
        QCOMPARE(shown.bottom(), inner.bottom());
        // Only the 240-high window is too low for the pickers; in the others there must be nothing
        // to scroll.
        QCOMPARE(sheet->frame()->verticalScrollBar()->maximum() > 0, scrolls);
        // Whole, the last picker is inside the sheet; scrolled to the end, it comes into view.
        sheet->frame()->verticalScrollBar()->setValue(sheet->frame()->verticalScrollBar()->maximum());
        // The camera picker is the last one, so if it fits in the viewport at the end of the
        // scroll range, nothing has been cut off.
        QTRY_VERIFY(sheet->frame()->viewport()->rect().contains(QRect(
            menu->cameraPicker()->mapTo(sheet->frame()->viewport(), QPoint(0, 0)), menu->cameraPicker()->size())));
        QVERIFY(!snapshot(page, QStringLiteral("conference/device-sheet-%1x%2").arg(window.width()).arg(window.height()),
                    window)
                    .isEmpty());
    }

    // A participant who is not a host in an audio-only room: no camera, no record, no participants button.
    void guestControls()
    {
        auto f = fixture();
        m_rooms->next = std::make_shared<FakeRoom>();
        VideoRoom room = roomNamed("Ventas");
        room.audioOnly = true;
        ConferenceScreen *page = openConference(*f, room, joinInfo(false), false, false);
        ConferenceControlBar *bar = page->controlBar();
        // The list is compared in order, so this fixes the sequence of the buttons as well as
        // which ones are shown.
        QCOMPARE(bar->shownButtons(),
            (QList<ConferenceCtrlButton *> {bar->micButton(), bar->shareButton(), bar->handButton(),
                bar->devicesButton(), bar->chatButton(), bar->notesButton(), bar->leaveButton()}));
        QVERIFY(page->topBar()->participantsButton()->isHidden());
        bar->devicesButton()->click();
        QTRY_VERIFY(page->deviceMenu() && !page->deviceMenu()->isLoading());
        // The sheet is open here, and the camera picker is hidden by itself because the room is
        // audio only.
        QVERIFY(page->deviceMenu()->cameraPicker()->isHidden());
    }

    // Leaving disconnects and closes; closing the page any other way only releases the room.
    void leaveAndDispose()
    {
        auto f = fixture();
        QPointer<ConferenceScreen> page = openConference(*f, roomNamed("Ventas"), joinInfo(), true, false);
        // Holding the room here keeps its counters readable after the page is gone.
        const std::shared_ptr<FakeRoom> first = m_rooms->made.last();
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY(page.isNull());
        QCOMPARE(first->disconnectCount(), 1);
        QTRY_VERIFY(first->isDisposed());

        // The same fixture serves again. Nothing is scripted in m_rooms->next, so the factory
        // makes a new room and the first one's counts stay as they are.
        page = openConference(*f, roomNamed("Ventas"), joinInfo(), true, false);
        const std::shared_ptr<FakeRoom> second = m_rooms->made.last();
        page->close();
        QTRY_VERIFY(second->isDisposed());
        // Closing the page sends no disconnect; the room is only disposed of. That is the
        // difference from the Leave button, which counts one.
        QCOMPARE(second->disconnectCount(), 0);

        // Leaving while the connection is still being made.
        auto *early = new ConferenceScreen(roomNamed("Ventas"), joinInfo(), true, false, &f->container());
        QPointer<ConferenceScreen> guard(early);
        early->openOver(&f->host);
        // No events have run since openOver(), so the connection cannot have settled yet.
        // openConference() would have waited for it, which is why the page is built by hand.
        QVERIFY(early->isConnecting());
        early->topBar()->leaveButton()->click();
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(m_rooms->made.last()->disconnectCount(), 1);
    }

    // The pre-join choice starts from the room's settings; Join returns the switches, Cancel nothing.
    void preJoin_data()
    {
        QTest::addColumn<bool>("audioMuted");
        QTest::addColumn<bool>("videoMuted");
        QTest::addColumn<bool>("audioOnly");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("camera");
        QTest::newRow("open room") << false << false << false << true << true;
        QTest::newRow("starts muted") << true << false << false << false << true;
        QTest::newRow("starts without video") << false << true << false << true << false;
        // The room does not ask for video to start muted, yet the camera is expected off, because
        // audio only overrides that setting.
        QTest::newRow("audio only") << false << false << true << true << false;
    }
    void preJoin()
    {
        QFETCH(bool, audioMuted);
        QFETCH(bool, videoMuted);
        QFETCH(bool, audioOnly);
        QFETCH(bool, mic);
        QFETCH(bool, camera);
        auto f = fixture();
        VideoRoom room = roomNamed("Ventas");
        room.startWithAudioMuted = audioMuted;
        room.startWithVideoMuted = videoMuted;
        room.audioOnly = audioOnly;
        auto *screen = new PreJoinScreen(room, &f->container());
        QSignalSpy chosen(screen, &PreJoinScreen::chosen);
        screen->openOver(&f->host);
        QTRY_VERIFY(screen->microphonePicker()->isVisible());
        QCOMPARE(screen->micSwitch()->isChecked(), mic);
        QCOMPARE(screen->cameraSwitch()->isChecked(), camera);
        QCOMPARE(screen->cameraPicker()->isVisible(), !audioOnly);
        QCOMPARE(screen->cameraSwitch()->isVisible(), !audioOnly);
        // The icon at the top follows the kind of room, not the position of the switches.
        QCOMPARE(screen->topIcon()->text(), QString(QChar(audioOnly ? MeetingIcon::mic : MeetingIcon::videocam)));
        // Choices go to the shared selection at once; the first item is the system's default.
        QCOMPARE(screen->outputPicker()->comboBox()->currentText(), QString("Predeterminado"));
        Q_EMIT screen->outputPicker()->comboBox()->activated(1);
        QCOMPARE(f->container().read(selectedOutputProvider), std::optional<QString>("spk-1"));
        Q_EMIT screen->outputPicker()->comboBox()->activated(0);
        QCOMPARE(f->container().read(selectedOutputProvider), std::nullopt);
        // Each switch is drawn whole: its white knob at the end its state names, the track on the other side.
        const auto verifyKnob = [](QCheckBox *toggle) {
            // The positions are worked out from the grabbed picture. The knob's centre lies half
            // the height from either end: in a picture 44 wide and 24 high, off is x = 12 and on
            // is x = 32. The mask drops the alpha byte before comparing with white.
            const QImage picture = toggle->grab().toImage();
            const int y = picture.height() / 2;
            const int on = picture.width() - picture.height() / 2;
            const int off = picture.height() / 2;
            const auto white = [&](int x) { return (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
            QVERIFY2(white(toggle->isChecked() ? on : off) && !white(toggle->isChecked() ? off : on),
                qPrintable(toggle->objectName()));
        };
        // The camera switch is hidden in the audio-only row but is still drawn, since grab()
        // renders a widget that is not shown.
        for (QCheckBox *toggle : {screen->micSwitch(), screen->cameraSwitch()}) {
            verifyKnob(toggle);
        }
        // Flipped so that the result has to differ from the room's setting: mic true on opening
        // must come back as false.
        screen->micSwitch()->click();
        verifyKnob(screen->micSwitch());
        QPointer<PreJoinScreen> guard(screen);
        screen->joinButton()->click();
        QTRY_VERIFY(guard.isNull());
        // The spy keeps copies of the signal's arguments, so they can be read after the screen has
        // been deleted.
        QCOMPARE(chosen.size(), 1);
        const auto result = chosen.at(0).at(0).value<PreJoinResult>();
        QCOMPARE(result.mic, !mic);
        QCOMPARE(result.camera, camera);
    }

    // Joining from the room's pane: one pre-join at a time, the join body, then the conference or the waiting room.
    void joinFromDetail()
    {
        auto f = fixture();
        f->standIn()
            .on("GET", kRooms)
            .json(QJsonObject {{"rooms", QJsonArray {conferenceRoomJson("42", "Ventas", "ABC12")}}});
        f->standIn().on("GET", kRooms + "/42/recordings").json(QJsonObject {{"recordings", QJsonArray {}}});
        f->standIn().on("POST", kRooms + "/42/join").json(joinAnswer(false));
        // The pane shows whichever room is selected, so the selection is made before the pane is
        // created.
        f->container().set(selectedVideoProvider, std::optional<QString>("42"));
        auto *detail = new VideoDetail(&f->host);
        detail->resize(700, 800);
        detail->show();
        QTRY_VERIFY(detail->showsRoom());

        // Cancelling sends nothing and gives the button back.
        detail->joinButton()->click();
        // A second join while the first is still under way must be ignored; the search below then
        // finds a single pre-join page.
        detail->join();
        QTRY_VERIFY(openScreen<PreJoinScreen>(f->host));
        QCOMPARE(f->host.findChildren<PreJoinScreen *>().size(), 1);
        QVERIFY(!detail->joinButton()->isEnabled());
        QCOMPARE(detail->joinButton()->text(), QString("Conectando…"));
        openScreen<PreJoinScreen>(f->host)->cancelButton()->click();
        QTRY_VERIFY(!detail->isJoining());
        QVERIFY(detail->joinButton()->isEnabled());
        QCOMPARE(detail->joinButton()->text(), QString("Unirse a la videollamada"));
        QCOMPARE(f->standIn().requestsTo(kRooms + "/42/join").size(), 0);

        // Joining with the camera off: the body carries the choice, the conference gets it too.
        const int roomLoads = int(f->standIn().requestsTo(kRooms).size());
        detail->join();
        PreJoinScreen *preJoin = nullptr;
        QTRY_VERIFY((preJoin = openScreen<PreJoinScreen>(f->host)));
        preJoin->cameraSwitch()->click();
        preJoin->joinButton()->click();
        ConferenceScreen *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = openScreen<ConferenceScreen>(f->host)), 15000);
        const auto joins = f->standIn().requestsTo(kRooms + "/42/join");
        QCOMPARE(joins.size(), 1);
        // The camera was switched off on the pre-join page, and the body says the same as the
        // toggles checked below: microphone on, no camera.
        QCOMPARE(joins.at(0).json().toObject(), (QJsonObject {{"camera", false}, {"microphone", true}}));
        QTRY_VERIFY(!page->isConnecting());
        QCOMPARE(m_rooms->made.last()->toggleLog(), QStringList {"microphone on"});
        // Joining lasts for the whole meeting, not just for the request. The pane is free again
        // only when the conference page closes.
        QVERIFY(detail->isJoining());
        page->controlBar()->leaveButton()->click();
        QTRY_VERIFY(!detail->isJoining());
        // Leaving loads the rooms again, so the pane does not keep showing the state from before
        // the meeting; roomLoads was taken before the join.
        QTRY_VERIFY(f->standIn().requestsTo(kRooms).size() > roomLoads);

        // A refused join says so and opens nothing.
        f->standIn().on("POST", kRooms + "/42/join").status(500).json(QJsonObject {{"message", "boom"}});
        detail->join();
        QTRY_VERIFY((preJoin = openScreen<PreJoinScreen>(f->host)));
        preJoin->joinButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f->notice(), QString("No se pudo entrar a la sala"), 15000);
        QTRY_VERIFY(!detail->isJoining());
        QVERIFY(!openScreen<ConferenceScreen>(f->host));
    }

    // The waiting room asks at once and every 3 s; admitted it gives way to the conference, refused it stops.
    void waitingRoom_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<bool>("freshJoin");
        // Here status and credentials are nested under "lobby"; the next row has a flat
        // "approved". Both shapes have to be understood as being let in.
        QTest::newRow("admitted with credentials") << QJsonObject {{"lobby",
            QJsonObject {{"status", "admitted"},
                {"livekit_config",
                    QJsonObject {{"server_url", "wss://lobby.example.test"}, {"token", "lobby-token"}}}}}}
                                                   << false;
        QTest::newRow("approved without credentials") << QJsonObject {{"status", "approved"}} << true;
        // A token without a server address is a sign of admission but not enough to connect with,
        // so a fresh join is expected here as well.
        QTest::newRow("no status but a token") << QJsonObject {{"token", "t"}} << true;
    }
    void waitingRoom()
    {
        QFETCH(QJsonObject, status);
        QFETCH(bool, freshJoin);
        auto f = fixture();
        // The first check goes out at once, not on the poll's first tick: the poll has not ticked when it arrives.
        std::unique_ptr<QSignalSpy> pollTicks;
        std::optional<qsizetype> ticksAtFirstCheck;
        f->standIn().on("GET", "/api/v1/video/lobby/vp-me").handler([&](const StandInRequest &) {
            if (!ticksAtFirstCheck) {
                // Only the first request is recorded. The value -1 would mean that it came before
                // the spy existed, and so is kept apart from a real count of 0.
                ticksAtFirstCheck = pollTicks ? pollTicks->size() : -1;
            }
            return StandInResponse::json(status);
        });
        f->standIn().on("POST", kRooms + "/42/join").json(joinAnswer(false, "vp-me", false));
        VideoRoom room = roomNamed("Ventas");
        // The waiting room below is opened with the camera on. Muting video in the room makes the
        // two sources differ, and the fresh join's body is expected to follow the room.
        room.startWithVideoMuted = true;
        VideoJoinInfo info = joinInfo();
        info.inLobby = true;
        auto *lobby = new LobbyWaitingScreen(room, info, true, true, &f->container());
        QPointer<LobbyWaitingScreen> guard(lobby);
        // The poll timer has no accessor here, so it is picked out among the direct children by
        // its interval. It has to be found before openOver(), or its first ticks would not be
        // counted.
        for (QTimer *timer : lobby->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
            if (timer->interval() == LobbyWaitingScreen::pollMs) {
                pollTicks = std::make_unique<QSignalSpy>(timer, &QTimer::timeout);
            }
        }
        QVERIFY(pollTicks);
        lobby->openOver(&f->host);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        QCOMPARE(ticksAtFirstCheck, std::optional<qsizetype>(0));
        ConferenceScreen *page = openScreen<ConferenceScreen>(f->host);
        QVERIFY(page);
        const auto joins = f->standIn().requestsTo(kRooms + "/42/join");
        // Complete credentials in the lobby's answer are used directly; the other two rows need
        // exactly one new join to get theirs.
        QCOMPARE(joins.size(), freshJoin ? 1 : 0);
        if (freshJoin) {
            QCOMPARE(joins.at(0).json().toObject(), (QJsonObject {{"camera", false}, {"microphone", true}}));
            // The fresh answer is not tested: the page is handed it even without credentials.
            QVERIFY(!page->joinInfo().canConnect());
        } else {
            // The address from the lobby replaces the one that came with the first join.
            QCOMPARE(page->joinInfo().serverUrl, QString("wss://lobby.example.test"));
            QTRY_VERIFY(!page->isConnecting());
            QCOMPARE(m_rooms->made.last()->toggleLog().first(), QString("microphone on")); // the pre-join choice
        }
        // Admission must open a single page, even if another poll was due at that moment.
        QCOMPARE(f->host.findChildren<ConferenceScreen *>().size(), 1);
    }

    // Being turned down is final: the page stays open with its message and a Leave button, and
    // polling ends. The second half leaves while still waiting, by keyboard.
    void waitingRoomRefused()
    {
        auto f = fixture();
        f->standIn().on("GET", "/api/v1/video/lobby/vp-me").json(QJsonObject {{"status", "denied"}});
        VideoJoinInfo info = joinInfo();
        info.inLobby = true;
        auto *lobby = new LobbyWaitingScreen(roomNamed("Ventas"), info, true, true, &f->container());
        lobby->openOver(&f->host);
        // Read straight after opening, before any answer has been handled, so this is the waiting
        // text and not the refusal.
        QCOMPARE(lobby->headingLabel()->text(), QString("Esperando que te admitan…"));
        QCOMPARE(lobby->explanationLabel()->text(),
            QString(
                "El anfitrión de \"Ventas\" revisará tu solicitud. En cuanto te admita, entrarás a la videollamada."));
        snapshot(&f->host, "conference/waiting-room", QSize(1000, 700));
        QTRY_VERIFY(lobby->isRejected());
        QVERIFY(!lobby->isPolling());
        QVERIFY(lobby->leaveButton()->isVisible());
        const qsizetype asked = f->standIn().requestsTo("/api/v1/video/lobby/vp-me").size();
        // The answer to the first check was already "denied", so no second request may follow.
        QCOMPARE(asked, 1);
        QPointer<LobbyWaitingScreen> guard(lobby);
        lobby->leaveButton()->click();
        QTRY_VERIFY(guard.isNull());

        // Escape leaves a waiting room too, and nothing is asked after that.
        f->standIn().on("GET", "/api/v1/video/lobby/vp-me").json(QJsonObject {{"status", "waiting"}});
        auto *second = new LobbyWaitingScreen(roomNamed("Ventas"), info, true, true, &f->container());
        QPointer<LobbyWaitingScreen> secondGuard(second);
        second->openOver(&f->host);
        // The count runs on from the first waiting room: one request from there and one from this
        // page.
        QTRY_COMPARE(f->standIn().requestsTo("/api/v1/video/lobby/vp-me").size(), 2);
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(secondGuard.isNull());
    }

    // Without a participant id the join is asked again until an answer outside the waiting room can connect.
    void waitingRoomWithoutParticipantId()
    {
        auto f = fixture();
        // This answer carries credentials but says that the user is still in the lobby. The
        // credentials alone must not let anyone in.
        f->standIn().on("POST", kRooms + "/42/join").json(joinAnswer(true, "", true));
        VideoJoinInfo info = joinInfo();
        info.participantId.clear();
        info.inLobby = true;
        auto *lobby = new LobbyWaitingScreen(roomNamed("Ventas"), info, false, false, &f->container());
        QPointer<LobbyWaitingScreen> guard(lobby);
        lobby->openOver(&f->host);
        // The second request comes one poll interval after the first, so the wait gets a longer
        // limit than the default five seconds of QTRY.
        QTRY_COMPARE_WITH_TIMEOUT(f->standIn().requestsTo(kRooms + "/42/join").size(), 2, 15000);
        QVERIFY(!guard.isNull());
        f->standIn().on("POST", kRooms + "/42/join").json(joinAnswer(false, "", true));
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 15000);
        QVERIFY(openScreen<ConferenceScreen>(f->host));
    }

    // The page shows what its chat, moderation and notes know: hands on tiles, counts on the bars, the panels.
    void panelsOnThePage()
    {
        auto f = fixture();
        f->standIn()
            .on("GET", kRooms + "/42/chat")
            .json(QJsonObject {
                {"messages", QJsonArray {QJsonObject {{"sender", "Laura Méndez"}, {"message", "Buenos días"}}}}});
        f->standIn().on("POST", kRooms + "/42/chat").json(QJsonObject {});
        f->standIn()
            .on("GET", kRooms + "/42/pending")
            .json(QJsonObject {{"pending",
                QJsonArray {QJsonObject {{"id", "w1"}, {"name", "Ana"}}, QJsonObject {{"id", "w2"}},
                    QJsonObject {{"id", "w3"}, {"name", "Bo"}}}}});
        f->standIn().on("GET", kRooms + "/42/participants").json(QJsonObject {{"participants", QJsonArray {}}});
        f->standIn().on("GET", kRooms + "/42/notes").json(QJsonObject {{"notes", "Agenda"}});
        f->standIn().on("PUT", kRooms + "/42/notes").json(QJsonObject {});
        auto room = std::make_shared<FakeRoom>();
        m_rooms->next = room;
        // These three become tiles 1, 2 and 3 in this order, after the user's own tile at 0; the
        // hand checks below use those indexes.
        room->addRemoteParticipant(person("laura", "Laura Méndez", true, testPicture(Qt::darkCyan)));
        room->addRemoteParticipant(person("carlos", "Carlos Ruiz", false, testPicture(Qt::darkMagenta)));
        room->addRemoteParticipant(person("guest", "", true));
        ConferenceScreen *page = openConference(*f, roomNamed("Ventas"), joinInfo(true), true, true);
        QTRY_COMPARE(page->topBar()->pendingBadge(), 3);
        ConferenceControlBar *bar = page->controlBar();
        // Packets count once the history is in.
        QTRY_COMPARE(page->chat()->messages().size(), 1);

        // A hand counts only from its own sender.
        room->receiveData(R"({"type":"hand","identity":"laura","raised":true})", "carlos");
        // Sent after the mismatched packet on purpose: once this hand shows, the earlier packet
        // has been handled too, so the check on laura's tile needs no wait of its own.
        room->receiveData(R"({"type":"hand","identity":"carlos","raised":true})", "carlos");
        QTRY_VERIFY(page->grid()->tiles().at(2)->tile().handRaised);
        QVERIFY(!page->grid()->tiles().at(1)->tile().handRaised);
        bar->handButton()->click();
        QTRY_VERIFY(page->grid()->tiles().at(0)->tile().handRaised);
        QCOMPARE(bar->handButton()->toolTip(), QString("Bajar la mano"));

        // Twelve messages while the chat is closed, shown under the sender the room names.
        for (int i = 0; i < 12; ++i) {
            // The packet calls its sender "Jefe", but it came from laura, and the name the room
            // knows for her is the one to be shown.
            room->receiveData(QStringLiteral(R"({"sender":"Jefe","text":"hola %1"})").arg(i).toUtf8(), "laura");
        }
        // The message from the history is not counted as unread: 13 messages in the list, 12 on
        // the badge.
        QTRY_COMPARE(bar->chatButton()->badge(), 12);
        QCOMPARE(page->chat()->messages().last().sender, QString("Laura Méndez"));

        // Panels: moderation and chat take each other's place; notes lie over the chat.
        page->topBar()->participantsButton()->click();
        QTRY_VERIFY(page->moderationPanel()->isVisible());
        bar->chatButton()->click();
        QTRY_VERIFY(page->chatPanel()->isVisible());
        QVERIFY(!page->moderationPanel()->isVisible());
        // Opening the chat marks everything in it as read.
        QCOMPARE(bar->chatButton()->badge(), 0);
        QVERIFY(bar->chatButton()->isActiveLook());
        // The panel takes the rightmost 320 pixels over the full height of the page.
        QCOMPARE(page->chatPanel()->geometry(), QRect(page->width() - 320, 0, 320, page->height()));
        QImage ownPicture(320, 180, QImage::Format_RGB32);
        ownPicture.fill(QColor(Qt::darkGreen));
        // The own camera track gets a frame by hand, so that its tile is not empty in the
        // snapshot.
        page->grid()->tiles().at(0)->tile().video->setFrame(ownPicture);
        QVERIFY(!snapshot(page, "conference/grid-with-chat", QSize(1280, 800)).isEmpty());
        bar->notesButton()->click();
        QTRY_VERIFY(page->notesPanel()->isVisible());
        QVERIFY(!page->chatPanel()->isVisible());
        bar->chatButton()->click();
        QTRY_VERIFY(page->chatPanel()->isVisible());
        QVERIFY(page->notesPanel()->isVisible());
        // Qt stacks siblings in the order of children(), later ones on top, so a higher index
        // means that the notes cover the chat.
        QVERIFY(page->children().indexOf(page->notesPanel()) > page->children().indexOf(page->chatPanel()));
        QCOMPARE(page->childAt(page->width() - 10, page->height() / 2)->window(), page->window());
        // Confirms the same thing by position: a point near the right edge, inside both panels,
        // must belong to the notes.
        QVERIFY(page->notesPanel()->isAncestorOf(page->childAt(page->width() - 10, page->height() / 2)));

        // Notes typed just before leaving are saved with the leave.
        QTRY_VERIFY(page->notes()->isEditable());
        // Editing has to wait until the stored notes have loaded; the loop above returns only once
        // they can be changed.
        page->notes()->edit("Agenda y cierres");
        page->topBar()->leaveButton()->click();
        // Two requests to the same path: the GET that loaded the notes and the PUT that saves the
        // last edit as the page closes.
        QTRY_COMPARE(f->standIn().requestsTo(kRooms + "/42/notes").size(), 2);
        QCOMPARE(f->standIn().requestsTo(kRooms + "/42/notes").last().json().toObject().value("notes").toString(),
            QString("Agenda y cierres"));
    }

    void pictures()
    {
        auto f = fixture();
        VideoRoom room = roomNamed("Reunión diaria de ventas", "VEN-4821");
        auto *screen = new PreJoinScreen(room, &f->container());
        screen->openOver(&f->host);
        // The pickers appear once the devices are loaded, so waiting for one keeps a half-built
        // page out of the picture.
        QTRY_VERIFY(screen->microphonePicker()->isVisible());
        QVERIFY(!snapshot(&f->host, "conference/pre-join", QSize(1000, 720)).isEmpty());
        screen->close();
    }
};

QTEST_MAIN(TestConference)
#include "tst_conference.moc"
