/*
 * Runs the page of one video conference: it owns the media room, connects it, shows a spinner, an
 * error or the tile grid, and lays the chat, moderation and notes panels over the right edge.
 * Clicks on the bars start coroutines that act on the room, the audio service or a panel's model,
 * and the room and those models report back through one method, onChange, which repaints from
 * their current state. Since the page may be destroyed during an await, the coroutines keep a
 * shared pointer to the room and test a QPointer to the page before touching it again. Leaving
 * disconnects first and closes afterwards; the destructor then hands the room over for disposal.
 */
#include "features/video/conference/conference_screen.h"

#include "core/env/app_env.h"
#include "core/i18n/app_localizations.h"
#include "features/video/conference/conference_widgets.h"
#include "features/video/meeting_chat.h"
#include "features/video/meeting_moderation.h"
#include "features/video/meeting_notes.h"
#include "features/video/video_text.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/observability/crash_reporter.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/telephony/audio/audio_service.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Ids with this prefix are handled by the audio service, not by the room: switchMic selects them
// there and routeOutput leaves the room on its default output.
const QString kSystemDevicePrefix = QStringLiteral("pw:");

// The room is released after the page: its last operations may still be running.
QCoro::Task<> releaseConferenceRoom(std::shared_ptr<kit::sfu::Room> room)
{
    // The by-value parameter lives in the coroutine frame, so the room stays alive until dispose
    // has finished, although the page's own pointer is gone by then.
    co_await room->dispose();
}

// What the page says of a failed connection: a missing media stack in the user's language (its details, file
// names included, are for the log only), anything else as the room reports it.
QString shownConnectError(const std::exception_ptr &failure)
{
    // An exception_ptr can be told apart only by throwing it again. Other kinds of RoomError and
    // other exception types fall out of the try block to the general description below.
    try {
        std::rethrow_exception(failure);
    } catch (const kit::sfu::RoomError &error) {
        if (error.kind() == kit::sfu::RoomError::Kind::mediaUnavailable) {
            return AppLocalizations::current().confMediaUnavailable();
        }
    } catch (...) { }
    return describeException(failure);
}

// A device that is not on this machine is a state of the machine: it goes to the log, not to error reports.
// True for such a device.
bool logDeviceFailure(const QString &source, const std::exception_ptr &failure)
{
    // Callers use the result to decide on a notice: a missing device is worth telling the user
    // about, while any other failure is only logged as an error.
    try {
        std::rethrow_exception(failure);
    } catch (const kit::sfu::RoomError &error) {
        if (error.kind() == kit::sfu::RoomError::Kind::deviceMissing) {
            CrashReporter::logInfo(source, error.message());
            return true;
        }
    } catch (...) { }
    CrashReporter::logError(source, describeException(failure));
    return false;
}

} // namespace

