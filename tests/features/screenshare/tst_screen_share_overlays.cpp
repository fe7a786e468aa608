/*
 * Checks the three screen share widgets without a handshake, by putting the controller straight
 * into a chosen state. force() builds that state, the widgets built on the same provider container
 * react to it, and the tests look at visibility, texts, geometry and what lies under a point.
 * Clicks travel the other way, from a button to the controller, whose state and room are then read
 * back. Two table-driven tests call the static track choice and fitting functions directly. init()
 * builds the container before the widgets and cleanup() destroys them in the opposite order.
 */
#include <QTest>

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "features/screenshare/screen_share_agent_indicator.h"
#include "features/screenshare/screen_share_consent_overlay.h"
#include "features/screenshare/screen_share_viewer.h"
#include "kit/sfu/fake_room.h"
#include "kit/sfu/video_view.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/screenshare/screen_share_controller.h"
#include "services/session/auth_controller.h"
#include "support/widget_snapshot.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using kit::sfu::FakeRoom;
using kit::sfu::Participant;
using kit::sfu::TrackPublication;
using kit::sfu::TrackSource;

namespace {

// The controller with a door for tests: any state, as the handshake would have produced it.
class ScriptedShareController : public ScreenShareController
{
public:
    // Skips the checks and frames of the real handshake, so the caller has to supply a consistent
    // state, including a room where the phase needs one.
    void force(ScreenShareState state) { setState(std::move(state)); }
};

// The default argument is evaluated on each call, so every publication gets a track of its own and
// tests can tell publications apart by track pointer. An unsubscribed publication has a null track
// even if one was passed in.
TrackPublication videoPublication(const QString &sid, TrackSource source, bool subscribed, bool muted,
    std::shared_ptr<kit::sfu::VideoTrack> track = std::make_shared<kit::sfu::VideoTrack>())
{
    TrackPublication publication;
    publication.sid = sid;
    publication.kind = kit::sfu::TrackKind::video;
    publication.source = source;
    publication.subscribed = subscribed;
    publication.muted = muted;
    publication.track = subscribed ? std::move(track) : nullptr;
    return publication;
}

// Paints a 1600 by 900 picture, 16:9, with a bar along the top and panels at uneven positions, so
// that a cropped, stretched or shifted frame is noticeable in the snapshots.
QImage desktopFrame()
{
    QImage frame(1600, 900, QImage::Format_RGB32);
    frame.fill(QColor(0xFF2B5797));
    QPainter painter(&frame);
    painter.fillRect(QRect(0, 0, 1600, 40), QColor(0xFF1E1E1E));
    painter.fillRect(QRect(120, 120, 700, 480), Qt::white);
    painter.fillRect(QRect(900, 200, 560, 380), QColor(0xFFEFEFEF));
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Sans"), 28));
    painter.drawText(QRect(140, 140, 660, 80), QStringLiteral("CRM · Cliente 4471"));
    return frame;
}

} // namespace

// The three overlays as the shell stacks them, over a page whose button tells whether clicks reach it.
class TestScreenShareOverlays : public QObject
{
    Q_OBJECT

    std::unique_ptr<kit::ProviderContainer> m_container;
    // Owns the page and the overlays as child widgets. The raw pointers below are valid from
    // init() until cleanup() resets the host.
    std::unique_ptr<QWidget> m_host;
    QPushButton *m_page = nullptr;
    ScreenShareConsentOverlay *m_consent = nullptr;
    ScreenShareViewer *m_viewer = nullptr;
    ScreenShareAgentIndicator *m_indicator = nullptr;

    // The cast holds because init() overrides the provider with a factory that makes this very
    // type.
    ScriptedShareController &controller()
    {
        return static_cast<ScriptedShareController &>(m_container->notifier(screenShareControllerProvider));
    }

