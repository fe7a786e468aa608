/*
 * Shows the lobby page and keeps asking the repository whether the user may enter. The constructor
 * builds two stacked views, waiting and refused, then starts a timer whose ticks run check(), and
 * runs it once itself. An answer leads to enter(), which puts a ConferenceScreen in this page's
 * place, to onRejected(), which swaps the view, or to nothing until the next tick. Requests can
 * overlap and outlive the page, so three flags and a QPointer decide whether an answer still
 * counts.
 */
#include "features/video/conference/lobby_waiting_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "features/video/conference/conference_screen.h"
#include "features/video/video_text.h"
#include "features/video/video_widgets.h"
#include "kit/async/fire_and_forget.h"
#include "shared/progress_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kLobbyRingSize = 44;

// Centres a narrow column on a page: the stretches of 1, 100 and 1 give the column nearly all the
// width up to its limit of 460, and the sides share what is left. In a page 400 wide, 336 remain
// between the margins and the column gets about 329.
QWidget *lobbyColumn(QList<QWidget *> widgets)
{
    auto *inner = new QWidget;
    inner->setMaximumWidth(460);
    auto *column = new QVBoxLayout(inner);
    column->setSpacing(14);
    for (QWidget *widget : widgets) {
        // Paragraphs take the column's width so that they wrap; the rest sits in the middle.
        if (qobject_cast<QLabel *>(widget) && static_cast<QLabel *>(widget)->wordWrap()) {
            column->addWidget(widget);
        } else {
            column->addWidget(widget, 0, Qt::AlignHCenter);
        }
    }
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(32, 24, 32, 24);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(inner, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return page;
}

QLabel *lobbyParagraph(const QString &text, qreal pixels, int weight, const QColor &colour)
{
    QLabel *label = meetingText(text, pixels, weight, colour);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

LobbyWaitingScreen::LobbyWaitingScreen(VideoRoom room, VideoJoinInfo joinInfo, bool microphoneOn, bool cameraOn,
    kit::ProviderContainer *container, QWidget *parent)
    : MeetingScreen(parent)
    , kit::Consumer(this, container)
    , m_room(std::move(room))
    , m_join(std::move(joinInfo))
    , m_microphoneOn(microphoneOn)
    , m_cameraOn(cameraOn)
    , m_poll(new QTimer(this))
    , m_views(new QStackedWidget)
{
    setProperty("meetingPage", QStringLiteral("lobby"));
    const AppLocalizations l10n = AppLocalizations::current();
    const QString title = videoRoomTitle(m_room, l10n);

    auto *ring = new ProgressRing(kLobbyRingSize);
    ring->setColour(MeetingColors::blue());
    m_heading = lobbyParagraph(l10n.confWaitingToBeAdmitted(), 20, 700, Qt::white);
    m_explanation = lobbyParagraph(l10n.confLobbyExplanation(title), 13.5, 400, QColor(255, 255, 255, 180));
    m_cancel = new QPushButton(AppIcons::icon(MeetingIcon::close, Qt::white, 18), l10n.confCancel());
    m_cancel->setObjectName(QStringLiteral("lobbyCancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: none; padding: 8px 14px;"
                       " font-size: 14px; }"));
    m_views->addWidget(lobbyColumn({ring, m_heading, m_explanation, m_cancel}));

    QLabel *refused = videoGlyph(MeetingIcon::refused, MeetingColors::danger(), 56);
    QLabel *refusedHeading = lobbyParagraph(l10n.confNotAdmitted(), 20, 700, Qt::white);
    refusedHeading->setObjectName(QStringLiteral("refusedHeading"));
    QLabel *refusedLine = lobbyParagraph(l10n.confTryAgainLater(title), 13.5, 400, QColor(255, 255, 255, 180));
    m_leave = new QPushButton(l10n.confLeave());
    m_leave->setObjectName(QStringLiteral("lobbyLeave"));
    m_leave->setCursor(Qt::PointingHandCursor);
    m_leave->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                       " padding: 10px 28px; font-size: 14px; font-weight: 600; }")
            .arg(MeetingColors::blue().name()));
    // The order of the two addWidget() calls matters: onRejected() picks this view by index 1, and
    // the waiting view shows first as index 0.
    m_views->addWidget(lobbyColumn({refused, refusedHeading, refusedLine, m_leave}));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_views);

    // close() leaves the deletion to the event loop, so the timer is stopped first to keep a tick
    // from starting another request.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_poll->stop();
        close();
    });
    // The timer needs no stop here: onRejected() has halted it before this button shows.
    connect(m_leave, &QPushButton::clicked, this, &QWidget::close);
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, [this] { kit::fireAndForget(check()); });
    m_poll->start();
    startWatching();
    // The timer first fires after 3 s, so the first question is put here. Ticks do not wait for an
    // earlier answer: a reply that takes 7 s overlaps the checks begun at 3 s and 6 s.
    kit::fireAndForget(check());
}

