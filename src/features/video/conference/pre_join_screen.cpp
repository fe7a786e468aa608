/*
 * Builds the page where the user picks devices and decides whether to join with microphone and
 * camera. Devices and stored choices come in through refresh(), which watches the providers and
 * fills the pickers; a pick goes back to its provider, and for sound also to the audio service.
 * Join emits chosen with the two switch states and then closes the page, while Cancel and Escape
 * close it without a signal. The camera switch also follows whether a camera is present, and flags
 * keep those changes apart from the user's own.
 */
#include "features/video/conference/pre_join_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "features/video/video_text.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "services/telephony/audio/audio_service.h"
#include "shared/progress_ring.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kPreJoinMaxWidth = 460;

// An on/off switch drawn whole, track and knob: the style sheet's indicator alone draws no knob, so the two
// states differed only in colour.
class PreJoinSwitch : public QCheckBox
{
public:
    PreJoinSwitch()
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override { return {38, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget takes the click, since paintEvent() draws the switch over all of it and not
    // where the style would place an indicator.
    bool hitButton(const QPoint &point) const override { return rect().contains(point); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side centres the 1-pixel focus outline on whole pixels: 38 by 20
        // becomes a track of 37 by 19.
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(hasFocus() ? QPen(QColor(255, 255, 255, 150), 1) : Qt::NoPen);
        // The same blue as MeetingColors::blue(), written out here; a change to one needs the
        // other to follow.
        painter.setBrush(isChecked() ? QColor(0x1E, 0x63, 0xD6) : QColor(255, 255, 255, 56));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal knob = track.height() - 4;
        // The knob keeps 2 pixels from the track's edge. With a track from 0.5 to 37.5 it is 15
        // wide and starts at 20.5 when on, at 2.5 when off.
        const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    }
};

QWidget *preJoinSwitchRow(char16_t icon, const QString &label, QCheckBox *toggle)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    layout->addWidget(videoGlyph(icon, QColor(255, 255, 255, 190), 20));
    layout->addWidget(meetingText(label, 13.5), 1);
    // The switch has no text of its own, so a screen reader gets its name from here.
    toggle->setAccessibleName(label);
    layout->addWidget(toggle);
    return row;
}

} // namespace

