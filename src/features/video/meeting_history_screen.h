/*
 * Declares a video page that holds its stats card, tiles, empty label and async view and shows
 * them through getters; refresh() is the override that takes a kit::WidgetRef.
 */
#pragma once

#include "features/video/video_widgets.h"
#include "kit/reactive/reactive.h"

class QLabel;
class QVBoxLayout;

namespace tervanis {

class AsyncView;
class VideoStatsCard;

// Past and running meetings with their totals.
class MeetingHistoryScreen : public VideoPage, public kit::Consumer
{
    Q_OBJECT
public:
    explicit MeetingHistoryScreen(QWidget *parent = nullptr);
    VideoStatsCard *statsCard() const { return m_stats; }
    // The list is a copy, but its pointers still name the page's own tile widgets.
    QList<QWidget *> tiles() const { return m_tiles; }
    QString emptyText() const;
    AsyncView *asyncView() const { return m_async; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    AsyncView *m_async;
    VideoStatsCard *m_stats;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<QWidget *> m_tiles;
};

void openMeetingHistory(QWidget *anchor);

} // namespace tervanis