// The base classes are built before the members, which is why widgetRef() can already be used in
// the initialiser list. The room and join arguments are moved from there, so everything after it
// must read m_room and m_join instead.
ConferenceScreen::ConferenceScreen(VideoRoom room, VideoJoinInfo joinInfo, bool microphoneOn, bool cameraOn,
    kit::ProviderContainer *container, QWidget *parent)
    : MeetingScreen(parent)
    , kit::Consumer(this, container)
    , m_room(std::move(room))
    , m_join(std::move(joinInfo))
    , m_microphoneOn(microphoneOn)
    , m_cameraOn(cameraOn)
    , m_container(widgetRef().container())
    , m_sfu(widgetRef().read(sfuRoomFactoryProvider)(roomOptions()))
    , m_topBar(new ConferenceTopBar)
    , m_body(new QStackedWidget)
    , m_grid(new ConferenceGrid)
    , m_controls(new ConferenceControlBar)
    , m_chat(new MeetingChat(m_container, m_sfu, m_room, m_join, this))
    , m_moderation(new MeetingModeration(m_container, m_room, m_join.isModerator, this))
    , m_notes(new MeetingNotes(m_container, m_room, m_join.isModerator, this))
    // Stacked at the right edge in this order: notes over chat over moderation.
    , m_moderationPanel(new MeetingModerationPanel(*m_moderation, this))
    , m_chatPanel(new MeetingChatPanel(*m_chat, this))
    , m_notesPanel(new MeetingNotesPanel(*m_notes, this))
{
    setProperty("meetingPage", QStringLiteral("conference"));
    const AppLocalizations l10n = AppLocalizations::current();

    auto *spinnerPage = new QWidget;
    auto *spinnerRow = new QHBoxLayout(spinnerPage);
    auto *ring = new ProgressRing(36);
    ring->setColour(Qt::white);
    spinnerRow->addWidget(ring, 0, Qt::AlignCenter);

    auto *errorPage = new QWidget;
    auto *errorColumn = new QVBoxLayout(errorPage);
    errorColumn->addStretch(1);
    QLabel *errorIcon = videoGlyph(MeetingIcon::error, MeetingColors::danger(), 56);
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon);
    // Starts out empty; onChange fills it in when m_error is set.
    m_errorText = meetingText({}, 14, 400);
    m_errorText->setObjectName(QStringLiteral("connectionError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    m_errorLeave = new QPushButton(l10n.confLeave());
    m_errorLeave->setObjectName(QStringLiteral("errorLeave"));
    m_errorLeave->setCursor(Qt::PointingHandCursor);
    m_errorLeave->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                       " padding: 10px 28px; font-size: 14px; font-weight: 600; }")
            .arg(MeetingColors::danger().name()));
    errorColumn->addWidget(m_errorLeave, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);

    // The order fixes the page numbers onChange uses: 0 is the spinner, 1 the error, 2 the grid.
    // Inserting a page here means changing the numbers there.
    m_body->addWidget(spinnerPage);
    m_body->addWidget(errorPage);
    m_body->addWidget(m_grid);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_body, 1);
    column->addWidget(m_controls);

    connect(m_topBar, &ConferenceTopBar::leaveClicked, this, [this] { kit::fireAndForget(leave()); });
    connect(m_errorLeave, &QPushButton::clicked, this, [this] { kit::fireAndForget(leave()); });
    connect(m_controls, &ConferenceControlBar::leaveClicked, this, [this] { kit::fireAndForget(leave()); });
    connect(m_controls, &ConferenceControlBar::micClicked, this, &ConferenceScreen::toggleMicrophone);
    connect(m_controls, &ConferenceControlBar::cameraClicked, this, &ConferenceScreen::toggleCamera);
    connect(m_controls, &ConferenceControlBar::shareClicked, this, &ConferenceScreen::toggleScreenShare);
    connect(m_controls, &ConferenceControlBar::devicesClicked, this, &ConferenceScreen::showDeviceMenu);
    connect(m_controls, &ConferenceControlBar::chatClicked, this, &ConferenceScreen::toggleChat);
    connect(m_controls, &ConferenceControlBar::notesClicked, this, &ConferenceScreen::toggleNotes);
    connect(m_controls, &ConferenceControlBar::handClicked, this, [this] { kit::fireAndForget(m_chat->toggleHand()); });
    connect(m_controls, &ConferenceControlBar::recordClicked, this,
        [this] { kit::fireAndForget(m_notes->toggleRecord()); });
    connect(m_topBar, &ConferenceTopBar::participantsClicked, this, &ConferenceScreen::openModerationPanel);
    // Chat, moderation and notes need no handlers of their own: the bars and panels are rebuilt
    // from all three on any change.
    connect(m_chat, &MeetingChat::changed, this, &ConferenceScreen::onChange);
    connect(m_moderation, &MeetingModeration::changed, this, &ConferenceScreen::onChange);
    connect(m_notes, &MeetingNotes::changed, this, &ConferenceScreen::onChange);
    connect(m_notes, &MeetingNotes::notice, this, [this](const QString &text) { showVideoNotice(this, text); });

    // The connection is kept so that the destructor can cut it: the room outlives the page while
    // it is being disposed of and may still signal.
    m_changeListener = connect(m_sfu.get(), &kit::sfu::Room::changed, this, &ConferenceScreen::onChange);
    // The output chosen earlier, if it is still there; the system's default otherwise.
    kit::fireAndForget(routeOutput(widgetRef().read(audioServiceProvider)->mediaOutputDevice(), false));
    // Paints the first state before the connection is started, so the page does not wait for the
    // room's first signal to show something.
    onChange();
    kit::fireAndForget(connectRoom());
    if (isHost()) {
        m_moderation->start();
    }
    startWatching();
}