// The icon is chosen from m_room, not from the parameter, which has been moved from by then;
// m_room must therefore be declared before m_icon.
PreJoinScreen::PreJoinScreen(VideoRoom room, kit::ProviderContainer *container, QWidget *parent)
    : MeetingScreen(parent)
    , kit::Consumer(this, container)
    , m_room(std::move(room))
    , m_icon(videoGlyph(m_room.audioOnly ? MeetingIcon::mic : MeetingIcon::videocam, Qt::white, 56))
    , m_devices(new QStackedWidget)
    , m_micSwitch(new PreJoinSwitch)
    , m_cameraSwitch(new PreJoinSwitch)
{
    setObjectName(QStringLiteral("meetingScreen"));
    setProperty("meetingPage", QStringLiteral("preJoin"));
    const AppLocalizations l10n = AppLocalizations::current();

    auto *content = new QWidget;
    content->setMaximumWidth(kPreJoinMaxWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(10);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    auto *about = meetingText(l10n.confAboutToJoin(), 14, 400, QColor(255, 255, 255, 180));
    about->setAlignment(Qt::AlignCenter);
    column->addWidget(about);
    m_title = meetingText(videoRoomTitle(m_room, l10n), 22, 700);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    column->addSpacing(14);

    auto *loading = new QWidget;
    auto *loadingRow = new QHBoxLayout(loading);
    auto *ring = new ProgressRing(24);
    ring->setColour(Qt::white);
    loadingRow->addWidget(ring, 0, Qt::AlignCenter);
    m_devicesError = meetingText(l10n.confDevicesUnreadable(), 13, 400, QColor(255, 255, 255, 190));
    m_devicesError->setAlignment(Qt::AlignCenter);
    auto *pickers = new QWidget;
    auto *pickerColumn = new QVBoxLayout(pickers);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    m_micPicker
        = new MeetingDevicePicker(MeetingIcon::mic, l10n.confMicrophone(), [this](QString id) { pickInput(id); });
    m_outputPicker
        = new MeetingDevicePicker(MeetingIcon::speaker, l10n.confOutput(), [this](QString id) { pickOutput(id); });
    // A camera choice is only stored in its provider; no service is called, unlike for microphone
    // and output. The empty id of the default item is stored as no choice.
    m_cameraPicker = new MeetingDevicePicker(MeetingIcon::videocam, l10n.confCamera(), [this](QString id) {
        widgetRef().set(selectedCameraProvider, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    pickerColumn->addWidget(m_micPicker);
    pickerColumn->addWidget(m_outputPicker);
    pickerColumn->addWidget(m_cameraPicker);
    m_cameraPicker->setVisible(!m_room.audioOnly);
    // refresh() switches this stack by number: 0 is the ring while loading, 1 the error line, 2
    // the pickers. A change of order here has to be made there too.
    m_devices->addWidget(loading);
    m_devices->addWidget(m_devicesError);
    m_devices->addWidget(pickers);
    column->addWidget(m_devices);
    column->addSpacing(6);

    m_micSwitch->setObjectName(QStringLiteral("joinWithMic"));
    m_micSwitch->setChecked(!m_room.startWithAudioMuted);
    column->addWidget(preJoinSwitchRow(MeetingIcon::mic, l10n.confJoinWithMic(), m_micSwitch));
    m_cameraSwitch->setObjectName(QStringLiteral("joinWithCamera"));
    // On only if the room has video and does not start with it muted. This comes before the
    // connection below, so the initial state does not count as the user's doing.
    m_cameraSwitch->setChecked(m_room.startWithVideoMuted ? false : !m_room.audioOnly);
    // Once set, the mark stays. Changes made by showCameraPresence() are left out through
    // m_showingPresence, so only a toggle by the user sets it.
    connect(m_cameraSwitch, &QCheckBox::toggled, this, [this] { m_cameraTouched = m_cameraTouched || !m_showingPresence; });
    QWidget *cameraRow = preJoinSwitchRow(MeetingIcon::videocam, l10n.confJoinWithCamera(), m_cameraSwitch);
    cameraRow->setVisible(!m_room.audioOnly);
    column->addWidget(cameraRow);
    m_noCamera = meetingText(l10n.confNoCamera(), 12, 400, QColor(255, 255, 255, 170));
    m_noCamera->setObjectName(QStringLiteral("noCamera"));
    // Hidden until a device list has arrived and showCameraPresence() finds no camera in it.
    m_noCamera->hide();
    column->addWidget(m_noCamera);
    column->addSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancelButton = new QPushButton(l10n.confCancel());
    m_cancelButton->setObjectName(QStringLiteral("preJoinCancel"));
    m_cancelButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid"
                       " rgba(255,255,255,0.35); border-radius: 10px; padding: 10px; font-size: 14px; }"));
    m_joinButton = new QPushButton(AppIcons::icon(MeetingIcon::login, Qt::white, 18), l10n.confJoin());
    m_joinButton->setObjectName(QStringLiteral("preJoinJoin"));
    m_joinButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                       " padding: 10px; font-size: 14px; font-weight: 600; }")
            .arg(MeetingColors::blue().name()));
    for (QPushButton *button : {m_cancelButton, m_joinButton}) {
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    auto *note = meetingText(l10n.confDevicesNote(), 11.5, 400, QColor(255, 255, 255, 130));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);

    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_joinButton, &QPushButton::clicked, this, [this] {
        // Emitted before close(), while the page and its switches still exist. In an audio-only
        // room the camera is reported as off whatever the hidden switch holds.
        Q_EMIT chosen(PreJoinResult {m_micSwitch->isChecked(), !m_room.audioOnly && m_cameraSwitch->isChecked()});
        close();
    });

    auto *centre = new QWidget;
    centre->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->addStretch(1);
    // The large stretch lets the content fill a narrow page and stop at 460 on a wide one, with
    // the remaining space split evenly at its sides.
    centreRow->addWidget(content, 100);
    centreRow->addStretch(1);
    auto *scroll = new QScrollArea;
    // The inner widget grows with the visible area, so the stretches above and below centre the
    // column; when the page is too low for it, it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The second rule reaches the viewport's child, so the page's own dark colour shows through
    // the scroll area.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto *scrolled = new QWidget;
    auto *scrolledColumn = new QVBoxLayout(scrolled);
    scrolledColumn->addStretch(1);
    scrolledColumn->addWidget(centre);
    scrolledColumn->addStretch(1);
    scroll->setWidget(scrolled);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Comes last because refresh() uses the pickers, the stack, the camera switch and its note,
    // which must all exist by then.
    startWatching();
}

