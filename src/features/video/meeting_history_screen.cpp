/*
 * Shows past and running video sessions as a list of tiles under a card of totals. The screen
 * watches two providers, one for the sessions and one for the statistics, and refresh() turns
 * their current values into widgets. The session list decides between the loading, error and data
 * views, while the statistics only show or hide their card. The refresh button invalidates both
 * providers.
 */
#include "features/video/meeting_history_screen.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "data/providers/messaging_providers.h"
#include "features/video/recordings_view.h"
#include "features/video/video_text.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Builds one row: a state icon, the title with an optional detail line, a film icon if recorded
// and a badge if still running. The tile is returned without a parent; it gets one when refresh()
// adds it to the layout.
QWidget *sessionTile(const VideoSession &session)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // A session with no end time is treated as still running, which selects the icon, the "live"
    // property and the badge.
    const bool running = session.endedAt.isEmpty();
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("sessionTile"));
    // QLabel derives from QFrame, so the object name in the selector keeps the tile's border off
    // the labels inside it.
    tile->setStyleSheet(QStringLiteral("QFrame#sessionTile { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                       " QLabel { border: none; background: transparent; }")
                            .arg(AppColors::surface().name(), AppColors::border().name()));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(running ? videoGlyph(VideoIcon::broadcast, AppColors::brand(), 20)
                           : videoGlyph(VideoIcon::eventDone, AppColors::textMuted(), 20));
    auto *texts = new QVBoxLayout;
    auto *title = plainLabel(videoSessionTitle(session, l10n));
    title->setObjectName(QStringLiteral("sessionTitle"));
    title->setFont(videoFont(13, 600));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text().name()));
    texts->addWidget(title);
    const QString detail = videoSessionDetail(session, l10n);
    // The shown values are also stored as properties, so they can be read from the tile without
    // searching its labels. The detail is stored even when it is empty and gets no line.
    tile->setProperty("title", title->text());
    tile->setProperty("detail", detail);
    tile->setProperty("live", running);
    if (!detail.isEmpty()) {
        auto *line = plainLabel(detail);
        line->setFont(videoFont(11));
        line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    if (session.wasRecorded) {
        row->addWidget(videoGlyph(VideoIcon::film, AppColors::brand(), 16));
    }
    if (running) {
        QColor soft = AppColors::brand();
        // A background of the brand colour at 15 percent opacity. It has to be written with
        // HexArgb below, because plain name() leaves out the alpha and would give a solid fill.
        soft.setAlphaF(0.15);
        auto *badge = plainLabel(l10n.videoLive());
        badge->setObjectName(QStringLiteral("liveBadge"));
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 7px;"
                                            " font-size: 10.5px; font-weight: 600; }")
                                 .arg(AppColors::brand().name(), soft.name(QColor::HexArgb)));
        row->addWidget(badge);
    }
    return tile;
}

} // namespace

// The widgets and the tile layout are created without a parent here and get their owners when they
// are added to the column and the page.
MeetingHistoryScreen::MeetingHistoryScreen(QWidget *parent)
    : VideoPage(AppLocalizations::current().videoMeetingHistory(), false, parent)
    , kit::Consumer(this)
    , m_async(new AsyncView(nullptr))
    , m_stats(new VideoStatsCard)
    , m_empty(plainLabel())
    , m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("MeetingHistoryScreen"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto *reload = videoIconButton(VideoIcon::refresh, AppColors::textMuted(), 18, l10n.videoRefresh());
    reload->setObjectName(QStringLiteral("refresh"));
    connect(reload, &QToolButton::clicked, this, [this] {
        widgetRef().invalidate(videoSessionsProvider);
        widgetRef().invalidate(sessionStatsProvider);
    });
    actions()->addWidget(reload);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    column->addWidget(m_stats);
    m_empty->setText(l10n.videoNoMeetings());
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textMuted().name()));
    column->addWidget(m_empty);
    column->addLayout(m_list);
    column->addStretch(1);
    setScrollingBody(m_async, content);
    // Retry reloads only the sessions, since the error view is set only for them; failed
    // statistics merely hide their card.
    m_async->setRetry([this] { widgetRef().invalidate(videoSessionsProvider); });
    // Comes last because refresh() writes to the widgets set up above.
    startWatching();
}

// Uses isVisibleTo() rather than isVisible(), so the answer is right even while the screen itself
// is not shown. It is empty when the label is hidden.
QString MeetingHistoryScreen::emptyText() const
{
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

void MeetingHistoryScreen::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations l10n = AppLocalizations::current();
    const auto stats = ref.watch(sessionStatsProvider);
    // Handled before the session checks, so the totals can appear while the list is still loading
    // or has failed.
    m_stats->setVisible(stats.hasValue());
    if (stats.hasValue()) {
        const SessionStats &totals = stats.value();
        m_stats->setCells({{VideoIcon::groups, QString::number(totals.totalSessions), l10n.videoMeetings()},
            {VideoIcon::clock, videoSessionsTotalTime(totals.totalDurationSeconds), l10n.videoTotalTime()},
            {VideoIcon::timelapse, videoSessionsAverage(totals.avgDurationSeconds), l10n.videoAverageDuration()},
            {VideoIcon::person, QString::number(totals.uniqueUsers), l10n.videoPeople()}});
    }
    const auto sessions = ref.watch(videoSessionsProvider);
    // The loading view appears only when there is nothing to show yet. During a reload that still
    // holds the former value, the tiles stay on screen; the error check below follows the same
    // rule.
    if (sessions.isLoading() && !sessions.hasValue()) {
        m_async->setStatus(AsyncStatus::loadingState());
        return;
    }
    if (sessions.hasError() && !sessions.hasValue()) {
        m_async->setStatus(AsyncStatus::error(failureKindOf(sessions.error())));
        return;
    }
    m_async->setStatus(AsyncStatus::data());
    const QList<VideoSession> &list = sessions.value();
    m_empty->setVisible(list.isEmpty());
    // The tiles are rebuilt from scratch on each pass. Deleting a widget also takes it out of its
    // layout, and clearing m_tiles drops the dangling pointers before new ones are added in the
    // provider's order.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const VideoSession &session : list) {
        QWidget *tile = sessionTile(session);
        m_list->addWidget(tile);
        m_tiles.append(tile);
    }
}

// Each call creates a new screen, so the tiles and the watching start afresh.
void openMeetingHistory(QWidget *anchor)
{
    (new MeetingHistoryScreen)->openOver(anchor);
}

} // namespace tervanis
