#pragma once

#include "domain/entities/video.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class AsyncView;
class ListEmpty;
class PanelHeader;
class SectionRow;
class VideoBusyButton;

// The search text of the room list; it is empty again once the section is left.
extern const kit::StateProvider<QString> videoRoomQueryProvider;

// Finds a room by the code people type and selects it (joining starts from the detail pane).
class JoinByCode : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit JoinByCode(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    VideoBusyButton *button() const { return m_button; }
    bool isBusy() const { return m_busy; }
    void go();

protected:
    void refresh(kit::WidgetRef &) override { }
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> lookUp(QString code);
    void setBusy(bool busy);

    QLineEdit *m_field;
    VideoBusyButton *m_button;
    bool m_busy = false;
};

// The list pane of the video section: history, recordings, new room and refresh; join by code; search; rooms.
class VideoCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit VideoCenter(QWidget *parent = nullptr);

    JoinByCode *joinByCode() const { return m_join; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clear; }
    QToolButton *newRoomButton() const { return m_newRoom; }
    QToolButton *historyButton() const { return m_history; }
    QToolButton *recordingsButton() const { return m_recordings; }
    QToolButton *refreshButton() const { return m_refresh; }
    AsyncView *asyncView() const { return m_async; }
    QList<SectionRow *> rows() const { return m_rows; }
    QString emptyText() const;
    bool showsRows() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void showRooms(const QList<VideoRoom> &rooms, const std::optional<QString> &selected);

    PanelHeader *m_header;
    QToolButton *m_history;
    QToolButton *m_recordings;
    QToolButton *m_newRoom;
    QToolButton *m_refresh;
    JoinByCode *m_join;
    QLineEdit *m_search;
    QToolButton *m_clear;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    ListEmpty *m_empty;
    QWidget *m_listBox;
    QVBoxLayout *m_listLayout;
    QList<SectionRow *> m_rows;
    QStringList m_shownKeys;
};

} // namespace tervanis
