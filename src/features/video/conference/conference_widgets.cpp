/*
 * Draws the widgets of a meeting page: a title bar, a scrolling grid of participant tiles, a row
 * of round control buttons, a device menu and a sheet at the foot of the page. State mostly flows
 * one way: the owner pushes plain values in through setState and setTiles, the widgets store and
 * repaint them, and button clicks go back out as signals. The device menu differs, as it watches
 * the device providers itself and reports choices through callbacks. Tiles, their overlays and the
 * sheet sit in no layout, so they are placed by hand whenever the space around them changes.
 */
#include "features/video/conference/conference_widgets.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "features/video/video_widgets.h"
#include "kit/sfu/video_view.h"
#include "services/telephony/audio/audio_service.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {

constexpr int kConferenceTileRadius = 12;
constexpr int kConferenceInitialsRadius = 28;
constexpr int kConferenceCtrlIconPixels = 22;
constexpr int kConferenceLeaveGap = 8;
constexpr int kConferenceSheetMaxWidth = 520;

QToolButton *conferenceTopBarButton(char16_t icon, const QString &tip)
{
    auto *button = videoIconButton(icon, Qt::white, 22, tip);
    // The pending badge is placed by fixed coordinates inside a button of this size, so the two
    // must change together.
    button->setFixedSize(40, 40);
    return button;
}

// A small red circle with a number, on the top-right corner of `area`.
void paintConferenceBadge(QPainter &painter, const QRect &area, int count)
{
    const QString text = QString::number(count);
    QFont font = videoFont(10, 700);
    painter.setFont(font);
    // At least 18 wide, equal to the height, so a single digit gives a circle. A longer number
    // stretches it: text 14 wide gives 14 + 8 = 22.
    const int width = qMax(18, QFontMetrics(font).horizontalAdvance(text) + 8);
    const QRectF badge(area.right() - width + 2, area.top() - 2, width, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MeetingColors::danger());
    painter.drawRoundedRect(badge, 9, 9);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

} // namespace

// The labels and buttons are created without this bar as parent; adding them to the row hands them
// over to it. The names column takes the stretch, which pushes both buttons to the right edge.
ConferenceTopBar::ConferenceTopBar(QWidget *parent)
    : QWidget(parent)
    , m_title(meetingText({}, 15, 600))
    , m_subtitle(meetingText({}, 12, 400, QColor(255, 255, 255, 160)))
{
    const AppLocalizations l10n = AppLocalizations::current();
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 10, 4);
    row->setSpacing(6);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    m_title->setObjectName(QStringLiteral("conferenceTitle"));
    names->addWidget(m_title);
    names->addWidget(m_subtitle);
    row->addLayout(names, 1);
    m_participants = conferenceTopBarButton(MeetingIcon::group, l10n.confParticipantsAndLobby());
    m_participants->setObjectName(QStringLiteral("participantsButton"));
    m_leave = conferenceTopBarButton(MeetingIcon::close, l10n.confLeave());
    m_leave->setObjectName(QStringLiteral("topLeave"));
    row->addWidget(m_participants);
    row->addWidget(m_leave);
    connect(m_participants, &QToolButton::clicked, this, &ConferenceTopBar::participantsClicked);
    connect(m_leave, &QToolButton::clicked, this, &ConferenceTopBar::leaveClicked);
    // The waiting count sits over the participants button's corner.
    auto *badge = plainLabel({}, m_participants);
    // No member keeps this label. setState finds it again by this name, so the name must match
    // there.
    badge->setObjectName(QStringLiteral("pendingBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(18, 18);
    badge->setFont(videoFont(10, 700));
    // A radius of 9 is half of the 18 pixel side, which turns the square label into a circle.
    badge->setStyleSheet(
        QStringLiteral("background: %1; color: white; border-radius: 9px;").arg(MeetingColors::danger().name()));
    // 22 + 18 = 40, so the badge ends flush with the right edge of the 40 pixel button.
    badge->move(22, 0);
    badge->hide();
}

// Replaces everything the bar shows. Only a host sees the participants button, and the badge is
// its child, so hiding the button hides the badge too.
void ConferenceTopBar::setState(const QString &title, const QString &code, int count, bool host, int pending)
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_title->setText(title);
    m_subtitle->setText(l10n.confCodeAndCount(code, count));
    m_participants->setVisible(host);
    // For anyone but a host the count is forced to 0, so m_pending never holds a number that is
    // not on screen.
    m_pending = host ? pending : 0;
    auto *badge = m_participants->findChild<QLabel *>(QStringLiteral("pendingBadge"));
    badge->setText(QString::number(m_pending));
    badge->setVisible(m_pending > 0);
}