// The signal is cut before the room is handed over, so that no change reported during disposal
// reaches a page that is half destroyed. Coroutines still waiting hold their own pointer to the
// room and find their QPointer null when they resume.
ConferenceScreen::~ConferenceScreen()
{
    m_moderation->stop();
    disconnect(m_changeListener);
    // Disposing without a disconnect of its own: the room ends its session as it is released.
    kit::fireAndForget(releaseConferenceRoom(m_sfu));
}

// Called while the constructor is still initialising members, so it must not read any of them.
// runScreenShare calls it again for the capture values, which keeps the settings of a share the
// same as those the room was created with.
kit::sfu::RoomOptions ConferenceScreen::roomOptions()
{
    kit::sfu::RoomOptions options;
    options.cameraCapture = {1280, 720, 30, 1'700'000, {}, false};
    options.screenShareCapture = {1920, 1080, 15, 2'500'000, {}, false};
    options.audioCapture = kit::sfu::AudioCaptureOptions {};
    options.videoCodec = QStringLiteral("vp8");
    options.simulcast = true;
    options.dtx = true;
    options.red = true;
    options.adaptiveStream = true;
    options.dynacast = true;
    options.extraCaFile = AppEnv::settings().extraCaFile;
    return options;
}

// Each call here that switches the camera on passes these values, which are lower than the
// cameraCapture ones the room is created with; only the device id varies.
kit::sfu::VideoCaptureOptions ConferenceScreen::cameraPublishOptions(const QString &deviceId)
{
    return {640, 360, 20, 450'000, deviceId, false};
}

// Takes the first publication that has a track, is subscribed and is not muted. With a muted
// publication followed by a live one, the second one's track is returned; with none that qualifies
// the result is null and the tile has no video.
std::shared_ptr<kit::sfu::VideoTrack> ConferenceScreen::videoOf(const kit::sfu::Participant &participant)
{
    for (const kit::sfu::TrackPublication &publication : participant.videoTrackPublications()) {
        if (publication.track && publication.subscribed && !publication.muted) {
            return publication.track;
        }
    }
    return nullptr;
}

QCoro::Task<> ConferenceScreen::connectRoom()
{
    // Everything needed after the first await is copied into the frame, because the members go
    // away with the page if the user leaves while connecting.
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    const QString url = m_join.serverUrl;
    const QString token = m_join.token;
    const bool microphone = m_microphoneOn;
    // In an audio-only room the camera stays off even if it was asked for on joining.
    const bool camera = m_cameraOn && !m_room.audioOnly;
    try {
        co_await room->connect(url, token);
        if (!self) {
            co_return;
        }
        if (room->localParticipant()) {
            // The microphone first, so that a camera failure never costs the user their voice.
            if (microphone) {
                // Has its own try block so that a microphone that fails is logged and the join
                // goes on; in the outer one it would turn the whole connection into an error.
                try {
                    co_await room->setMicrophoneEnabled(true);
                } catch (...) {
                    CrashReporter::logError(
                        QStringLiteral("video/mic inicial"), describeException(std::current_exception()));
                }
            }
            // The page is tested again because switching on the microphone was another await
            // during which it may have been closed.
            if (camera && self) {
                try {
                    co_await room->setCameraEnabled(true, cameraPublishOptions());
                } catch (...) {
                    if (logDeviceFailure(QStringLiteral("video/camara inicial"), std::current_exception()) && self) {
                        showVideoNotice(this, AppLocalizations::current().confNoCamera());
                    }
                }
            }
        }
        if (!self) {
            co_return;
        }
        // Cleared only after both devices have been tried, so the spinner stays until then. It has
        // to precede onChange, which would otherwise choose the spinner again.
        m_connecting = false;
        onChange();
        kit::fireAndForget(m_chat->start());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const QString text = describeException(failure);
        // Logged before the page is tested, so a failed connection is recorded even when the user
        // has already left; that is why the local url is used and not m_join.
        CrashReporter::logError(QStringLiteral("video/connect a ") + url, text);
        if (self) {
            m_connecting = false;
            // Two lines: the general message, then the reason as shownConnectError words it. The
            // log above gets the full description instead.
            m_error = AppLocalizations::current().confConnectFailed() + QLatin1Char('\n') + shownConnectError(failure);
            onChange();
        }
    }
    // Emitted after success and after failure alike, but not when the page has gone.
    if (self) {
        Q_EMIT connectSettled();
    }
}

// Repaints the whole page from the present state of the room, chat, moderation and notes, and
// keeps nothing of the previous paint. It can therefore be called at any time and as often as
// needed, and operations that failed call it too, to bring the buttons back in line with the room.
void ConferenceScreen::onChange()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Looked at only once connecting is over and no error is shown. Setting m_error makes the
    // condition false on the next call, so the failure is logged once however many changes follow.
    if (!m_connecting && !m_error && m_sfu->mediaUnreachable()) {
        // Silent tiles would look like a meeting; the page says that no sound or picture can get through.
        m_error = l10n.confConnectFailed() + QLatin1Char('\n') + l10n.confNoMediaPath();
        CrashReporter::logError(QStringLiteral("video/connect a ") + m_join.serverUrl, QStringLiteral("no media path"));
    }
    const std::optional<kit::sfu::Participant> local = m_sfu->localParticipant();
    QList<ConferenceTile> tiles;
    // The own tile comes first and is left out while the room has no local participant. With it
    // and two remote ones there are three tiles, and the top bar shows that same count.
    if (local) {
        tiles << ConferenceTile {*local, videoOf(*local), true, m_chat->isHandRaised(local->identity)};
    }
    for (const kit::sfu::Participant &remote : m_sfu->remoteParticipants()) {
        tiles << ConferenceTile {remote, videoOf(remote), false, m_chat->isHandRaised(remote.identity)};
    }
    m_topBar->setState(
        videoRoomTitle(m_room, l10n), m_room.code, int(tiles.size()), isHost(), m_moderation->pendingCount());
    // Connecting takes precedence over an error, and an error over the grid, so the tiles are
    // handed over only when they will be seen.
    if (m_connecting) {
        m_body->setCurrentIndex(0);
    } else if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentIndex(1);
    } else {
        m_grid->setTiles(tiles);
        m_body->setCurrentIndex(2);
    }
    // Without the control bar the user can still leave through the top bar or the error page's own
    // button.
    m_controls->setVisible(!m_connecting && !m_error);
    ControlBarState bar;
    // With no local participant the microphone, camera and screen all read as off.
    bar.micOn = local && local->isMicrophoneEnabled();
    bar.cameraOn = local && local->isCameraEnabled();
    bar.screenOn = local && local->isScreenShareEnabled();
    bar.audioOnly = m_room.audioOnly;
    bar.host = isHost();
    bar.recording = m_notes->isRecording();
    bar.chatOpen = m_chat->isOpen();
    bar.unread = m_chat->unreadCount();
    bar.notesOpen = m_notes->isOpen();
    bar.handRaised = m_chat->ownHandRaised();
    m_controls->setState(bar);
    placePanels();
}

