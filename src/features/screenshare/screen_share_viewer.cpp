/*
 * Lets a supervisor wait for an agent's answer and then watch the shared screen. Two stacks decide
 * what is seen: the outer one switches between the waiting form and the screen form, the inner one
 * between a connecting hint and the video. refresh picks the outer form from the controller's
 * phase, and showScreen picks the inner one from the track that remoteScreen finds in the room. A
 * timer repeats showScreen while viewing, since tracks can come and go without a new controller
 * state. Cancel and close both end in the controller's stop, and the widget hides once the phase
 * is neither requesting nor viewing.
 */
#include "features/screenshare/screen_share_viewer.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "kit/sfu/room.h"
#include "kit/sfu/video_view.h"
#include "services/screenshare/screen_share_controller.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {
constexpr int kViewerBarHeight = 52;
// The viewer is dark whatever the theme: these follow the picture, not the palette.
const QColor kWaitingDim = QColor(0, 0, 0, 209); // 82 %
// Alpha counts to 255: 179 is about 70 % and 138 about 54 %.
const QColor kWhite70 = QColor(255, 255, 255, 179);
const QColor kWhite54 = QColor(255, 255, 255, 138);

QFont viewerFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Needed for translucent colours in style sheets, because QColor::name() drops the alpha by
// default. kWhite70 becomes "rgba(255, 255, 255, 179)".
QString rgba(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// Takes the first match in the room's order and returns null when there is none. A publication
// counts only with a track object, a subscription and no mute, so one that is announced but not
// yet subscribed is passed over until a later call.
std::shared_ptr<kit::sfu::VideoTrack> firstUsableVideo(const kit::sfu::Room &room, bool screenOnly)
{
    for (const kit::sfu::Participant &participant : room.remoteParticipants()) {
        for (const kit::sfu::TrackPublication &publication : participant.videoTrackPublications()) {
            if (publication.track && publication.subscribed && !publication.muted
                && (!screenOnly || publication.source == kit::sfu::TrackSource::screenShare)) {
                return publication.track;
            }
        }
    }
    return nullptr;
}
} // namespace

ScreenShareViewer::ScreenShareViewer(kit::ProviderContainer *container, QWidget *parent)
    : QWidget(parent), kit::Consumer(this, container)
{
    setObjectName(QStringLiteral("ScreenShareViewer"));
    m_forms = new QStackedLayout(this);

    // Waiting form.
    m_waiting = new QWidget(this);
    auto *waitingColumn = new QVBoxLayout(m_waiting);
    waitingColumn->setSpacing(16);
    auto *spinner = new ProgressRing(36, m_waiting);
    spinner->setColour(Qt::white);
    m_waitingText = new QLabel(m_waiting);
    m_waitingText->setFont(viewerFont(15));
    m_waitingText->setStyleSheet(QStringLiteral("color: white;"));
    m_waitingText->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(m_waiting);
    m_cancel->setObjectName(QStringLiteral("screenShareCancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setMinimumHeight(38);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid %1;"
                                           " border-radius: 10px; padding: 0 20px; font-weight: 600; }")
                                .arg(rgba(QColor(255, 255, 255, 97))));
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    waitingColumn->addWidget(m_waitingText, 0, Qt::AlignHCenter);
    waitingColumn->addWidget(m_cancel, 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    // The first widget added to a QStackedLayout becomes its current one, so isWaitingForm() is
    // already true before the first refresh. In the same way the connecting hint comes before the
    // video in the inner stack.
    m_forms->addWidget(m_waiting);

    // Screen form.
    m_screen = new QWidget(this);
    auto *screenColumn = new QVBoxLayout(m_screen);
    screenColumn->setContentsMargins(0, 0, 0, 0);
    screenColumn->setSpacing(0);
    auto *bar = new QWidget(m_screen);
    bar->setFixedHeight(kViewerBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 8, 0);
    barRow->setSpacing(10);
    auto *barIcon = new QLabel(bar);
    barIcon->setFont(AppIcons::font(20));
    barIcon->setText(AppIcons::glyph(AppIcons::screenShare));
    barIcon->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(kWhite70)));
    m_title = new QLabel(bar);
    m_title->setFont(viewerFont(15, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    m_close = new QToolButton(bar);
    m_close->setObjectName(QStringLiteral("screenShareClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAutoRaise(true);
    m_close->setIcon(AppIcons::icon(AppIcons::close, kWhite70, 22));
    m_close->setIconSize(QSize(22, 22));
    m_close->setFixedSize(40, 40);
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    barRow->addWidget(barIcon);
    barRow->addWidget(m_title, 1);
    barRow->addWidget(m_close);
    screenColumn->addWidget(bar);

    auto *pictureArea = new QWidget(m_screen);
    m_picture = new QStackedLayout(pictureArea);
    m_connecting = new QWidget(pictureArea);
    auto *connectingColumn = new QVBoxLayout(m_connecting);
    connectingColumn->setSpacing(12);
    auto *connectingSpinner = new ProgressRing(32, m_connecting);
    connectingSpinner->setColour(kWhite54);
    m_connectingText = new QLabel(m_connecting);
    m_connectingText->setFont(viewerFont(14));
    m_connectingText->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(kWhite70)));
    connectingColumn->addStretch(1);
    connectingColumn->addWidget(connectingSpinner, 0, Qt::AlignHCenter);
    connectingColumn->addWidget(m_connectingText, 0, Qt::AlignHCenter);
    connectingColumn->addStretch(1);
    m_video = new kit::sfu::VideoView(pictureArea);
    m_video->setObjectName(QStringLiteral("screenShareVideo"));
    m_video->setFit(kit::sfu::VideoView::Fit::contain);
    m_picture->addWidget(m_connecting);
    m_picture->addWidget(m_video);
    screenColumn->addWidget(pictureArea, 1);
    m_forms->addWidget(m_screen);

    kit::ProviderContainer *owner = &widgetRef().container();
    // Shared by both buttons, and keeps the raw container pointer, which therefore has to outlive
    // the widget.
    const auto stopShare = [owner] { kit::fireAndForget(owner->notifier(screenShareControllerProvider).stop()); };
    connect(m_cancel, &QPushButton::clicked, this, stopShare);
    connect(m_close, &QToolButton::clicked, this, stopShare);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { applyTexts(); });
    applyTexts();

    m_repaint = new QTimer(this);
    m_repaint->setInterval(repaintIntervalMs);
    connect(m_repaint, &QTimer::timeout, this, &ScreenShareViewer::onRepaintTick);
    // Runs for the whole life of the widget, also while it is hidden; onRepaintTick sorts out the
    // ticks that have nothing to do.
    m_repaint->start();
    hide();
    startWatching();
}

