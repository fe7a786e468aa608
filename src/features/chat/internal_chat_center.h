#pragma once

#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QWidget>

class QListView;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class ListEmpty;
class PanelHeader;
class RoomListModel;

// The list pane of the internal chat: the user's rooms with their unread counts; a tap opens a room and marks
// it read, the header starts a direct chat or a group.
class InternalChatCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit InternalChatCenter(QWidget *parent = nullptr);

    // Selects the room of a row, drills in, and marks it read when it shows unread messages.
    void openRow(int row);
    // Opens the new-chat sheet and opens the room it answers with; returns when the sheet has closed.
    QCoro::Task<> newChat();

    QListView *roomList() const { return m_list; }
    RoomListModel *roomModel() const { return m_model; }
    AsyncView *asyncView() const { return m_async; }
    QToolButton *newChatButton() const { return m_newChat; }
    QToolButton *refreshButton() const { return m_refresh; }
    bool showsEmptyList() const;

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    PanelHeader *m_header;
    QToolButton *m_newChat;
    QToolButton *m_refresh;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    QListView *m_list;
    RoomListModel *m_model;
    ListEmpty *m_empty;
};

} // namespace tervanis