// The panels are children of the page but not part of its column layout, so their place has to be
// set by hand on each change and each resize.
void ConferenceScreen::placePanels()
{
    // Both conditions count: a moderation panel marked as open stays hidden from anyone who is not
    // the host.
    m_moderationPanel->setVisible(isHost() && m_moderation->isOpen());
    m_chatPanel->setVisible(m_chat->isOpen());
    m_notesPanel->setVisible(m_notes->isOpen());
    // The order matters: each raise() puts a panel above those before it, so notes end up over
    // chat and chat over moderation.
    for (QWidget *panel : {static_cast<QWidget *>(m_moderationPanel), static_cast<QWidget *>(m_chatPanel),
             static_cast<QWidget *>(m_notesPanel)}) {
        // A panel with a maximum width gets exactly that, any other its size hint. On a page 1200
        // wide, a panel limited to 360 starts at 1200 - 360 = 840 and takes the full height.
        const int width = panel->maximumWidth() < QWIDGETSIZE_MAX ? panel->maximumWidth() : panel->sizeHint().width();
        panel->setGeometry(this->width() - width, 0, width, height());
        panel->raise();
    }
}

void ConferenceScreen::resizeEvent(QResizeEvent *event)
{
    MeetingScreen::resizeEvent(event);
    placePanels();
}