// Nothing to delete by hand: the forms, the video view and the timer belong to their Qt parents.
ScreenShareViewer::~ScreenShareViewer() = default;

void ScreenShareViewer::applyTexts()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_waitingText->setText(l10n.ssWaitingForAgent());
    m_cancel->setText(l10n.ssCancel());
    m_title->setText(l10n.ssRemoteDesktopTitle());
    m_close->setToolTip(l10n.ssStop());
    m_connectingText->setText(l10n.ssConnecting());
}

// Searches twice, so that a screen share wins over a camera wherever it stands in the order. If
// the first participant sends only a camera and the second a screen, the first pass returns the
// screen; the camera would be returned only if no screen share were usable.
std::shared_ptr<kit::sfu::VideoTrack> ScreenShareViewer::remoteScreen(const kit::sfu::Room *room)
{
    if (!room) {
        return nullptr;
    }
    if (auto screen = firstUsableVideo(*room, true)) {
        return screen;
    }
    return firstUsableVideo(*room, false);
}

bool ScreenShareViewer::isWaitingForm() const
{
    return m_forms->currentWidget() == m_waiting;
}

void ScreenShareViewer::refresh(kit::WidgetRef &ref)
{
    const ScreenShareState state = ref.watch(screenShareControllerProvider);
    if (state.phase == SsPhase::requesting) {
        // Drops the track of an earlier session, so the video view does not hold on to it while
        // another request waits.
        m_video->setTrack(nullptr);
        m_forms->setCurrentWidget(m_waiting);
    } else if (state.phase == SsPhase::viewing) {
        m_forms->setCurrentWidget(m_screen);
        showScreen(state.room.get());
    } else {
        m_video->setTrack(nullptr);
        hide();
        // Returns before show() and raise() below, which are meant for the two active phases.
        return;
    }
    show();
    raise();
}

// Sets track and page together, so the video page is current only while there is a track. When a
// track is muted or unsubscribed, the next call finds none and the connecting hint returns. The
// room pointer is used during the call and not kept.
void ScreenShareViewer::showScreen(const kit::sfu::Room *room)
{
    std::shared_ptr<kit::sfu::VideoTrack> track = remoteScreen(room);
    m_video->setTrack(track);
    m_picture->setCurrentWidget(track ? static_cast<QWidget *>(m_video) : m_connecting);
}

void ScreenShareViewer::onRepaintTick()
{
    if (!isVisible()) {
        return;
    }
    // read instead of watch: the tick wants the current state once, while the subscription is made
    // in refresh.
    const ScreenShareState state = widgetRef().read(screenShareControllerProvider);
    if (state.phase == SsPhase::viewing) {
        showScreen(state.room.get());
    }
}

void ScreenShareViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The waiting form only dims what lies behind it; the screen form is opaque black, which also
    // fills the bars around a picture fitted with its proportions kept.
    painter.fillRect(rect(), isWaitingForm() ? kWaitingDim : QColor(Qt::black));
}

} // namespace tervanis