    // Fills in what belongs to the phase: session and room name for all but idle, the incoming
    // request just for the consent phase. The room is passed by the caller and may stay null. The
    // default idle call gives no session at all.
    void force(SsPhase phase, std::shared_ptr<kit::sfu::Room> room = nullptr, QString supervisorName = {})
    {
        ScreenShareState state;
        state.phase = phase;
        if (phase != SsPhase::idle) {
            state.sessionId = QStringLiteral("ss-1-2");
            state.roomName = QStringLiteral("support-ss-1-2");
        }
        if (phase == SsPhase::incoming) {
            state.incoming = IncomingReq {state.sessionId, supervisorName};
        }
        state.room = std::move(room);
        controller().force(state);
    }

    // The widget a click at that point of the host lands on.
    QWidget *hitAt(QPoint point) const { return m_host->childAt(point); }

    // childAt() returns the topmost visible child at a point, so an overlay covering the page, or
    // one of its own children, makes this false.
    bool reachesPage(QPoint point) const
    {
        QWidget *hit = hitAt(point);
        return hit == m_page;
    }

private slots:
    void init()
    {
        // Locale and colour mode are process-wide and tests change them, so both are set anew
        // before the widgets are built.
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        AppColors::setMode(AppBrightness::light);
        // A null realtime service and an empty session leave the controller without a channel, so
        // state changes come from force() and from clicks.
        m_container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override> {
            realtimeServiceProvider.overrideWithValue(nullptr),
            sessionProvider.overrideWithValue(std::optional<Session>()),
            screenShareControllerProvider.overrideWith([] { return std::make_unique<ScriptedShareController>(); }),
        });
        m_host = std::make_unique<QWidget>();
        auto *stack = new QGridLayout(m_host.get());
        stack->setContentsMargins(0, 0, 0, 0);
        m_page = new QPushButton(QStringLiteral("page"), m_host.get());
        // A push button has a fixed height by default and would sit in the middle of the cell;
        // expanding makes it fill the host, including the corner that the click test probes.
        m_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        stack->addWidget(m_page, 0, 0);
        m_consent = new ScreenShareConsentOverlay(m_container.get(), m_host.get());
        m_viewer = new ScreenShareViewer(m_container.get(), m_host.get());
        m_indicator = new ScreenShareAgentIndicator(m_container.get(), m_host.get());
        // All the widgets share one grid cell and so overlap. Later children lie above earlier
        // ones, which puts the overlays over the page.
        stack->addWidget(m_consent, 0, 0);
        stack->addWidget(m_viewer, 0, 0);
        // The alignment keeps the indicator at its own size at the bottom centre. Without it the
        // widget would be stretched over the cell and cover the page.
        stack->addWidget(m_indicator, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
        m_host->resize(1200, 760);
        m_host->show();
        // isVisible() is true just for widgets whose window is shown, so the visibility checks
        // depend on this.
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void cleanup()
    {
        // The overlays hold a raw pointer to the container, so they have to go first.
        m_host.reset();
        m_container->dispose();
        m_container.reset();
        AppColors::setMode(AppBrightness::light);
    }

    void eachPhaseShowsOnlyItsOverlay_data()
    {
        QTest::addColumn<SsPhase>("phase");
        QTest::addColumn<QString>("shown"); // objectName of the overlay that shows, empty for none
        QTest::addColumn<bool>("pageClickable");
        QTest::newRow("idle") << SsPhase::idle << QString() << true;
        QTest::newRow("incoming") << SsPhase::incoming << "ScreenShareConsentOverlay" << false;
        QTest::newRow("sharing") << SsPhase::sharing << "ScreenShareAgentIndicator" << true;
        QTest::newRow("requesting") << SsPhase::requesting << "ScreenShareViewer" << false;
        QTest::newRow("viewing") << SsPhase::viewing << "ScreenShareViewer" << false;
    }

    // Compares each overlay with the expected name, which also catches two showing at once. An
    // empty name matches none of them.
    void eachPhaseShowsOnlyItsOverlay()
    {
        QFETCH(SsPhase, phase);
        QFETCH(QString, shown);
        QFETCH(bool, pageClickable);
        // Viewing and sharing are the phases in which the controller would hold a room, so they
        // get one here.
        force(phase, phase == SsPhase::viewing || phase == SsPhase::sharing ? std::make_shared<FakeRoom>() : nullptr);
        for (QWidget *overlay : std::initializer_list<QWidget *> {m_consent, m_viewer, m_indicator}) {
            QTRY_COMPARE(overlay->isVisible(), overlay->objectName() == shown);
        }
        // The top-left corner: covered by the card and the viewer, free beside the pill.
        QCOMPARE(reachesPage(QPoint(30, 30)), pageClickable);
        if (phase == SsPhase::sharing) {
            // The pill's geometry is relative to the indicator; adding the indicator's position
            // gives host coordinates.
            const QRect pill = m_indicator->pill()->geometry().translated(m_indicator->pos());
            QVERIFY(qAbs(pill.center().x() - m_host->width() / 2) <= 1); // centre rounding
            // QRect::bottom() is the last row inside the rectangle, one less than top plus height.
            // With a host 760 high, a 20 pixel gap means bottom is 739: 760 - 739 - 1 = 20.
            QCOMPARE(m_host->height() - pill.bottom() - 1, 20);
            // isAncestorOf() is false for the widget itself and for null, so the hit has to be a
            // child of the indicator, not its bare background.
            QVERIFY(m_host->isAncestorOf(hitAt(pill.center())) && m_indicator->isAncestorOf(hitAt(pill.center())));
        }
    }

    void consentCardShowsTheNameAsPlainText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("english") << "en" << "Sofía Supervisora" << "Sofía Supervisora wants to view your screen.";
        QTest::newRow("spanish") << "es" << "Sofía Supervisora" << "Sofía Supervisora quiere ver tu pantalla.";
        // With an empty name the sentence is kept as it is, including its leading space.
        QTest::newRow("no name") << "en" << "" << " wants to view your screen.";
        QTest::newRow("markup in the name") << "en" << "<b>Jefe</b><img src=x>"
                                            << "<b>Jefe</b><img src=x> wants to view your screen.";
    }