// Opening the chat closes moderation first; closing it leaves the other panels as they are. Only
// the models change here, and placePanels shows the result.
void ConferenceScreen::toggleChat()
{
    const bool open = !m_chat->isOpen();
    if (open) {
        m_moderation->setOpen(false);
    }
    m_chat->setOpen(open);
}

// Acts as a toggle in spite of its name: a second click on the participants closes the panel.
// Opening it closes the chat.
void ConferenceScreen::openModerationPanel()
{
    const bool open = !m_moderation->isOpen();
    if (open) {
        m_chat->setOpen(false);
    }
    m_moderation->setOpen(open);
}

// Opening the notes closes both other panels; closing them brings neither back.
void ConferenceScreen::toggleNotes()
{
    const bool open = !m_notes->isOpen();
    if (open) {
        m_chat->setOpen(false);
        m_moderation->setOpen(false);
    }
    m_notes->setOpen(open);
}

// Nothing to do here, as the page is repainted by onChange.
void ConferenceScreen::refresh(kit::WidgetRef &) { }

// There are two routes. A system device is selected in the audio service and the room then
// captures again; any other id, or the empty one, goes to the room as a capture device. The choice
// is stored before either is tried.
QCoro::Task<> ConferenceScreen::switchMic(QString deviceId)
{
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    // An empty id is the system's default device.
    widgetRef().set(selectedInputProvider, deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId));
    const std::shared_ptr<AudioService> audio = widgetRef().read(audioServiceProvider);
    try {
        if (deviceId.startsWith(kSystemDevicePrefix)) {
            co_await audio->selectInput(deviceId);
            // Capture restarts on the new system default; a muted microphone stays muted.
            const std::optional<kit::sfu::Participant> local = room->localParticipant();
            // The microphone's state is read after the selection, so a mute made in the meantime
            // counts. Switching off and on is what makes the capture start again.
            if (self && local && local->isMicrophoneEnabled()) {
                co_await room->setMicrophoneEnabled(false);
                co_await room->setMicrophoneEnabled(true);
            }
        } else if (room->localParticipant()) {
            // The lists may name the microphone by another engine's id: the media layer's own name for it is
            // captured, or the id as it is when the media layer does not list it.
            QString device = kit::sfu::systemDefaultDevice();
            // An empty id needs no lookup and keeps the default set above.
            if (!deviceId.isEmpty()) {
                QCoro::Task<QString> naming = mediaDeviceName(MediaKind::input, deviceId);
                device = co_await std::move(naming);
                if (!self) {
                    co_return;
                }
            }
            kit::sfu::AudioCaptureOptions capture;
            capture.deviceId = device;
            co_await room->setMicrophoneEnabled(true, capture);
        }
    } catch (...) {
        // The bar shows what the room really has.
    }
    if (self) {
        onChange();
    }
}

