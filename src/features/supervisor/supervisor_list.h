#pragma once

// The list part of the Agents and Calls views: a painted card list with an actions button per card, an empty
// state and the loading and failure pages.

#include "shared/async_view.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QListView;
class QStackedWidget;
class QAbstractListModel;

namespace tervanis {

class ListEmpty;

// Paints the card frame of a row and its actions button; the content is the subclass's.
class SupervisorCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int gap = 8;
    static constexpr int margin = 12;
    static constexpr int buttonSize = 30;

    SupervisorCardDelegate(int cardHeight, QObject *parent = nullptr);

    // The card of a row, and its actions button.
    static QRect cardRect(const QRect &row);
    static QRect actionsRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    void setActionsTip(const QString &tip) { m_actionsTip = tip; }

Q_SIGNALS:
    void actionsRequested(const QModelIndex &index, const QPoint &globalPos);

protected:
    // The content between the card's padding and the actions button.
    virtual void paintContent(QPainter &painter, const QRect &content, const QModelIndex &index) const = 0;

private:
    int m_cardHeight;
    QString m_actionsTip;
};

class SupervisorListPane : public QWidget
{
    Q_OBJECT
public:
    SupervisorListPane(QAbstractListModel *model, SupervisorCardDelegate *delegate, char16_t emptyIcon,
        std::function<void()> retry, QWidget *parent = nullptr);

    void setEmptyText(const QString &text);
    // Shows the list or the empty state once data is there; loading and failure pages before.
    void setStatus(const AsyncStatus &status, bool empty);

    QListView *listView() const { return m_list; }
    AsyncView *asyncView() const { return m_async; }
    bool showsEmpty() const;

private:
    AsyncView *m_async;
    QStackedWidget *m_stack;
    QListView *m_list;
    ListEmpty *m_empty;
};

} // namespace tervanis