// Picking a device sets a provider watched here, so the choice comes back through this method; the
// device list is then unchanged and the picker only moves its selection.
void PreJoinScreen::refresh(kit::WidgetRef &ref)
{
    const kit::AsyncValue<QList<AudioDevice>> devices = ref.watch(audioDevicesProvider);
    const std::optional<QString> input = ref.watch(selectedInputProvider);
    const std::optional<QString> output = ref.watch(selectedOutputProvider);
    const std::optional<QString> camera = ref.watch(selectedCameraProvider);
    // The handlers stand in the order list, error, loading. Only a list says anything about
    // cameras, so loading and errors leave the camera switch as it is.
    devices.when(
        [&](const QList<AudioDevice> &list) {
            m_micPicker->setDevices(devicesOfKind(list, MediaKind::input), input);
            m_outputPicker->setDevices(devicesOfKind(list, MediaKind::output), output);
            const QList<AudioDevice> cameras = devicesOfKind(list, MediaKind::camera);
            m_cameraPicker->setDevices(cameras, camera);
            showCameraPresence(!cameras.isEmpty());
            m_devices->setCurrentIndex(2);
        },
        [&](std::exception_ptr) { m_devices->setCurrentIndex(1); }, [&] { m_devices->setCurrentIndex(0); });
}

// Without a camera there is nothing to join with: the switch is off and says why; a camera that turns up
// brings back what the room asks for, unless the user has set the switch.
void PreJoinScreen::showCameraPresence(bool present)
{
    // The camera row is hidden in such a room; going on could show the note about a missing camera
    // without it.
    if (m_room.audioOnly) {
        return;
    }
    m_noCamera->setVisible(!present);
    m_cameraSwitch->setEnabled(present);
    // setChecked() emits toggled before it returns, so the mark must surround both calls below;
    // otherwise a missing camera would count as the user's choice.
    m_showingPresence = true;
    // Take a room that starts with video. Untouched, the switch goes off when the camera is
    // unplugged and on again when it returns. Once the user has set it, it also goes off with the
    // camera but then stays off until the user turns it on.
    if (!present) {
        m_cameraSwitch->setChecked(false);
    } else if (!m_cameraTouched) {
        m_cameraSwitch->setChecked(!m_room.startWithVideoMuted);
    }
    m_showingPresence = false;
}

void PreJoinScreen::pickInput(const QString &id)
{
    // An empty id is the system's default device.
    widgetRef().set(selectedInputProvider, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    // For the default only the provider changes; selectInput() is called with a real id alone. The
    // page does not wait for the call, and the picker follows the provider.
    if (!id.isEmpty()) {
        kit::fireAndForget(widgetRef().read(audioServiceProvider)->selectInput(id));
    }
}

void PreJoinScreen::pickOutput(const QString &id)
{
    widgetRef().set(selectedOutputProvider, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    // The id is passed on even when it is empty, for the default, where pickInput() makes no call.
    kit::fireAndForget(widgetRef().read(audioServiceProvider)->selectOutput(id));
}

// Escape acts as Cancel: the page closes without emitting chosen. Other keys go on to the base
// class.
void PreJoinScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    MeetingScreen::keyPressEvent(event);
}

} // namespace tervanis