// Drawn over the video: the raised hand, the muted mark and the name.
class ParticipantTile::Overlay : public QWidget
{
public:
    // A child widget of its own is needed because a parent paints beneath its children: drawn by
    // the tile itself, these marks would vanish under the video view.
    explicit Overlay(ParticipantTile *tile) : QWidget(tile), m_owner(tile)
    {
        // Mouse events pass through to the widgets below, although the overlay covers the whole
        // tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without this Qt could fill the background before painting and cover the video.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    // Reads the owner's current tile at each paint and keeps no copy, so setTile has to ask the
    // overlay for an update as well.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ConferenceTile &tile = m_owner->tile();
        if (tile.handRaised) {
            // Starting 40 from the right edge with a width of 32 leaves a margin of 8, the same as
            // at the top.
            const QRectF circle(width() - 40, 8, 32, 32);
            painter.setPen(Qt::NoPen);
            painter.setBrush(MeetingColors::amber());
            painter.drawEllipse(circle);
            painter.setPen(Qt::white);
            painter.setFont(AppIcons::font(18));
            painter.drawText(circle, Qt::AlignCenter, AppIcons::glyph(MeetingIcon::hand));
        }
        // The left edge of the next item in the bottom row. It stays 8 for the name alone and
        // becomes 38 after a muted mark, which takes 24 plus a gap of 6.
        qreal x = 8;
        const qreal bottom = height() - 8;
        if (m_owner->showsMutedMark()) {
            const QRectF mark(x, bottom - 24, 24, 24);
            painter.setPen(Qt::NoPen);
            painter.setBrush(MeetingColors::danger());
            painter.drawEllipse(mark);
            painter.setPen(Qt::white);
            painter.setFont(AppIcons::font(15));
            painter.drawText(mark, Qt::AlignCenter, AppIcons::glyph(MeetingIcon::micOff));
            x += 30;
        }
        const QFont font = videoFont(12, 500);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // Space for the text after the right margin (8) and the padding on both sides of the box
        // (16). A tile 200 wide with a muted mark leaves 200 - 38 - 8 - 16 = 138. The lower bound
        // keeps a very narrow tile from giving a negative width.
        const int room = qMax(0, int(width() - x - 8 - 16));
        const QString text = metrics.elidedText(m_owner->shownLabel(), Qt::ElideRight, room);
        // The box is sized from the shortened text, so it hugs a short name and a long one stops
        // at the margin.
        const QRectF box(x, bottom - 24, metrics.horizontalAdvance(text) + 16, 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, text);
    }

private:
    ParticipantTile *m_owner;
};

ParticipantTile::ParticipantTile(QWidget *parent)
    : QWidget(parent), m_video(new kit::sfu::VideoView(this)), m_overlay(new Overlay(this))
{
    m_video->setFit(kit::sfu::VideoView::Fit::cover);
    m_video->hide();
    // Keeps the overlay above the video whichever of the two children was created first.
    m_overlay->raise();
}

// Makes the tile show another participant or state. m_tile is stored first because shownLabel and
// both paint handlers read from it.
void ParticipantTile::setTile(const ConferenceTile &tile)
{
    m_tile = tile;
    m_video->setTrack(tile.video);
    // The user sees their own camera as in a mirror; screens and other people are shown as they are.
    bool ownCamera = false;
    if (tile.local && tile.video) {
        // Whether a track is a camera or a screen is recorded on its publication, so the
        // publication carrying this very track is looked up. With no match the picture stays
        // unmirrored.
        for (const kit::sfu::TrackPublication &publication : tile.participant.trackPublications) {
            if (publication.track == tile.video) {
                ownCamera = publication.source == kit::sfu::TrackSource::camera;
                break;
            }
        }
    }
    m_video->setMirrored(ownCamera);
    // Without a track the view is hidden, which uncovers the initials that paintEvent draws
    // beneath it.
    m_video->setVisible(bool(tile.video));
    setAccessibleName(shownLabel());
    update();
    m_overlay->update();
}

bool ParticipantTile::showsVideo() const
{
    return bool(m_tile.video);
}