// Unlike the microphone, the camera is stored as the selected one only after it has been opened,
// so a failed switch leaves the earlier selection standing.
QCoro::Task<> ConferenceScreen::switchCamera(QString deviceId)
{
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    if (!room->localParticipant()) {
        co_return;
    }
    // Held weakly because opening the camera may outlast the container as well as the page; the
    // choice is recorded even if only the page has gone.
    const kit::WeakContainer weak = m_container;
    try {
        // An empty id is the system's default camera. (Named, not temporaries in the awaited call: this compiler
        // destroys such temporaries twice.)
        const QString device = deviceId.isEmpty() ? kit::sfu::systemDefaultDevice() : deviceId;
        const std::optional<kit::sfu::VideoCaptureOptions> options = cameraPublishOptions(device);
        QCoro::Task<> turningOn = room->setCameraEnabled(true, options);
        co_await std::move(turningOn);
        // The provider holds no value for the default: an empty id is stored as nullopt, and any
        // other id as it is.
        if (kit::ProviderContainer *container = weak.get()) {
            container->set(
                selectedCameraProvider, deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId));
        }
    } catch (...) {
        if (logDeviceFailure(QStringLiteral("video/camara ") + deviceId, std::current_exception()) && self) {
            showVideoNotice(this, AppLocalizations::current().confNoCamera());
        }
    }
    if (self) {
        onChange();
    }
}

// The choice is stored and passed to the audio service before the room is switched. If the room
// cannot open it, routeOutput undoes both, which is why it is told that the choice was made just
// now.
QCoro::Task<> ConferenceScreen::switchOutput(QString deviceId)
{
    QPointer<ConferenceScreen> self(this);
    // An empty id is the system's default output.
    const std::optional<QString> choice = deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId);
    widgetRef().set(selectedOutputProvider, choice);
    const std::shared_ptr<AudioService> audio = widgetRef().read(audioServiceProvider);
    co_await audio->selectOutput(deviceId);
    if (self) {
        QCoro::Task<> routing = routeOutput(choice, true);
        co_await std::move(routing);
    }
}

// The label the device lists give that device; empty when they do not list it or cannot be read.
QCoro::Task<QString> ConferenceScreen::deviceLabel(MediaKind kind, QString id)
{
    const kit::WeakContainer weak = m_container;
    kit::ProviderContainer *container = weak.get();
    if (!container) {
        co_return QString();
    }
    try {
        QCoro::Task<QList<AudioDevice>> listing = container->readFuture(audioDevicesProvider);
        const QList<AudioDevice> listed = co_await std::move(listing);
        for (const AudioDevice &device : listed) {
            // The kind has to match as well as the id, so that an input and an output sharing an
            // id are not confused.
            if (device.kind == kind && device.id == id) {
                co_return device.label;
            }
        }
    } catch (...) {
        // Without the list the id alone has to do.
    }
    co_return QString();
}

// The media layer's own name for a device picked from the lists; the id as it is when the media layer does not
// list it.
QCoro::Task<QString> ConferenceScreen::mediaDeviceName(MediaKind kind, QString id)
{
    // Works in two steps: the device list gives the label for the id, then the audio service looks
    // for the media layer's device by id and label. If the page closes between the two, the
    // unresolved id is returned and the caller's own test of the page has to stop it.
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<AudioService> audio = widgetRef().read(audioServiceProvider);
    QCoro::Task<QString> labelling = deviceLabel(kind, id);
    const QString label = co_await std::move(labelling);
    if (!self) {
        co_return id;
    }
    QCoro::Task<std::optional<QString>> resolving = audio->mediaDeviceFor(kind, id, label);
    const std::optional<QString> named = co_await std::move(resolving);
    co_return named.value_or(id);
}