    // The name comes from the other side, so it must appear letter for letter. Both the text and
    // the label's format are checked, because the text alone would look right even if the label
    // rendered it as markup.
    void consentCardShowsTheNameAsPlainText()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, sentence);
        // Set before the card is shown, so its texts are expected in the language current at that
        // time.
        AppLocalizations::setLocale(QLocale(language));
        force(SsPhase::incoming, nullptr, name);
        QTRY_VERIFY(m_consent->isVisible());
        QCOMPARE(m_consent->messageLabel()->text(), sentence);
        QCOMPARE(m_consent->messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(m_consent->shareButton()->text(), language == "es" ? "Compartir" : "Share");
    }

    void declineAnswersAndHidesTheCard()
    {
        force(SsPhase::incoming, nullptr, QStringLiteral("Sofía"));
        QTRY_VERIFY(m_consent->isVisible());
        QTest::mouseClick(m_consent->declineButton(), Qt::LeftButton);
        // Compared without waiting: mouseClick() delivers the event synchronously and declining
        // changes the state at once. Hiding the card may take a further turn of the event loop, so
        // that is polled.
        QCOMPARE(m_container->read(screenShareControllerProvider), ScreenShareState::idle());
        QTRY_VERIFY(!m_consent->isVisible());
    }

    void stopAndCloseLeaveTheRoom_data()
    {
        QTest::addColumn<SsPhase>("phase");
        QTest::newRow("agent's Stop") << SsPhase::sharing;
        QTest::newRow("supervisor's close") << SsPhase::viewing;
    }

    // Both buttons must do the full job of stopping: idle state, room disposed, overlay hidden.
    // The state is polled here, as stopping involves leaving a room.
    void stopAndCloseLeaveTheRoom()
    {
        QFETCH(SsPhase, phase);
        auto room = std::make_shared<FakeRoom>();
        force(phase, room);
        if (phase == SsPhase::sharing) {
            QTRY_VERIFY(m_indicator->isVisible());
            QTest::mouseClick(m_indicator->stopButton(), Qt::LeftButton);
        } else {
            QTRY_VERIFY(m_viewer->isVisible());
            QTest::mouseClick(m_viewer->closeButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(m_container->read(screenShareControllerProvider), ScreenShareState::idle());
        QTRY_VERIFY(room->isDisposed());
        QTRY_VERIFY(!m_indicator->isVisible() && !m_viewer->isVisible());
    }

    void remoteScreenChoosesTheTrack_data()
    {
        QTest::addColumn<QList<Participant>>("participants");
        QTest::addColumn<QString>("expected"); // sid of the chosen publication, empty for none
        const auto screen = [](const QString &sid, bool subscribed = true, bool muted = false) {
            return videoPublication(sid, TrackSource::screenShare, subscribed, muted);
        };
        const auto camera = [](const QString &sid) { return videoPublication(sid, TrackSource::camera, true, false); };
        // The camera is listed before the screen and still loses, so the choice goes by source and
        // not by position.
        QTest::newRow("screen of the agent") << QList<Participant> {{"agent", "Ana", {camera("cam"), screen("scr")}}}
                                             << "scr";
        // A muted screen is passed over, and the camera taken instead may belong to another
        // participant.
        QTest::newRow("screen muted: a camera")
            << QList<Participant> {{"agent", "Ana", {screen("scr", true, true)}}, {"other", "Eva", {camera("cam")}}}
            << "cam";
        QTest::newRow("screen not subscribed: a camera")
            << QList<Participant> {{"agent", "Ana", {screen("scr", false)}, }, {"other", "Eva", {camera("cam")}}} << "cam";
        // Between equal candidates the order in which participants were added decides.
        QTest::newRow("two screens: the first participant's")
            << QList<Participant> {{"a", "A", {screen("first")}}, {"b", "B", {screen("second")}}} << "first";
        QTest::newRow("nothing usable") << QList<Participant> {{"agent", "Ana", {screen("scr", false)}}} << QString();
        QTest::newRow("no participants") << QList<Participant> {} << QString();
    }

    // Looks up the expected track by its sid and compares pointers, so an equal-looking but
    // different track would fail. With an empty expected sid nothing matches and want stays null.
    void remoteScreenChoosesTheTrack()
    {
        QFETCH(QList<Participant>, participants);
        QFETCH(QString, expected);
        FakeRoom room;
        for (const Participant &participant : participants) {
            room.addRemoteParticipant(participant);
        }
        std::shared_ptr<kit::sfu::VideoTrack> want;
        for (const Participant &participant : participants) {
            for (const TrackPublication &publication : participant.trackPublications) {
                if (publication.sid == expected) {
                    want = publication.track;
                }
            }
        }
        QCOMPARE(ScreenShareViewer::remoteScreen(&room), want);
        // A missing room is valid input and gives no track, which matters in the phases where the
        // state holds no room.
        QCOMPARE(ScreenShareViewer::remoteScreen(nullptr), nullptr);
    }

    // Starts with a publication that is announced but not yet subscribed. The viewer is then
    // already past its waiting form but shows a connecting hint in place of the video.
    void viewerShowsATrackOnceItIsSubscribed()
    {
        auto room = std::make_shared<FakeRoom>();
        Participant agent {QStringLiteral("agent"), QStringLiteral("Ana"),
            {videoPublication(QStringLiteral("scr"), TrackSource::screenShare, false, false)}};
        room->addRemoteParticipant(agent);
        force(SsPhase::viewing, room);
        QTRY_VERIFY(m_viewer->isVisible());
        QVERIFY(!m_viewer->isWaitingForm());
        QVERIFY(m_viewer->connectingHint()->isVisible());
        QCOMPARE(m_viewer->videoView()->track(), nullptr);

        auto track = std::make_shared<kit::sfu::VideoTrack>();
        track->setFrame(desktopFrame());
        agent.trackPublications = {videoPublication(QStringLiteral("scr"), TrackSource::screenShare, true, false, track)};
        // Replaces the participant inside the same room and leaves the controller's state alone,
        // so no state change tells the viewer; it has to look at the room again by itself. Three
        // repaint intervals are allowed for that.
        room->updateRemoteParticipant(agent);
        // The next repaint tick picks it up.
        QTRY_COMPARE_WITH_TIMEOUT(m_viewer->videoView()->track(), track, 3 * ScreenShareViewer::repaintIntervalMs);
        QVERIFY(m_viewer->videoView()->isVisible());
        QVERIFY(!m_viewer->connectingHint()->isVisible());
    }

    void containFitKeepsTheWholePicture_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QRectF>("contain");
        QTest::addColumn<QRectF>("cover");
        // Contain scales by the smaller ratio: min(960/1920, 1080/1080) = 0.5 gives 960 by 540,
        // centred at y = (1080 - 540) / 2 = 270. Cover takes the larger ratio, 1, so the picture
        // stays 1920 wide and starts at x = (960 - 1920) / 2 = -480.
        QTest::newRow("wide frame, tall area") << QSize(1920, 1080) << QSize(960, 1080) << QRectF(0, 270, 960, 540)
                                               << QRectF(-480, 0, 1920, 1080);
        // Both ratios are 0.5, so the two fits agree and fill the area without an offset.
        QTest::newRow("same ratio") << QSize(1280, 720) << QSize(640, 360) << QRectF(0, 0, 640, 360)
                                    << QRectF(0, 0, 640, 360);
        // A default QSize is invalid, with both sides -1; the result must be an empty rectangle
        // and not one computed from those sides.
        QTest::newRow("empty frame") << QSize() << QSize(640, 360) << QRectF() << QRectF();
    }

    void containFitKeepsTheWholePicture()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, area);
        QFETCH(QRectF, contain);
        QFETCH(QRectF, cover);
        QCOMPARE(kit::sfu::VideoView::targetRect(frame, area, kit::sfu::VideoView::Fit::contain), contain);
        QCOMPARE(kit::sfu::VideoView::targetRect(frame, area, kit::sfu::VideoView::Fit::cover), cover);
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Goes through the four visible phases in one run, each forced state replacing the one before.
    // The check is that a snapshot was produced; its pixels are not compared here.
    void snapshots()
    {
        QFETCH(bool, dark);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The widgets already exist at this point, so the dark row also exercises a change of
        // colours after construction.
        AppColors::setMode(dark ? AppBrightness::dark : AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        force(SsPhase::incoming, nullptr, QStringLiteral("Sofía Supervisora"));
        QTRY_VERIFY(m_consent->isVisible());
        QVERIFY(!test::snapshot(m_host.get(), "screenshare/consent-" + mode).isEmpty());
        force(SsPhase::sharing, std::make_shared<FakeRoom>());
        QTRY_VERIFY(m_indicator->isVisible());
        QVERIFY(!test::snapshot(m_host.get(), "screenshare/sharing-" + mode).isEmpty());
        force(SsPhase::requesting);
        QTRY_VERIFY(m_viewer->isVisible());
        QVERIFY(!test::snapshot(m_host.get(), "screenshare/waiting-" + mode).isEmpty());
        auto room = std::make_shared<FakeRoom>();
        auto track = std::make_shared<kit::sfu::VideoTrack>();
        track->setFrame(desktopFrame());
        room->addRemoteParticipant(Participant {QStringLiteral("agent"), QStringLiteral("Ana"),
            {videoPublication(QStringLiteral("scr"), TrackSource::screenShare, true, false, track)}});
        force(SsPhase::viewing, room);
        // The viewer picks up the track with a delay; a snapshot taken earlier could show the
        // connecting hint and not the picture.
        QTRY_COMPARE(m_viewer->videoView()->track(), track);
        QVERIFY(!test::snapshot(m_host.get(), "screenshare/viewing-" + mode).isEmpty());
    }
};

QTEST_MAIN(TestScreenShareOverlays)
#include "tst_screen_share_overlays.moc"