// The label as people see it, with a suffix on the user's own tile. The overlay and the accessible
// name both use it, so they agree.
QString ParticipantTile::shownLabel() const
{
    const QString label = m_tile.label();
    return m_tile.local ? label + AppLocalizations::current().confYouSuffix() : label;
}

// Neither child is in a layout, so both are stretched over the tile here.
void ParticipantTile::resizeEvent(QResizeEvent *)
{
    m_video->setGeometry(rect());
    m_overlay->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kConferenceTileRadius, kConferenceTileRadius);
    // Rounded corners painted by the tile do not clip a child, so the video gets a mask with the
    // same radius. The mask depends on the size and is rebuilt at every resize.
    m_video->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// The rounded background is painted in both cases; the circle with initials only when no video
// lies over it.
void ParticipantTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MeetingColors::tile());
    painter.drawRoundedRect(QRectF(rect()), kConferenceTileRadius, kConferenceTileRadius);
    if (showsVideo()) {
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    painter.setBrush(MeetingColors::avatar());
    painter.drawEllipse(centre, kConferenceInitialsRadius, kConferenceInitialsRadius);
    painter.setPen(Qt::white);
    painter.setFont(videoFont(20, 600));
    // The text is centred in the square around the circle: a radius of 28 gives a box of 56 by 56.
    painter.drawText(QRectF(centre.x() - kConferenceInitialsRadius, centre.y() - kConferenceInitialsRadius,
                         2 * kConferenceInitialsRadius, 2 * kConferenceInitialsRadius),
        Qt::AlignCenter, initials());
}

ConferenceGrid::ConferenceGrid(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_waiting(
          meetingText(AppLocalizations::current().confWaitingForParticipants(), 14, 400, QColor(255, 255, 255, 170)))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_content->setStyleSheet(QStringLiteral("background: transparent;"));
    // The viewport is a separate widget with its own background fill, so it is turned off apart
    // from the style sheet.
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
    // placeTiles sets the size of the content itself; letting the scroll area resize it would
    // compete with that.
    setWidgetResizable(false);
    m_waiting->setParent(m_content);
    m_waiting->setAlignment(Qt::AlignCenter);
}

// Two to four tiles use 2 columns, five to nine use 3, and from ten on it stays at 4, so a larger
// meeting adds rows and scrolls. Zero also gives 1, which keeps the result usable as a divisor.
int ConferenceGrid::columnsFor(int tiles)
{
    if (tiles <= 1) {
        return 1;
    }
    if (tiles <= 4) {
        return 2;
    }
    if (tiles <= 9) {
        return 3;
    }
    return 4;
}

void ConferenceGrid::setTiles(const QList<ConferenceTile> &tiles)
{
    // Tiles are kept by position, so a video view is not rebuilt on every redraw.
    while (m_tiles.size() > tiles.size()) {
        // Widgets are dropped from the end whoever left. If A, B and C become B and C, the first
        // widget now shows B, the second C, and the third is deleted.
        delete m_tiles.takeLast();
    }
    while (m_tiles.size() < tiles.size()) {
        auto *tile = new ParticipantTile(m_content);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        tile->show();
        m_tiles << tile;
    }
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        m_tiles[i]->setTile(tiles[i]);
    }
    m_waiting->setVisible(tiles.isEmpty());
    // The number of tiles may have changed the columns and the cell size, so all of them are
    // placed anew.
    placeTiles();
}

// Also runs when the viewport alone changes, for example when a vertical scroll bar appears and
// narrows it, so the cells are fitted to the width that is left.
void ConferenceGrid::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeTiles();
}

void ConferenceGrid::placeTiles()
{
    const int width = viewport()->width();
    const int count = int(m_tiles.size());
    if (count == 0) {
        // With no tiles the content is exactly as large as the viewport, which centres the waiting
        // text and leaves nothing to scroll.
        m_content->resize(width, viewport()->height());
        m_waiting->setGeometry(m_content->rect());
        return;
    }
    const int columns = columnsFor(count);
    // The width left after the margins and the gaps between columns is shared equally. The floor
    // of 1 keeps the cell size positive when the viewport is narrower than its margins.
    const double cellWidth = std::max(1.0, double(width - 2 * margin - (columns - 1) * gap) / columns);
    const double cellHeight = cellWidth / cellRatio;
    // Division rounded up: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows. Tile index 4 then lands
    // in row 1, column 1.
    const int rows = (count + columns - 1) / columns;
    // Rounded up so that a fraction of a pixel does not cut off the bottom margin.
    const int height = int(std::ceil(2 * margin + rows * cellHeight + (rows - 1) * gap));
    m_content->resize(width, height);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Each position is computed from exact values and rounded only here, so rounding errors do
        // not add up along a row.
        m_tiles[i]->setGeometry(
            QRectF(margin + column * (cellWidth + gap), margin + row * (cellHeight + gap), cellWidth, cellHeight)
                .toRect());
    }
}

