#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

class QButtonGroup;
class QListView;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class AsyncView;
class InboxModel;
class ListEmpty;
class PanelHeader;
class SearchField;
class StatusTabs;

// The search text and the status tab of the inbox ("all", "mine", "waiting"); they outlive the view and the
// session.
extern const kit::StateProvider<QString> convSearchProvider;
extern const kit::StateProvider<QString> convStatusFilterProvider;

// The customer inbox: the agent's conversations and the waiting queue, narrowed by the agent's channels, the
// rail's channel, a status tab and a search; keeps the inbox poller running while shown.
class ConversationInbox : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit ConversationInbox(QWidget *parent = nullptr);

    // Opens the conversation of a row in the detail pane.
    void openRow(int row);

    InboxModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    AsyncView *asyncView() const { return m_async; }
    SearchField *searchField() const { return m_search; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *newMessageButton() const { return m_newMessage; }
    QToolButton *newGroupButton() const { return m_newGroup; }
    QString title() const;
    bool showsEmptyList() const;
    // Selects a status tab as a tap would.
    void selectTab(const QString &key);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();

    PanelHeader *m_header;
    QToolButton *m_newMessage;
    QToolButton *m_newGroup;
    QToolButton *m_refresh;
    StatusTabs *m_tabs;
    SearchField *m_search;
    AsyncView *m_async;
    QStackedWidget *m_pages;
    QListView *m_list;
    InboxModel *m_model;
    ListEmpty *m_empty;
};

} // namespace tervanis
