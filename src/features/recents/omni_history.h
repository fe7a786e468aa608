/*
 * Declares the list pane and the detail pane of the conversation history. Both are widgets and kit
 * consumers, and each overrides refresh(). Neither class declares a pointer to the other. The list
 * pane keeps its view, model and delegate as members beside the chips, search field and pager.
 */
#pragma once

#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tervanis {

// Only pointers to these types appear here, so code calling through model() or thread() must
// include their full headers itself.
class ChannelThread;
class EmptyDetail;
class FilterChip;
class ListEmpty;
class OmniHistoryDelegate;
class OmniHistoryModel;
class SearchField;

// The list pane of past conversations: channel chips, a search, a range and one server page of 20 with a pager.
class OmniHistoryCenter : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit OmniHistoryCenter(QWidget *parent = nullptr);
    ~OmniHistoryCenter() override;

    QListView *listView() const { return m_list; }
    // A pointer got from itemAt() on this model lasts only until the next setItems(), which
    // replaces the stored page.
    OmniHistoryModel *model() const { return m_model; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void setChannel(const QString &key);
    void setRange(qint64 days);
    void go(qint64 page);
    void select(const QModelIndex &index);

    QScrollArea *m_strip;
    QList<FilterChip *> m_channelChips;
    QList<FilterChip *> m_rangeChips;
    SearchField *m_search;
    QStackedWidget *m_content;
    QWidget *m_loading;
    QWidget *m_failure;
    QToolButton *m_retry;
    ListEmpty *m_empty;
    QWidget *m_listPage;
    QListView *m_list;
    OmniHistoryModel *m_model;
    OmniHistoryDelegate *m_delegate;
    QLabel *m_total;
    QLabel *m_page;
    QToolButton *m_previous;
    QToolButton *m_next;
    // The raw pointers above have no initialiser, so nothing may read them before the constructor
    // sets them.
    qint64 m_shownPage = 1;
};

// The detail pane of a past conversation: its header and its messages, read-only.
class OmniHistoryDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit OmniHistoryDetail(QWidget *parent = nullptr);
    ~OmniHistoryDetail() override;

    ChannelThread *thread() const { return m_thread; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QStackedWidget *m_pages;
    EmptyDetail *m_empty;
    QWidget *m_conversation;
    QLabel *m_disc;
    QLabel *m_name;
    QLabel *m_channel;
    QWidget *m_status;
    ChannelThread *m_thread;
};

} // namespace tervanis