ConferenceCtrlButton::ConferenceCtrlButton(QWidget *parent) : QToolButton(parent)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click does not move the keyboard focus to
    // it.
    setFocusPolicy(Qt::TabFocus);
}

// The label is set as tooltip and accessible name because the button itself paints only an icon.
void ConferenceCtrlButton::setState(char16_t icon, bool active, const QString &label, bool danger)
{
    m_icon = icon;
    m_active = active;
    m_danger = danger;
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void ConferenceCtrlButton::setBadge(int count)
{
    m_badge = count;
    update();
}

// The QToolButton painting is not called, so all that is visible comes from the stored icon, flags
// and badge count.
void ConferenceCtrlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Danger outranks active: a button with both flags is red, not the active colour.
    QColor fill = m_danger ? MeetingColors::danger() : m_active ? MeetingColors::avatar() : QColor(255, 255, 255, 31);
    if (underMouse()) {
        fill = fill.lighter(118);
    }
    painter.setBrush(fill);
    // Drawn one pixel inside the widget, so the smoothed edge of the circle is not clipped.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    painter.setPen(Qt::white);
    painter.setFont(AppIcons::font(kConferenceCtrlIconPixels));
    painter.drawText(rect(), Qt::AlignCenter, AppIcons::glyph(m_icon));
    if (m_badge > 0) {
        paintConferenceBadge(painter, rect(), m_badge);
    }
}

ConferenceControlBar::ConferenceControlBar(QWidget *parent)
    : QWidget(parent)
    , m_mic(new ConferenceCtrlButton)
    , m_camera(new ConferenceCtrlButton)
    , m_share(new ConferenceCtrlButton)
    , m_hand(new ConferenceCtrlButton)
    , m_devices(new ConferenceCtrlButton)
    , m_chat(new ConferenceCtrlButton)
    , m_notes(new ConferenceCtrlButton)
    , m_record(new ConferenceCtrlButton)
    , m_leave(new ConferenceCtrlButton)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 14);
    row->setSpacing(10);
    row->addStretch(1);
    // The order here is the order on screen, and each button is paired with the signal it raises.
    // A new button also has to be added to shownButtons.
    const std::pair<ConferenceCtrlButton *, void (ConferenceControlBar::*)()> buttons[]
        = {{m_mic, &ConferenceControlBar::micClicked}, {m_camera, &ConferenceControlBar::cameraClicked},
            {m_share, &ConferenceControlBar::shareClicked}, {m_hand, &ConferenceControlBar::handClicked},
            {m_devices, &ConferenceControlBar::devicesClicked}, {m_chat, &ConferenceControlBar::chatClicked},
            {m_notes, &ConferenceControlBar::notesClicked}, {m_record, &ConferenceControlBar::recordClicked},
            {m_leave, &ConferenceControlBar::leaveClicked}};
    for (const auto &[button, signal] : buttons) {
        if (button == m_leave) {
            row->addSpacing(kConferenceLeaveGap);
        }
        row->addWidget(button);
        // A signal connected straight to a signal: the bar changes nothing on a click, and the
        // buttons look different only after the owner calls setState.
        connect(button, &QToolButton::clicked, this, signal);
    }
    row->addStretch(1);
    m_mic->setObjectName(QStringLiteral("ctrlMic"));
    m_camera->setObjectName(QStringLiteral("ctrlCamera"));
    m_share->setObjectName(QStringLiteral("ctrlShare"));
    m_hand->setObjectName(QStringLiteral("ctrlHand"));
    m_devices->setObjectName(QStringLiteral("ctrlDevices"));
    m_chat->setObjectName(QStringLiteral("ctrlChat"));
    m_notes->setObjectName(QStringLiteral("ctrlNotes"));
    m_record->setObjectName(QStringLiteral("ctrlRecord"));
    m_leave->setObjectName(QStringLiteral("ctrlLeave"));
    // Gives each button an icon and a label from the default state, before the owner has supplied
    // a real one.
    setState({});
}

