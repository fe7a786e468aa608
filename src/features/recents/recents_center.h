#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QListView;
class QPushButton;
class QStackedWidget;

namespace tervanis {

class AsyncView;
class FilterChip;
class ListEmpty;
class OmniHistoryCenter;
class PanelHeader;
class RecentCallDelegate;
class RecentCallModel;

// The list pane of the recents section: the agent's calls with filter chips and their counts, or, in the
// conversations mode, the omnichannel conversation history.
class RecentsCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit RecentsCenter(QWidget *parent = nullptr);
    ~RecentsCenter() override;

    QListView *listView() const { return m_list; }
    RecentCallModel *model() const { return m_model; }
    OmniHistoryCenter *history() const { return m_history; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void setFilter(const QString &key);
    void select(const QModelIndex &index);
    void showMode(bool conversations);

    PanelHeader *m_header;
    QPushButton *m_callsMode;
    QPushButton *m_conversationsMode;
    QStackedWidget *m_body;
    QWidget *m_callsPage;
    QList<FilterChip *> m_chips;
    AsyncView *m_async;
    QStackedWidget *m_listStack;
    QListView *m_list;
    ListEmpty *m_empty;
    RecentCallModel *m_model;
    RecentCallDelegate *m_delegate;
    OmniHistoryCenter *m_history = nullptr;
    std::optional<bool> m_shownMode;
};

} // namespace tervanis
