#pragma once

#include "domain/entities/video.h"
#include "features/video/video_widgets.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QFrame>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class AsyncView;
class ProgressRing;

// The search text of the all-recordings screen; empty again once the screen is closed.
extern const kit::StateProvider<QString> videoRecordingQueryProvider;

// One recording: state icon, title and details, and play, AI summary (managers) and download once it is ready.
class RecordingTile : public QFrame, public kit::Consumer
{
    Q_OBJECT
public:
    RecordingTile(const VideoRecording &recording, bool showRoom, QWidget *parent = nullptr);

    QString title() const;
    QString detail() const;
    QString trailingText() const;
    QToolButton *playButton() const { return m_play; }
    QToolButton *summaryButton() const { return m_summary; }
    QToolButton *downloadButton() const { return m_download; }
    bool isDownloading() const { return m_downloading; }
    bool isSummarizing() const { return m_summarizing; }

    void play();
    void download();
    void summarize();

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QCoro::Task<> runDownload();
    QCoro::Task<> runSummary();
    void sync();

    VideoRecording m_recording;
    QLabel *m_title;
    QLabel *m_detail;
    QLabel *m_trailing;
    QToolButton *m_play = nullptr;
    QToolButton *m_summary = nullptr;
    QToolButton *m_download = nullptr;
    ProgressRing *m_summaryRing = nullptr;
    ProgressRing *m_downloadRing = nullptr;
    bool m_manager = false;
    bool m_downloading = false;
    bool m_summarizing = false;
};

// The recordings of one room, at the foot of its detail pane.
class VideoRecordingsSection : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit VideoRecordingsSection(QWidget *parent = nullptr);
    void setRoomId(const QString &roomId);
    QList<RecordingTile *> tiles() const { return m_tiles; }
    QString emptyText() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QString m_roomId;
    ProgressRing *m_loading;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<RecordingTile *> m_tiles;
    QStringList m_shownKeys;
    QList<VideoRecording> m_last;
};

// Three or four totals side by side: an icon, a large value and a small label each.
class VideoStatsCard : public QFrame
{
    Q_OBJECT
public:
    struct Cell
    {
        char16_t icon;
        QString value;
        QString label;
    };
    explicit VideoStatsCard(QWidget *parent = nullptr);
    void setCells(const QList<Cell> &cells);
    QStringList values() const;

private:
    QList<QWidget *> m_cells;
};

// Every recording the platform lists, with totals and a search.
class RecordingsScreen : public VideoPage, public kit::Consumer
{
    Q_OBJECT
public:
    explicit RecordingsScreen(QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    VideoStatsCard *statsCard() const { return m_stats; }
    QList<RecordingTile *> tiles() const { return m_tiles; }
    QString emptyText() const;
    AsyncView *asyncView() const { return m_async; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    AsyncView *m_async;
    VideoStatsCard *m_stats;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<RecordingTile *> m_tiles;
    QStringList m_shownKeys;
};

void openRecordingsScreen(QWidget *anchor);

} // namespace tervanis