// Applies the whole state at once, so the caller must fill in every field and not just the one
// that changed.
void ConferenceControlBar::setState(const ControlBarState &state)
{
    m_state = state;
    const AppLocalizations l10n = AppLocalizations::current();
    m_mic->setState(state.micOn ? MeetingIcon::mic : MeetingIcon::micOff, state.micOn, l10n.confMicrophone());
    m_camera->setState(
        state.cameraOn ? MeetingIcon::videocam : MeetingIcon::videocamOff, state.cameraOn, l10n.confCamera());
    m_camera->setVisible(!state.audioOnly);
    m_share->setState(MeetingIcon::screenShare, state.screenOn, l10n.confShare());
    m_hand->setState(
        MeetingIcon::hand, state.handRaised, state.handRaised ? l10n.confLowerHand() : l10n.confRaiseHand());
    m_devices->setState(MeetingIcon::tune, false, l10n.confDevices());
    m_chat->setState(MeetingIcon::chat, state.chatOpen, l10n.confChat());
    m_chat->setBadge(state.unread);
    m_notes->setState(MeetingIcon::notes, state.notesOpen, l10n.confNotes());
    // While recording, the icon, the label and the red fill switch together, showing that the next
    // click stops it.
    m_record->setState(state.recording ? MeetingIcon::stop : MeetingIcon::recordDot, state.recording,
        state.recording ? l10n.confStopRecording() : l10n.confRecord(), state.recording);
    m_record->setVisible(state.host);
    m_leave->setState(MeetingIcon::callEnd, true, l10n.confLeave(), true);
}

QList<ConferenceCtrlButton *> ConferenceControlBar::shownButtons() const
{
    QList<ConferenceCtrlButton *> shown;
    for (ConferenceCtrlButton *button :
        {m_mic, m_camera, m_share, m_hand, m_devices, m_chat, m_notes, m_record, m_leave}) {
        // isHidden tells whether the button itself was hidden. isVisible would be false for all of
        // them while the bar is not yet on screen.
        if (!button->isHidden()) {
            shown << button;
        }
    }
    return shown;
}