bool LobbyWaitingScreen::isPolling() const
{
    return m_poll->isActive();
}

void LobbyWaitingScreen::refresh(kit::WidgetRef &) { }

// The flag is needed besides the QPointer in check(), because the page still exists for a while
// after close().
void LobbyWaitingScreen::endWithSession()
{
    // No answer still on its way may open the conference for a session that is gone.
    m_ended = true;
    m_poll->stop();
    close();
}

void LobbyWaitingScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves the waiting room as Cancel (or Leave) does.
    if (event->key() == Qt::Key_Escape) {
        m_poll->stop();
        close();
        return;
    }
    MeetingScreen::keyPressEvent(event);
}

QCoro::Task<> LobbyWaitingScreen::check()
{
    if (m_entered || m_rejected || m_ended) {
        co_return;
    }
    // The page can be destroyed while a request is under way; the pointer is null then, and
    // members may be read only after testing it.
    QPointer<LobbyWaitingScreen> self(this);
    const std::shared_ptr<VideoRepository> repository = widgetRef().read(videoRepositoryProvider);
    const QString roomId = m_room.id;
    // Admitted without credentials of its own, the user joins again with the room's settings.
    const bool roomCamera = !m_room.startWithVideoMuted;
    const bool roomMicrophone = !m_room.startWithAudioMuted;
    try {
        if (!m_join.participantId.isEmpty()) {
            const LobbyStatus status = co_await repository->lobbyStatus(m_join.participantId);
            // The pointer is tested first, since m_ended belongs to the page.
            if (!self || m_ended) {
                co_return;
            }
            if (status.isRejected()) {
                onRejected();
                co_return;
            }
            // Neither rejected nor approved means still waiting: the coroutine ends and the timer
            // brings the next check.
            if (status.isApproved()) {
                if (status.joinInfo && status.joinInfo->canConnect()) {
                    enter(*status.joinInfo);
                    co_return;
                }
                const VideoJoinInfo fresh = co_await repository->join(roomId, roomCamera, roomMicrophone);
                if (self) {
                    enter(fresh);
                }
            }
            co_return;
        }
        // Without a participant id there is no status to ask for, so joining again is itself the
        // question; an answer still in the lobby changes nothing.
        const VideoJoinInfo fresh = co_await repository->join(roomId, roomCamera, roomMicrophone);
        if (self && !fresh.inLobby && fresh.canConnect()) {
            enter(fresh);
        }
    } catch (...) {
        // The next tick asks again.
    }
}

void LobbyWaitingScreen::enter(const VideoJoinInfo &joinInfo)
{
    if (m_entered || m_ended) {
        return;
    }
    // Set before the page is replaced, so that the answer to an overlapping check finds it and
    // opens no second conference.
    m_entered = true;
    m_poll->stop();
    replaceWith(new ConferenceScreen(m_room, joinInfo, m_microphoneOn, m_cameraOn, &widgetRef().container()));
}

void LobbyWaitingScreen::onRejected()
{
    m_poll->stop();
    m_rejected = true;
    m_views->setCurrentIndex(1);
}

} // namespace tervanis