// The room plays what it receives on the media layer's output that the choice names (the device lists may
// name it by another engine's id); a system ("pw:") device is reached through the system default. A choice
// just made that cannot be opened leaves the output that plays, and the choice goes back to it; a remembered
// one that is gone gives way to the default.
QCoro::Task<> ConferenceScreen::routeOutput(std::optional<QString> choice, bool choiceNow)
{
    QPointer<ConferenceScreen> self(this);
    // Numbers the calls so that only the latest takes effect. If one call gets 5 and waits while
    // another gets 6, the first finds 5 != 6 when it resumes and stops, leaving the newer choice
    // alone.
    const int request = ++m_outputRequests;
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    const kit::WeakContainer weak = m_container;
    const std::shared_ptr<AudioService> audio = widgetRef().read(audioServiceProvider);
    // Has three states: an empty string is the default, any other string a media layer name, and
    // nullopt, which only the lookup below can give, a device the media layer does not know.
    std::optional<QString> output = QString(); // empty: the system's default
    if (choice && !choice->startsWith(kSystemDevicePrefix)) {
        QCoro::Task<QString> labelling = deviceLabel(MediaKind::output, *choice);
        const QString label = co_await std::move(labelling);
        if (!self) {
            co_return;
        }
        QCoro::Task<std::optional<QString>> resolving = audio->mediaDeviceFor(MediaKind::output, *choice, label);
        output = co_await std::move(resolving);
        if (!self || request != m_outputRequests) {
            co_return;
        }
    }
    bool opened = false;
    // With no name to open, opened stays false and the choice is treated just like an output that
    // refused to open.
    if (output) {
        QCoro::Task<bool> switching = room->switchAudioOutput(*output);
        opened = co_await std::move(switching);
        if (!self || request != m_outputRequests) {
            co_return;
        }
    }
    if (opened) {
        // Keeps the choice as the lists name it, not the resolved name, so that it can be put back
        // into the provider and the audio service later.
        m_playingOutput = choice;
        co_return;
    }
    if (choiceNow) {
        CrashReporter::logInfo(QStringLiteral("video/salida"),
            QStringLiteral("no se pudo abrir la salida elegida (%1); el sonido sigue en la anterior").arg(*choice));
        // Goes back to the last output that opened, both in the provider and in the audio service;
        // nullopt there becomes the empty id of the default. The room is not switched again, as
        // its output did not change.
        if (kit::ProviderContainer *container = weak.get()) {
            container->set(selectedOutputProvider, m_playingOutput);
        }
        QCoro::Task<> restoring = audio->selectOutput(m_playingOutput.value_or(QString()));
        co_await std::move(restoring);
        if (self) {
            showVideoNotice(this, AppLocalizations::current().confOutputUnavailable());
        }
        co_return;
    }
    // The output chosen in an earlier meeting is no longer there.
    QCoro::Task<bool> fallback = room->switchAudioOutput(QString());
    co_await std::move(fallback);
    // Tested once more after the await: a choice made during the fallback has its own number and
    // must not be overwritten with the default.
    if (self && request == m_outputRequests) {
        m_playingOutput.reset();
    }
}

// The save is started but not awaited, so a slow one does not hold up the disconnect.
QCoro::Task<> ConferenceScreen::leave()
{
    // Notes typed just before leaving are saved, not dropped with the page.
    kit::fireAndForget(m_notes->flush());
    QCoro::Task<> leaving = disconnectAndClose();
    co_await std::move(leaving);
}

// Differs from leave() only in what happens to the notes and the polling; both must be settled
// before the page starts to close.
void ConferenceScreen::endWithSession()
{
    // Without a session every request would be refused: polling stops and unsaved notes are not sent.
    m_moderation->stop();
    m_notes->dropPendingSave();
    kit::fireAndForget(disconnectAndClose());
}

QCoro::Task<> ConferenceScreen::disconnectAndClose()
{
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    try {
        co_await room->disconnect();
    } catch (...) {
        // Leaving never keeps the user on the page.
    }
    // Reached after a failed disconnect too. The page may have been destroyed during the await, in
    // which case there is nothing left to close.
    if (self) {
        close();
    }
}