// The three callbacks are moved into their pickers, which call for a change of device; the menu
// itself only supplies the lists and the current choices.
ConferenceDeviceMenu::ConferenceDeviceMenu(
    bool audioOnly, Pick camera, Pick microphone, Pick output, kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container), m_audioOnly(audioOnly)
{
    const AppLocalizations l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("deviceMenu"));
    // A QWidget subclass needs this attribute to have its style sheet background painted.
    setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the background and the rounded corners off the child widgets.
    setStyleSheet(QStringLiteral("QWidget#deviceMenu { background: %1; border-radius: 16px; }")
                      .arg(MeetingColors::sheet().name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(meetingText(l10n.confDevices(), 16, 600), 1);
    m_refresh = videoIconButton(MeetingIcon::refresh, Qt::white, 20, l10n.confRefresh());
    m_refresh->setObjectName(QStringLiteral("devicesRefresh"));
    header->addWidget(m_refresh);
    column->addLayout(header);
    // Invalidating the provider has the device list read again; refresh follows the result because
    // it watches the same provider.
    connect(m_refresh, &QToolButton::clicked, this, [this] { widgetRef().invalidate(audioDevicesProvider); });

    m_loading = new QWidget;
    auto *loadingRow = new QHBoxLayout(m_loading);
    auto *ring = new ProgressRing(22);
    ring->setColour(Qt::white);
    loadingRow->addWidget(ring, 0, Qt::AlignCenter);
    m_error = meetingText(l10n.confDevicesUnreadable(), 13, 400, QColor(255, 255, 255, 190));
    m_pickers = new QWidget;
    auto *pickerColumn = new QVBoxLayout(m_pickers);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    m_micPicker = new MeetingDevicePicker(MeetingIcon::mic, l10n.confMicrophone(), std::move(microphone));
    m_outputPicker = new MeetingDevicePicker(MeetingIcon::speaker, l10n.confOutput(), std::move(output));
    m_cameraPicker = new MeetingDevicePicker(MeetingIcon::videocam, l10n.confCamera(), std::move(camera));
    pickerColumn->addWidget(m_micPicker);
    pickerColumn->addWidget(m_outputPicker);
    pickerColumn->addWidget(m_cameraPicker);
    // Decided once for the life of the menu. refresh shows or hides only the surrounding
    // container, so the camera picker stays hidden in an audio meeting.
    m_cameraPicker->setVisible(!audioOnly);
    column->addWidget(m_loading);
    column->addWidget(m_error);
    column->addWidget(m_pickers);
    // Comes last because refresh uses the loading row, the error text and the pickers, which must
    // all exist by then.
    startWatching();
}

bool ConferenceDeviceMenu::isLoading() const
{
    return !m_loading->isHidden();
}

// Shows exactly one of three views: loading goes first, then the error, then the pickers. All four
// providers are watched before any branch, so the set watched does not depend on the state of the
// list.
void ConferenceDeviceMenu::refresh(kit::WidgetRef &ref)
{
    const kit::AsyncValue<QList<AudioDevice>> devices = ref.watch(audioDevicesProvider);
    const std::optional<QString> input = ref.watch(selectedInputProvider);
    const std::optional<QString> output = ref.watch(selectedOutputProvider);
    const std::optional<QString> camera = ref.watch(selectedCameraProvider);
    m_loading->setVisible(devices.isLoading());
    m_error->setVisible(!devices.isLoading() && devices.hasError());
    m_pickers->setVisible(!devices.isLoading() && !devices.hasError());
    // The pickers are filled only from a list that came without an error; otherwise they keep
    // their earlier entries while hidden.
    if (const std::optional<QList<AudioDevice>> &list = devices.valueOrNull(); list && !devices.hasError()) {
        m_micPicker->setDevices(devicesOfKind(*list, MediaKind::input), input);
        m_outputPicker->setDevices(devicesOfKind(*list, MediaKind::output), output);
        m_cameraPicker->setDevices(devicesOfKind(*list, MediaKind::camera), camera);
    }
}

// Covers the whole page and shows itself at once. The frame takes ownership of the content and the
// sheet is deleted on closing, so a caller's pointers to either are dangling after that.
ConferenceSheet::ConferenceSheet(QWidget *content, QWidget *page)
    : QWidget(page), m_content(content), m_frame(new QScrollArea(this))
{
    setObjectName(QStringLiteral("conferenceSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_frame->setObjectName(QStringLiteral("conferenceSheetFrame"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frame->setWidgetResizable(true);
    m_frame->setStyleSheet(QStringLiteral("QScrollArea#conferenceSheetFrame { background: transparent; }"));
    m_frame->viewport()->setAutoFillBackground(false);
    m_frame->setWidget(content);
    // The sheet is in no layout of the page, so watching the page's events is how it learns of a
    // new size.
    page->installEventFilter(this);
    content->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    place();
    show();
    raise();
    // Takes the keyboard focus so that Escape reaches keyPressEvent without a click first.
    setFocus();
}

// Covers the page, then centres the frame: at the full width of 520 on a page 1000 wide, the left
// edge is (1000 - 520) / 2 = 240.
void ConferenceSheet::place()
{
    setGeometry(parentWidget()->rect());
    // At the foot of the page and never past its edges: what does not fit scrolls.
    const int width = qMax(0, qMin(kConferenceSheetMaxWidth, this->width() - 2 * margin));
    const int room = qMax(0, this->height() - 2 * margin);
    // Content with wrapping text gets taller as it gets narrower, so it is asked for its height at
    // this width. Other content answers -1 and falls back to its size hint.
    const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
    const int height = qMin(wanted > 0 ? wanted : m_content->sizeHint().height(), room);
    m_frame->setGeometry((this->width() - width) / 2, this->height() - margin - height, width, height);
}

// Only observes: the events go on to their widgets, since the base class result is returned.
bool ConferenceSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // A layout request means that the content's wanted size may have changed, for example when a
    // row appeared, so the frame is fitted again.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

// Closes the sheet on a press in the dimmed area. The position and the frame's geometry are both
// in the sheet's coordinates, so they compare directly.
void ConferenceSheet::mousePressEvent(QMouseEvent *event)
{
    // Presses inside the sheet that its widgets leave alone are not a click outside.
    if (!m_frame->geometry().contains(event->position().toPoint())) {
        close();
    }
}

void ConferenceSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go to the base class, which leaves them unhandled so that they can travel on to
    // the page.
    QWidget::keyPressEvent(event);
}

// Dims the page with translucent black; the frame is a child and is painted on top of it.
void ConferenceSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace tervanis