// Asks for the opposite of what the room reports now, not of a remembered flag. Without a local
// participant that means switching on, which toggleSource turns into a logged "not connected"
// failure.
void ConferenceScreen::toggleMicrophone()
{
    const std::optional<kit::sfu::Participant> local = m_sfu->localParticipant();
    kit::fireAndForget(toggleSource(QStringLiteral("mic"), !(local && local->isMicrophoneEnabled())));
}

void ConferenceScreen::toggleCamera()
{
    const std::optional<kit::sfu::Participant> local = m_sfu->localParticipant();
    kit::fireAndForget(toggleSource(QStringLiteral("camara"), !(local && local->isCameraEnabled())));
}

QCoro::Task<> ConferenceScreen::toggleSource(QString source, bool enable)
{
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    try {
        if (!room->localParticipant()) {
            // Thrown to the handler below, so being unconnected is logged and repainted like any
            // other failure.
            throw kit::sfu::RoomError(QStringLiteral("not connected"));
        }
        // "mic" selects the microphone and any other text the camera; the same text ends the log
        // source, as in "video/mic".
        if (source == u"mic") {
            co_await room->setMicrophoneEnabled(enable);
        } else {
            co_await room->setCameraEnabled(enable, cameraPublishOptions());
        }
    } catch (...) {
        if (logDeviceFailure(QStringLiteral("video/") + source, std::current_exception()) && self) {
            showVideoNotice(this, AppLocalizations::current().confNoCamera());
        }
    }
    if (self) {
        onChange();
    }
}

// Before the room has a local participant a click does nothing.
void ConferenceScreen::toggleScreenShare()
{
    const std::optional<kit::sfu::Participant> local = m_sfu->localParticipant();
    if (local) {
        kit::fireAndForget(runScreenShare(local->isScreenShareEnabled()));
    }
}

// wasOn is the state at the time of the click, so what is asked for does not shift if the room
// changes meanwhile.
QCoro::Task<> ConferenceScreen::runScreenShare(bool wasOn)
{
    QPointer<ConferenceScreen> self(this);
    const std::shared_ptr<kit::sfu::Room> room = m_sfu;
    const AppLocalizations l10n = AppLocalizations::current();
    try {
        co_await room->setScreenShareEnabled(!wasOn, roomOptions().screenShareCapture);
        if (!self) {
            co_return;
        }
        onChange();
        const std::optional<kit::sfu::Participant> local = room->localParticipant();
        // The call can return without an error and still share nothing. Only an attempt to start
        // is checked this way; after stopping, no share is the expected result.
        if (!wasOn && !(local && local->isScreenShareEnabled())) {
            showVideoNotice(this, l10n.confNoScreenDetected());
        }
    } catch (...) {
        if (self) {
            onChange();
            showVideoNotice(this, l10n.confScreenShareUnavailable());
        }
    }
}

void ConferenceScreen::showDeviceMenu()
{
    QPointer<ConferenceScreen> self(this);
    // Turns a member coroutine into a callback that takes a device id. It holds the page through a
    // QPointer, so a pick that arrives after the page has gone is ignored, and the id is passed by
    // value because the coroutine reads it after its awaits.
    const auto pick = [self](QCoro::Task<> (ConferenceScreen::*action)(QString)) {
        return [self, action](QString id) {
            if (self) {
                kit::fireAndForget((self.data()->*action)(id));
            }
        };
    };
    auto *menu = new ConferenceDeviceMenu(m_room.audioOnly, pick(&ConferenceScreen::switchCamera),
        pick(&ConferenceScreen::switchMic), pick(&ConferenceScreen::switchOutput), &widgetRef().container());
    // No pointer to the sheet is kept: it is given the page as its parent.
    new ConferenceSheet(menu, this);
}

ConferenceDeviceMenu *ConferenceScreen::deviceMenu() const
{
    // Searches the page's whole tree of children, and returns null when there is no device menu in
    // it.
    return findChild<ConferenceDeviceMenu *>();
}

} // namespace tervanis
